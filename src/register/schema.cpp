#include "register/schema.h"

namespace oplever::schema {

const QStringList& drawingFields() {
    static const QStringList fields{QStringLiteral("DRAGERNUMMER"),
                                    QStringLiteral("BATCHNUMMER"),
                                    QStringLiteral("DISTRICTSNAAM_KORT"),
                                    QStringLiteral("VERZORGINGSGEBIEDKRT"),
                                    QStringLiteral("TYPETEKENING"),
                                    QStringLiteral("DOCUMENTSOORT"),
                                    QStringLiteral("TEKENINGNAAM"),
                                    QStringLiteral("TEK_TOEV"),
                                    QStringLiteral("TIFFNUMMER"),
                                    QStringLiteral("STATUSAANW"),
                                    QStringLiteral("DATUM"),
                                    QStringLiteral("reserve1")};
    return fields;
}

const QStringList& batchFields() {
    static const QStringList fields{
        QStringLiteral("batchnummer"),           QStringLiteral("districtsnaam_kort"),
        QStringLiteral("Organisatie_ontvangst"), QStringLiteral("adres_ontvangst"),
        QStringLiteral("plaats_ontvangst"),      QStringLiteral("postcodeontvangst")};
    return fields;
}

QStringList createStatements(Engine engine) {
    const bool sqlite = engine == Engine::Sqlite;
    // The surrogate key id keeps the rows' stored order.
    const QString key = sqlite
                            ? QStringLiteral("id INTEGER PRIMARY KEY")
                            : QStringLiteral("id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY");
    // File names compare without regard to case, as on the office's Windows shares.
    const QString tiffColumn = sqlite ? QStringLiteral("TIFFNUMMER TEXT COLLATE NOCASE")
                                      : QStringLiteral("TIFFNUMMER TEXT");
    const QString tiffIndex =
        sqlite ? QStringLiteral("CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (TIFFNUMMER)")
               : QStringLiteral(
                     "CREATE UNIQUE INDEX TIFFNUMMER ON TEKENINGANALOOG (lower(TIFFNUMMER))");
    const QString reserve1 =
        sqlite ? QStringLiteral("reserve1 BOOLEAN NOT NULL DEFAULT 0 CHECK (reserve1 IN (0, 1))")
               : QStringLiteral("reserve1 BOOLEAN NOT NULL DEFAULT FALSE");
    return {
        QStringLiteral("CREATE TABLE TEKENINGANALOOG (%1, DRAGERNUMMER TEXT, BATCHNUMMER TEXT, "
                       "DISTRICTSNAAM_KORT TEXT, VERZORGINGSGEBIEDKRT TEXT, TYPETEKENING TEXT, "
                       "DOCUMENTSOORT TEXT, TEKENINGNAAM TEXT, TEK_TOEV TEXT, %2, STATUSAANW TEXT, "
                       "DATUM TEXT, %3)")
            .arg(key, tiffColumn, reserve1),
        tiffIndex,
        QStringLiteral("CREATE INDEX TEKENINGANALOOG_BATCHNUMMER ON TEKENINGANALOOG (BATCHNUMMER)"),
        QStringLiteral("CREATE TABLE batch (%1, batchnummer TEXT, districtsnaam_kort TEXT, "
                       "Organisatie_ontvangst TEXT, adres_ontvangst TEXT, plaats_ontvangst TEXT, "
                       "postcodeontvangst TEXT)")
            .arg(key),
    };
}

QString findDrawingSql(Engine engine) {
    return engine == Engine::Sqlite
               ? QStringLiteral("SELECT id FROM TEKENINGANALOOG WHERE TIFFNUMMER = ? LIMIT 1")
               : QStringLiteral(
                     "SELECT id FROM TEKENINGANALOOG WHERE lower(TIFFNUMMER) = lower(?) LIMIT 1");
}

QString insertDrawingSql(Engine engine, bool withTekToev) {
    // SQLite gives the new key through sqlite3_last_insert_rowid; RETURNING there
    // would cost a result row per insert.
    if (engine == Engine::Sqlite) {
        return withTekToev
                   ? QStringLiteral("INSERT INTO TEKENINGANALOOG (TEKENINGNAAM, TIFFNUMMER, "
                                    "TYPETEKENING, DOCUMENTSOORT, TEK_TOEV, DISTRICTSNAAM_KORT, "
                                    "batchnummer, DATUM) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                   : QStringLiteral("INSERT INTO TEKENINGANALOOG (TEKENINGNAAM, TIFFNUMMER, "
                                    "TYPETEKENING, DOCUMENTSOORT, DISTRICTSNAAM_KORT, batchnummer, "
                                    "DATUM) VALUES (?, ?, ?, ?, ?, ?, ?)");
    }
    return withTekToev ? QStringLiteral(
                             "INSERT INTO TEKENINGANALOOG (TEKENINGNAAM, TIFFNUMMER, TYPETEKENING, "
                             "DOCUMENTSOORT, TEK_TOEV, DISTRICTSNAAM_KORT, batchnummer, DATUM) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING id")
                       : QStringLiteral(
                             "INSERT INTO TEKENINGANALOOG (TEKENINGNAAM, TIFFNUMMER, TYPETEKENING, "
                             "DOCUMENTSOORT, DISTRICTSNAAM_KORT, batchnummer, DATUM) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id");
}

QString markRegisteredSql() {
    return QStringLiteral("UPDATE TEKENINGANALOOG SET reserve1 = ? WHERE id = ?");
}

QString removeDrawingSql() {
    return QStringLiteral("DELETE FROM TEKENINGANALOOG WHERE id = ?");
}

QString drawingBatchSql() {
    return QStringLiteral("SELECT BATCHNUMMER FROM TEKENINGANALOOG WHERE id = ?");
}

QString drawingCountSql() {
    return QStringLiteral("SELECT COUNT(*) FROM TEKENINGANALOOG");
}

QString batchNumbersSql() {
    return QStringLiteral("SELECT batchnummer FROM batch ORDER BY id");
}

QString highestBatchKeySql() {
    return QStringLiteral("SELECT max(id) FROM batch");
}

QString insertBatchSql() {
    return QStringLiteral(
        "INSERT INTO batch (batchnummer, districtsnaam_kort, Organisatie_ontvangst, "
        "adres_ontvangst, plaats_ontvangst, postcodeontvangst) "
        "VALUES (?, ?, ?, ?, ?, ?)");
}

QString deliverySql() {
    // No order is asked for: the lines follow the order the engine returns.
    return QStringLiteral(
        "SELECT TEKENINGANALOOG.DRAGERNUMMER, TEKENINGANALOOG.BATCHNUMMER, "
        "TEKENINGANALOOG.DISTRICTSNAAM_KORT, TEKENINGANALOOG.VERZORGINGSGEBIEDKRT, "
        "TEKENINGANALOOG.TYPETEKENING, TEKENINGANALOOG.DOCUMENTSOORT, "
        "TEKENINGANALOOG.TEKENINGNAAM, TEKENINGANALOOG.TEK_TOEV, TEKENINGANALOOG.TIFFNUMMER, "
        "TEKENINGANALOOG.STATUSAANW From TEKENINGANALOOG "
        "WHERE (((TEKENINGANALOOG.BATCHNUMMER)=?))");
}

} // namespace oplever::schema
