#pragma once

#include "intake/scan_check.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// libtiff over a scan's bytes: in memory (checkTiffBytes, scan_check.h) or
// read from an open file on demand.
namespace oplever::intake {

// An open scan file that libtiff reads through `window` (`windowSize` bytes,
// the caller's): a pread fills it around what libtiff asks for; image data
// larger than half the window goes straight to libtiff.
struct ScanFile {
    int fd = -1;
    std::uint64_t size = 0;
    char* window = nullptr;
    std::size_t windowSize = 0;
};

// As checkTiffBytes, the bytes read from `file` as needed; a failed read is
// the verdict of unreadable().
ScanCheck checkTiffFile(const ScanFile& file, bool deep,
                        const std::atomic_bool* cancelled = nullptr,
                        PieceSink* firstPage = nullptr);

// The facts of a scan's first page and its number of pages; nullopt where the
// bytes do not open as TIFF. fileSize is left 0.
std::optional<ScanFacts> describeTiffBytes(const char* data, std::size_t size);
std::optional<ScanFacts> describeTiffFile(const ScanFile& file);

// A scan the system would not open or read (`error`: errno): Unsettled "in
// use by another program" where another program holds it, otherwise Invalid
// "cannot be read: <the system's reason>".
ScanCheck unreadable(int error);

} // namespace oplever::intake
