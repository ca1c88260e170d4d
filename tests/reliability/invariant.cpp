/*
 * Checks that no scan is lost, doubled or unrecorded by comparing the scan folders, the export
 * folders and the register. checkInvariant first reopens the register and reads its drawing names,
 * then walks each export root's batch folders and ties each file there to a scan of the same name
 * and bytes. It then judges each scan by where it stands, and checks the fingerprint table, the
 * records and the files placed before the run. Findings go into one InvariantReport as violations,
 * entries awaiting recovery, left-overs and counts. Names are compared folded the way the
 * register's engine folds them.
 */
#include "invariant.h"

#include "common/failure.h"
#include "register/register.h"
#include "support/test_support.h"

#include <QAtomicInteger>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>

#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace oplever::reliability {

namespace {

// Marks a hidden entry in an export folder as a temporary copy rather than some other hidden
// entry; both end up as left-overs.
constexpr char kMoveTemporaryPrefix[] = ".oplever-move-";

// The register compares TIFFNUMMER without regard to case, as its engine
// folds letters: SQLite folds ASCII letters only, PostgreSQL every letter.
QString foldedAs(Engine engine, const QString& name) {
    // PostgreSQL folds every letter, so "Ärger" and "ärger" give one key.
    if (engine == Engine::Postgres) {
        return name.toCaseFolded();
    }
    // SQLite folds only A to Z, so "ÄRGER" becomes "Ärger" while "ärger" stays as it is: two keys,
    // two drawings.
    QString folded = name;
    for (QChar& c : folded) {
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + (u'a' - u'A'));
        }
    }
    return folded;
}

enum class EntryKind { Missing, File, Link, Folder, Other };

// lstat does not follow a link, so a link reports Link and not its target's kind; any lstat
// failure counts as Missing.
EntryKind kindOf(const QByteArray& path) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        return EntryKind::Missing;
    }
    if (S_ISLNK(info.st_mode)) {
        return EntryKind::Link;
    }
    if (S_ISREG(info.st_mode)) {
        return EntryKind::File;
    }
    return S_ISDIR(info.st_mode) ? EntryKind::Folder : EntryKind::Other;
}

// The bytes a reader gets at `path` (a link is followed), or nullopt.
std::optional<QByteArray> contentAt(const QByteArray& path) {
    // open follows a link; O_NONBLOCK keeps a FIFO from hanging the open, and fstat then turns
    // away anything that is not a regular file.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A read error ends the loop just as end of file does, and the bytes read so far are
        // returned.
        if (got <= 0) {
            break;
        }
        content.append(buffer, got);
    }
    ::close(fd);
    return content;
}

