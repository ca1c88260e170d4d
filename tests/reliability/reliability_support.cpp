/*
 * Shared helpers for the reliability tests. They read environment settings, write figure lines,
 * lay down scans with unique bytes, and run `oplever` as a child process (settings on the command
 * line, password in the environment) or run one intake in this process. They also drive a private
 * PostgreSQL server through shell scripts and make test mounts. A Mount is detached when
 * destroyed, and PrivatePostgres stops its server in its destructor, so each test's lifetimes
 * decide when these go.
 */
#include "reliability_support.h"

#include "common/folder_listing.h"
#include "intake/move_journal.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <iostream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace oplever::reliability {

// Any whole number but 0 turns long mode on; unset or non-numeric text reads as 0.
bool longMode() {
    return qEnvironmentVariableIntValue("OPLEVER_RELIABILITY_LONG") != 0;
}

// Unset or empty variables, and text such as "12abc", fail toLongLong and give `fallback`.
qint64 environmentNumber(const char* variable, qint64 fallback) {
    bool ok = false;
    const qint64 value = qEnvironmentVariable(variable).toLongLong(&ok);
    return ok ? value : fallback;
}

// The line always goes to standard output; the file copy is skipped silently when the file cannot
// be opened.
void recordFigure(const QString& line) {
    std::cout << "[figures] " << line.toStdString() << std::endl;
    const QString file = qEnvironmentVariable("OPLEVER_RELIABILITY_FIGURES");
    if (!file.isEmpty()) {
        QFile out(file);
        if (out.open(QIODevice::Append | QIODevice::Text)) {
            out.write(line.toUtf8() + '\n');
        }
    }
}

// Empty outside a running test; otherwise "<suite>.<test>" as gtest names them, parameter parts
// included.
QString currentTestName() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return test == nullptr ? QString()
                           : QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') +
                                 QString::fromUtf8(test->name());
}

// mkpath also succeeds when the folder already exists.
void makeFolder(const QString& path) {
    if (!QDir().mkpath(path)) {
        throw std::runtime_error("cannot make the folder " + path.toStdString());
    }
}

// FTW_DEPTH visits entries before their folder, so each folder is empty by the time remove()
// reaches it. FTW_PHYS removes symbolic links themselves rather than following them; 16 caps the
// open descriptors.
void removeTree(const QByteArray& path) {
    ::nftw(
        path.constData(),
        [](const char* entry, const struct stat*, int, struct FTW*) {
            ::remove(entry); // what cannot go stays; the rest goes on
            return 0;
        },
        16, FTW_DEPTH | FTW_PHYS);
}

// An empty relative path gives the root itself.
QString ScanTree::folder(const QString& relative) const {
    return relative.isEmpty() ? root_ : joinPath(root_, relative);
}

// The content is tinyTiff() followed by "#scan N name", with N counting every scan this tree made.
// For example, the third scan "333_3333.tif" ends in "#scan 3 333_3333.tif", so no two scans share
// bytes. O_EXCL makes an existing file an error rather than overwriting it.
const ScanFile& ScanTree::add(const QString& relativeFolder, const QByteArray& name,
                              qsizetype padding) {
    const QString where = folder(relativeFolder);
    makeFolder(where);
    ScanFile scan{QFile::encodeName(where), name,
                  test::tinyTiff() + "#scan " + QByteArray::number(++made_) + ' ' + name};
    scan.content += QByteArray(padding, 'p');
    const int fd = ::open(scan.path().constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 ||
        ::write(fd, scan.content.constData(), scan.content.size()) != scan.content.size()) {
        // errno is read before close() can change it.
        const std::string why = std::strerror(errno);
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("cannot make the scan " + scan.shown().toStdString() + ": " + why);
    }
    ::close(fd);
    // The returned reference points into `scans` and stays valid only until the next add().
    scans.push_back(std::move(scan));
    return scans.back();
}

QString locationWithoutPassword(const RegisterLocation& location) {
    if (location.engine == Engine::Sqlite) {
        return location.sqlitePath;
    }
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(location.host);
    url.setPort(location.port);
    url.setUserName(location.user);
    url.setPath(QLatin1Char('/') + location.database);
    return url.toString();
}

QStringList Workstation::settings() const {
    return {QStringLiteral("--register"),    locationWithoutPassword(registerAt),
            QStringLiteral("--export-root"), exportRoot,
            QStringLiteral("--data-dir"),    dataDir};
}

