#include "delivery/delivery_list.h"

#include "common/failure.h"
#include "common/file_name_rule.h"
#include "common/folder_listing.h"
#include "common/platform/disk_flush.h"
#include "common/platform/files.h"
#include "delivery/windows1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace oplever::delivery {

namespace {

// The same for every batch: 128 characters, then the line end.
constexpr char kHeaderLine[] = "\"DISTRICTSNAAM_KORT\",\"VERZORGINGSGEBIEDKRT\", \"TYPETEKENING\","
                               "\"DOCUMENTSOORT\",\"TEKENINGNAAM\",\"TEK_TOEV\", \"TIFFNUMMER\","
                               "\"STATUSAANW\"\r\n";
static_assert(sizeof(kHeaderLine) - 1 == 130);

// Lines gather here and go to the file in blocks of about this size.
constexpr qsizetype kWriteBlock = 64 * 1024;

[[noreturn]] void refuseBatch(const QString& batch, const QString& why) {
    throw Failure(FailureCode::BatchTextUnsafe,
                  DeliveryText::tr("The batch text %1 cannot name a delivery list: %2. Use a "
                                   "batch text without it.")
                      .arg(quoted(visible(batch)), why));
}

void checkBatchText(const QString& batch) {
    if (const std::optional<QString> why = unfitForFileName(batch)) {
        refuseBatch(batch, *why);
    }
}

// The list under construction: a hidden temporary file beside the list, renamed
// over it only when whole and on disk, so a reader sees the earlier list or the
// new one, never part of one. Removed again when not committed.
class PendingList {
  public:
    enum class Kind { DeliveryList, ChecksumFile };

    PendingList(const QString& listPath, const QString& folder, Kind kind = Kind::DeliveryList)
        : listPath_(listPath), folder_(folder), kind_(kind) {
        // A short name of its own, so that any list name that fits fits here too.
        const QString stem = joinPath(folder, QStringLiteral(".oplever-list-"));
        for (int attempt = 0;; ++attempt) {
            tempPath_ = stem + randomSuffix();
            // Not world-writable, whatever the umask; the umask narrows it further.
            int error = 0;
            fd_ = platform::createFile(platform::nativePath(tempPath_), false, false, error);
            if (fd_ >= 0) {
                return;
            }
            if (error != EEXIST || attempt == 20) {
                fail(DeliveryText::tr("no temporary file can be made in the data folder %1")
                         .arg(quoted(folder_)),
                     error);
            }
        }
    }

    ~PendingList() {
        if (fd_ >= 0) {
            platform::closeFile(fd_);
        }
        if (!committed_ && !tempPath_.isEmpty()) {
            platform::removeFile(platform::nativePath(tempPath_));
        }
    }

    PendingList(const PendingList&) = delete;
    PendingList& operator=(const PendingList&) = delete;

    void write(const QByteArray& bytes) {
        if (const int error = platform::writeAll(fd_, bytes.constData(), std::size_t(bytes.size()));
            error != 0) {
            fail(DeliveryText::tr("writing the temporary file %1 failed").arg(quoted(tempPath_)),
                 error);
        }
    }

    void commit() {
        if (const int error = platform::flushFile(fd_); error != 0) {
            fail(DeliveryText::tr("the temporary file %1 could not be saved to disk")
                     .arg(quoted(tempPath_)),
                 error);
        }
        const int fd = fd_;
        fd_ = -1;
        if (const int error = platform::closeFile(fd); error != 0) {
            fail(DeliveryText::tr("closing the temporary file %1 failed").arg(quoted(tempPath_)),
                 error);
        }
        // The rename replaces the list in one step; a symbolic link named like
        // the list is replaced itself, never followed out of the data folder.
        if (const int error = platform::replaceFile(platform::nativePath(tempPath_),
                                                    platform::nativePath(listPath_));
            error != 0) {
            fail(DeliveryText::tr("the temporary file %1 could not take its place")
                     .arg(quoted(tempPath_)),
                 error);
        }
        committed_ = true;
        // Makes the new name durable; the list is complete either way.
        (void)platform::flushFolder(
            platform::nativePath(folder_),
            [](const void*, int fd) { return platform::flushFile(fd); }, nullptr);
    }

