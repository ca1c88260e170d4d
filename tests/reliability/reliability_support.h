#pragma once

#include "common/failure.h"
#include "intake/intake.h"
#include "invariant.h"
#include "startup/load_step.h"
#include "support/test_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace oplever::reliability {

// Long mode (OPLEVER_RELIABILITY_LONG=1, see long.sh) runs the full trials.
bool longMode();

// A whole number from the environment, or `fallback`.
qint64 environmentNumber(const char* variable, qint64 fallback);

// Prints one figure line for the closing note; with OPLEVER_RELIABILITY_FIGURES
// set to a file, appends it there as well.
void recordFigure(const QString& line);

// The running test's full name, for figure lines.
QString currentTestName();

// One figure line per fault injected; long.sh counts them.
void noteFault();

// Lays down scan folders and remembers every scan it made.
class ScanTree {
  public:
    explicit ScanTree(QString root) : root_(std::move(root)) {}
    const QString& root() const { return root_; }
    QString folder(const QString& relative) const;

    // A scan `name` (raw bytes, any bytes but "/" and NUL) in `relativeFolder`,
    // holding a small valid TIFF followed by bytes unique to it, and `padding`
    // bytes more where the test needs big scans.
    const ScanFile& add(const QString& relativeFolder, const QByteArray& name,
                        qsizetype padding = 0);

    std::vector<ScanFile> scans;

  private:
    QString root_;
    qint64 made_ = 0;
};

// Makes `path` and its parents.
void makeFolder(const QString& path);

// Removes `path` and everything below it, whatever bytes the names hold.
void removeTree(const QByteArray& path);

// What one start of `oplever` needs besides its command: register, export
// root and data folder. A PostgreSQL password goes in PGPASSWORD, never on the
// command line.
struct Workstation {
    RegisterLocation registerAt;
    QString exportRoot;
    QString dataDir;

    QStringList settings() const;
    QProcessEnvironment environment() const;
};

// The register's location without its password, for the command line and messages.
QString locationWithoutPassword(const RegisterLocation& location);

// Starts `oplever` with the workstation's settings and `arguments`.
std::unique_ptr<QProcess> startOplever(const Workstation& station, const QStringList& arguments);

test::ProcessResult runOpleverAt(const Workstation& station, const QStringList& arguments,
                                 int timeoutMs = 600000);

// Standard error from its first "Failure N: " line on: what the tool says,
// without the warnings a database driver may print before it.
QString failureMessage(const QByteArray& err);

// The number after "Batch: " in an intake's summary, or empty text.
QString batchOf(const QByteArray& summary);

// An observer whose hooks the test fills in.
class HookObserver : public intake::IntakeObserver {
  public:
    std::function<void(qint64, const QString&)> onFileStarted;
    std::function<void(qint64)> onFileDone;
    void fileStarted(qint64 index, const QString& name) override {
        if (onFileStarted) {
            onFileStarted(index, name);
        }
    }
    void fileDone(qint64 index) override {
        if (onFileDone) {
            onFileDone(index);
        }
    }
};

// One press of "Vuldatabase" in this process, after a start: what the window does.
struct InProcessRun {
    startup::StartOfRun start;
    intake::IntakeCounts counts;
    std::optional<Failure> failure; // where the run stopped
    QString message() const { return failure ? userMessage(*failure) : QString(); }
};
InProcessRun runInProcess(Register& reg, const QString& exportRoot, const QString& folder,
                          intake::IntakeObserver& observer);

// A PostgreSQL server of the test's own, to stop and start again mid-run.
class PrivatePostgres {
  public:
    PrivatePostgres(); // check available() and reason()
    ~PrivatePostgres();
    bool available() const { return available_; }
    const QString& reason() const { return reason_; }
    const RegisterLocation& location() const { return location_; }
    bool stop();  // immediate stop: every connection drops
    bool start(); // the same server back, same port, same data

  private:
    QTemporaryDir state_;
    bool available_ = false;
    bool running_ = false;
    QString reason_;
    RegisterLocation location_;
};

// A mount made by the test, taken away again (lazily) at the end.
class Mount {
  public:
    // A tmpfs of `bytes` at `folder`, or nullptr with `reason`.
    static std::unique_ptr<Mount> smallFileSystem(const QString& folder, qint64 bytes,
                                                  QString& reason);
    // `folder` bound onto itself read-only, or nullptr with `reason`.
    static std::unique_ptr<Mount> readOnly(const QString& folder, QString& reason);
    ~Mount();
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

  private:
    explicit Mount(QByteArray target) : target_(std::move(target)) {}
    QByteArray target_;
};

// A fresh folder on another file system than `than`: below /dev/shm where that
// is one, else a small tmpfs of the test's own; nullptr with `reason` otherwise.
struct OtherFileSystemFolder {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Mount> mount; // when the test had to mount one
    QString path() const;
};
std::optional<OtherFileSystemFolder> folderOnOtherFileSystem(const QString& than, QString& reason);

// Where a run's files travel: within one file system, or across two.
enum class Placement { SameFileSystem, AcrossFileSystems };
void PrintTo(Placement placement, std::ostream* os);

// "_SameFs_Sqlite" and the like, ending a parametrised test's name.
std::string caseNameSuffix(Placement placement, Engine engine);

dev_t deviceOf(const QString& path);

bool runningAsRoot();

} // namespace oplever::reliability
