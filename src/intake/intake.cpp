#include "intake/intake.h"

#include "common/failure.h"
#include "common/text.h"
#include "intake/file_move.h"
#include "intake/move_journal.h"
#include "intake/plan.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QSet>
#include <QSysInfo>

#include <algorithm>
#include <ctime>
#include <optional>

namespace oplever::intake {

namespace {

// Today's date as DATUM holds it, read anew for every record (a run may pass
// midnight) but worked out only when the second changes: the date cannot
// change within one second.
QString todayText() {
    thread_local std::time_t formattedSecond = -1;
    thread_local QDate formattedDay;
    thread_local QString formatted;
    const std::time_t now = std::time(nullptr);
    if (now != formattedSecond || formatted.isNull()) {
        const QDate today = QDate::currentDate();
        if (today != formattedDay || formatted.isNull()) {
            // Numeric formats only, so no locale changes the text.
            formatted = today.toString(QStringLiteral("dd MM yyyy"));
            formattedDay = today;
        }
        formattedSecond = now;
    }
    return formatted;
}

DrawingRecord newRecord(const QString& fileName, const DecodedName& decoded, const QString& batch) {
    DrawingRecord record;
    record.tekeningnaam = decoded.tekeningnaam;
    record.tiffnummer = fileName;
    record.typetekening = QStringLiteral("GEUL");
    record.documentsoort = QStringLiteral("GBKN");
    if (decoded.bijlage) {
        record.tekToev = QStringLiteral("BIJLAGE");
    }
    if (decoded.wtd) {
        record.tekToev = QStringLiteral("WTD");
    }
    record.districtsnaamKort = QStringLiteral("INN");
    record.batchnummer = batch;
    record.datum = todayText();
    return record;
}

// One file of a group, as far as it got.
struct GroupFile {
    qint64 index = 0;
    DecodedName decoded;
    FileVerdict verdict = FileVerdict::New;
    QString reason;                    // why a file is left, where it is
    std::optional<DrawingRef> found;   // the record a registered name found
    bool isNew = false;                // new and sound: its move was noted
    std::optional<DrawingRef> stored;  // its new record, while it stands
    std::optional<ContentPrint> print; // where the register keeps fingerprints
    std::optional<std::size_t> sameAs; // a duplicate of the group's file there (PlannedFile)
    bool cutShort = false;             // Invalid: the file ends early
};

// Takes the new records of the group's files from `from` on out of the
// register again: their files have not moved and stay in their folder. A
// record that cannot be taken out stays noted in the journal, and the next
// start moves its file.
struct TakenOut {
    qint64 count = 0;
    QString problem; // the first removal refused, where one was
};
TakenOut takeOutRecords(Register& reg, std::vector<GroupFile>& group, std::size_t from,
                        MoveJournal& journal) {
    TakenOut result;
    for (std::size_t i = from; i < group.size(); ++i) {
        if (!group[i].stored) {
            continue;
        }
        try {
            reg.removeDrawing(*group[i].stored);
            group[i].stored.reset();
            journal.noteEnded();
            ++result.count;
        } catch (const Failure& removal) {
            if (result.problem.isEmpty()) {
                result.problem = userMessage(removal);
            }
        }
    }
    return result;
}

QString notTakenOut(const TakenOut& takenOut) {
    if (takenOut.problem.isEmpty()) {
        return {};
    }
    return IntakeText::tr(" Some new records of the scans after it could not be taken "
                          "out again (%1); the next start moves their files.")
        .arg(takenOut.problem);
}

// takeOutRecords, saying what became of them for the failure's message.
QString takeOutUnmoved(Register& reg, std::vector<GroupFile>& group, std::size_t from,
                       MoveJournal& journal) {
    const TakenOut takenOut = takeOutRecords(reg, group, from, journal);
    QString outcome;
    if (takenOut.count > 0) {
        outcome = IntakeText::tr(" The new records of the %n scan(s) after it that had not moved "
                                 "yet were taken out again too; they stay in their folder.",
                                 nullptr, countOf(takenOut.count));
    }
    return outcome + notTakenOut(takenOut);
}

LeftCause leftCause(const GroupFile& file) {
    switch (file.verdict) {
    case FileVerdict::Unsettled:
        return LeftCause::BeingWritten;
    case FileVerdict::Duplicate:
        return LeftCause::SameContent;
    case FileVerdict::Invalid:
        return file.cutShort ? LeftCause::CutShort : LeftCause::NotSound;
    default:
        return LeftCause::NotSound;
    }
}

// The operator's stop, before the file at `path`.
Failure stoppedBefore(const QString& path) {
    return Failure(FailureCode::RunStopped,
                   IntakeText::tr("The run was stopped on request before %1: it and the scans "
                                  "after it were not taken in and stay where they are.")
                       .arg(quoted(path)));
}

// Moves the file of a new record just stored. A refused move takes its own
// record out again, and those of the group's files after it, so no record
// points at a file that never reached the export folder.
void moveStoredFile(Register& reg, const FileList& files, std::vector<GroupFile>& group,
                    std::size_t at, const MoveFolders& folders, MoveJournal& journal) {
    GroupFile& file = group[at];
    const QString& fileName = files.names[file.index];
    try {
        moveFileInto(folders, fileName, DiskFlush::system(),
                     files.mayBeLinks.contains(fileName) ? SourceKind::MaybeLink
                                                         : SourceKind::ListedAsFile);
        journal.noteEnded();
        return;
    } catch (const Failure& refusal) {
        QString outcome;
        try {
            reg.removeDrawing(*file.stored);
            file.stored.reset();
            journal.noteEnded();
            // Say the scan waits in its folder only where it still does.
            outcome =
                QFileInfo::exists(joinPath(files.folder, fileName))
                    ? IntakeText::tr(" Its new record was taken out of the register again: the "
                                     "file stays in its folder and a later run takes it in.")
                    : IntakeText::tr(" Its new record was taken out of the register again: the "
                                     "file is no longer in its folder.");
        } catch (const Failure& removal) {
            outcome = IntakeText::tr(" Its new record could not be taken out of the register again "
                                     "(%1).")
                          .arg(userMessage(removal));
        }
        outcome += takeOutUnmoved(reg, group, at + 1, journal);
        throw refusal.withMore(outcome);
    }
}

// Stores the group's new records: together, or where the register refuses
// one, one by one up to that one. Returns the place of the file the run stops
// at, with its failure, or none.
std::optional<std::pair<std::size_t, Failure>> storeNewRecords(Register& reg, const FileList& files,
                                                               std::vector<GroupFile>& group,
                                                               const QString& batch,
                                                               const QString& exportpad) {
    std::vector<std::size_t> places;
    std::vector<DrawingRecord> records;
    std::vector<ScanRow> scans;
    const bool fingerprints = reg.hasFingerprints();
    const QString exportFolder = QFileInfo(exportpad).absoluteFilePath();
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (group[i].isNew) {
            const QString& fileName = files.names[group[i].index];
            places.push_back(i);
            records.push_back(newRecord(fileName, group[i].decoded, batch));
            if (fingerprints && group[i].print) {
                scans.push_back({fileName, group[i].print->sha256, group[i].print->bytes,
                                 joinPath(exportFolder, fileName), now, workstationName()});
            }
        }
    }
    const bool withScans = fingerprints && scans.size() == records.size();
    // Stores records from `offset`, with their fingerprints where kept; a
    // record whose content the register took in meanwhile is not stored.
    const auto store = [&](std::size_t offset, std::size_t count) {
        const std::vector<DrawingRecord> some(records.begin() + std::ptrdiff_t(offset),
                                              records.begin() + std::ptrdiff_t(offset + count));
        std::vector<std::optional<DrawingRef>> stored;
        std::vector<bool> sameContent(count, false);
        if (withScans) {
            const std::vector<ScanRow> rows(scans.begin() + std::ptrdiff_t(offset),
                                            scans.begin() + std::ptrdiff_t(offset + count));
            stored = reg.addDrawings(some, rows, sameContent);
        } else {
            stored = reg.addDrawings(some);
        }
        for (std::size_t k = 0; k < stored.size(); ++k) {
            GroupFile& file = group[places[offset + k]];
            file.stored = stored[k];
            if (sameContent[k]) {
                file.verdict = FileVerdict::Duplicate;
                const auto owner = reg.findFingerprints({file.print->sha256}).front();
                file.reason = owner ? sameContentReason(*owner)
                                    : IntakeText::tr("same content as a scan taken in meanwhile");
            }
        }
    };
    try {
        store(0, records.size());
        return std::nullopt;
    } catch (const Failure& failure) {
        // Not refused, but cut off: whether the records stand is for the next start to tell.
        if (failure.code() != FailureCode::RegisterRefused) {
            throw;
        }
    }
    // Every file before the refused one is taken in as if alone.
    for (std::size_t k = 0; k < records.size(); ++k) {
        try {
            store(k, 1);
        } catch (const Failure& failure) {
            if (failure.code() != FailureCode::RegisterRefused) {
                throw;
            }
            return std::make_pair(places[k], failure);
        }
    }
    return std::nullopt;
}

// New names of the group before `stop` that were not stored: another
// workstation stored them since the lookup, and they count as found. Ends the
// moves noted for every name not stored. Gives where the run stops instead,
// should a name not stored be held by the register under no such name.
std::optional<std::pair<std::size_t, Failure>>
countStoredElsewhere(Register& reg, const FileList& files, const std::vector<GroupFile>& group,
                     const std::optional<std::pair<std::size_t, Failure>>& stop,
                     MoveJournal& journal, IntakeCounts& counts) {
    const std::size_t end = stop ? stop->first : group.size();
    QStringList lostNames;
    std::vector<std::size_t> lostPlaces;
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (group[i].isNew && !group[i].stored) {
            journal.noteEnded(); // nothing was stored
            if (i < end && group[i].verdict != FileVerdict::Duplicate) {
                lostNames << files.names[group[i].index];
                lostPlaces.push_back(i);
            }
        }
    }
    if (lostNames.isEmpty()) {
        return std::nullopt;
    }
    const std::vector<std::optional<DrawingRef>> stored = reg.findDrawings(lostNames);
    std::vector<DrawingRef> storedElsewhere;
    std::optional<std::pair<std::size_t, Failure>> refused;
    for (std::size_t k = 0; k < stored.size(); ++k) {
        if (!stored[k]) {
            // Refused by a rule other than the name's: the run stops there.
            refused.emplace(lostPlaces[k],
                            Failure(FailureCode::DrawingAlreadyRegistered,
                                    IntakeText::tr("The register %1 refused the new drawing "
                                                   "record for %2 as a double, but holds no "
                                                   "record of that name. Ask the register's "
                                                   "keeper to look at its rules.")
                                        .arg(quoted(reg.location().display()),
                                             quoted(lostNames[static_cast<qsizetype>(k)]))));
            break;
        }
        storedElsewhere.push_back(*stored[k]);
    }
    reg.markRegistered(storedElsewhere);
    counts.alreadyRegistered += static_cast<qint64>(storedElsewhere.size());
    return refused;
}

