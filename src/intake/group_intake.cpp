#include "intake/group_intake.h"

#include "common/failure.h"
#include "common/text.h"
#include "intake/file_move.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <ctime>

namespace oplever::intake {

namespace {

// Today's date as DATUM holds it, read anew for every record (a run may pass
// midnight) but worked out only when the second changes: the date cannot
// change within one second.
// (Plain values only: see thread_scratch.h on thread_local objects.)
QString todayText() {
    thread_local std::time_t formattedSecond = -1;
    thread_local qint64 formattedDay = 0;
    thread_local char16_t formatted[10] = {};
    const std::time_t now = std::time(nullptr);
    if (now != formattedSecond) {
        const QDate today = QDate::currentDate();
        if (today.toJulianDay() != formattedDay) {
            // Numeric formats only, so no locale changes the text.
            const QString text = today.toString(QStringLiteral("dd MM yyyy"));
            std::copy_n(text.utf16(), std::min<qsizetype>(text.size(), 10), formatted);
            formattedDay = today.toJulianDay();
        }
        formattedSecond = now;
    }
    return QString(reinterpret_cast<const QChar*>(formatted), 10);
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

// Stores the group's new records: together, or where the register refuses
// one, one by one up to that one. Returns the place of the file the run stops
// at, with its failure, or none.
GroupStop storeNewRecords(Register& reg, std::vector<GroupFile>& group, const QString& batch,
                          const QString& exportpad) {
    std::vector<std::size_t> places;
    std::vector<DrawingRecord> records;
    std::vector<ScanRow> scans;
    const bool fingerprints = reg.hasFingerprints();
    const QString exportFolder = QFileInfo(exportpad).absoluteFilePath();
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (group[i].isNew) {
            const QString& fileName = group[i].name();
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
GroupStop countStoredElsewhere(Register& reg, const std::vector<GroupFile>& group,
                               const GroupStop& stop, MoveJournal& journal, IntakeCounts& counts) {
    const std::size_t end = stop ? stop->first : group.size();
    QStringList lostNames;
    std::vector<std::size_t> lostPlaces;
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (group[i].isNew && !group[i].stored) {
            journal.noteEnded(); // nothing was stored
            if (i < end && group[i].verdict != FileVerdict::Duplicate) {
                lostNames << group[i].name();
                lostPlaces.push_back(i);
            }
        }
    }
    if (lostNames.isEmpty()) {
        return std::nullopt;
    }
    const std::vector<std::optional<DrawingRef>> stored = reg.findDrawings(lostNames);
    std::vector<DrawingRef> storedElsewhere;
    GroupStop refused;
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
void renameLeftCopies(Register& reg, std::vector<GroupFile>& group, std::size_t end) {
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
                              .arg(first.name());
        }
    }
}

} // namespace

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

Failure stoppedBefore(const QString& path) {
    return Failure(FailureCode::RunStopped,
                   IntakeText::tr("The run was stopped on request before %1: it and the scans "
                                  "after it were not taken in and stay where they are.")
                       .arg(quoted(path)));
}

void moveStoredFile(Register& reg, std::vector<GroupFile>& group, std::size_t at,
                    const MoveFolders& folders, MoveJournal& journal) {
    GroupFile& file = group[at];
    const FileList& files = *file.list;
    const QString& fileName = file.name();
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

GroupStop storeGroup(Register& reg, std::vector<GroupFile>& group, const QString& batch,
                     const QString& exportpad, MoveJournal& journal, IntakeCounts& counts) {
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
            journal.noteIntent(batch, file.list->folder, file.name(), exportpad);
        }
    }
    journal.flushIntents();
    GroupStop stop = storeNewRecords(reg, group, batch, exportpad);
    for (const GroupFile& file : group) {
        if (file.stored && file.print) {
            counts.takenIn.insert(file.print->sha256, {file.name(), batch});
        }
    }
    if (GroupStop refused = countStoredElsewhere(reg, group, stop, journal, counts)) {
        stop = std::move(refused);
    }
    renameLeftCopies(reg, group, stop ? stop->first : group.size());
    return stop;
}

std::vector<GroupFile> groupFiles(GroupPlan& plan) {
    std::vector<GroupFile> group;
    group.reserve(plan.files.size());
    for (PlannedFile& planned : plan.files) {
        group.push_back({planned.list,
                         planned.index,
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

} // namespace oplever::intake
