/*
 * Computes SHA-256 fingerprints with OpenSSL. Sha256 keeps a digest context and a byte count as
 * pieces are added. The helpers feed it from memory, from an open file read by offset into a
 * per-thread buffer, or from a path. Many paths are read four at a time, each on its own thread.
 */
#include "common/content_print.h"

#include "common/platform/files.h"
#include "common/thread_scratch.h"

#include <QFile>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <memory>
#include <new>

namespace oplever {

namespace {

// Fetched once: OpenSSL 3 looks an algorithm up anew on every implicit use.
const EVP_MD* sha256Algorithm() {
    // The static is set once, on the first call. If the fetch yields null, the built-in EVP_sha256
    // is used instead.
    static const EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return algorithm != nullptr ? algorithm : EVP_sha256();
}

// Large reads cost fewer system calls; one buffer per thread.
constexpr std::size_t kReadSize = kFileReadsSize;

char* readBuffer() {
    return threadScratch(Scratch::FileReads);
}

// Each byte becomes two digits, high half first: 0x3a gives "3a". A 32-byte digest gives 64
// characters.
QString hexOf(const unsigned char* digest, unsigned int size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    QString hex(qsizetype(size) * 2, Qt::Uninitialized);
    QChar* out = hex.data();
    for (unsigned int i = 0; i < size; ++i) {
        *out++ = QLatin1Char(kDigits[digest[i] >> 4]);
        *out++ = QLatin1Char(kDigits[digest[i] & 0xf]);
    }
    return hex;
}

} // namespace

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
};

Sha256::Sha256() : state_(new State) {
    state_->context = EVP_MD_CTX_new();
    // A constructor that throws runs no destructor, so the context and the state are freed here
    // before bad_alloc. Freeing a null context does nothing in OpenSSL.
    if (state_->context == nullptr ||
        EVP_DigestInit_ex2(state_->context, sha256Algorithm(), nullptr) != 1) {
        EVP_MD_CTX_free(state_->context);
        delete state_;
        throw std::bad_alloc();
    }
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(state_->context);
    delete state_;
}

void Sha256::add(const char* data, std::size_t size) {
    EVP_DigestUpdate(state_->context, data, size);
    bytes_ += qint64(size);
}

ContentPrint Sha256::finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(state_->context, digest, &size);
    return {hexOf(digest, size), bytes_};
}

ContentPrint contentPrintOf(const char* data, std::size_t size) {
    Sha256 digest;
    digest.add(data, size);
    return digest.finish();
}

std::optional<ContentPrint> contentPrintOfFile(int fd, int& error) {
    Sha256 digest;
    char* buffer = readBuffer();
    std::uint64_t at = 0;
    for (;;) {
        // Reads at an explicit offset that grows by each count read. A negative count is a negated
        // errno, and 0 marks the end. An empty file therefore gives the digest of no bytes, with a
        // count of 0.
        const std::int64_t n = platform::readAt(fd, buffer, kReadSize, at);
        if (n < 0) {
            error = int(-n);
            return std::nullopt;
        }
        if (n == 0) {
            return digest.finish();
        }
        digest.add(buffer, std::size_t(n));
        at += std::uint64_t(n);
    }
}

std::optional<ContentPrint> contentPrintOfFile(const QString& path, int& error) {
    const int fd = platform::openForReading(platform::nativePath(path), error);
    // A failed open has already set `error` through openForReading.
    if (fd < 0) {
        return std::nullopt;
    }
    platform::adviseSequential(fd);
    std::optional<ContentPrint> print = contentPrintOfFile(fd, error);
    // The descriptor is closed whether hashing succeeded or failed.
    platform::closeFile(fd);
    return print;
}

std::vector<FileRead> contentPrintsOfFiles(const QStringList& paths) {
    constexpr qsizetype kReadsAtOnce = 4;
    std::vector<FileRead> reads(std::size_t(paths.size()));
    // Paths go in groups of four, and each group is waited for in full before the next starts: 10
    // paths run as 4, 4 and 2. Each task writes only its own slot of `reads`, so the results keep
    // the order of `paths`.
    for (qsizetype first = 0; first < paths.size(); first += kReadsAtOnce) {
        std::vector<std::future<void>> pending;
        const qsizetype end = std::min(paths.size(), first + kReadsAtOnce);
        for (qsizetype i = first; i < end; ++i) {
            pending.push_back(std::async(std::launch::async, [&paths, &reads, i] {
                FileRead& read = reads[std::size_t(i)];
                read.print = contentPrintOfFile(paths[i], read.error);
                // Each task runs as if on a new thread, so its scratch buffer is released before
                // the task ends.
                releaseThreadScratch();
            }));
        }
        for (std::future<void>& each : pending) {
            each.get();
        }
    }
    return reads;
}

} // namespace oplever
