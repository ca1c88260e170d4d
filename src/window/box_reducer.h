#pragma once

// The box filter that reduces a scan while it is read: source rows go in as
// they come, finished output rows go out, and nothing larger than a few
// output rows' sums is held.

#include <QtGlobal>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace oplever::window {

inline qint64 ceilDiv(qint64 a, qint64 b) {
    return (a + b - 1) / b;
}

// Where reduced rows go: an image's pixels, taken once before any thread writes.
struct Target {
    std::uint8_t* bits = nullptr;
    qsizetype bytesPerLine = 0;
};

// Sums source pixels into output buckets (a box filter), a few output rows at
// a time: rows are finished as soon as the source rows below them come in.
// Each reducer fills its own range of output rows, so ranges can be filled
// side by side.
class BoxReducer {
  public:
    enum class Mode {
        Mean,         // samples as given
        InvertedMean, // samples are darkness (grey "min is white")
        OnesAreInk,   // bilevel, 1 is black
        ZerosAreInk,  // bilevel, 0 is black
    };

    // Fills output rows firstRow .. endRow - 1 of `target`. `bandRows`: the
    // most source rows added between two completeBefore calls.
    BoxReducer(qint64 width, qint64 length, QSize out, int channels, Mode mode, qint64 bandRows,
               Target target, qint64 firstRow, qint64 endRow)
        : width_(width), length_(length), outWidth_(out.width()), outLength_(out.height()),
          channels_(channels), mode_(mode), target_(target), firstRow_(firstRow), endRow_(endRow),
          nextRow_(firstRow) {
        colStart_.resize(size_t(outWidth_) + 1);
        for (qint64 i = 0; i <= outWidth_; ++i) {
            colStart_[size_t(i)] = ceilDiv(i * width_, outWidth_);
        }
        rowStart_.resize(size_t(outLength_) + 1);
        for (qint64 i = 0; i <= outLength_; ++i) {
            rowStart_[size_t(i)] = ceilDiv(i * length_, outLength_);
        }
        // A band touches the row holding its first source row and those after it.
        slots_ = std::min<qint64>(endRow_ - firstRow_,
                                  (std::max<qint64>(bandRows, 1) - 1) * outLength_ / length_ + 2);
        sums_.assign(size_t(slots_ * outWidth_ * channels_), 0);
    }

    // The source rows this reducer takes: those of its output rows.
    qint64 firstSourceRow() const { return rowStart_[size_t(firstRow_)]; }
    qint64 endSourceRow() const { return rowStart_[size_t(endRow_)]; }
    // The first row of the first band of `bandRows` rows that holds rows for this reducer.
    qint64 firstBand(qint64 bandRows) const { return firstSourceRow() / bandRows * bandRows; }
    // The rows of the band top .. top + rows - 1 this reducer takes, as offsets into it.
    std::pair<qint64, qint64> taken(qint64 top, qint64 rows) const {
        return {std::max<qint64>(0, firstSourceRow() - top), std::min(rows, endSourceRow() - top)};
    }

    // Adds source row `y`, columns x0 .. x0 + n - 1, as the page packs them.
    void add(qint64 y, qint64 x0, qint64 n, const std::uint8_t* row) {
        if (mode_ == Mode::OnesAreInk || mode_ == Mode::ZerosAreInk) {
            addBits(y, x0, n, row);
        } else {
            addSamples(y, x0, n, row);
        }
    }

    // Adds source row `y`, columns x0 .. x0 + n - 1, as 8-bit samples.
    void addSamples(qint64 y, qint64 x0, qint64 n, const std::uint8_t* samples) {
        std::uint64_t* row = sumsOf(y);
        qint64 x = x0;
        const qint64 end = x0 + n;
        for (qint64 bucket = x * outWidth_ / width_; x < end; ++bucket) {
            const qint64 stop = std::min(end, colStart_[size_t(bucket) + 1]);
            std::uint64_t* sum = row + bucket * channels_;
            if (channels_ == 1) {
                std::uint64_t s = 0;
                for (; x < stop; ++x) {
                    s += *samples++;
                }
                sum[0] += s;
            } else {
                std::uint64_t r = 0, g = 0, b = 0;
                for (; x < stop; ++x, samples += 3) {
                    r += samples[0];
                    g += samples[1];
                    b += samples[2];
                }
                sum[0] += r;
                sum[1] += g;
                sum[2] += b;
            }
        }
    }

