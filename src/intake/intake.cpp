#include "intake/intake.h"

#include "common/failure.h"
#include "common/text.h"
#include "intake/file_move.h"
#include "intake/group_intake.h"
#include "intake/move_journal.h"
#include "intake/plan.h"

#include <QFileInfo>
#include <QHash>
#include <QSysInfo>

#include <algorithm>
#include <memory>
#include <optional>

namespace oplever::intake {

namespace {

// The rest of the folder is taken in first; these files wait where they are.
[[noreturn]] void refuseUndecodableNames(const FileList& files) {
    constexpr qsizetype kNamesShown = 5;
    QStringList shown;
    for (qsizetype i = 0; i < files.undecodable.size() && i < kNamesShown; ++i) {
        shown << quoted(files.undecodable[i]);
    }
    QString names = shown.join(QStringLiteral(", "));
    if (files.undecodable.size() > kNamesShown) {
        names +=
            IntakeText::tr(" and %n more", nullptr, int(files.undecodable.size() - kNamesShown));
    }
    throw Failure(FailureCode::TiffNameRefused,
                  IntakeText::tr("The folder %1 holds scans whose names hold unreadable "
                                 "characters: %2. They stay in the folder; rename them and take "
                                 "the folder in again.")
                      .arg(quoted(files.folder), names));
}

// Where a run stands: a file of one of its folders.
struct Place {
    std::size_t folder = 0; // in the run's order
    qint64 index = 0;       // in that folder's list; its count: past its last file
};

// The folders of one press of "Vuldatabase" (or the one folder of
// vul_database) taken in as one sequence of files: a group may hold the last
// files of one folder and the first of the next ones. The observer hears of
// each folder as the run reaches it, as if the folders were taken in one
// after another.
class Run {
  public:
    // Each folder is listed once a group needs it, or once the run reaches it.
    Run(Register& reg, const QStringList& folders, const QString& batch, const QString& exportpad,
        IntakeObserver& observer, IntakeCounts& counts, const CheckSettings& checks)
        : reg_(reg), batch_(batch), exportpad_(exportpad), observer_(observer), counts_(counts),
          checks_(checks), journal_(QFileInfo(exportpad).absolutePath()),
          takenBefore_(takenSoFar(counts)) {
        for (const QString& folder : folders) {
            folders_.push_back({folder, nullptr, std::nullopt});
        }
        checks_.fingerprint = reg.hasFingerprints();
    }

    // vul_database: one folder its caller listed, announced and asked about.
    Run(Register& reg, const FileList& files, const QString& batch, const QString& exportpad,
        IntakeObserver& observer, IntakeCounts& counts, const CheckSettings& checks)
        : Run(reg, QStringList{files.folder}, batch, exportpad, observer, counts, checks) {
        wholeRun_ = false;
        remember(0, files);
    }

    void takeIn();

  private:
    struct Folder {
        QString path;
        std::unique_ptr<FileList> files;   // once listed
        std::optional<Failure> unreadable; // where it could not be listed
    };

    static qint64 takenSoFar(const IntakeCounts& counts) {
        return counts.registered + counts.alreadyRegistered +
               static_cast<qint64>(counts.left.size());
    }

    // A group takes at most four times the files the run has taken in so
    // far, plus one, up to the bound (1, 5, 25, … files): the run's first
    // file shows at once, a register that refuses the run says so after one
    // file, and a slow link soon carries whole groups. Counted over the run,
    // not per folder.
    qint64 boundAfter(qint64 filesBefore) const {
        return std::min(4 * (takenBefore_ + filesBefore) + 1, kGroupBound);
    }

    void remember(std::size_t folder, const FileList& files) {
        folders_[folder].files = std::make_unique<FileList>(files);
        folderOfList_.insert(folders_[folder].files.get(), folder);
    }

    // The folder's snapshot, listed now where it was not yet; nullptr where
    // it cannot be listed (the run stops there once it reaches it).
    const FileList* listed(std::size_t folder) {
        Folder& at = folders_[folder];
        if (!at.files && !at.unreadable) {
            try {
                remember(folder, listMatchingFiles(at.path, QString::fromLatin1(kScanPattern)));
            } catch (const Failure& failure) {
                at.unreadable = failure;
            }
        }
        return at.files.get();
    }

    Place placeOf(const FileList* list, qint64 index) const {
        return {folderOfList_.value(list), index};
    }

    // The folder's names end the run once its files are taken in.
    bool runEndsAfter(const Place& after) {
        const FileList* files = listed(after.folder);
        return wholeRun_ && files != nullptr && after.index >= files->names.size() &&
               !files->undecodable.isEmpty();
    }

