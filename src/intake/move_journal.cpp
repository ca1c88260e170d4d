#include "intake/move_journal.h"

#include "common/failure.h"
#include "common/folder_listing.h"
#include "common/platform/files.h"
#include "common/platform/folder_reader.h"
#include "intake/file_move.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace oplever::intake {

namespace {

constexpr auto kJournalFolder = ".oplever-journal";
constexpr auto kJournalSuffix = ".journal";
constexpr auto kMoveTemporaryPrefix = ".oplever-move-";

QString journalFolder(const QString& exportRoot) {
    return joinPath(exportRoot, QString::fromLatin1(kJournalFolder));
}

// Paths travel as their file-system bytes, percent-encoded: any name fits on one line.
QByteArray field(const QString& path) {
    return platform::nativePath(path).toPercentEncoding();
}

// Appends field(path) to `out`; plain ASCII, the usual case, without a copy.
void appendField(QByteArray& out, const QString& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const qsizetype start = out.size();
    for (const QChar c : path) {
        const char16_t unit = c.unicode();
        if (unit >= 0x80) {
            out.truncate(start);
            out += field(path);
            return;
        }
        const char byte = static_cast<char>(unit);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~') {
            out += byte;
        } else {
            out += '%';
            out += kHex[(unit >> 4) & 0xF];
            out += kHex[unit & 0xF];
        }
    }
}

QString unfield(const QByteArray& encoded) {
    return platform::pathFromNative(QByteArray::fromPercentEncoding(encoded));
}

// 0 or the error number.
int writeAll(int fd, const QByteArray& bytes) {
    return platform::writeAll(fd, bytes.constData(), std::size_t(bytes.size()));
}

bool exists(const QString& path) {
    platform::FileStatus status;
    return platform::statusOfPath(platform::nativePath(path), false, status) == 0;
}

bool sameContent(const QString& a, const QString& b) {
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) ||
        first.size() != second.size()) {
        return false;
    }
    while (!first.atEnd()) {
        if (first.read(1 << 16) != second.read(1 << 16)) {
            return false;
        }
    }
    return true;
}

// Copies left half-made in a batch folder by a killed move.
void removeMoveTemporaries(const QString& folder) {
    const QByteArray nativeFolder = platform::nativePath(folder);
    platform::FolderReader reader;
    if (reader.open(nativeFolder) != 0) {
        return;
    }
    QByteArray prefix = nativeFolder;
    if (!prefix.endsWith('/')) {
        prefix += '/';
    }
    platform::FolderEntry entry;
    while (reader.next(entry)) {
        if (entry.name.startsWith(kMoveTemporaryPrefix)) {
            platform::removeFile(prefix + entry.name);
        }
    }
}

struct PendingMove {
    QString batch;
    QString sourceFolder;
    QString name;
    QString targetFolder;
};

// Returns false where the move's folders cannot be flushed: its journal then
// stays for the next start.
bool recoverMove(Register& reg, const PendingMove& move, const DiskFlush& flush,
                 Recovery& recovery) {
    // Ours is the record of that name in the run's batch (compared as the
    // register compares, so a batch kept as a number matches too); without it
    // the insert never happened (or another workstation's record stands), and
    // the scan is where it belongs.
    const auto drawing = reg.findDrawing(move.name, move.batch);
    if (!drawing) {
        return true;
    }
    removeMoveTemporaries(move.targetFolder);
    const QString source = joinPath(move.sourceFolder, move.name);
    const QString target = joinPath(move.targetFolder, move.name);
    const bool atSource = exists(source);
    const bool atTarget = exists(target);

    const auto takeRecordOut = [&](const QString& why) {
        reg.removeDrawing(*drawing);
        ++recovery.undone;
        recovery.notes << IntakeText::tr("The scan %1 was registered by a run that stopped before "
                                         "moving it, and %2. Its record was taken out again, so "
                                         "the next intake takes it in.")
                              .arg(quoted(source), why);
    };
    if (atSource && !atTarget) {
        try {
            moveFileInto(move.sourceFolder, move.name, move.targetFolder, flush);
            ++recovery.finished;
            recovery.notes << IntakeText::tr("Finished moving %1 into %2 for a run that stopped.")
                                  .arg(quoted(move.name), quoted(move.targetFolder));
        } catch (const Failure& failure) {
            takeRecordOut(IntakeText::tr("the move cannot be finished (%1)").arg(failure.text()));
            return true;
        }
    } else if (atSource && atTarget) {
        if (!sameContent(source, target)) {
            takeRecordOut(IntakeText::tr("another file of that name stands in %1")
                              .arg(quoted(move.targetFolder)));
            return true;
        }
        // The copy stood in place; only the source was left to remove.
        ::unlink(QFile::encodeName(source).constData());
        ++recovery.finished;
        recovery.notes << IntakeText::tr("Finished moving %1 into %2 for a run that stopped.")
                              .arg(quoted(move.name), quoted(move.targetFolder));
    } else if (!atSource && !atTarget) {
        recovery.notes << IntakeText::tr(
                              "The scan %1 registered by a run that stopped is neither in its "
                              "folder nor in %2. Look for it, and take it in again where found.")
                              .arg(quoted(source), quoted(move.targetFolder));
        return true;
    }
    // The scan is in the export folder, by this start or by the stopped run,
    // whose rename may not have reached the disk yet.
    if (const int error = flushMoveFolders(move.sourceFolder, move.targetFolder, flush);
        error != 0) {
        recovery.notes << withCause(IntakeText::tr("The move of %1 into %2 could not be saved to "
                                                   "disk; the next start looks at it again.")
                                        .arg(quoted(source), quoted(move.targetFolder)),
                                    platform::errorText(error));
        return false;
    }
    return true;
}

