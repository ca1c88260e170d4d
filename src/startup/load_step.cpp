/*
 * Prepares the start of a run. It works out the next batch number from those stored, stores that
 * batch's record through the register, makes sure the export root exists and creates the new
 * batch's export folder. startRun takes these steps in order, calling ensureExportRoot (which
 * looks up the root's name in its parent through findEntry) and running nextBatchNumber inside the
 * register's allocateBatch callback. checkBatchFolderName and batchExportFolder serve a batch
 * chosen later: the first refuses a text that cannot name a folder, and the second creates that
 * folder or reuses it. Every failure throws a Failure carrying a code and a message for the
 * operator.
 */
#include "startup/load_step.h"

#include "common/failure.h"
#include "common/file_name_rule.h"
#include "common/folder_listing.h"
#include "common/platform/files.h"
#include "common/platform/folder_reader.h"
#include "common/text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <limits>

namespace oplever::startup {

namespace {

// 2^63: the first value a signed 64-bit number cannot hold.
constexpr double kBeyondInt64 = 9223372036854775808.0;

// Pads on the left to two characters: "7" becomes "07", "" becomes "00", and "123" stays as it is.
QString withLeadingZeros(QString batch) {
    while (batch.size() < 2) {
        batch.prepend(QLatin1Char('0'));
    }
    return batch;
}

// The name of the entry in `parent` that `name` stands for: the exact name
// where it exists, else a visible entry whose name matches without regard to case.
std::optional<QString> findEntry(const QString& parent, const QString& name) {
    platform::FileStatus info;
    // The exact name wins when its path exists, without the folder being read.
    if (platform::statusOfPath(platform::nativePath(joinPath(parent, name)), false, info) == 0) {
        return name;
    }
    platform::FolderReader reader;
    if (const int error = reader.open(platform::nativePath(parent)); error != 0) {
        throw Failure(
            FailureCode::ExportRootUnavailable,
            StartupText::tr("The folder %1 that should hold the export root cannot be read. Check "
                            "the setting --export-root (OPLEVER_EXPORT_ROOT).")
                .arg(quoted(parent)),
            platform::errorText(error));
    }
    const QString wanted = name.toUpper();
    std::optional<QString> found;
    platform::FolderEntry entry;
    while (reader.next(entry)) {
        // Entries whose names start with a dot are hidden and never match.
        if (entry.name.startsWith('.')) {
            continue;
        }
        const QString candidate = platform::pathFromNative(entry.name);
        // Where several entries match, such as "Export" and "EXPORT", the one nameLess puts first
        // is taken. The result therefore does not depend on the order in which the folder is read.
        if (candidate.toUpper() == wanted && (!found || nameLess(candidate, *found))) {
            found = candidate;
        }
    }
    // This is empty when nothing matches, and ensureExportRoot then creates the folder.
    return found;
}

} // namespace

BatchRecord newBatchRecord(const QString& batch) {
    return BatchRecord{batch,
                       QStringLiteral("Inn"),
                       QStringLiteral("Velmaro"),
                       QStringLiteral("Kornelaan 58"),
                       QStringLiteral("Brammerveen"),
                       QStringLiteral("7399 QX")};
}

NextBatch nextBatchNumber(const std::vector<std::optional<QString>>& numbers) {
    NextBatch next;
    // An empty table gives "00", while a table holding only nulls runs the loop and gives "01".
    if (numbers.empty()) {
        next.batch = QStringLiteral("00");
        return next;
    }
    qint64 highest = 0;
    for (const auto& number : numbers) {
        if (!number) {
            continue; // a record without a number counts as 0 and is not listed
        }
        const double value = text::numericValue(*number);
        // Only a value above the highest so far is rounded and checked, so values of 0 or below
        // change nothing. With "3", "12.5" and a null, 12.5 rounds to 12, giving "13" as the next
        // batch with "3" and "12.5" listed.
        if (value > static_cast<double>(highest)) {
            const double rounded = std::nearbyint(value); // halfway goes to the even neighbour
            // The comparison is written negated so that an infinite value is refused too; no value
            // at or above 2^63 fits a qint64.
            if (!(rounded < kBeyondInt64)) {
                throw Failure(
                    FailureCode::BatchNumberOverflow,
                    StartupText::tr("The batch number %1 in the table batch is too large: batch "
                                    "numbers go up to %2. Correct or remove that batch record.")
                        .arg(quoted(*number), QString::number(std::numeric_limits<qint64>::max())));
            }
            highest = static_cast<qint64>(rounded);
        }
        next.listed.push_back(*number);
    }
    // Adding one to the maximum would overflow, so that case is refused here instead.
    if (highest == std::numeric_limits<qint64>::max()) {
        throw Failure(
            FailureCode::BatchNumberOverflow,
            StartupText::tr("The highest batch number in the table batch, %1, leaves no next "
                            "number. Correct or remove that batch record.")
                .arg(highest));
    }
    next.batch = withLeadingZeros(QString::number(highest + 1));
    return next;
}

QString ensureExportRoot(const QString& configuredRoot) {
    // cleanPath drops trailing separators, so fileName gives the last part of the path.
    const QString root = QDir::cleanPath(configuredRoot);
    const QFileInfo info(root);
    const QString name = info.fileName();
    // A root such as "/" has no last name and is returned without any checks.
    if (name.isEmpty()) {
        return root; // the file system's root
    }
    const QString parent = info.absolutePath();
    // A root configured on a path not made yet is made with its parents.
    if (!QFileInfo::exists(parent) && !QDir().mkpath(parent)) {
        throw Failure(
            FailureCode::ExportRootUnavailable,
            StartupText::tr("The folder %1 that should hold the export root cannot be created. "
                            "Check the setting --export-root (OPLEVER_EXPORT_ROOT).")
                .arg(quoted(parent)));
    }
    // The name found on disk replaces the configured one, so a configured "export" resolves to an
    // existing "Export".
    if (const auto found = findEntry(parent, name)) {
        return joinPath(parent, *found);
    }
    if (const int error = platform::makeFolder(platform::nativePath(root), false); error != 0) {
        // Another start on this machine made it in the meantime.
        if (error == EEXIST && QFileInfo(root).isDir()) {
            return root;
        }
        throw Failure(FailureCode::ExportRootUnavailable,
                      StartupText::tr("The export root %1 cannot be created. Check the setting "
                                      "--export-root (OPLEVER_EXPORT_ROOT).")
                          .arg(quoted(root)),
                      platform::errorText(error));
    }
    return root;
}

StartOfRun startRun(Register& reg, const QString& exportRoot, const AtExportRoot& atExportRoot) {
    StartOfRun run;
    run.drawingCount = reg.drawingCount();
    const QString root = ensureExportRoot(exportRoot);
    // The callback runs before allocateBatch, so its work is done before the new batch record is
    // stored.
    if (atExportRoot) {
        run.recoveryNotes = atExportRoot(reg, root);
    }

    NextBatch next;
    // The callback receives the stored numbers and returns the record to store. `next` is filled
    // inside it, so the batch and its list are read only after allocateBatch returns.
    reg.allocateBatch([&next](const std::vector<std::optional<QString>>& numbers) {
        next = nextBatchNumber(numbers);
        return newBatchRecord(next.batch);
    });
    run.batch = next.batch;
    run.batchList = std::move(next.listed);
    run.batchList.push_back(next.batch);
    run.exportRoot = root;
    run.exportpad = joinPath(root, run.batch);

    // The batch record is already stored when this folder is made. If making it fails, the number
    // is used up and the next start takes the one after it.
    if (const int error = platform::makeFolder(platform::nativePath(run.exportpad), false);
        error != 0) {
        if (error == EEXIST) {
            throw Failure(
                FailureCode::ExportFolderExists,
                StartupText::tr("The export folder %1 of the new batch %2 exists already, so the "
                                "next start takes the following number. Move the old folder away "
                                "if it is left from earlier.")
                    .arg(quoted(run.exportpad), run.batch));
        }
        throw Failure(
            FailureCode::ExportFolderUnavailable,
            StartupText::tr("The export folder %1 of the new batch %2 cannot be created, so the "
                            "next start takes the following number. Check that you may write in "
                            "the export root.")
                .arg(quoted(run.exportpad), run.batch),
            platform::errorText(error));
    }
    return run;
}

void checkBatchFolderName(const QString& batch) {
    std::optional<QString> why;
    // Checks run from the plainest reason to the most specific, and only the first reason that
    // applies is reported.
    if (batch.isEmpty()) {
        why = StartupText::tr("it is empty");
    } else if (batch.startsWith(QLatin1Char('.'))) {
        why = StartupText::tr("a folder name may not start with a dot");
    } else {
        why = unfitForFileName(batch);
        if (!why) {
            why = unfitForFolderNameHere(batch);
        }
    }
    if (why) {
        throw Failure(FailureCode::BatchTextUnsafe,
                      StartupText::tr("The batch text %1 cannot name an export folder: %2. Choose "
                                      "or type a batch without it.")
                          .arg(quoted(visible(batch)), *why));
    }
}

QString batchExportFolder(const QString& exportRoot, const QString& batch) {
    checkBatchFolderName(batch);
    const QString folder = joinPath(exportRoot, batch);
    const QByteArray path = platform::nativePath(folder);
    int error = platform::makeFolder(path, false);
    // An existing entry is accepted only when its status shows a folder that is not a link;
    // anything else is reported as ENOTDIR.
    if (error == EEXIST) {
        // The batch's earlier scans are there: used as it is, but only a
        // folder itself, never a link to one elsewhere.
        platform::FileStatus info;
        if (platform::statusOfPath(path, false, info) == 0 && info.folder && !info.link) {
            return folder;
        }
        error = ENOTDIR;
    }
    if (error != 0) {
        throw Failure(FailureCode::ExportFolderUnavailable,
                      StartupText::tr("The export folder %1 of batch %2 cannot be created. Check "
                                      "that the export root is there and that you may write in "
                                      "it, and that no file or link stands under that name.")
                          .arg(quoted(folder), visible(batch)),
                      platform::errorText(error));
    }
    return folder;
}

} // namespace oplever::startup