    // The files a group from `from` may take, up to `bound`: on through the
    // next folders, but not past one that cannot be listed or one whose
    // names end the run.
    std::vector<ListStretch> stretchesFrom(Place from, qint64 bound) {
        std::vector<ListStretch> stretches;
        for (Place at = from; at.folder < folders_.size() && bound > 0; at = {at.folder + 1, 0}) {
            const FileList* files = listed(at.folder);
            if (files == nullptr) {
                break;
            }
            const qint64 count = std::min<qint64>(files->names.size() - at.index, bound);
            if (count > 0) {
                stretches.push_back({files, at.index, count});
                bound -= count;
            }
            if (wholeRun_ && !files->undecodable.isEmpty()) {
                break;
            }
        }
        return stretches;
    }

    GroupPlan lookUp(Place from, qint64 filesBefore, const GroupPlan* unstored) {
        return lookUpGroup(reg_, stretchesFrom(from, boundAfter(filesBefore)), checks_, nullptr,
                           unstored);
    }

    // The first file from `from` on: in the folders a group passed, each listed.
    Place firstFileFrom(Place from) {
        Place at = from;
        while (at.folder + 1 < folders_.size() && at.index >= listed(at.folder)->names.size()) {
            at = {at.folder + 1, 0};
        }
        return at;
    }

    // Tells the observer of the folder the run reaches, as runIntake did
    // before taking it in; gives the operator's stop before it. Throws
    // where the folder cannot be listed, or holds only names that end the run.
    std::optional<Failure> enter(std::size_t folder, bool askStop) {
        const FileList* files = listed(folder);
        if (wholeRun_) {
            if (askStop && observer_.stopAsked()) {
                return Failure(FailureCode::RunStopped,
                               IntakeText::tr("The run was stopped on request before the folder "
                                              "%1: it and the folders after it were not taken in.")
                                   .arg(quoted(folders_[folder].path)));
            }
            if (files == nullptr) {
                throw *folders_[folder].unreadable;
            }
            observer_.folderListed(*files);
            if (files->names.isEmpty()) {
                if (!files->undecodable.isEmpty()) {
                    refuseUndecodableNames(*files);
                }
                return std::nullopt;
            }
        }
        ++counts_.foldersTakenIn;
        observer_.folderStarted(files->names.size());
        return std::nullopt;
    }

    // Everything the observer hears before the file at `at` is in hand: the
    // folders reached on the way, and, with `askStop`, the operator's stop.
    std::optional<Failure> arrive(Place at, bool askStop) {
        for (; entered_ <= at.folder; ++entered_) {
            if (auto stop = enter(entered_, askStop)) {
                return stop;
            }
        }
        if (askStop && observer_.stopAsked()) {
            const FileList& files = *folders_[at.folder].files;
            return stoppedBefore(joinPath(files.folder, files.names[at.index]));
        }
        return std::nullopt;
    }

    // The folders after the last file: each reached, as runIntake did.
    void finish() {
        for (; entered_ < folders_.size(); ++entered_) {
            if (auto stop = enter(entered_, true)) {
                throw *stop;
            }
        }
    }

    // The lists of the folders before `folder` are no longer needed.
    void forgetBefore(std::size_t folder) {
        for (; forgotten_ < folder && forgotten_ < entered_; ++forgotten_) {
            folderOfList_.remove(folders_[forgotten_].files.get());
            folders_[forgotten_].files.reset();
        }
    }

    // A refused name right after a group, or at its start: in hand, then the failure.
    [[noreturn]] void refuse(const Failure& refusal, Place at, bool reached) {
        if (!reached) {
            if (auto stop = arrive(at, true)) {
                throw *stop;
            }
        }
        observer_.fileStarted(at.index, folders_[at.folder].files->names[at.index]);
        throw refusal;
    }

    void moveGroup(StoredGroup& stored);