// The OPLEVER_* variables of the test's own environment are removed so that only settings() reach
// the child.
QProcessEnvironment Workstation::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("OPLEVER_REGISTER"));
    environment.remove(QStringLiteral("OPLEVER_EXPORT_ROOT"));
    environment.remove(QStringLiteral("OPLEVER_DATA_DIR"));
    if (registerAt.engine == Engine::Postgres) {
        environment.insert(QStringLiteral("PGPASSWORD"), registerAt.password);
    }
    return environment;
}

// Throws when the process has not started within 30 s; the caller owns the returned process.
std::unique_ptr<QProcess> startOplever(const Workstation& station, const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(station.environment());
    process->start(QStringLiteral(OPLEVER_BINARY), station.settings() + arguments);
    if (!process->waitForStarted(30000)) {
        throw std::runtime_error("cannot start oplever: " + process->errorString().toStdString());
    }
    return process;
}

// On timeout the child is killed and reaped, err reads "timed out" and the other fields keep their
// defaults. A crash gives exit code -1.
test::ProcessResult runOpleverAt(const Workstation& station, const QStringList& arguments,
                                 int timeoutMs) {
    auto process = startOplever(station, arguments);
    test::ProcessResult result;
    if (!process->waitForFinished(timeoutMs)) {
        process->kill();
        process->waitForFinished();
        result.err = "timed out";
        return result;
    }
    result.out = process->readAllStandardOutput();
    result.err = process->readAllStandardError();
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    return result;
}

// MultilineOption lets ^ match at any line start, so "warning\nFailure 3: x" gives "Failure 3: x";
// with no such line the whole text is returned.
QString failureMessage(const QByteArray& err) {
    static const QRegularExpression start(QStringLiteral("^Failure \\d+: "),
                                          QRegularExpression::MultilineOption);
    const QString text = QString::fromUtf8(err);
    const auto match = start.match(text);
    return match.hasMatch() ? text.mid(match.capturedStart()) : text;
}

// Everything after "Batch: " on the first such line, up to its end.
QString batchOf(const QByteArray& summary) {
    static const QRegularExpression line(QStringLiteral("^Batch: (.*)$"),
                                         QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromUtf8(summary));
    return match.hasMatch() ? match.captured(1) : QString();
}

// The subfolders are listed and startRun() finishes stopped moves before the intake starts. A
// Failure from any step stops the run with the counts so far; other exceptions propagate.
InProcessRun runInProcess(Register& reg, const QString& exportRoot, const QString& folder,
                          intake::IntakeObserver& observer) {
    InProcessRun run;
    try {
        const QStringList subfolders = listSubfolders(folder);
        run.start = startup::startRun(reg, exportRoot, intake::finishStoppedMoves);
        intake::runIntake(reg, folder, subfolders, run.start.batch, run.start.exportpad, observer,
                          run.counts, test::kTakeInAtOnce);
    } catch (const Failure& failure) {
        run.failure = failure;
    }
    return run;
}

namespace {

// Output from both channels in one string, trimmed. True only for a normal exit with code 0 within
// 120 s.
bool runScript(const QString& script, const QStringList& arguments, QString& output) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("bash"), QStringList{script} + arguments);
    const bool finished = process.waitForFinished(120000);
    output = QString::fromUtf8(process.readAll()).trimmed();
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

// The server script runs with the temporary state folder and writes the server's URL to "url"
// there. available_ is set only when both steps succeed; otherwise reason_ says why.
PrivatePostgres::PrivatePostgres() {
    QString output;
    if (!runScript(QStringLiteral(OPLEVER_PG_SERVER_SCRIPT),
                   {QStringLiteral("start"), state_.path()}, output)) {
        reason_ = QStringLiteral("a private PostgreSQL server could not be started: ") + output;
        return;
    }
    running_ = true;
    QFile url(state_.path() + QStringLiteral("/url"));
    if (!url.open(QIODevice::ReadOnly)) {
        reason_ = QStringLiteral("the private PostgreSQL server wrote no URL");
        return;
    }
    location_ = RegisterLocation::parse(QString::fromUtf8(url.readAll()).trimmed());
    available_ = true;
}

