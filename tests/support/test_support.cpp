/*
 * Helpers for tests of the register and of the built program. ScratchRegister gives each test its
 * own SQLite file or uniquely named PostgreSQL database, makes the database through a short-lived
 * admin connection and drops it on destruction. Its exec, rows and scalar run direct SQL through
 * one inspection connection opened on first use. The server's location is read from the URL file
 * named by OPLEVER_TEST_PG_URL_FILE. Other helpers read and write files, build a one-pixel TIFF,
 * run a program with extra environment under a timeout, and catch a thrown Failure.
 */
#include "test_support.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>

namespace oplever::test {

TempFolder::TempFolder() {
    if (!dir_.isValid()) {
        throw std::runtime_error("cannot create a temporary folder");
    }
}

// Serves as the name suffix of engine-parameterised tests, so it returns plain alphanumeric words
// rather than the texts PrintTo shows.
std::string engineName(const testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

// Gives nullopt both when the variable is unset and when its file cannot be read; otherwise the
// file's text, trimmed of its trailing newline, goes to RegisterLocation::parse.
std::optional<RegisterLocation> postgresServer() {
    const QString file = qEnvironmentVariable("OPLEVER_TEST_PG_URL_FILE");
    if (file.isEmpty()) {
        return std::nullopt;
    }
    QFile urlFile(file);
    if (!urlFile.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return RegisterLocation::parse(QString::fromUtf8(urlFile.readAll()).trimmed());
}

std::optional<QString> postgresSocketFolder() {
    // pg-server.sh keeps the cluster's folder, which holds the socket, beside the URL.
    const QString file = qEnvironmentVariable("OPLEVER_TEST_PG_URL_FILE");
    if (file.isEmpty()) {
        return std::nullopt;
    }
    // For a URL file at /run/pg/url this reads /run/pg/cluster, and its trimmed content is the
    // folder.
    QFile cluster(QFileInfo(file).absolutePath() + QStringLiteral("/cluster"));
    if (!cluster.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return QString::fromUtf8(cluster.readAll()).trimmed();
}

namespace {

// Joins prefix, process id and a counter, e.g. oplever_t_4321_0 and then oplever_t_4321_1, so
// names differ within one run and between test processes sharing a server; the atomic counter
// never gives two callers the same number.
QString uniqueName(const char* prefix) {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("%1_%2_%3")
        .arg(QLatin1String(prefix))
        .arg(QCoreApplication::applicationPid())
        .arg(counter.fetchAndAddRelaxed(1));
}

// Runs one statement on the server's maintenance database.
void adminExec(const RegisterLocation& server, const QString& sql) {
    const QString name = uniqueName("admin");
    {
        // The handle lives in an inner block because removeDatabase needs every QSqlDatabase copy
        // of the connection gone first.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setUserName(server.user);
        db.setPassword(server.password);
        db.setDatabaseName(server.database);
        if (!db.open()) {
            throw std::runtime_error("test server: " + db.lastError().text().toStdString());
        }
        QSqlQuery query(db);
        if (!query.exec(sql)) {
            throw std::runtime_error("test server: " + query.lastError().text().toStdString());
        }
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

// SQLite: the file sits in its own temporary folder, removed with the object. PostgreSQL: the
// server location is copied with only its database replaced by a unique name, which is created
// through the server's own database before Register::create fills it.
ScratchRegister::ScratchRegister(Engine engine, bool create) {
    if (engine == Engine::Sqlite) {
        folder_.emplace();
        location_.engine = Engine::Sqlite;
        location_.sqlitePath = folder_->path() + QStringLiteral("/Zwm_tek.sqlite");
    } else {
        const auto server = postgresServer();
        if (!server) {
            throw std::runtime_error("no PostgreSQL test server");
        }
        location_ = *server;
        location_.database = uniqueName("oplever_t");
        // The name holds only letters, digits and underscores, so it stands unquoted in the
        // statement.
        adminExec(*server, QStringLiteral("CREATE DATABASE %1").arg(location_.database));
    }
    if (create) {
        Register::create(location_);
    }
}

// The inspection connection is closed and unregistered before the drop; WITH (FORCE) ends any
// other sessions still on the database.
ScratchRegister::~ScratchRegister() {
    if (!connectionName_.isEmpty()) {
        // false fetches the handle without opening it again just to close it.
        QSqlDatabase::database(connectionName_, false).close();
        QSqlDatabase::removeDatabase(connectionName_);
    }
    if (location_.engine == Engine::Postgres) {
        try {
            adminExec(
                *postgresServer(),
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(location_.database));
        } catch (const std::exception&) {
            // The server may have been stopped on purpose by the test.
        }
    }
}

QString ScratchRegister::locationText() const {
    if (location_.engine == Engine::Sqlite) {
        return location_.sqlitePath;
    }
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(location_.host);
    url.setPort(location_.port);
    url.setUserName(location_.user);
    url.setPassword(location_.password);
    url.setPath(QLatin1Char('/') + location_.database);
    return url.toString();
}

QSqlDatabase addRegisterConnection(const RegisterLocation& location, const QString& name) {
    if (location.engine == Engine::Sqlite) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(location.sqlitePath);
        // The timeout is in milliseconds: a connection that meets a lock retries for up to 60 s
        // instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=60000"));
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(location.host);
    db.setPort(location.port);
    db.setUserName(location.user);
    db.setPassword(location.password);
    db.setDatabaseName(location.database);
    return db;
}

std::unique_ptr<Register> ScratchRegister::open() const {
    return Register::open(location_);
}

// Opens the inspection connection on first use and keeps its name; the const_cast lets the const
// query helpers set it up lazily.
QString ScratchRegister::connection() const {
    if (connectionName_.isEmpty()) {
        auto& name = const_cast<QString&>(connectionName_);
        name = uniqueName("inspect");
        QSqlDatabase db = addRegisterConnection(location_, name);
        if (!db.open()) {
            throw std::runtime_error("inspect: " + db.lastError().text().toStdString());
        }
    }
    return connectionName_;
}

// With values the statement is prepared and the values bind in order to its positional ?
// placeholders.
void ScratchRegister::exec(const QString& sql, const QVariantList& values) const {
    QSqlQuery query(QSqlDatabase::database(connection()));
    if (values.isEmpty()) {
        // Statements such as DDL cannot be prepared on every engine.
        if (!query.exec(sql)) {
            throw std::runtime_error("inspect: " + query.lastError().text().toStdString() + " in " +
                                     sql.toStdString());
        }
        return;
    }
    if (!query.prepare(sql)) {
        throw std::runtime_error("inspect: " + query.lastError().text().toStdString());
    }
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        throw std::runtime_error("inspect: " + query.lastError().text().toStdString() + " in " +
                                 sql.toStdString());
    }
}

// Always prepared, even without values. Forward-only lets the driver stream the result; each row
// becomes a list of its column values in select order.
std::vector<QVariantList> ScratchRegister::rows(const QString& sql,
                                                const QVariantList& values) const {
    QSqlQuery query(QSqlDatabase::database(connection()));
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        throw std::runtime_error("inspect: " + query.lastError().text().toStdString());
    }
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        throw std::runtime_error("inspect: " + query.lastError().text().toStdString() + " in " +
                                 sql.toStdString());
    }
    std::vector<QVariantList> result;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i) {
            row.push_back(query.value(i));
        }
        result.push_back(row);
    }
    return result;
}

// The first column of the first row, or an invalid QVariant when the query yields no row; any
// further rows are read and dropped.
QVariant ScratchRegister::scalar(const QString& sql, const QVariantList& values) const {
    const auto result = rows(sql, values);
    return result.empty() || result.front().isEmpty() ? QVariant() : result.front().front();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    return file.readAll();
}

// Truncates an existing file; a short write throws just as a failed open does.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

// The pixel offset is the header (8), the entry count (2), eight 12-byte entries and the 4-byte
// next-directory offset: 8 + 2 + 96 + 4 = 110, exactly where the final appended byte lands.
QByteArray tinyTiff() {
    // Little-endian TIFF: 1x1 pixel, 8-bit grey, one strip of one byte.
    QByteArray tiff;
    // Little-endian writers: u16(42) appends 0x2A then 0x00.
    auto u16 = [&](quint16 v) { tiff.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i) {
            tiff.append(char((v >> (8 * i)) & 0xff));
        }
    };
    tiff.append("II");
    u16(42);
    u32(8); // first directory right after the header
    const quint16 entries = 8;
    const quint32 pixelOffset = 8 + 2 + entries * 12 + 4;
    u16(entries);
    auto entry = [&](quint16 tag, quint16 type, quint32 count, quint32 value) {
        u16(tag);
        u16(type);
        u32(count);
        u32(value);
    };
    // Type 3 is SHORT and 4 is LONG; with a count of 1 each value fits in the entry's 4-byte
    // field, so no tag data lies outside the directory.
    entry(256, 3, 1, 1);           // ImageWidth
    entry(257, 3, 1, 1);           // ImageLength
    entry(258, 3, 1, 8);           // BitsPerSample
    entry(259, 3, 1, 1);           // Compression: none
    entry(262, 3, 1, 1);           // Photometric: black is zero
    entry(273, 4, 1, pixelOffset); // StripOffsets
    entry(278, 3, 1, 1);           // RowsPerStrip
    entry(279, 4, 1, 1);           // StripByteCounts
    u32(0);                        // no further directory
    tiff.append(char(0x80));
    return tiff;
}

ProcessResult runOplever(const QStringList& arguments, const QProcessEnvironment& extra,
                         int timeoutMs) {
    return runProgram(QStringLiteral(OPLEVER_BINARY), arguments, extra, timeoutMs);
}

// Mode rwxr-xr-x. Empty also where QFile::copy refuses because a file already exists at that path.
QString opleverForOtherUsers(const QString& folder) {
    const QString copy = folder + QStringLiteral("/oplever");
    if (!QFile::copy(QStringLiteral(OPLEVER_BINARY), copy) ||
        !QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                         QFile::ExeOther)) {
        return {};
    }
    return copy;
}

// Extra variables override inherited ones of the same name. When the process does not finish in
// time, or does not start at all, it is killed, err is "timed out", out stays empty and exitCode
// stays -1; a crash also gives -1 but keeps the output.
ProcessResult runProgram(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& extra, int timeoutMs) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& key : extra.keys()) {
        environment.insert(key, extra.value(key));
    }
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProcessResult result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.err = "timed out";
        return result;
    }
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// Only Failure is caught; any other exception passes on to the test.
std::optional<Failure> failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

} // namespace oplever::test
