#include "intake/scan_check.h"

#include "common/translation.h"

#include "common/platform/files.h"
#include "common/thread_scratch.h"
#include "intake/tiff_structure.h"

#include <cerrno>
#include <memory>

namespace oplever::intake {

namespace {

// A scan up to this size is read whole into a buffer kept per thread and
// checked in memory. A larger one is read on demand through a window in the
// same buffer: libtiff then needs only its directories, a few preads. Both
// measured faster than mapping the file, which also risks SIGBUS where
// another program shortens the file meanwhile.
constexpr std::size_t kReadWhole = kScanBytesSize;
constexpr std::size_t kWindow = 16 * 1024;

char* threadBuffer() {
    return threadScratch(Scratch::ScanBytes);
}

// An open scan file, closed at the end of the scope.
class OpenScan {
  public:
    // A scan held by another program refuses the open rather than waiting.
    // `name` is relative to the folder open as `folderFd`, or a full path
    // with platform::kNoFolder.
    OpenScan(int folderFd, const char* name) {
        fd_ = platform::openScan(folderFd, name, error_, writers_);
        if (fd_ >= 0) {
            error_ = platform::statusOfFile(fd_, status_);
        }
    }
    explicit OpenScan(const QString& path)
        : OpenScan(platform::kNoFolder, platform::nativePath(path).constData()) {}
    ~OpenScan() {
        if (fd_ >= 0) {
            platform::closeFile(fd_);
        }
    }
    OpenScan(const OpenScan&) = delete;
    OpenScan& operator=(const OpenScan&) = delete;

    int error() const { return error_; } // errno of the failed open, or 0
    int fd() const { return fd_; }
    platform::Writers writers() const { return writers_; }
    const platform::FileStatus& status() const { return status_; }
    std::size_t size() const { return std::size_t(status_.size); }
    bool small() const { return size() <= kReadWhole; }

    // Reads a small scan whole into the thread's buffer: 0, or the errno.
    int readWhole() {
        char* buffer = threadBuffer();
        length_ = 0;
        while (length_ < size()) {
            const std::int64_t n =
                platform::readAt(fd_, buffer + length_, size() - length_, length_);
            if (n < 0) {
                return int(-n);
            }
            if (n == 0) {
                break; // shorter now than a moment ago: check what is there
            }
            length_ += std::size_t(n);
        }
        return 0;
    }
    const char* bytes() const { return threadBuffer(); }
    std::size_t length() const { return length_; } // of the bytes read whole

    ScanFile file() const { return {fd_, std::uint64_t(size()), threadBuffer(), kWindow}; }
    std::optional<ContentPrint> contentPrint(int& error) const {
        return contentPrintOfFile(fd_, error);
    }

  private:
    int fd_ = -1;
    int error_ = 0;
    platform::Writers writers_ = platform::Writers::Unknown;
    platform::FileStatus status_;
    std::size_t length_ = 0;
};

// The checks of an open scan, `nowMs` milliseconds since the epoch.
ScanCheck checkOpenScan(OpenScan& scan, const CheckSettings& settings, qint64 nowMs) {
    const EndingSink ending(settings.firstPage);
    if (scan.error() != 0) {
        return unreadable(scan.error());
    }
    // Where the system cannot tell, the settle time alone guards.
    if (scan.writers() == platform::Writers::Some) {
        return {ScanVerdict::Unsettled,
                IntakeText::tr("still being written (held open by another program)")};
    }
    if (settings.settleSeconds > 0) {
        const qint64 ageMs = nowMs - scan.status().modifiedNs / 1000000;
        // Either side of now: a file server's clock may run a little ahead.
        const qint64 settleMs = settings.settleSeconds * 1000;
        if (ageMs < settleMs && ageMs > -settleMs) {
            return {ScanVerdict::Unsettled, IntakeText::tr("still being written (changed %1 s ago)")
                                                .arg(ageMs > 0 ? ageMs / 1000 : 0)};
        }
    }
    if (!scan.small()) {
        ScanCheck check =
            checkTiffFile(scan.file(), settings.deep, settings.cancelled, settings.firstPage);
        if (check.verdict == ScanVerdict::Sound && settings.fingerprint) {
            // libtiff read the directories; the fingerprint reads the rest,
            // so the scan comes from the disk about once.
            int error = 0;
            check.print = scan.contentPrint(error);
            if (!check.print) {
                return unreadable(error);
            }
        }
        return check;
    }
    if (const int error = scan.readWhole()) {
        return unreadable(error);
    }
    ScanCheck check = checkTiffBytes(scan.bytes(), scan.length(), settings.deep, settings.cancelled,
                                     settings.firstPage);
    if (check.verdict == ScanVerdict::Sound && settings.fingerprint) {
        check.print = contentPrintOf(scan.bytes(), scan.length());
    }
    return check;
}

} // namespace

QString withDetails(const QString& text, const QString& details) {
    return details.isEmpty() || text.isEmpty()
               ? text
               : IntakeText::tr("%1 (libtiff: %2)").arg(text, details);
}

ScanCheck checkScan(const QString& path, const CheckSettings& settings, const QDateTime& now) {
    OpenScan scan(path);
    return checkOpenScan(scan, settings, now.toMSecsSinceEpoch());
}

ScanCheck checkScanIn(int folderFd, const char* name, const CheckSettings& settings, qint64 nowMs) {
    OpenScan scan(folderFd, name);
    return checkOpenScan(scan, settings, nowMs);
}

std::optional<ScanFacts> describeScan(const QString& path) {
    OpenScan scan(path);
    if (scan.error() != 0) {
        return std::nullopt;
    }
    std::optional<ScanFacts> facts;
    if (!scan.small()) {
        facts = describeTiffFile(scan.file());
    } else if (scan.readWhole() == 0) {
        facts = describeTiffBytes(scan.bytes(), scan.length());
    }
    if (facts) {
        facts->fileSize = qint64(scan.size());
    }
    return facts;
}

} // namespace oplever::intake
