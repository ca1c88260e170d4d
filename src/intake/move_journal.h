#pragma once

#include "intake/durability.h"
#include "register/register.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// A small local journal of the move in hand. A run killed after a drawing
// record is stored and before its file has moved would leave the scan
// registered in its scan folder, where every later run would find it
// registered and leave it. The journal names that move, and the next start
// finishes it, or takes the record out again where the move cannot be made.
namespace oplever::intake {

// One journal file per run, in a hidden folder of the export root, locked
// while the run lives so a start on the same machine leaves it alone. Its
// flushes go through `flush`, which must outlive it.
class MoveJournal {
  public:
    explicit MoveJournal(const QString& exportRoot, const DiskFlush& flush = DiskFlush::system());
    // Removes the journal when every move it noted has ended.
    ~MoveJournal();
    MoveJournal(const MoveJournal&) = delete;
    MoveJournal& operator=(const MoveJournal&) = delete;

    // A record of `batch` for `name` is about to be stored; its file moves
    // from `sourceFolder` to `targetFolder` next. Moves noted together (from
    // one folder or several) are on disk once flushIntents returns. Throws MoveFailed.
    void noteIntent(const QString& batch, const QString& sourceFolder, const QString& name,
                    const QString& targetFolder);
    // Puts the moves noted since the last flush on disk, in one write and one
    // flush: the records are committed next. Throws MoveFailed.
    void flushIntents();
    // One noted move has ended: done, refused with its record taken out, or
    // no record was stored. The journal forgets the ended moves once none is
    // in hand and the names of all their folders are on disk: ended moves are
    // settled together, once kMovesPerSettle have ended, before moves between
    // other folders are noted, and when the journal closes. Where the folders
    // cannot be flushed, the moves stay noted for the next start. Never throws.
    void noteEnded();

    // How many ended moves share one flush of their folders.
    static constexpr int kMovesPerSettle = 256;

  private:
    void open();
    // Flushes the folders of the ended moves, then notes their ends.
    void settle();
    // Puts the names of the moves between these folders on disk; 0 or the error number.
    int flushFoldersOf(const std::vector<std::pair<QString, QString>>& folders) const;

    const DiskFlush& flush_;
    QString exportRoot_;
    QString path_;
    int fd_ = -1;
    // The folders of the moves noted since the last settle, as (source, target).
    std::vector<std::pair<QString, QString>> unsettledFolders_;
    // The fields that repeat for every file of a folder, encoded once.
    QString lastBatch_, lastSourceFolder_, lastTargetFolder_;
    QByteArray batchField_, folderFields_, targetField_;
    QByteArray unwritten_;   // notes not yet written
    int unwrittenMoves_ = 0; // how many moves they name
    int pending_ = 0;        // moves noted that have not ended yet
    int unsettled_ = 0;      // moves ended whose ends are not noted yet
    bool leftOpen_ = false;  // an earlier move stays noted for the next start
};

// The moves stopped runs left in hand, finished at a start: for
// startup::startRun, which calls it once the export root is there. Gives the
// notes for the operator.
QStringList finishStoppedMoves(Register& reg, const QString& exportRoot);

struct Recovery {
    qint64 finished = 0; // moves completed for a killed run
    qint64 undone = 0;   // records taken out because their move could not be made
    QStringList notes;   // one line per move looked at, for the operator
};

// Finishes the moves that runs killed on this machine left in hand. Skips
// the journals of runs still going. Throws a Failure of the register.
Recovery recoverInterruptedMoves(Register& reg, const QString& exportRoot,
                                 const DiskFlush& flush = DiskFlush::system());

} // namespace oplever::intake