// Each "E" ends the latest move still open: the ends of the moves settled
// together follow their lines, and moves whose ends could not be noted stay
// open before them.
QList<PendingMove> openMoves(const QByteArray& journal) {
    QList<PendingMove> open;
    for (const QByteArray& line : journal.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 5 && parts[0] == "S") {
            open << PendingMove{QString::fromUtf8(QByteArray::fromPercentEncoding(parts[1])),
                                unfield(parts[2]), unfield(parts[3]), unfield(parts[4])};
        } else if (line == "E" && !open.isEmpty()) {
            open.removeLast();
        }
    }
    return open;
}

} // namespace

MoveJournal::MoveJournal(const QString& exportRoot, const DiskFlush& flush)
    : flush_(flush), exportRoot_(exportRoot) {}

MoveJournal::~MoveJournal() {
    if (fd_ >= 0) {
        settle();
        if (pending_ == 0 && !leftOpen_) {
            platform::removeFile(platform::nativePath(path_));
        }
        platform::closeFile(fd_); // releases the lock; a pending move is left for the next start
    }
}

void MoveJournal::open() {
    const QString folder = journalFolder(exportRoot_);
    if (const int error = platform::makeFolder(platform::nativePath(folder), true);
        error != 0 && error != EEXIST) {
        throw Failure(FailureCode::MoveFailed,
                      IntakeText::tr("The folder %1 for the list of moves in progress cannot be "
                                     "created. Check that you may write in the export root.")
                          .arg(quoted(folder)),
                      platform::errorText(error));
    }
    // Flushed even where it stood already: its maker may not have flushed it
    // yet. This also puts the export folder's name, made just before, on disk.
    if (const int error = flush_.folder(platform::nativePath(exportRoot_)); error != 0) {
        throw Failure(FailureCode::MoveFailed,
                      IntakeText::tr("The export root %1 could not be saved to disk. Check the "
                                     "disk or share that holds it.")
                          .arg(quoted(exportRoot_)),
                      platform::errorText(error));
    }
    const QString name =
        QStringLiteral("%1-%2").arg(QString::number(QCoreApplication::applicationPid()),
                                    QString::number(QRandomGenerator::global()->generate64(), 16));
    // Locked under a name recovery ignores, then put in place: recovery never sees it unlocked.
    const QString making = joinPath(folder, QLatin1Char('.') + name);
    path_ = joinPath(folder, name + QLatin1String(kJournalSuffix));
    const QByteArray nativeMaking = platform::nativePath(making);
    int error = 0;
    fd_ = platform::createFile(nativeMaking, true, true, error);
    if (fd_ >= 0) {
        error = platform::lockFile(fd_, true);
        if (error == 0) {
            error = platform::replaceFile(nativeMaking, platform::nativePath(path_));
        }
    }
    if (error != 0) {
        if (fd_ >= 0) {
            platform::closeFile(fd_);
            fd_ = -1;
            platform::removeFile(nativeMaking);
        }
        throw Failure(FailureCode::MoveFailed,
                      IntakeText::tr("The list of moves in progress %1 cannot be made. Check that "
                                     "you may write in the export root.")
                          .arg(quoted(path_)),
                      platform::errorText(error));
    }
    // A journal whose name a power cut takes away would leave its moves to nobody.
    if (const int flushError = flush_.folder(platform::nativePath(folder)); flushError != 0) {
        platform::removeFile(platform::nativePath(path_));
        platform::closeFile(fd_);
        fd_ = -1;
        throw Failure(FailureCode::MoveFailed,
                      IntakeText::tr("The folder %1 for the list of moves in progress could not "
                                     "be saved to disk. Check the disk or share that holds it.")
                          .arg(quoted(folder)),
                      platform::errorText(flushError));
    }
}

void MoveJournal::noteIntent(const QString& batch, const QString& sourceFolder, const QString& name,
                             const QString& targetFolder) {
    if (fd_ < 0) {
        open();
    }
    if (sourceFolder != lastSourceFolder_ || targetFolder != lastTargetFolder_) {
        settle(); // the moves between the folders before are over, where none is in hand
    }
    if (unsettledFolders_.empty() || unsettledFolders_.back().first != sourceFolder ||
        unsettledFolders_.back().second != targetFolder) {
        const std::pair<QString, QString> folders{sourceFolder, targetFolder};
        if (std::find(unsettledFolders_.begin(), unsettledFolders_.end(), folders) ==
            unsettledFolders_.end()) {
            unsettledFolders_.push_back(folders);
        }
    }
    if (batchField_.isEmpty() || batch != lastBatch_ || sourceFolder != lastSourceFolder_ ||
        targetFolder != lastTargetFolder_) {
        lastBatch_ = batch;
        lastSourceFolder_ = sourceFolder;
        lastTargetFolder_ = targetFolder;
        batchField_ = "S " + batch.toUtf8().toPercentEncoding();
        folderFields_ = ' ' + field(sourceFolder) + ' ';
        targetField_ = ' ' + field(targetFolder) + '\n';
    }
    unwritten_ += batchField_;
    unwritten_ += folderFields_;
    appendField(unwritten_, name);
    unwritten_ += targetField_;
    ++unwrittenMoves_;
    ++pending_;
}

