#pragma once

#include "common/failure.h"
#include "common/folder_listing.h"
#include "intake/intake.h"
#include "intake/parallel_checks.h"
#include "intake/scan_check.h"
#include "register/register.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// What an intake would do with each file: the plan the intake carries out
// and the dry run prints, so that the two never disagree.
namespace oplever::intake {

// The most files one group takes: a group costs a few round trips to the
// register and one journal flush and commit, whatever its size, and a larger
// one only leaves more moves to a start after a power cut.
inline constexpr qint64 kGroupBound = 1024;

enum class FileVerdict {
    New,        // registered and moved
    Registered, // already in the register: marked, left in place
    Unsettled,  // still being written: left for a later run
    Invalid,    // not a sound scan: left in its folder
    Duplicate,  // the same content as a scan taken in before: left in its folder
    Undecodable // no drawing name can be read from its name: stops an intake
};

struct PlannedFile {
    const FileList* list = nullptr; // its folder's list
    qint64 index = 0;               // its place in that list
    FileVerdict verdict = FileVerdict::New;
    DecodedName decoded;
    QString key;                     // its name's key, as the register compares names
    std::optional<DrawingRef> found; // Registered: the record its name found
    QString reason;                  // Unsettled, Invalid, Duplicate, Undecodable: why
    std::optional<ContentPrint>
        print; // New, and a Duplicate: where the register keeps fingerprints
    // Duplicate of a scan of this group that is to be taken in: its place in
    // the group's files. Should that one not go in after all, this reason
    // must name another (see completeChecks).
    std::optional<std::size_t> sameAs;
    QString note; // New: quirks of the scan libtiff read past (ScanCheck::note)
    // Invalid: the file ends early (ScanCheck::cutShort).
    bool cutShort = false;
    // libtiff's own words behind the reason (Invalid, Unsettled) or the note
    // (New) (ScanCheck::details).
    QString details;
};

// A group: consecutive files of a run, planned with one lookup; they may
// come from several folders' lists. It ends before a name that cannot be
// decoded and before a name that the register takes for one of the group
// (equal keys, see Register::findDrawings): the lookup of that name must see
// the record of the earlier one once that is stored.
struct GroupPlan {
    std::vector<PlannedFile> files;
    std::optional<Failure> undecodable; // the file right after the group
    // Until completeChecks: the checks of the new files (`checked`, places
    // in `files`), running meanwhile.
    std::unique_ptr<ParallelChecks> checks;
    std::vector<std::size_t> checked;
    QSet<QString> keys; // its names' keys, as the register compares names
};

// The keys of the names a dry run has planned to register so far, where
// nothing is stored for a later lookup to find.
using PlannedNames = QSet<QString>;

// Plans at most `bound` files of `files` from `first`: each name decoded, all
// looked up at once, the new ones checked (`checks`) and, where the register
// keeps fingerprints, their content looked up: a scan whose content the
// register holds, or `seen` (the run's scans so far), or an earlier scan of
// the group, is a duplicate, and its reason names the scan the register
// holds (or the run takes in). With `planned` (a dry run), a name the
// register takes for one planned earlier counts as registered, and the
// group's new names and contents join `planned` and `seen`.
GroupPlan planGroup(Register& reg, const FileList& files, qint64 first, qint64 bound,
                    const CheckSettings& checks, PlannedNames* planned = nullptr,
                    SeenContent* seen = nullptr);

// planGroup in two steps, for a caller with other work meanwhile: the
// lookup, which starts the checks of the new files, and their verdicts.
// With `unstored`, the group also ends before a name the register takes for
// one of that earlier group, whose records are not stored yet.
GroupPlan lookUpGroup(Register& reg, const FileList& files, qint64 first, qint64 bound,
                      const CheckSettings& checks, const PlannedNames* planned = nullptr,
                      const GroupPlan* unstored = nullptr);
// `batch`: the batch the run's new records get, for a duplicate's reason.
void completeChecks(GroupPlan& plan, Register& reg, const FileList& files,
                    PlannedNames* planned = nullptr, SeenContent* seen = nullptr,
                    const QString& batch = {});

// Files of one folder's list that a group may take: `count` from `first`.
struct ListStretch {
    const FileList* files = nullptr;
    qint64 first = 0;
    qint64 count = 0;
};

// The names lookUpGroup looks up for these stretches.
QStringList lookedUpNames(const std::vector<ListStretch>& stretches);

// lookUpGroup over stretches of several folders' lists, in the run's order:
// the group takes their files as one sequence. The lists must outlive the plan.
GroupPlan lookUpGroup(Register& reg, const std::vector<ListStretch>& stretches,
                      const CheckSettings& checks, const PlannedNames* planned = nullptr,
                      const GroupPlan* unstored = nullptr);
// completeChecks for a plan whose files name their lists.
void completeChecks(GroupPlan& plan, Register& reg, PlannedNames* planned = nullptr,
                    SeenContent* seen = nullptr, const QString& batch = {});

// "same content as 123_4567.TIF, batch 07": a duplicate's reason.
QString sameContentReason(const FingerprintOwner& owner);

// The file's name and its path in its folder.
const QString& plannedName(const PlannedFile& file);
QString plannedPath(const PlannedFile& file);
QString plannedPath(const FileList& files, const PlannedFile& file);

} // namespace oplever::intake