// A second copy of a content in the group, left as the same content as the
// first copy, names a scan that is in the register: where the first copy did
// not go in after all (its content or its name stored elsewhere meanwhile),
// the one the register now holds. Files from `end` on are not reached.
void renameLeftCopies(Register& reg, const FileList& files, std::vector<GroupFile>& group,
                      std::size_t end) {
    for (std::size_t i = 0; i < end; ++i) {
        GroupFile& file = group[i];
        if (file.verdict != FileVerdict::Duplicate || !file.sameAs || group[*file.sameAs].stored) {
            continue;
        }
        const GroupFile& first = group[*file.sameAs];
        if (first.verdict == FileVerdict::Duplicate) {
            file.reason = first.reason;
        } else if (const auto owner = reg.findFingerprints({file.print->sha256}).front()) {
            file.reason = sameContentReason(*owner);
        } else {
            file.reason = IntakeText::tr("same content as %1, which was not taken in either; take "
                                         "the folder in again")
                              .arg(files.names[first.index]);
        }
    }
}

// The first half of taking a planned group in: one mark of the names found,
// the moves of the new names noted and flushed, one commit of their records.
// Gives the place where the run stops, with its failure, or none.
std::optional<std::pair<std::size_t, Failure>>
storeGroup(Register& reg, const FileList& files, std::vector<GroupFile>& group,
           const QString& batch, const QString& exportpad, MoveJournal& journal,
           IntakeCounts& counts) {
    std::vector<DrawingRef> known;
    std::size_t fresh = 0;
    for (GroupFile& file : group) {
        if (file.verdict == FileVerdict::Registered) {
            known.push_back(*file.found);
        } else if (file.verdict == FileVerdict::New) {
            file.isNew = true;
            ++fresh;
        }
    }
    reg.markRegistered(known);
    counts.alreadyRegistered += static_cast<qint64>(known.size());
    if (fresh == 0) {
        return std::nullopt;
    }
    // The journal names every move before the records are stored, so a run
    // killed between the commit and the moves leaves the next start the
    // moves to finish.
    for (const GroupFile& file : group) {
        if (file.isNew) {
            journal.noteIntent(batch, files.folder, files.names[file.index], exportpad);
        }
    }
    journal.flushIntents();
    auto stop = storeNewRecords(reg, files, group, batch, exportpad);
    for (const GroupFile& file : group) {
        if (file.stored && file.print) {
            counts.takenIn.insert(file.print->sha256, {files.names[file.index], batch});
        }
    }
    if (auto refused = countStoredElsewhere(reg, files, group, stop, journal, counts)) {
        stop = std::move(refused);
    }
    renameLeftCopies(reg, files, group, stop ? stop->first : group.size());
    return stop;
}

