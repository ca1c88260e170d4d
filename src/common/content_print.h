#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

// The fingerprint of a file's content: SHA-256 (OpenSSL's libcrypto), the
// checksum transfer packages carry and receivers check.
namespace oplever {

struct ContentPrint {
    QString sha256;   // 64 lowercase hexadecimal digits
    qint64 bytes = 0; // how many bytes it covers
};

// SHA-256 over bytes given piece by piece.
class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const char* data, std::size_t size);
    // The fingerprint of all bytes added; ends this digest.
    ContentPrint finish();

  private:
    struct State;
    State* state_;
    qint64 bytes_ = 0;
};

ContentPrint contentPrintOf(const char* data, std::size_t size);

// The fingerprint of the open file `fd` from its first byte to its end, read
// with pread (the file's offset stays); `error` gets the errno of a failed read.
std::optional<ContentPrint> contentPrintOfFile(int fd, int& error);

// The same for the file at `path`.
std::optional<ContentPrint> contentPrintOfFile(const QString& path, int& error);

// A file's fingerprint, or the errno of the failed open or read.
struct FileRead {
    std::optional<ContentPrint> print;
    int error = 0;
};

// The fingerprints of the files at `paths`, in their order. A few are read
// at a time: a share answers several reads at once and the processors hash
// side by side.
std::vector<FileRead> contentPrintsOfFiles(const QStringList& paths);

} // namespace oplever
