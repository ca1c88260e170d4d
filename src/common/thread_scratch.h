#pragma once

#include <cstddef>

// Memory each thread keeps for reading files, made on first use.
//
// Held through plain pointers, never a thread_local object with a destructor:
// with MinGW's runtime such a destructor can run after the thread's storage
// is gone, and the thread's end crashes the program. So each thread of ours
// that reads gives its memory back with releaseThreadScratch() before it
// ends; the main thread keeps its own to the end.
namespace oplever {

enum class Scratch {
    ScanBytes, // a small scan read whole, or a large one's window
    FileReads, // the large reads of a fingerprint
};

inline constexpr std::size_t kScanBytesSize = 64 * 1024;
inline constexpr std::size_t kFileReadsSize = 1024 * 1024;

char* threadScratch(Scratch which);
void releaseThreadScratch();

} // namespace oplever