// A group whose records are stored and whose files are still to move.
struct StoredGroup {
    std::vector<GroupFile> files;
    std::optional<std::pair<std::size_t, Failure>> stop;
};

// The second half: the moves, file by file, up to where the run stops;
// files the checks refused stay where they are. The group's first file is
// announced already.
void moveGroup(Register& reg, const FileList& files, StoredGroup& stored, const QString& exportpad,
               MoveJournal& journal, IntakeObserver& observer, IntakeCounts& counts) {
    std::vector<GroupFile>& group = stored.files;
    const auto& stop = stored.stop;
    const std::size_t end = stop ? stop->first : group.size();
    const MoveFolders folders(files.folder, exportpad);
    for (std::size_t i = 0; i < end; ++i) {
        if (i > 0) {
            if (observer.stopAsked()) {
                // The records after this point are stored, their files not moved yet.
                const TakenOut takenOut = takeOutRecords(reg, group, i, journal);
                throw stoppedBefore(joinPath(files.folder, files.names[group[i].index]))
                    .withMore(notTakenOut(takenOut));
            }
            observer.fileStarted(group[i].index, files.names[group[i].index]);
        }
        if (group[i].stored) {
            moveStoredFile(reg, files, group, i, folders, journal);
            ++counts.registered;
        } else if (group[i].verdict == FileVerdict::Unsettled ||
                   group[i].verdict == FileVerdict::Invalid ||
                   group[i].verdict == FileVerdict::Duplicate) {
            counts.left.push_back({joinPath(files.folder, files.names[group[i].index]),
                                   group[i].reason, leftCause(group[i])});
        }
        observer.fileDone(group[i].index);
    }
    if (stop) {
        const QString outcome = takeOutUnmoved(reg, group, stop->first + 1, journal);
        if (stop->first > 0) {
            observer.fileStarted(group[stop->first].index, files.names[group[stop->first].index]);
        }
        throw stop->second.withMore(outcome);
    }
}