  private:
    static QString randomSuffix() {
        static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        QString suffix;
        for (int i = 0; i < 8; ++i) {
            suffix += QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(36)]);
        }
        return suffix;
    }

    [[noreturn]] void fail(const QString& step, int error) {
        const QString text =
            kind_ == Kind::DeliveryList
                ? DeliveryText::tr("The delivery list %1 cannot be written: %2. Check that you may "
                                   "write in the data folder.")
                : DeliveryText::tr("The checksum file %1 cannot be written: %2. Check that you may "
                                   "write in the data folder.");
        throw Failure(FailureCode::DeliveryWriteFailed, text.arg(quoted(listPath_), step),
                      platform::errorText(error));
    }

    QString listPath_;
    QString folder_;
    Kind kind_;
    QString tempPath_;
    int fd_ = -1;
    bool committed_ = false;
};

// "inn" + batch + `extension` in the data folder, never outside it.
QString pathInDataFolder(const QString& dataDir, const QString& batch, const QString& extension) {
    checkBatchText(batch);
    const QString name = QStringLiteral("inn") + batch + extension;
    const QString folder = QDir(dataDir).absolutePath();
    const QString path = joinPath(folder, name);
    // The list stands directly in the data folder, whatever the batch text.
    const QFileInfo list(path);
    if (list.fileName() != name ||
        QDir::cleanPath(list.absolutePath()) != QDir::cleanPath(folder)) {
        refuseBatch(
            batch,
            DeliveryText::tr("the list would not stand in the data folder %1").arg(quoted(folder)));
    }
    return path;
}

// Whether the file system takes a file of this name in its folder.
bool nameFits(const QString& path) {
    const QFileInfo file(path);
    return platform::nameFitsIn(platform::nativePath(file.absolutePath()), file.fileName());
}

// Takes away an earlier checksum file of the batch, which would not match the
// new list; gives whether there was one.
bool removeEarlierChecksumFile(const QString& path) {
    const int error = platform::removeFile(platform::nativePath(path));
    if (error == 0) {
        return true;
    }
    if (error == ENOENT) {
        return false;
    }
    throw Failure(FailureCode::DeliveryWriteFailed,
                  DeliveryText::tr("The earlier checksum file %1 cannot be removed, and it would "
                                   "not match the new delivery list. Check that you may write in "
                                   "the data folder.")
                      .arg(quoted(path)),
                  platform::errorText(error));
}

} // namespace

QByteArray checksumLine(const QString& sha256, const QString& fileName) {
    QByteArray name = fileName.toUtf8();
    const bool escaped = name.contains('\\') || name.contains('\n') || name.contains('\r');
    if (escaped) {
        name.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r");
    }
    return (escaped ? QByteArray("\\") : QByteArray()) + sha256.toLatin1() + "  " + name + '\n';
}

QString deliveryListPath(const QString& dataDir, const QString& batch) {
    return pathInDataFolder(dataDir, batch, QStringLiteral(".txt"));
}

QString checksumFilePath(const QString& dataDir, const QString& batch) {
    return pathInDataFolder(dataDir, batch, QStringLiteral(".sha256"));
}

namespace {

QString checkDataDirSetting() {
    return DeliveryText::tr("Check the setting --data-dir (OPLEVER_DATA_DIR).");
}

} // namespace

