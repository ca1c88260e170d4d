#pragma once

#include "register/register.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// The start of a run: a new batch number, its batch record and export folder.
namespace oplever::startup {

// The receiving organisation's fixed details, stored with every new batch.
BatchRecord newBatchRecord(const QString& batch);

struct NextBatch {
    QStringList
        listed;    // the registered numbers for the batch box, in stored order (nulls left out)
    QString batch; // the new batch number, at least two characters
};

// One more than the largest numeric value among `numbers` (rounded half to
// even, values at or below 0 counting as 0), at least two characters; "00"
// for an empty table. A null counts as 0 and is not listed. Throws
// BatchNumberOverflow for a value beyond the 64-bit range.
NextBatch nextBatchNumber(const std::vector<std::optional<QString>>& numbers);

// Makes sure the export root exists: looks for its name in its parent folder
// without regard to case (hidden entries ignored) and returns the path under
// the name found on disk; creates it under its configured name where none is
// found. Throws ExportRootUnavailable.
QString ensureExportRoot(const QString& configuredRoot);

// What a start leaves behind for the rest of the run.
struct StartOfRun {
    qint64 drawingCount = 0;   // shown in Label1
    QStringList batchList;     // the batch box's list: registered numbers, then the new one
    QString batch;             // the new batch number
    QString exportRoot;        // the export root, under the name found on disk
    QString exportpad;         // the new batch's export folder (created)
    QStringList recoveryNotes; // what atExportRoot reported
};

// What a caller does once the export root is there and before the new batch
// is stored (the programs finish the moves that stopped runs left in hand);
// gives the notes for the operator.
using AtExportRoot = std::function<QStringList(Register& reg, const QString& exportRoot)>;

// The load step's register and folder work, in the load step's order: count
// the drawings, check the export root (then `atExportRoot`), work out and
// store the new batch record (one locked transaction), create the export
// folder. Throws a Failure; what was done before it stays done.
StartOfRun startRun(Register& reg, const QString& exportRoot,
                    const AtExportRoot& atExportRoot = {});

// Refuses (BatchTextUnsafe) a batch text that cannot name a folder of its
// own directly below the export root: empty, starting with a dot (".", "..",
// a hidden folder such as the journal's), or holding what no file name may
// hold (see unfitForFileName).
void checkBatchFolderName(const QString& batch);

// The export folder of `batch` below `exportRoot`, where the scans recorded
// under that batch go: made as a start makes one where it is missing; a
// folder standing there already is used as it is. Throws BatchTextUnsafe
// (checkBatchFolderName) or ExportFolderUnavailable (a file or link in its
// place, or it cannot be made). Its name reaches the disk with the export
// root's flush before the first record points into it (see MoveJournal).
QString batchExportFolder(const QString& exportRoot, const QString& batch);

} // namespace oplever::startup
