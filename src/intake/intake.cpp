#include "intake/intake.h"

#include "common/failure.h"
#include "common/text.h"
#include "intake/file_move.h"
#include "intake/move_journal.h"

#include <QDate>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_set>

namespace oplever::intake {

namespace {

using text::position;
using text::substring;
using text::Text;

const Text kLetterB = U"B";
const Text kLetterW = U"W";
const Text kUnderscore = U"_";

// The most files one group takes: a group costs a few round trips to the
// register and one journal flush and commit, whatever its size, and a larger
// one only leaves more moves to a start after a power cut.
constexpr qint64 kGroupBound = 1024;

// Runs one step of the decoding; an argument failure of its text operation
// becomes a refusal of the file name that says which step and why.
template <typename Operation>
Text decodingStep(const QString& fileName, int step, const QString& cause, Operation&& operation) {
    try {
        return operation();
    } catch (const Failure& failure) {
        if (failure.code() != FailureCode::ArgumentFailure) {
            throw;
        }
        QString detail = failure.text();
        if (detail.endsWith(QLatin1Char('.'))) {
            detail.chop(1);
        }
        throw Failure(FailureCode::TiffNameRefused,
                      QStringLiteral("The file name %1 cannot be decoded into a drawing name: %2 "
                                     "(decoding step %3: %4).")
                          .arg(quoted(fileName), cause, QString::number(step), detail));
    }
}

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

// The decoding of a name of ASCII characters only, where a character is one
// UTF-16 unit and upper-casing changes no length. Gives no answer where a step
// would fail, so the full decoding below reports it.
std::optional<DecodedName> decodeAsciiName(const QString& fileName) {
    const qsizetype length = fileName.size();
    const QChar* characters = fileName.constData();
    bool hasB = false;
    bool hasW = false;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = characters[i].unicode();
        if (c >= 0x80) {
            return std::nullopt;
        }
        hasB = hasB || c == u'B' || c == u'b';
        hasW = hasW || c == u'W' || c == u'w';
    }
    if (length < 4 || ((hasB || hasW) && length < 5)) {
        return std::nullopt;
    }
    const qsizetype stemStart = hasB || hasW ? 1 : 0;
    const QStringView stem = QStringView(fileName).mid(stemStart, length - 4 - stemStart);
    const qsizetype underscore = stem.indexOf(QLatin1Char('_'));
    if (underscore < 0 || stem.size() < 4) {
        return std::nullopt;
    }
    // The second part: from after the "_", at most the stem's length less 4 characters.
    const qsizetype secondStart = underscore + 1;
    const qsizetype secondLength =
        std::min<qsizetype>(stem.size() - 4, std::max<qsizetype>(stem.size() - secondStart, 0));
    DecodedName decoded;
    decoded.bijlage = hasB;
    decoded.wtd = hasW;
    decoded.stem = stem.toString();
    QString tekeningnaam;
    tekeningnaam.reserve(underscore + 1 + secondLength);
    tekeningnaam.append(stem.left(underscore));
    tekeningnaam.append(QLatin1Char('.'));
    if (secondStart < stem.size()) {
        tekeningnaam.append(stem.mid(secondStart, secondLength));
    }
    decoded.tekeningnaam = tekeningnaam;
    return decoded;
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
    bool isNew = false;               // not found at the lookup: its move was noted
    std::optional<DrawingRef> stored; // its new record, while it stands
};

// A group: consecutive files of one folder's list, taken in with a few
// statements. It ends before a name that cannot be decoded and before a name
// equal, but for letter case, to one of the group: the lookup of that name
// must see the record of the earlier one.
struct Group {
    std::vector<GroupFile> files;
    std::optional<Failure> undecodable; // stops the run at the file after the group
};

// A name without its letter case, as UTF-8; plain ASCII, the usual case,
// folded directly, short enough to need no memory of its own.
std::string foldedName(const QString& name) {
    std::string folded;
    folded.reserve(static_cast<std::size_t>(name.size()));
    for (const QChar c : name) {
        const char16_t unit = c.unicode();
        if (unit >= 0x80) {
            return name.toCaseFolded().toStdString();
        }
        folded += static_cast<char>(unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit);
    }
    return folded;
}

Group formGroup(const FileList& files, qint64 first, qint64 bound) {
    Group group;
    std::unordered_set<std::string> folded;
    const qint64 end = std::min<qint64>(files.names.size(), first + bound);
    folded.reserve(static_cast<std::size_t>(end - first));
    group.files.reserve(static_cast<std::size_t>(end - first));
    for (qint64 i = first; i < end; ++i) {
        const QString& fileName = files.names[i];
        std::string fold = foldedName(fileName);
        if (folded.count(fold) != 0) {
            break;
        }
        GroupFile file;
        file.index = i;
        try {
            file.decoded = ontleed_tiffnaam(fileName);
        } catch (const Failure& refusal) {
            group.undecodable.emplace(
                refusal.code(),
                refusal.text() + QStringLiteral(" The file stays in the folder %1; rename it "
                                                "and run the intake again.")
                                     .arg(quoted(files.folder)));
            break;
        }
        folded.insert(std::move(fold));
        group.files.push_back(std::move(file));
    }
    return group;
}

// Takes the new records of the group's files from `from` on out of the
// register again: their files have not moved and stay in their folder. A
// record that cannot be taken out stays noted in the journal, and the next
// start moves its file. Says what became of them, for the failure's message.
QString takeOutUnmoved(Register& reg, std::vector<GroupFile>& group, std::size_t from,
                       MoveJournal& journal) {
    qint64 takenOut = 0;
    QString problem;
    for (std::size_t i = from; i < group.size(); ++i) {
        if (!group[i].stored) {
            continue;
        }
        try {
            reg.removeDrawing(*group[i].stored);
            group[i].stored.reset();
            journal.noteEnded();
            ++takenOut;
        } catch (const Failure& removal) {
            if (problem.isEmpty()) {
                problem = userMessage(removal);
            }
        }
    }
    QString outcome;
    if (takenOut > 0) {
        outcome = QStringLiteral(" The new records of the %1 scans after it that had not moved "
                                 "yet were taken out again too; they stay in their folder.")
                      .arg(takenOut);
    }
    if (!problem.isEmpty()) {
        outcome += QStringLiteral(" Some new records of the scans after it could not be taken "
                                  "out again (%1); the next start moves their files.")
                       .arg(problem);
    }
    return outcome;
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
                    ? QStringLiteral(" Its new record was taken out of the register again; "
                                     "the file stays in its folder and a later run takes it in.")
                    : QStringLiteral(" Its new record was taken out of the register again; "
                                     "the file is no longer in its folder.");
        } catch (const Failure& removal) {
            outcome =
                QStringLiteral(" Its new record could not be taken out of the register again (%1).")
                    .arg(userMessage(removal));
        }
        outcome += takeOutUnmoved(reg, group, at + 1, journal);
        throw Failure(refusal.code(), refusal.text() + outcome);
    }
}