    // Adds source row `y`, columns x0 .. x0 + n - 1, as packed bits (first
    // pixel in the top bit of the first byte).
    void addBits(qint64 y, qint64 x0, qint64 n, const std::uint8_t* bits) {
        std::uint64_t* row = sumsOf(y);
        qint64 x = x0;
        const qint64 end = x0 + n;
        for (qint64 bucket = x * outWidth_ / width_; x < end; ++bucket) {
            const qint64 stop = std::min(end, colStart_[size_t(bucket) + 1]);
            row[bucket] += ones(bits, x - x0, stop - x0);
            x = stop;
        }
    }

    // Every source row above `y` is in: finishes the output rows they complete.
    void completeBefore(qint64 y) {
        while (nextRow_ < endRow_ && rowStart_[size_t(nextRow_) + 1] <= y) {
            finish(nextRow_++);
        }
    }

    void completeAll() { completeBefore(endSourceRow()); }

  private:
    std::uint64_t* sumsOf(qint64 y) {
        const qint64 outRow = y * outLength_ / length_;
        Q_ASSERT(outRow >= nextRow_ && outRow < nextRow_ + slots_ && outRow < endRow_);
        return sums_.data() + ((outRow - firstRow_) % slots_) * outWidth_ * channels_;
    }

    static std::uint64_t ones(const std::uint8_t* bits, qint64 from, qint64 to) {
        const auto bit = [bits](qint64 i) { return (bits[i >> 3] >> (7 - (i & 7))) & 1u; };
        std::uint64_t count = 0;
        for (; from < to && (from & 7) != 0; ++from) {
            count += bit(from);
        }
        for (; to - from >= 64; from += 64) {
            std::uint64_t word = 0;
            std::memcpy(&word, bits + (from >> 3), sizeof word);
            count += unsigned(std::popcount(word));
        }
        for (; to - from >= 8; from += 8) {
            count += unsigned(std::popcount(unsigned(bits[from >> 3])));
        }
        for (; from < to; ++from) {
            count += bit(from);
        }
        return count;
    }

    void finish(qint64 outRow) {
        std::uint64_t* sums =
            sums_.data() + ((outRow - firstRow_) % slots_) * outWidth_ * channels_;
        std::uint8_t* line = target_.bits + outRow * target_.bytesPerLine;
        const qint64 rows = rowStart_[size_t(outRow) + 1] - rowStart_[size_t(outRow)];
        for (qint64 bucket = 0; bucket < outWidth_; ++bucket) {
            const qint64 area = (colStart_[size_t(bucket) + 1] - colStart_[size_t(bucket)]) * rows;
            for (int c = 0; c < channels_; ++c) {
                line[bucket * channels_ + c] = value(sums[bucket * channels_ + c], area);
            }
        }
        std::fill(sums, sums + outWidth_ * channels_, 0);
    }

    // `area`: the bucket's pixels, at least one as the page is never enlarged.
    std::uint8_t value(std::uint64_t sum, qint64 area) const {
        const auto pixels = std::uint64_t(area);
        if (mode_ == Mode::Mean || mode_ == Mode::InvertedMean) {
            const auto mean = std::uint8_t((sum + pixels / 2) / pixels);
            return mode_ == Mode::Mean ? mean : std::uint8_t(255 - mean);
        }
        const double ink = double(mode_ == Mode::OnesAreInk ? sum : pixels - sum);
        // A line of one pixel across a bucket of side k inks k of its k * k
        // pixels: weighing ink by k keeps such a line black once reduced.
        const double darkness = std::min(1.0, ink / double(area) * std::sqrt(double(area)));
        return std::uint8_t(255 - std::lround(255.0 * darkness));
    }

    qint64 width_;
    qint64 length_;
    qint64 outWidth_;
    qint64 outLength_;
    int channels_;
    Mode mode_;
    Target target_;
    qint64 firstRow_;
    qint64 endRow_;
    std::vector<qint64> colStart_; // first source column of each bucket, and the width
    std::vector<qint64> rowStart_; // first source row of each output row, and the length
    qint64 slots_ = 1;             // output rows summed at once
    std::vector<std::uint64_t> sums_;
    qint64 nextRow_; // the first output row not yet finished
};

} // namespace oplever::window
