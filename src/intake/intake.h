#pragma once

#include "common/folder_listing.h"
#include "intake/scan_check.h"
#include "register/register.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

// Scan intake: decoding file names, registering the scans of a folder and
// moving them into the batch's export folder.
namespace oplever::intake {

// The values a TIFF file name decodes to.
struct DecodedName {
    QString stem;
    bool bijlage = false;
    bool wtd = false;
    QString tekeningnaam;
};

// Decodes one file name (name and extension, no folder). Positions count
// characters, never bytes. Throws TiffNameRefused, naming the file and the
// step, where a text operation gets a count below 0: a name shorter than its
// extension, a stem without "_", or a stem with "_" shorter than 4 characters.
DecodedName ontleed_tiffnaam(const QString& fileName);

// Follows an intake run; the window shows it in Label2 and ProgressBar1, the
// command line on standard error. Every call comes from the thread running the intake.
class IntakeObserver {
  public:
    virtual ~IntakeObserver() = default;
    // The file list now holds this folder's snapshot (File1.Path assigned).
    virtual void folderListed(const FileList& files) { (void)files; }
    // vul_database starts on a folder of `count` files (ProgressBar1.Max).
    virtual void folderStarted(qint64 count) { (void)count; }
    // A group of `files` scans, from one folder or several, is taken in
    // together: one lookup of their names, one commit of their records. Told
    // before its first file is in hand.
    virtual void groupStarted(qint64 files) { (void)files; }
    // File `index` (from 0) is in hand (Label2).
    virtual void fileStarted(qint64 index, const QString& name) { (void)index, (void)name; }
    // File `index` is done (ProgressBar1.Value := index).
    virtual void fileDone(qint64 index) { (void)index; }
    // True once the operator asked to stop: the run ends before the next
    // file, keeping every file done so far. Asked between files.
    virtual bool stopAsked() { return false; }
};

// The fingerprints of the scans a run has taken in so far, with whose they
// are: a later scan of the same content is a duplicate.
using SeenContent = QHash<QString, FingerprintOwner>;

// What a run on a register without fingerprints says once: a scan taken in
// before under another name cannot be caught.
QString noFingerprintsNote();

// The workstation's name as fingerprint rows record it (its host name).
const QString& workstationName();

// Why a new scan was left in its folder, as the operator tells them apart.
enum class LeftCause {
    CutShort,     // the file ends before its data: copied or written only in part
    NotSound,     // not a TIFF scan, or a damaged one
    BeingWritten, // still being written, or could not be checked now
    SameContent,  // the content of a scan taken in before
};

// A new scan the checks left in its folder, unregistered and untouched.
struct LeftFile {
    QString path;   // the file's full path
    QString reason; // why, in plain words (see ScanCheck::reason)
    LeftCause cause = LeftCause::NotSound;
};

// How far a run got; kept up to date as it goes, so it is right after a failure too.
struct IntakeCounts {
    qint64 registered = 0;        // new records stored and files moved
    qint64 alreadyRegistered = 0; // found in the register: reserve1 set, file left in place
    qint64 foldersTakenIn = 0;    // folders vul_database ran for
    std::vector<LeftFile> left;   // new scans left in their folders, in the run's order
    SeenContent takenIn;          // where the register keeps fingerprints
};

// Registers the files of one folder's snapshot: new names get a drawing
// record of `batch` and move into `exportpad`; known names get reserve1 and
// stay. Every name is decoded first, registered or not. A new record is
// stored before its file moves and taken out again when the move is refused;
// a name stored by another workstation since the lookup counts as known.
// Throws the first Failure (TiffNameRefused, MoveTargetExists, MoveFailed, a
// register failure) and stops there: earlier files stay registered and moved.
// Each new scan is checked first (`checks`); one that fails stays in its
// folder, untouched, and is listed in counts.left.
void vul_database(Register& reg, const FileList& files, const QString& batch,
                  const QString& exportpad, IntakeObserver& observer, IntakeCounts& counts,
                  const CheckSettings& checks = {});

// One press of "Vuldatabase": each folder of `subfolders` (the directory
// list's entries below `folder`), or `folder` itself when there are none, is
// listed (folderListed) and, when it holds scans, taken in as vul_database
// takes in one folder. The groups run on across folders (a group may hold
// the last scans of one folder and the first of the next), so the observer
// hears of a folder once the run reaches it, whenever it was listed.
// Throws as vul_database does, and FolderUnreadable; the run stops there.
// Stopped on request (IntakeObserver::stopAsked), it throws RunStopped
// naming the first file, or folder, not taken in.
void runIntake(Register& reg, const QString& folder, const QStringList& subfolders,
               const QString& batch, const QString& exportpad, IntakeObserver& observer,
               IntakeCounts& counts, const CheckSettings& checks = {});

} // namespace oplever::intake
