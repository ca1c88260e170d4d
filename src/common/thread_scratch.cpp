/*
 * Allocates each thread's two scratch buffers on first request and reuses them until
 * releaseThreadScratch frees both.
 */
#include "common/thread_scratch.h"

namespace oplever {

namespace {

thread_local char* scanBytes = nullptr;
thread_local char* fileReads = nullptr;

} // namespace

char* threadScratch(Scratch which) {
    char*& buffer = which == Scratch::ScanBytes ? scanBytes : fileReads;
    if (buffer == nullptr) {
        buffer = new char[which == Scratch::ScanBytes ? kScanBytesSize : kFileReadsSize];
    }
    return buffer;
}

void releaseThreadScratch() {
    delete[] scanBytes;
    delete[] fileReads;
    // Reset so a later request on this thread allocates afresh.
    scanBytes = nullptr;
    fileReads = nullptr;
}

} // namespace oplever