// Runs the stop script even when start failed; its outcome is ignored.
PrivatePostgres::~PrivatePostgres() {
    QString output;
    runScript(QStringLiteral(OPLEVER_PG_SERVER_SCRIPT), {QStringLiteral("stop"), state_.path()},
              output);
}

// The control script works on the same state folder, so start() brings back the same server and
// data.
bool PrivatePostgres::stop() {
    QString output;
    return runScript(QStringLiteral(OPLEVER_PG_CONTROL_SCRIPT),
                     {QStringLiteral("stop"), state_.path()}, output);
}

bool PrivatePostgres::start() {
    QString output;
    return runScript(QStringLiteral(OPLEVER_PG_CONTROL_SCRIPT),
                     {QStringLiteral("start"), state_.path()}, output);
}

// Needs the right to mount. "oplever-test" is only the source label the tmpfs shows.
std::unique_ptr<Mount> Mount::smallFileSystem(const QString& folder, qint64 bytes,
                                              QString& reason) {
    const QByteArray target = QFile::encodeName(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("oplever-test", target.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        reason = QStringLiteral("mounting a %1-byte tmpfs was refused (%2): the test needs the "
                                "right to mount (root with CAP_SYS_ADMIN)")
                     .arg(bytes)
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    return std::unique_ptr<Mount>(new Mount(target));
}

std::unique_ptr<Mount> Mount::readOnly(const QString& folder, QString& reason) {
    const QByteArray target = QFile::encodeName(folder);
    // A bind mount takes no read-only flag at first, hence the remount below. If the remount
    // fails, `mount` is dropped on return and unmounts the bind again.
    if (::mount(target.constData(), target.constData(), nullptr, MS_BIND, nullptr) != 0) {
        reason = QStringLiteral("a bind mount was refused (%1): the test needs the right to mount")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    auto mount = std::unique_ptr<Mount>(new Mount(target));
    if (::mount(nullptr, target.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
        0) {
        reason = QStringLiteral("remounting a bind mount read-only was refused (%1)")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    return mount;
}

// MNT_DETACH unmounts even while files below are still open.
Mount::~Mount() {
    ::umount2(target_.constData(), MNT_DETACH);
}

// Throws when `path` cannot be stat'ed.
dev_t deviceOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        throw std::runtime_error("cannot stat " + path.toStdString());
    }
    return info.st_dev;
}

QString OtherFileSystemFolder::path() const {
    return dir->path();
}

// /dev/shm is used when it is on another device than `than`. Otherwise a 512 MiB tmpfs (512 << 20
// bytes) is mounted on a fresh temporary folder, and its device is checked again. `mount` is
// declared after `dir`, so it is unmounted before the folder is removed.
std::optional<OtherFileSystemFolder> folderOnOtherFileSystem(const QString& than, QString& reason) {
    const dev_t device = deviceOf(than);
    OtherFileSystemFolder folder;
    if (QFileInfo(QStringLiteral("/dev/shm")).isDir() &&
        deviceOf(QStringLiteral("/dev/shm")) != device) {
        folder.dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/oplever-rel-XXXXXX"));
        if (folder.dir->isValid()) {
            return folder;
        }
    }
    // No /dev/shm of its own: a tmpfs of the test's own, where mounting is allowed.
    folder.dir = std::make_unique<QTemporaryDir>();
    QString mountRefused;
    folder.mount = Mount::smallFileSystem(folder.dir->path(), 512LL << 20, mountRefused);
    if (folder.mount && deviceOf(folder.dir->path()) != device) {
        return folder;
    }
    reason = QStringLiteral("no folder on a file system other than that of %1: /dev/shm is "
                            "missing or on the same device, and %2")
                 .arg(than, mountRefused);
    return std::nullopt;
}

bool runningAsRoot() {
    return ::geteuid() == 0;
}

void PrintTo(Placement placement, std::ostream* os) {
    *os << (placement == Placement::SameFileSystem ? "same file system" : "across file systems");
}

// E.g. AcrossFileSystems with Postgres gives "_AcrossFs_Postgres".
std::string caseNameSuffix(Placement placement, Engine engine) {
    return std::string(placement == Placement::SameFileSystem ? "_SameFs" : "_AcrossFs") +
           (engine == Engine::Sqlite ? "_Sqlite" : "_Postgres");
}

// One figure line per fault, carrying the test's name.
void noteFault() {
    recordFigure(QStringLiteral("fault injected: ") + currentTestName());
}

} // namespace oplever::reliability