// Stores the group's new records: together, or where the register refuses
// one, one by one up to that one. Returns the place of the file the run stops
// at, with its failure, or none.
std::optional<std::pair<std::size_t, Failure>> storeNewRecords(Register& reg, const FileList& files,
                                                               std::vector<GroupFile>& group,
                                                               const QString& batch) {
    std::vector<std::size_t> places;
    std::vector<DrawingRecord> records;
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (group[i].isNew) {
            places.push_back(i);
            records.push_back(newRecord(files.names[group[i].index], group[i].decoded, batch));
        }
    }
    const auto keep = [&](const std::vector<std::optional<DrawingRef>>& stored,
                          std::size_t offset) {
        for (std::size_t k = 0; k < stored.size(); ++k) {
            group[places[offset + k]].stored = stored[k];
        }
    };
    try {
        keep(reg.addDrawings(records), 0);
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
            keep(reg.addDrawings({records[k]}), k);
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
            if (i < end) {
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
                                    QStringLiteral("The register %1 refused the new drawing "
                                                   "record for %2 as the same as one it holds, "
                                                   "but holds no record of that name.")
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

// Takes one group in: one lookup, one mark of the names found, the moves of
// the new names noted and flushed, one commit of their records, then the
// moves, file by file. The group's first file is announced already.
void takeInGroup(Register& reg, const FileList& files, std::vector<GroupFile>& group,
                 const QString& batch, const QString& exportpad, MoveJournal& journal,
                 IntakeObserver& observer, IntakeCounts& counts) {
    QStringList names;
    for (const GroupFile& file : group) {
        names << files.names[file.index];
    }
    const std::vector<std::optional<DrawingRef>> found = reg.findDrawings(names);
    std::vector<DrawingRef> known;
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (found[i]) {
            known.push_back(*found[i]);
        } else {
            group[i].isNew = true;
        }
    }
    reg.markRegistered(known);
    counts.alreadyRegistered += static_cast<qint64>(known.size());

    std::optional<std::pair<std::size_t, Failure>> stop;
    if (known.size() < group.size()) {
        // The journal names every move before the records are stored, so a
        // run killed between the commit and the moves leaves the next start
        // the moves to finish.
        for (const GroupFile& file : group) {
            if (file.isNew) {
                journal.noteIntent(batch, files.folder, files.names[file.index], exportpad);
            }
        }
        journal.flushIntents();
        stop = storeNewRecords(reg, files, group, batch);
        if (auto refused = countStoredElsewhere(reg, files, group, stop, journal, counts)) {
            stop = std::move(refused);
        }
    }

    const std::size_t end = stop ? stop->first : group.size();
    const MoveFolders folders(files.folder, exportpad);
    for (std::size_t i = 0; i < end; ++i) {
        if (i > 0) {
            observer.fileStarted(group[i].index, files.names[group[i].index]);
        }
        if (group[i].stored) {
            moveStoredFile(reg, files, group, i, folders, journal);
            ++counts.registered;
        }
        observer.fileDone(group[i].index);
    }
    if (stop) {
        const QString outcome = takeOutUnmoved(reg, group, stop->first + 1, journal);
        if (stop->first > 0) {
            observer.fileStarted(group[stop->first].index, files.names[group[stop->first].index]);
        }
        throw Failure(stop->second.code(), stop->second.text() + outcome);
    }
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
        names += QStringLiteral(" and %1 more").arg(files.undecodable.size() - kNamesShown);
    }
    throw Failure(FailureCode::TiffNameRefused,
                  QStringLiteral("The folder %1 holds scans whose names are not valid UTF-8 "
                                 "text, so no drawing name can be read from them: %2. They stay "
                                 "in the folder; rename them and run the intake again.")
                      .arg(quoted(files.folder), names));
}

} // namespace

