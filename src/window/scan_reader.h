#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>

namespace oplever::window {

class PieceFeed;

// A scan reduced to be looked at.
struct ReducedScan {
    QImage image;    // null where the scan could not be read
    QString reason;  // why not, in plain words; empty when read
    QString details; // libtiff's own words behind the reason, where it said any
    QSize fullSize;  // the first page's pixels, where its header could be read
};

// Reads the first page of the TIFF scan at `path` strip by strip (or tile by
// tile) and reduces it while reading, by area averaging, to an image that
// fits in `bound` with the page's aspect kept; never enlarged. Only a band of
// the scan is in memory at any time, so a scan of any size can be shown.
// Bilevel scans keep their thin lines: a bucket's ink counts as much as a
// line of one pixel across it would. Bilevel and grey scans give a
// Grayscale8 image, the others RGB888. `cancelled`, where given, is polled
// between bands and stops the reading (null image, reason "cancelled").
// libtiff's messages are kept out of the terminal; the first error becomes
// the details of the reason. A large page whose strips or tiles can be decoded in any order
// is read in `sections` side by side (0: one per processor, up to four).
// With `feed`, the strips or tiles the intake's deep check hands over are
// taken from it instead of decoded again, and the rest decoded here: the
// same picture, and the same reason where a piece cannot be read.
ReducedScan readReducedScan(const QString& path, QSize bound,
                            const std::atomic_bool* cancelled = nullptr, int sections = 0,
                            PieceFeed* feed = nullptr);

} // namespace oplever::window