// A folder that cannot be opened yields no names, so an export root that was never made holds
// nothing. Names come in readdir order.
std::vector<QByteArray> entriesOf(const QByteArray& folder) {
    std::vector<QByteArray> names;
    DIR* dir = ::opendir(folder.constData());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

// Qt needs a distinct name per connection; the atomic counter gives each call its own, even across
// threads.
QString connectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("invariant-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

// Names that decode as strict UTF-8 are returned as they decode. Otherwise every byte below 0x20
// or from 0x7f up becomes text such as "\xff", so "12\xff_3456.TIF" is shown with those four
// characters in place of the byte.
QString shownName(const QByteArray& name) {
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = strict.decode(name);
    if (!strict.hasError()) {
        return decoded;
    }
    QString shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        shown += byte < 0x20 || byte >= 0x7f
                     ? QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'))
                     : QString(QLatin1Char(c));
    }
    return shown;
}

// Shows the whole path, not only the name.
QString ScanFile::shown() const {
    return shownName(path());
}

// Each section lists at most 25 lines: 30 violations print 25 and "... and 5 more". An empty
// section prints nothing, not even its title.
std::string InvariantReport::describe() const {
    std::ostringstream out;
    out << inScanFolder << " in their scan folder, " << exported << " exported with their record, "
        << records << " records";
    const auto section = [&](const char* title, const QStringList& lines) {
        if (lines.isEmpty()) {
            return;
        }
        out << "\n" << title << " (" << lines.size() << "):";
        // The first lines say enough; thousands of them say nothing more.
        for (qsizetype i = 0; i < lines.size() && i < 25; ++i) {
            out << "\n  - " << lines[i].toStdString();
        }
        if (lines.size() > 25) {
            out << "\n  - ... and " << lines.size() - 25 << " more";
        }
    };
    section("INVARIANT VIOLATED", violations);
    section("awaiting the next start's recovery", awaitingRecovery);
    section("left-overs (hidden, not under a scan's name)", leftovers);
    return out.str();
}

// Throws std::runtime_error when the register cannot be opened or read. The query and database
// handles are cleared before removeDatabase, which expects no live handle under that name. The
// inner block ends db's lifetime before the final removeDatabase.
QStringList registeredNames(const RegisterLocation& location) {
    const QString name = connectionName();
    QStringList names;
    {
        QSqlDatabase db = test::addRegisterConnection(location, name);
        if (!db.open()) {
            const QString why = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw std::runtime_error("cannot read the register: " + why.toStdString());
        }
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT TIFFNUMMER FROM TEKENINGANALOOG ORDER BY id"))) {
            const QString why = query.lastError().text();
            query = QSqlQuery();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw std::runtime_error("cannot read the register: " + why.toStdString());
        }
        while (query.next()) {
            names.push_back(query.value(0).toString());
        }
        query = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return names;
}

// Unlike registeredNames, this never throws: a register that fails to open or to answer yields no
// rows.
std::vector<std::pair<QString, QString>> fingerprintRows(const RegisterLocation& location) {
    const QString name = connectionName();
    std::vector<std::pair<QString, QString>> rows;
    {
        QSqlDatabase db = test::addRegisterConnection(location, name);
        if (db.open()) {
            QSqlQuery query(db);
            // A register without fingerprints has no such table: no rows.
            if (query.exec(QStringLiteral("SELECT SHA256, TIFFNUMMER FROM SCANBESTAND"))) {
                while (query.next()) {
                    rows.emplace_back(query.value(0).toString(), query.value(1).toString());
                }
            }
            query = QSqlQuery();
            db.close();
        }
        db = QSqlDatabase();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

InvariantReport checkInvariant(const InvariantInput& input, Moment moment) {
    InvariantReport report;
    // At rest, a scan in two places and a registered scan no export folder holds are violations;
    // at any other moment they only await the next start's recovery.
    const bool atRest = moment == Moment::AtRest;
    const auto folded = [engine = input.registerAt.engine](const auto& name) {
        return foldedAs(engine, QString(name));
    };

    // The register opens again, structure and all.
    QStringList records;
    try {
        // A register that fails to reopen is recorded as a violation and the check goes on.
        Register::open(input.registerAt)->close();
    } catch (const Failure& failure) {
        report.violations
            << QStringLiteral("the register does not open again: %1").arg(userMessage(failure));
    }
    try {
        // If the names cannot be read, records stays empty and later steps see a register with no
        // drawings.
        records = registeredNames(input.registerAt);
    } catch (const std::exception& error) {
        report.violations << QString::fromStdString(error.what());
    }
    report.records = records.size();

    // Where each scan is: indexes into input.scans.
    std::map<QByteArray, std::vector<size_t>> scansByName;
    QSet<QString> scanNames;
    for (size_t i = 0; i < input.scans.size(); ++i) {
        // Keyed by raw bytes; several scans may share one name from different folders, so each
        // name maps to a list of indexes.
        scansByName[input.scans[i].name].push_back(i);
        scanNames.insert(folded(input.scans[i].name));
    }
    QSet<QByteArray> placedPaths;
    for (const PlacedFile& file : input.placed) {
        placedPaths.insert(file.path);
    }
    // Counting by folded name lets two records that differ only in case show up as one key counted
    // twice.
    QHash<QString, int> recordCount;
    for (const QString& record : records) {
        ++recordCount[folded(record)];
    }

    std::vector<std::vector<QByteArray>> exportedAt(input.scans.size());
    std::vector<bool> inScanFolder(input.scans.size(), false);
    QSet<QString> exportedNames; // folded names of the scans found in export folders

    for (const QString& root : input.exportRoots) {
        const QByteArray rootBytes = QFile::encodeName(root);
        for (const QByteArray& entry : entriesOf(rootBytes)) {
            const QByteArray batchFolder = rootBytes + '/' + entry;
            // A hidden entry at the root is not a batch folder: whatever it holds is a left-over,
            // and a hidden file there adds nothing.
            if (entry.startsWith('.')) {
                for (const QByteArray& inner : entriesOf(batchFolder)) {
                    report.leftovers << QStringLiteral("%1 holds %2")
                                            .arg(shownName(batchFolder), shownName(inner));
                }
                continue;
            }
            // Files and other non-folder entries at the root are passed over without a finding.
            if (kindOf(batchFolder) != EntryKind::Folder) {
                continue; // not a batch folder
            }
            for (const QByteArray& name : entriesOf(batchFolder)) {
                const QByteArray path = batchFolder + '/' + name;
                // Files placed before the run are checked only at the end, against their own
                // bytes.
                if (placedPaths.contains(path)) {
                    continue;
                }
                // A hidden entry inside a batch folder is a left-over, never a scan or a
                // violation.
                if (name.startsWith('.')) {
                    report.leftovers
                        << (name.startsWith(kMoveTemporaryPrefix)
                                ? QStringLiteral("temporary copy %1 left in an export folder")
                                : QStringLiteral("hidden entry %1 in an export folder"))
                               .arg(shownName(path));
                    continue;
                }
                const EntryKind kind = kindOf(path);
                if (kind == EntryKind::Link) {
                    report.violations
                        << QStringLiteral("the export folder holds a symbolic link %1 "
                                          "instead of a scan's bytes")
                               .arg(shownName(path));
                    continue;
                }
                if (kind != EntryKind::File) {
                    report.violations
                        << QStringLiteral("the export folder holds %1, which is no file")
                               .arg(shownName(path));
                    continue;
                }
                const auto content = contentAt(path);
                const auto sameName = scansByName.find(name);
                bool matched = false;
                // A file is tied to a scan only if the name exists among the scans and the file's
                // bytes could be read.
                if (sameName != scansByName.end() && content) {
                    // Of two scans alike in name and bytes (one drawing at two
                    // workstations), this file is one that left its folder.
                    std::optional<size_t> match;
                    for (const size_t i : sameName->second) {
                        if (input.scans[i].content != *content) {
                            continue;
                        }
                        // The choice prefers a scan whose bytes match, that has no export yet and
                        // is gone from its folder. With two scans alike in name and bytes where
                        // the first still stands and the second is gone, the second is chosen.
                        // Otherwise the first whose bytes match is taken.
                        const bool left = exportedAt[i].empty() &&
                                          kindOf(input.scans[i].path()) == EntryKind::Missing;
                        if (!match || left) {
                            match = i;
                        }
                        if (left) {
                            break;
                        }
                    }
                    if (match) {
                        exportedAt[*match].push_back(path);
                        exportedNames.insert(folded(name));
                        matched = true;
                    }
                }
                // With the name known but no match, the size is -1 when the bytes could not be
                // read.
                if (!matched) {
                    report.violations
                        << (sameName != scansByName.end()
                                ? QStringLiteral("%1 stands under a scan's name with wrong or "
                                                 "partial bytes (%2 bytes)")
                                      .arg(shownName(path))
                                      .arg(content ? content->size() : -1)
                                : QStringLiteral("%1 is in an export folder but is no scan")
                                      .arg(shownName(path)));
                }
            }
        }
    }

    for (size_t i = 0; i < input.scans.size(); ++i) {
        const ScanFile& scan = input.scans[i];
        // Any entry at the scan's path, a link included, is judged by the bytes a reader gets
        // there.
        const EntryKind kind = kindOf(scan.path());
        if (kind != EntryKind::Missing) {
            const auto content = contentAt(scan.path());
            if (content && *content == scan.content) {
                inScanFolder[i] = true;
            } else {
                report.violations << QStringLiteral("%1 stands in its scan folder with wrong or "
                                                    "partial bytes")
                                         .arg(scan.shown());
            }
        }
        const auto& exports = exportedAt[i];
        // A lost scan gets only this line; the checks below are skipped for it.
        if (!inScanFolder[i] && exports.empty()) {
            report.violations << QStringLiteral("LOST: %1 is neither in its scan folder nor in any "
                                                "export folder")
                                     .arg(scan.shown());
            continue;
        }
        // Only the second export is named, however many there are.
        if (exports.size() > 1) {
            report.violations << QStringLiteral("%1 has a second copy: %2")
                                     .arg(scan.shown(), shownName(exports[1]));
        }
        // The record is looked up by folded name, so a record differing only in case still counts.
        if (!exports.empty() && !recordCount.contains(folded(scan.name))) {
            report.violations << QStringLiteral("%1 is in the export folder without its drawing "
                                                "record")
                                     .arg(shownName(exports.front()));
        }
        // Each scan adds to at most one count: in its folder only, or exported exactly once. A
        // scan that is in both places, or exported twice, adds to neither.
        if (inScanFolder[i] && !exports.empty()) {
            const QString line = QStringLiteral("%1 is both in its scan folder and in %2")
                                     .arg(scan.shown(), shownName(exports.front()));
            (atRest ? report.violations : report.awaitingRecovery) << line;
        } else if (inScanFolder[i]) {
            ++report.inScanFolder;
        } else if (exports.size() == 1) {
            ++report.exported;
        }
    }

    // One content, one record: no fingerprint twice, none without its record.
    QHash<QString, QString> fingerprints;
    // The first name seen for a checksum is kept, so a third row with the same checksum is also
    // reported against that first name.
    for (const auto& [sha, name] : fingerprintRows(input.registerAt)) {
        if (fingerprints.contains(sha)) {
            report.violations << QStringLiteral("the content of %1 and %2 is registered twice")
                                     .arg(fingerprints.value(sha), name);
        }
        fingerprints.insert(sha, name);
        if (!recordCount.contains(folded(name))) {
            report.violations
                << QStringLiteral("%1 has a fingerprint but no drawing record").arg(name);
        }
    }

    // Pre-registered names are exempt from the "no scan bears" and stranded checks, but not from
    // the duplicate count above.
    QSet<QString> preRegistered;
    for (const QString& name : input.preRegistered) {
        preRegistered.insert(folded(name));
    }
    for (auto it = recordCount.cbegin(); it != recordCount.cend(); ++it) {
        if (it.value() > 1) {
            report.violations << QStringLiteral("the name %1 is registered %2 times")
                                     .arg(it.key())
                                     .arg(it.value());
        }
        if (preRegistered.contains(it.key())) {
            continue;
        }
        // Compared folded, so a record counts as borne by a scan whose name differs only in the
        // letters the engine folds.
        if (!scanNames.contains(it.key())) {
            report.violations
                << QStringLiteral("a drawing record names %1, which no scan bears").arg(it.key());
        } else if (!exportedNames.contains(it.key())) {
            // The register says it was taken in, yet no export folder holds it.
            const QString line =
                QStringLiteral("STRANDED: %1 is registered but no export folder holds it (it stays "
                               "in its scan folder, and a later run would leave it there)")
                    .arg(it.key());
            (atRest ? report.violations : report.awaitingRecovery) << line;
        }
    }

    // A placed file must still be a regular file at its path with exactly its bytes; a link there
    // counts as replaced.
    for (const PlacedFile& file : input.placed) {
        const auto content = contentAt(file.path);
        if (kindOf(file.path) != EntryKind::File || !content || *content != file.content) {
            report.violations << QStringLiteral("the file %1 placed before the run was replaced or "
                                                "removed")
                                     .arg(shownName(file.path));
        }
    }
    return report;
}

} // namespace oplever::reliability