    Register& reg_;
    const QString& batch_;
    const QString& exportpad_;
    IntakeObserver& observer_;
    IntakeCounts& counts_;
    CheckSettings checks_;
    // One journal for the run: a group's moves may come from several folders.
    MoveJournal journal_;
    const qint64 takenBefore_;
    bool wholeRun_ = true;
    std::vector<Folder> folders_;
    QHash<const FileList*, std::size_t> folderOfList_;
    std::size_t entered_ = 0;   // folders the observer has heard of
    std::size_t forgotten_ = 0; // folders whose lists are let go
};

void Run::takeIn() {
    Place at;               // the first file no group has taken yet
    qint64 filesBefore = 0; // the run's files before it
    GroupPlan plan = lookUp(at, filesBefore, nullptr);
    for (;;) {
        if (plan.files.empty()) {
            if (plan.undecodable) {
                refuse(*plan.undecodable, firstFileFrom(at), false);
            }
            finish();
            return;
        }
        if (auto stop = arrive(placeOf(plan.files.front().list, plan.files.front().index), true)) {
            throw *stop;
        }
        observer_.groupStarted(static_cast<qint64>(plan.files.size()));
        observer_.fileStarted(plan.files.front().index, plannedName(plan.files.front()));
        // The next group's names travel with this group's fingerprints.
        const Place nextFrom = placeOf(plan.files.back().list, plan.files.back().index + 1);
        if (!plan.undecodable && !runEndsAfter(nextFrom)) {
            const auto count = static_cast<qint64>(plan.files.size());
            reg_.lookUpAlong(
                lookedUpNames(stretchesFrom(nextFrom, boundAfter(filesBefore + count))));
        }
        completeChecks(plan, reg_, nullptr, &counts_.takenIn, batch_);
        StoredGroup group{groupFiles(plan), {}};
        const Place after = placeOf(group.files.back().list, group.files.back().index + 1);
        filesBefore += static_cast<qint64>(group.files.size());
        // The next group's scans are checked while this one is stored and
        // moved. It ends before a name this group holds in another letter
        // case: that one is looked up once this group's records are stored.
        GroupPlan next;
        if (!plan.undecodable && !runEndsAfter(after)) {
            next = lookUp(after, filesBefore, &plan);
        }
        group.stop = storeGroup(reg_, group.files, batch_, exportpad_, journal_, counts_);
        moveGroup(group);
        if (plan.undecodable) {
            const Place refused = firstFileFrom(after);
            refuse(*plan.undecodable, refused, refused.folder == after.folder);
        }
        if (runEndsAfter(after)) {
            refuseUndecodableNames(*listed(after.folder));
        }
        at = after;
        forgetBefore(at.folder);
        plan = next.files.empty() ? lookUp(at, filesBefore, nullptr) : std::move(next);
    }
}

// The second half of taking a group in: the moves, file by file, up to where
// the run stops; files the checks refused stay where they are. The group's
// first file is in hand already; the observer hears of each later one, and
// of each folder the group enters, as it comes.
void Run::moveGroup(StoredGroup& stored) {
    std::vector<GroupFile>& group = stored.files;
    const GroupStop& stop = stored.stop;
    const std::size_t end = stop ? stop->first : group.size();
    std::optional<MoveFolders> folders;
    for (std::size_t i = 0; i < end; ++i) {
        GroupFile& file = group[i];
        if (i > 0) {
            if (auto stopped = arrive(placeOf(file.list, file.index), true)) {
                // The records from here on are stored, their files not moved yet.
                const TakenOut takenOut = takeOutRecords(reg_, group, i, journal_);
                throw stopped->withMore(notTakenOut(takenOut));
            }
            observer_.fileStarted(file.index, file.name());
        }
        if (file.stored) {
            if (!folders || folders->source() != file.list->folder) {
                folders.emplace(file.list->folder, exportpad_);
            }
            moveStoredFile(reg_, group, i, *folders, journal_);
            ++counts_.registered;
        } else if (file.verdict == FileVerdict::Unsettled || file.verdict == FileVerdict::Invalid ||
                   file.verdict == FileVerdict::Duplicate) {
            counts_.left.push_back({file.path(), file.reason, leftCause(file)});
        }
        observer_.fileDone(file.index);
    }
    if (stop) {
        const QString outcome = takeOutUnmoved(reg_, group, stop->first + 1, journal_);
        if (stop->first > 0) {
            const GroupFile& file = group[stop->first];
            (void)arrive(placeOf(file.list, file.index), false);
            observer_.fileStarted(file.index, file.name());
        }
        throw stop->second.withMore(outcome);
    }
}

} // namespace

QString noFingerprintsNote() {
    return IntakeText::tr("The register keeps no fingerprints of the scans, so a scan taken in "
                          "before under another name cannot be caught; oplever upgrade-register "
                          "adds them.");
}

const QString& workstationName() {
    static const QString name = QSysInfo::machineHostName();
    return name;
}

void vul_database(Register& reg, const FileList& files, const QString& batch,
                  const QString& exportpad, IntakeObserver& observer, IntakeCounts& counts,
                  const CheckSettings& checks) {
    Run(reg, files, batch, exportpad, observer, counts, checks).takeIn();
}

void runIntake(Register& reg, const QString& folder, const QStringList& subfolders,
               const QString& batch, const QString& exportpad, IntakeObserver& observer,
               IntakeCounts& counts, const CheckSettings& checks) {
    const QStringList folders = subfolders.isEmpty() ? QStringList{folder} : subfolders;
    Run(reg, folders, batch, exportpad, observer, counts, checks).takeIn();
}

} // namespace oplever::intake
