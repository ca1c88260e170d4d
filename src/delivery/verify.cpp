/*
 * Rechecks a batch's delivered scans against the fingerprints the register holds. verifyBatch
 * takes the batch's drawings from the register, reads the files of the fingerprinted ones in
 * pieces, and turns each drawing into a VerifiedFile through verdictOf or unverified. Each verdict
 * is counted and handed to the callback at once, in the register's order.
 */
#include "delivery/verify.h"

#include "common/content_print.h"
#include "common/translation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace oplever::delivery {

namespace {

// The batch's drawings are gone through in pieces of this many, so lines come as they go.
constexpr std::size_t kDrawingsPerPiece{64};

// Judges one fingerprinted drawing by its fresh read: no print makes it Missing, with ENOENT or
// ENOTDIR told as absent and any other error as its system text; a differing SHA-256 makes it
// Changed with the new hash; a match keeps the default Ok with empty detail.
VerifiedFile verdictOf(const BatchDrawing& drawing, const FileRead& read) {
    const ScanRow& row = *drawing.scan;
    VerifiedFile file;
    file.tiffnummer = drawing.tiffnummer;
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

VerifiedFile unverified(const BatchDrawing& drawing) {
    VerifiedFile file;
    file.state = FileState::Unverified;
    file.tiffnummer = drawing.tiffnummer;
    file.detail = DeliveryText::tr("no fingerprint in the register; oplever fingerprint FOLDER "
                                   "stores one from the scan's file");
    return file;
}

} // namespace

VerifyCounts verifyBatch(Register& reg, const QString& batch,
                         const std::function<void(const VerifiedFile&)>& each) {
    // The register pairs each drawing with its fingerprint, in the list's order.
    const std::vector<BatchDrawing> drawings = reg.fingerprintsOfBatch(batch);
    VerifyCounts counts;
    // Each piece of up to 64 drawings, e.g. 0–63 then 64–99 for 100 drawings, reads its files in
    // one call before its verdicts go out.
    for (std::size_t first = 0; first < drawings.size(); first += kDrawingsPerPiece) {
        const std::size_t end = std::min(drawings.size(), first + kDrawingsPerPiece);
        QStringList paths;
        for (std::size_t i = first; i < end; ++i) {
            if (drawings[i].scan) {
                paths << drawings[i].scan->exportpad;
            }
        }
        const std::vector<FileRead> reads = contentPrintsOfFiles(paths);
        // reads lines up with paths, which hold only drawings with a scan, so this index advances
        // only for those.
        std::size_t read = 0;
        for (std::size_t i = first; i < end; ++i) {
            const VerifiedFile file =
                drawings[i].scan ? verdictOf(drawings[i], reads[read++]) : unverified(drawings[i]);
            switch (file.state) {
            case FileState::Ok:
                ++counts.ok;
                break;
            case FileState::Changed:
                ++counts.changed;
                break;
            case FileState::Missing:
                ++counts.missing;
                break;
            case FileState::Unverified:
                ++counts.unverified;
                break;
            }
            each(file);
        }
    }
    return counts;
}

} // namespace oplever::delivery