std::vector<GroupFile> groupFiles(GroupPlan& plan) {
    std::vector<GroupFile> group;
    group.reserve(plan.files.size());
    for (PlannedFile& planned : plan.files) {
        group.push_back({planned.index,
                         std::move(planned.decoded),
                         planned.verdict,
                         withDetails(planned.reason, planned.details),
                         std::move(planned.found),
                         false,
                         {},
                         std::move(planned.print),
                         planned.sameAs,
                         planned.cutShort});
    }
    return group;
}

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
                  const CheckSettings& given) {
    ++counts.foldersTakenIn;
    CheckSettings checks = given;
    checks.fingerprint = reg.hasFingerprints();
    const qint64 count = files.names.size();
    observer.folderStarted(count);
    // The snapshot keeps naming the same files while they leave the folder.
    MoveJournal journal(QFileInfo(exportpad).absolutePath());
    const qint64 takenBefore =
        counts.registered + counts.alreadyRegistered + static_cast<qint64>(counts.left.size());
    // A group takes at most four times the files the run has taken in so
    // far, plus one, up to the bound (1, 5, 25, … files): the run's first
    // file shows at once, a register that refuses the run says so after one
    // file, and a slow link soon carries whole groups.
    const auto boundAt = [&](qint64 first) {
        return std::min(4 * (takenBefore + first) + 1, kGroupBound);
    };
    qint64 first = 0;
    GroupPlan plan = lookUpGroup(reg, files, first, boundAt(first), checks);
    for (;;) {
        if (observer.stopAsked()) {
            throw stoppedBefore(joinPath(files.folder, files.names[first]));
        }
        observer.fileStarted(first, files.names[first]);
        completeChecks(plan, reg, files, nullptr, &counts.takenIn, batch);
        StoredGroup group{groupFiles(plan), {}};
        if (group.files.empty()) {
            throw *plan.undecodable;
        }
        first += static_cast<qint64>(group.files.size());
        // The next group's scans are checked while this one is stored and
        // moved. It ends before a name this group holds in another letter
        // case: that one is looked up once this group's records are stored.
        GroupPlan next;
        const bool lookAhead = first < count && !plan.undecodable;
        if (lookAhead) {
            next = lookUpGroup(reg, files, first, boundAt(first), checks, nullptr, &plan);
        }
        group.stop = storeGroup(reg, files, group.files, batch, exportpad, journal, counts);
        moveGroup(reg, files, group, exportpad, journal, observer, counts);
        if (plan.undecodable) {
            observer.fileStarted(first, files.names[first]);
            throw *plan.undecodable;
        }
        if (first >= count) {
            return;
        }
        plan = lookAhead && !next.files.empty()
                   ? std::move(next)
                   : lookUpGroup(reg, files, first, boundAt(first), checks);
    }
}

void runIntake(Register& reg, const QString& folder, const QStringList& subfolders,
               const QString& batch, const QString& exportpad, IntakeObserver& observer,
               IntakeCounts& counts, const CheckSettings& checks) {
    const auto takeIn = [&](const QString& path) {
        if (observer.stopAsked()) {
            throw Failure(FailureCode::RunStopped,
                          IntakeText::tr("The run was stopped on request before the folder %1: "
                                         "it and the folders after it were not taken in.")
                              .arg(quoted(path)));
        }
        const FileList files = listMatchingFiles(path, QString::fromLatin1(kScanPattern));
        observer.folderListed(files);
        if (!files.names.isEmpty()) {
            vul_database(reg, files, batch, exportpad, observer, counts, checks);
        }
        if (!files.undecodable.isEmpty()) {
            refuseUndecodableNames(files);
        }
    };
    if (!subfolders.isEmpty()) {
        for (const QString& subfolder : subfolders) {
            takeIn(subfolder);
        }
    } else {
        takeIn(folder);
    }
}

} // namespace oplever::intake