DeliveryResult writeDeliveryList(Register& reg, const QString& dataDir, const QString& batch) {
    DeliveryResult result;
    result.path = deliveryListPath(dataDir, batch);

    // The data folder is the register's share; making it here would hide a missing share.
    const QFileInfo folder(dataDir);
    if (!folder.exists()) {
        throw Failure::withCommandAdvice(
            FailureCode::DataFolderMissing,
            DeliveryText::tr("The data folder %1 does not exist.").arg(quoted(dataDir)),
            checkDataDirSetting());
    }
    if (!folder.isDir()) {
        throw Failure::withCommandAdvice(
            FailureCode::DataFolderMissing,
            DeliveryText::tr("The data folder %1 is not a folder.").arg(quoted(dataDir)),
            checkDataDirSetting());
    }

    PendingList list(result.path, QFileInfo(result.path).absolutePath());
    QByteArray block;
    block.reserve(kWriteBlock + 4096);
    block.append(kHeaderLine, sizeof(kHeaderLine) - 1);
    // A null text would be bound as SQL NULL and match no drawing; the batch
    // number is the text, so an empty one is compared as ''.
    const QString batchNumber = batch.isNull() ? QStringLiteral("") : batch;
    result.fingerprintsKept = reg.hasFingerprints();
    // The checksum file's lines: one per drawing of the batch with a
    // fingerprint, in the list's order, naming the scan file as its
    // fingerprint row does. The register pairs each record with its row;
    // read before the list's rows, with them where the register can.
    QByteArray checksums;
    const auto checksum = [&](const QString& name, const QString& sha256) {
        checksums += checksumLine(sha256, name);
    };
    const auto line = [&](const DeliveryRow& row) {
        // Room for the line is made once: quotes and commas, the line end, and
        // at most one byte per UTF-16 unit of the fields.
        qsizetype room = 3 * static_cast<qsizetype>(row.size()) + 1;
        for (const QString& value : row) {
            room += value.size();
        }
        const qsizetype start = block.size();
        block.resize(start + room);
        char* const first = block.data() + start;
        char* next = first;
        for (std::size_t column = 0; column < row.size(); ++column) {
            if (column > 0) {
                *next++ = ',';
            }
            *next++ = '"';
            next = writeWindows1252(next, row[column], result.replacedCharacters);
            *next++ = '"';
        }
        *next++ = '\r';
        *next++ = '\n';
        block.resize(start + (next - first));
        if (block.size() >= kWriteBlock) {
            list.write(block);
            block.truncate(0); // keeps the capacity
        }
    };
    result.lines =
        result.fingerprintsKept
            ? reg.forEachChecksumAndDeliveryRow(batchNumber, checksum, line, result.fingerprinted)
            : reg.forEachDeliveryRow(batchNumber, line);
    list.write(block);
    const QString checksumPath = checksumFilePath(dataDir, batch);
    if (!nameFits(checksumPath)) {
        // A batch text just short enough for the list leaves no room for
        // ".sha256", nor could an earlier checksum file have that name.
        list.commit();
        return result;
    }
    if (checksums.isEmpty()) {
        // sha256sum -c refuses a file without lines, and an earlier one would
        // check another list: the batch gets none. Taken away first, so that
        // a list never stands beside a checksum file of another.
        if (removeEarlierChecksumFile(checksumPath)) {
            result.removedChecksumPath = checksumPath;
        }
        list.commit();
        return result;
    }
    // Both files are whole before either replaces its earlier version.
    result.checksumPath = checksumPath;
    PendingList sums(result.checksumPath, QFileInfo(result.checksumPath).absolutePath(),
                     PendingList::Kind::ChecksumFile);
    sums.write(checksums);
    list.commit();
    sums.commit();
    return result;
}

QStringList deliveryReport(const DeliveryResult& result, const QString& batch) {
    QStringList lines;
    lines << DeliveryText::tr("Wrote %1: %n drawing line(s)", nullptr, countOf(result.lines))
                 .arg(QDir::toNativeSeparators(result.path));
    if (result.lines == 0) {
        lines << DeliveryText::tr("Batch %1 has no drawings: the list holds the header line only.")
                     .arg(batch.isEmpty() ? quoted(batch) : batch);
    }
    if (result.replacedCharacters > 0) {
        lines << DeliveryText::tr("%n character(s) that Windows-1252 cannot hold were written as ?",
                                  nullptr, countOf(result.replacedCharacters));
    }
    if (!result.fingerprintsKept) {
        lines << DeliveryText::tr("The register keeps no fingerprints of the scans, so no "
                                  "checksum file was written; oplever upgrade-register adds them.");
    } else if (result.fingerprinted == 0) {
        lines << DeliveryText::tr("No checksum file was written: no drawing of the batch has a "
                                  "fingerprint.");
    } else if (result.checksumPath.isEmpty()) {
        lines << DeliveryText::tr("No checksum file was written: with this batch text its name "
                                  "would be too long for the file system.");
    } else {
        lines << DeliveryText::tr("Wrote %1: %n checksum(s) (sha256sum -c checks them)", nullptr,
                                  countOf(result.fingerprinted))
                     .arg(QDir::toNativeSeparators(result.checksumPath));
    }
    if (!result.removedChecksumPath.isEmpty()) {
        lines << DeliveryText::tr("Removed the earlier checksum file %1: it does not match the "
                                  "new list.")
                     .arg(QDir::toNativeSeparators(result.removedChecksumPath));
    }
    const qint64 without = result.lines - result.fingerprinted;
    if (result.fingerprintsKept && without > 0) {
        lines << DeliveryText::tr("%n drawing(s) of the batch have no fingerprint: they were "
                                  "taken in before fingerprints were kept.",
                                  nullptr, countOf(without));
    }
    return lines;
}

} // namespace oplever::delivery
