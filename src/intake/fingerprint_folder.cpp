/*
 * Walks a folder and the folders directly below it, and in groups of at most kGroupBound names
 * matching kScanPattern asks the register which names have a drawing record but no fingerprint
 * row. Only those files are read and hashed, and their rows are added in one call per group. Rows
 * the register refuses are listed as duplicates with the scan that holds the same content, and
 * unreadable files with the system's error text. Counts accumulate over every group.
 */
#include "intake/fingerprint_folder.h"

#include "common/translation.h"

#include "common/content_print.h"
#include "common/folder_listing.h"
#include "intake/plan.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace oplever::intake {

namespace {

void fingerprintGroup(Register& reg, const QString& folder, const QStringList& names,
                      FingerprintCounts& counts) {
    // Both answers follow the order of names, so index i relates them; only files with a record
    // and no row are read.
    const auto records = reg.findDrawings(names);
    const auto rows = reg.scanRowsOf(names);
    std::vector<qsizetype> wanted;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!records[std::size_t(i)]) {
            ++counts.withoutRecord;
        } else if (rows[std::size_t(i)]) {
            ++counts.alreadyKept;
        } else {
            wanted.push_back(i);
        }
    }
    // One timestamp for the whole group.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    std::vector<ScanRow> found;
    QStringList paths;
    for (const qsizetype i : wanted) {
        paths << joinPath(folder, names[i]);
    }
    // reads follows paths, which follows wanted, so index k ties a read back to its name.
    const std::vector<FileRead> reads = contentPrintsOfFiles(paths);
    for (std::size_t k = 0; k < wanted.size(); ++k) {
        const QString& name = names[wanted[k]];
        const QString& path = paths[qsizetype(k)];
        if (!reads[k].print) {
            counts.unreadable.push_back(
                {path, IntakeText::tr("cannot be read: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(reads[k].error)))});
            continue;
        }
        found.push_back(
            {name, reads[k].print->sha256, reads[k].print->bytes, path, now, workstationName()});
    }
    if (found.empty()) {
        return;
    }
    // stored follows found; false means the register refused the row, which is taken to be the
    // same content stored under another row.
    const std::vector<bool> stored = reg.addScanRows(found);
    QStringList refused;
    std::vector<std::size_t> refusedAt;
    for (std::size_t i = 0; i < found.size(); ++i) {
        if (stored[i]) {
            ++counts.stored;
        } else {
            refused << found[i].sha256;
            refusedAt.push_back(i);
        }
    }
    if (refused.isEmpty()) {
        return;
    }
    // owners follows refused, and refusedAt maps each answer back to its row in found; an owner
    // that cannot be found was fingerprinted between the two calls.
    const auto owners = reg.findFingerprints(refused);
    for (std::size_t k = 0; k < refusedAt.size(); ++k) {
        counts.duplicates.push_back(
            {found[refusedAt[k]].exportpad,
             owners[k] ? sameContentReason(*owners[k])
                       : IntakeText::tr("same content as a scan fingerprinted meanwhile")});
    }
}

} // namespace

FingerprintCounts fingerprintFolder(Register& reg, const QString& folder) {
    // Made absolute and cleaned, so every stored path is absolute whatever folder the caller
    // named.
    const QString top = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList folders{top};
    folders += listSubfolders(top);
    FingerprintCounts counts;
    for (const QString& each : folders) {
        const FileList files = listMatchingFiles(each, QString::fromLatin1(kScanPattern));
        // mid takes a shorter last group; with a bound of 100 and 250 names, the groups hold 100,
        // 100 and 50 names.
        for (qsizetype first = 0; first < files.names.size(); first += kGroupBound) {
            fingerprintGroup(reg, each, files.names.mid(first, kGroupBound), counts);
        }
    }
    return counts;
}

} // namespace oplever::intake
