#pragma once

#include "common/failure.h"
#include "common/folder_listing.h"
#include "intake/file_move.h"
#include "intake/intake.h"
#include "intake/move_journal.h"
#include "intake/plan.h"
#include "register/register.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Taking one planned group in: its marks, the moves noted, one commit of its
// records, and the moves file by file. The run decides the groups and tells
// the observer; these steps do the work.
namespace oplever::intake {

// One file of a group, as far as it got.
struct GroupFile {
    const FileList* list = nullptr; // its folder's list
    qint64 index = 0;               // its place in that list
    DecodedName decoded;
    FileVerdict verdict = FileVerdict::New;
    QString reason;                    // why a file is left, where it is
    std::optional<DrawingRef> found;   // the record a registered name found
    bool isNew = false;                // new and sound: its move was noted
    std::optional<DrawingRef> stored;  // its new record, while it stands
    std::optional<ContentPrint> print; // where the register keeps fingerprints
    std::optional<std::size_t> sameAs; // a duplicate of the group's file there (PlannedFile)
    bool cutShort = false;             // Invalid: the file ends early

    const QString& name() const { return list->names[index]; }
    QString path() const { return joinPath(list->folder, name()); }
};

// The place in its group of the file a run stops at, with its failure.
using GroupStop = std::optional<std::pair<std::size_t, Failure>>;

// A group whose records are stored and whose files are still to move.
struct StoredGroup {
    std::vector<GroupFile> files;
    GroupStop stop;
};

std::vector<GroupFile> groupFiles(GroupPlan& plan);

// The first half of taking a planned group in: one mark of the names found,
// the moves of the new names noted and flushed, one commit of their records.
// Gives the place where the run stops, with its failure, or none.
GroupStop storeGroup(Register& reg, std::vector<GroupFile>& group, const QString& batch,
                     const QString& exportpad, MoveJournal& journal, IntakeCounts& counts);

// Moves the file of a new record just stored. A refused move takes its own
// record out again, and those of the group's files after it, so no record
// points at a file that never reached the export folder.
void moveStoredFile(Register& reg, std::vector<GroupFile>& group, std::size_t at,
                    const MoveFolders& folders, MoveJournal& journal);

// Takes the new records of the group's files from `from` on out of the
// register again: their files have not moved and stay in their folder. A
// record that cannot be taken out stays noted in the journal, and the next
// start moves its file.
struct TakenOut {
    qint64 count = 0;
    QString problem; // the first removal refused, where one was
};
TakenOut takeOutRecords(Register& reg, std::vector<GroupFile>& group, std::size_t from,
                        MoveJournal& journal);
// What a stop's message adds where some records could not be taken out.
QString notTakenOut(const TakenOut& takenOut);
// takeOutRecords, saying what became of them for the failure's message.
QString takeOutUnmoved(Register& reg, std::vector<GroupFile>& group, std::size_t from,
                       MoveJournal& journal);

LeftCause leftCause(const GroupFile& file);

// The operator's stop, before the file at `path`.
Failure stoppedBefore(const QString& path);

} // namespace oplever::intake
