#pragma once

#include "intake/piece_sink.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace oplever::window {

// The pieces of a scan's first page on their way from the intake's deep
// check to the picture's reader, so that the page is decoded once for both.
// The queue is bounded: a check that runs ahead of the reader waits for it.
class PieceFeed final : public intake::PieceSink {
  public:
    // The most bytes of pieces waiting for the reader (at least one piece).
    static constexpr std::uint64_t kQueuedBytes = std::uint64_t(8) << 20;

    // The check's side.
    bool take(std::uint32_t index, std::vector<unsigned char>& piece) override;
    void end() override;

    // The reader's side. Waits for the first piece or the end: true where
    // pieces come.
    bool coming();
    // Waits for piece `index` and swaps it into `buffer`; false where it does
    // not come (the check handed no more, or another piece).
    bool next(std::uint32_t index, std::vector<unsigned char>& buffer);
    // The reader wants no more: the check stops handing pieces.
    void leave();
    // How many pieces the reader took.
    int taken() const { return taken_.load(); }

  private:
    struct Piece {
        std::uint32_t index = 0;
        std::vector<unsigned char> bytes;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> queue_;
    std::uint64_t queued_ = 0; // bytes in queue_
    // Buffers the reader is done with, for the check's next pieces.
    std::vector<std::vector<unsigned char>> spare_;
    bool ended_ = false;
    bool left_ = false;
    std::atomic_int taken_{0};
};

} // namespace oplever::window
