#pragma once

#include "common/failure.h"
#include "intake/scan_check.h"
#include "register/register.h"

#include <QByteArray>
#include <QDir>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace oplever {
// Names the engine in test output.
inline void PrintTo(Engine engine, std::ostream* os) {
    *os << (engine == Engine::Sqlite ? "SQLite" : "PostgreSQL");
}
} // namespace oplever

namespace oplever::test {

// Scans a test makes are taken in at once: no wait for them to settle.
inline const intake::CheckSettings kTakeInAtOnce{0, false};

// A temporary folder removed at the end of the test.
// A path as the tool shows it in its messages: with the system's separators.
inline QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A message's paths back with "/", for tests about its words rather than its paths.
inline QString fromShown(const QString& text) {
    return QDir::fromNativeSeparators(text);
}

// Skips a test of what only Linux has (file modes and the umask, names that
// differ only in case, /proc), or of what Wine does not show as Windows would,
// saying why.
#ifdef _WIN32
#define SKIP_ON_WINDOWS(why) GTEST_SKIP() << "not on Windows: " << why
#else
#define SKIP_ON_WINDOWS(why) static_cast<void>(0)
#endif

class TempFolder {
  public:
    TempFolder();
    QString path() const { return dir_.path(); }
    QString operator/(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

  private:
    QTemporaryDir dir_;
};

std::string engineName(const testing::TestParamInfo<Engine>& info);
inline const auto kBothEngines = testing::Values(Engine::Sqlite, Engine::Postgres);

// A drawing record as an intake stores one, of 13 12 2026.
inline DrawingRecord drawing(const QString& tiff, const QString& batch,
                             std::optional<QString> toev = std::nullopt,
                             const QString& tekeningnaam = QStringLiteral("123.4567")) {
    return DrawingRecord{tekeningnaam,
                         tiff,
                         QStringLiteral("GEUL"),
                         QStringLiteral("GBKN"),
                         std::move(toev),
                         QStringLiteral("INN"),
                         batch,
                         QStringLiteral("13 12 2026")};
}

// The PostgreSQL server that CTest started for this run, or nullopt. Where
// the run is CI, a missing server is a test failure, never a skip.
std::optional<RegisterLocation> postgresServer();

// The folder of the test server's Unix socket, or nullopt.
std::optional<QString> postgresSocketFolder();

// Skips (or, in CI, fails) the current test when `engine` is PostgreSQL and
// no server runs. Use as: OPLEVER_REQUIRE_ENGINE(engine);
#define OPLEVER_REQUIRE_ENGINE(engine)                                                             \
    do {                                                                                           \
        if ((engine) == ::oplever::Engine::Postgres && !::oplever::test::postgresServer()) {       \
            if (!qEnvironmentVariableIsEmpty("CI")) {                                              \
                FAIL() << "no PostgreSQL test server (OPLEVER_TEST_PG_URL_FILE); run via ctest";   \
            }                                                                                      \
            GTEST_SKIP() << "no PostgreSQL test server: run the tests through ctest";              \
        }                                                                                          \
    } while (false)

// A fresh register of its own for one test: an SQLite file in a temporary
// folder, or a new database on the test server (dropped at the end).
class ScratchRegister {
  public:
    // With `create`, the register's tables are made by Register::create.
    explicit ScratchRegister(Engine engine, bool create = true);
    ~ScratchRegister();
    ScratchRegister(const ScratchRegister&) = delete;
    ScratchRegister& operator=(const ScratchRegister&) = delete;

    Engine engine() const { return location_.engine; }
    const RegisterLocation& location() const { return location_; }
    // The text for --register / OPLEVER_REGISTER (a URL holds the test password).
    QString locationText() const;
    std::unique_ptr<Register> open() const;

    // Direct SQL on the register, past the tool, to seed or inspect it.
    void exec(const QString& sql, const QVariantList& values = {}) const;
    std::vector<QVariantList> rows(const QString& sql, const QVariantList& values = {}) const;
    QVariant scalar(const QString& sql, const QVariantList& values = {}) const;

  private:
    QString connection() const;
    RegisterLocation location_;
    std::optional<QTemporaryDir> folder_;
    QString connectionName_;
};

// A connection named `name` to the register at `location`, past the tool, set
// up but not yet open (the SQLite one waits up to a minute for a lock).
QSqlDatabase addRegisterConnection(const RegisterLocation& location, const QString& name);

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& content);
// A small valid TIFF image: a header, one strip, one directory.
QByteArray tinyTiff();

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// Runs the built `oplever` with `arguments` and extra environment variables.
ProcessResult runOplever(const QStringList& arguments, const QProcessEnvironment& extra = {},
                         int timeoutMs = 120000);
// A copy of the built `oplever` in `folder`, which every user may run
// wherever the build lies (a clone in a private temporary folder, for one);
// empty where it cannot be made.
QString opleverForOtherUsers(const QString& folder);

// Runs `program` with `arguments` and extra environment variables.
ProcessResult runProgram(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& extra = {}, int timeoutMs = 120000);

// The failure `f` throws, or nullopt when it returns.
std::optional<Failure> failureOf(const std::function<void()>& f);

} // namespace oplever::test
