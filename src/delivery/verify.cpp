#include "delivery/verify.h"

#include "common/content_print.h"

#include <QHash>

#include <cerrno>
#include <cstring>
#include <future>
#include <vector>

namespace oplever::delivery {

namespace {

// Scans are read a few at a time: a share answers several reads at once
// and the processors hash side by side.
constexpr std::size_t kReadsAtOnce = 4;

VerifiedFile verifyOne(const ScanRow& row) {
    VerifiedFile file;
    file.tiffnummer = row.tiffnummer;
    file.path = row.exportpad;
    int error = 0;
    const std::optional<ContentPrint> now = contentPrintOfFile(row.exportpad, error);
    if (!now) {
        file.state = FileState::Missing;
        file.detail =
            error == ENOENT || error == ENOTDIR
                ? QStringLiteral("not there")
                : QStringLiteral("cannot be read: ") + QString::fromLocal8Bit(std::strerror(error));
    } else if (now->sha256 != row.sha256) {
        file.state = FileState::Changed;
        file.detail = now->sha256;
    }
    return file;
}

} // namespace

VerifyCounts verifyBatch(Register& reg, const QString& batch,
                         const std::function<void(const VerifiedFile&)>& each) {
    QStringList names; // the list's order
    reg.forEachDeliveryRow(batch, [&](const DeliveryRow& row) { names << row[6]; });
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
    for (std::size_t first = 0; first < rows.size(); first += kReadsAtOnce) {
        std::vector<std::future<VerifiedFile>> reads;
        const std::size_t end = std::min(rows.size(), first + kReadsAtOnce);
        for (std::size_t i = first; i < end; ++i) {
            reads.push_back(std::async(std::launch::async, verifyOne, std::cref(*rows[i])));
        }
        for (std::future<VerifiedFile>& read : reads) {
            const VerifiedFile file = read.get();
            (file.state == FileState::Ok        ? counts.ok
             : file.state == FileState::Changed ? counts.changed
                                                : counts.missing) += 1;
            each(file);
        }
    }
    return counts;
}

} // namespace oplever::delivery