DecodedName ontleed_tiffnaam(const QString& fileName) {
    if (auto decoded = decodeAsciiName(fileName)) {
        return *std::move(decoded);
    }
    const Text name = text::toText(fileName);
    const auto length = static_cast<long long>(name.size());
    DecodedName decoded;

    Text stem =
        decodingStep(fileName, 1, QStringLiteral("it is shorter than a four-character extension"),
                     [&] { return substring(name, 1, length - 4); });
    // Only the letter tests look at the upper-cased name; the results keep its case.
    const Text upper = text::toText(fileName.toUpper());
    const auto withoutFirstCharacter = [&](int step) {
        return decodingStep(fileName, step,
                            QStringLiteral("nothing is left once its first character and a "
                                           "four-character extension are taken off"),
                            [&] { return substring(name, 2, length - 5); });
    };
    if (position(upper, kLetterB) > 0) {
        stem = withoutFirstCharacter(3);
        decoded.bijlage = true;
    }
    if (position(upper, kLetterW) > 0) {
        stem = withoutFirstCharacter(4);
        decoded.wtd = true;
    }

    const QString shownStem = quoted(text::toQString(stem));
    const long long underscore = position(stem, kUnderscore);
    const Text first = decodingStep(fileName, 6, QStringLiteral("%1 holds no \"_\"").arg(shownStem),
                                    [&] { return substring(stem, 1, underscore - 1); });
    const auto stemLength = static_cast<long long>(stem.size());
    const Text second =
        decodingStep(fileName, 7, QStringLiteral("%1 is shorter than 4 characters").arg(shownStem),
                     [&] { return substring(stem, underscore + 1, stemLength - 4); });

    decoded.stem = text::toQString(stem);
    decoded.tekeningnaam = text::toQString(first) + QLatin1Char('.') + text::toQString(second);
    return decoded;
}

void vul_database(Register& reg, const FileList& files, const QString& batch,
                  const QString& exportpad, IntakeObserver& observer, IntakeCounts& counts) {
    ++counts.foldersTakenIn;
    const qint64 count = files.names.size();
    observer.folderStarted(count);
    // The snapshot keeps naming the same files while they leave the folder.
    MoveJournal journal(QFileInfo(exportpad).absolutePath());
    for (qint64 first = 0; first < count;) {
        // A group takes at most four times the files the run has taken in so
        // far, plus one, up to the bound (1, 5, 25, … files): the run's first
        // file shows at once, a register that refuses the run says so after
        // one file, and a slow link soon carries whole groups.
        const qint64 bound =
            std::min(4 * (counts.registered + counts.alreadyRegistered) + 1, kGroupBound);
        Group group = formGroup(files, first, bound);
        observer.fileStarted(first, files.names[first]);
        if (!group.files.empty()) {
            takeInGroup(reg, files, group.files, batch, exportpad, journal, observer, counts);
        }
        first += static_cast<qint64>(group.files.size());
        if (group.undecodable) {
            if (!group.files.empty()) {
                observer.fileStarted(first, files.names[first]);
            }
            throw *group.undecodable;
        }
    }
}

void runIntake(Register& reg, const QString& folder, const QStringList& subfolders,
               const QString& batch, const QString& exportpad, IntakeObserver& observer,
               IntakeCounts& counts) {
    const auto takeIn = [&](const QString& path) {
        const FileList files = listMatchingFiles(path, QString::fromLatin1(kScanPattern));
        observer.folderListed(files);
        if (!files.names.isEmpty()) {
            vul_database(reg, files, batch, exportpad, observer, counts);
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