void MoveJournal::flushIntents() {
    if (fd_ < 0 || unwritten_.isEmpty()) {
        return;
    }
    if (const int error = writeAll(fd_, unwritten_); error != 0) {
        throw Failure(FailureCode::MoveFailed,
                      IntakeText::tr("The list of moves in progress %1 cannot be written. Check "
                                     "the disk or share that holds it.")
                          .arg(quoted(path_)),
                      platform::errorText(error));
    }
    unwritten_.clear();
    unwrittenMoves_ = 0;
    // The records are committed with a full flush next; the lines naming
    // their moves must reach the disk first.
    if (const int error = flush_.data(fd_); error != 0) {
        throw Failure(FailureCode::MoveFailed,
                      IntakeText::tr("The list of moves in progress %1 could not be saved to "
                                     "disk. Check the disk or share that holds it.")
                          .arg(quoted(path_)),
                      platform::errorText(error));
    }
}

void MoveJournal::noteEnded() {
    if (fd_ < 0 || pending_ == 0) {
        return;
    }
    --pending_;
    if (unwrittenMoves_ > 0) {
        // A move whose note never reached the journal ends without a trace.
        if (--unwrittenMoves_ == 0) {
            unwritten_.clear();
        }
        return;
    }
    if (++unsettled_ >= kMovesPerSettle && pending_ == 0) {
        settle();
    }
}

void MoveJournal::settle() {
    // With moves in hand their lines are the latest, and an "E" would end one.
    if (fd_ < 0 || pending_ != 0) {
        return;
    }
    // Every move noted since the last settle has ended now.
    const auto folders = std::exchange(unsettledFolders_, {});
    if (unsettled_ == 0) {
        return;
    }
    const int ended = std::exchange(unsettled_, 0);
    // Forgetting a move before its folders' names are on disk would let a
    // power cut put the scan back in its scan folder with its record stored.
    // The moves are over either way, so a failure here only keeps them noted.
    if (flushFoldersOf(folders) != 0 ||
        writeAll(fd_, QByteArrayLiteral("E\n").repeated(ended)) != 0) {
        leftOpen_ = true;
    }
}

int MoveJournal::flushFoldersOf(const std::vector<std::pair<QString, QString>>& folders) const {
    if (folders.size() == 1) {
        return flushMoveFolders(folders.front().first, folders.front().second, flush_);
    }
    // The new names first, as flushMoveFolders puts them: every target, then every source.
    QStringList targets;
    QStringList sources;
    for (const auto& [source, target] : folders) {
        if (!targets.contains(target)) {
            targets << target;
        }
        if (!sources.contains(source)) {
            sources << source;
        }
    }
    for (const QString& folder : targets + sources) {
        if (const int error = flush_.folder(platform::nativePath(folder)); error != 0) {
            return error;
        }
    }
    return 0;
}

Recovery recoverInterruptedMoves(Register& reg, const QString& exportRoot, const DiskFlush& flush) {
    Recovery recovery;
    const QString folder = journalFolder(exportRoot);
    platform::FolderReader reader;
    if (reader.open(platform::nativePath(folder)) != 0) {
        return recovery; // no run has kept a journal here
    }
    QStringList journals;
    platform::FolderEntry entry;
    while (reader.next(entry)) {
        const QString name = platform::pathFromNative(entry.name);
        if (!name.startsWith(QLatin1Char('.')) && name.endsWith(QLatin1String(kJournalSuffix))) {
            journals << joinPath(folder, name);
        }
    }

    for (const QString& path : journals) {
        int openError = 0;
        const int fd = platform::openForReading(platform::nativePath(path), openError);
        if (fd < 0) {
            continue;
        }
        if (platform::lockFile(fd, false) != 0) {
            platform::closeFile(fd); // a run that is still going
            continue;
        }
        QFile file;
        QByteArray content;
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            content = file.readAll();
            file.close();
        }
        bool settled = true;
        try {
            for (const PendingMove& move : openMoves(content)) {
                settled = recoverMove(reg, move, flush, recovery) && settled;
            }
        } catch (...) {
            platform::closeFile(fd);
            throw;
        }
        if (settled) {
            platform::removeFile(platform::nativePath(path));
        }
        platform::closeFile(fd);
    }
    return recovery;
}

QStringList finishStoppedMoves(Register& reg, const QString& exportRoot) {
    return recoverInterruptedMoves(reg, exportRoot).notes;
}

} // namespace oplever::intake
