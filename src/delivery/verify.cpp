#include "delivery/verify.h"

#include "common/content_print.h"
#include "common/translation.h"
#include "delivery/delivery_list.h"

#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace oplever::delivery {

namespace {

// The batch's files are read in pieces of this many, so lines come as they go.
constexpr std::size_t kFilesPerPiece{64};

VerifiedFile verdictOf(const ScanRow& row, const FileRead& read) {
    VerifiedFile file;
    file.tiffnummer = row.tiffnummer;
    file.path = row.exportpad;
    if (!read.print) {
        file.state = FileState::Missing;
        if (read.error == ENOENT || read.error == ENOTDIR) {
            file.detail = DeliveryText::tr("not there");
        } else {
            file.detail = DeliveryText::tr("cannot be read: %1")
                              .arg(QString::fromLocal8Bit(std::strerror(read.error)));
        }
    } else if (read.print->sha256 != row.sha256) {
        file.state = FileState::Changed;
        file.detail = read.print->sha256;
    }
    return file;
}

} // namespace

VerifyCounts verifyBatch(Register& reg, const QString& batch,
                         const std::function<void(const VerifiedFile&)>& each) {
    QStringList names; // the list's order
    reg.forEachDeliveryRow(batch, [&](const DeliveryRow& row) { names << row[kTiffnummerColumn]; });
    QHash<QString, ScanRow> byName;
    for (ScanRow& row : reg.scanRowsOfBatch(batch)) {
        const QString key = row.tiffnummer;
        byName.insert(key, std::move(row));
    }
    std::vector<const ScanRow*> rows;
    for (const QString& name : names) {
        const auto at = byName.constFind(name);
        if (at != byName.constEnd()) {
            rows.push_back(&*at);
        }
    }
    VerifyCounts counts;
    for (std::size_t first = 0; first < rows.size(); first += kFilesPerPiece) {
        const std::size_t end = std::min(rows.size(), first + kFilesPerPiece);
        QStringList paths;
        for (std::size_t i = first; i < end; ++i) {
            paths << rows[i]->exportpad;
        }
        const std::vector<FileRead> reads = contentPrintsOfFiles(paths);
        for (std::size_t i = first; i < end; ++i) {
            const VerifiedFile file = verdictOf(*rows[i], reads[i - first]);
            (file.state == FileState::Ok        ? counts.ok
             : file.state == FileState::Changed ? counts.changed
                                                : counts.missing) += 1;
            each(file);
        }
    }
    return counts;
}

} // namespace oplever::delivery
