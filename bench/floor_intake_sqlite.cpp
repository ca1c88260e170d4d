// The least work an intake run needs on an SQLite register: the start (count
// the drawings, read every batch number, store one batch record, create the
// export folder), then per file one index lookup, one durable insert in
// autocommit and one no-replace rename.
//   floor_intake_sqlite REGISTER EXPORT_ROOT FOLDER

#include "floor_common.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace floor_bench;

namespace {

sqlite3* db = nullptr;

[[noreturn]] void refused(const std::string& what) {
    die(what + ": " + sqlite3_errmsg(db));
}

void run(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        refused(sql);
    }
}

sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
        refused(sql);
    }
    return statement;
}

void bind(sqlite3_stmt* statement, int index, const std::string& value) {
    sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                      SQLITE_STATIC);
}

void step(sqlite3_stmt* statement, const char* what) {
    if (sqlite3_step(statement) != SQLITE_DONE) {
        refused(what);
    }
    sqlite3_reset(statement);
}

std::string start() {
    sqlite3_stmt* count = prepare("SELECT COUNT(*) FROM TEKENINGANALOOG");
    if (sqlite3_step(count) != SQLITE_ROW) {
        refused("counting the drawings");
    }
    std::printf("drawings: %lld\n", sqlite3_column_int64(count, 0));
    sqlite3_finalize(count);

    run("BEGIN IMMEDIATE");
    sqlite3_stmt* numbers = prepare("SELECT batchnummer FROM batch ORDER BY id");
    std::vector<std::string> listed;
    bool any = false;
    int rc;
    while ((rc = sqlite3_step(numbers)) == SQLITE_ROW) {
        any = true;
        if (const auto* text = sqlite3_column_text(numbers, 0)) {
            listed.emplace_back(reinterpret_cast<const char*>(text));
        }
    }
    if (rc != SQLITE_DONE) {
        refused("reading the batch numbers");
    }
    sqlite3_finalize(numbers);
    const std::string batch = nextBatch(listed, any);
    sqlite3_stmt* insert =
        prepare("INSERT INTO batch (batchnummer, districtsnaam_kort, Organisatie_ontvangst, "
                "adres_ontvangst, plaats_ontvangst, postcodeontvangst) "
                "VALUES (?, 'Inn', 'Velmaro', 'Kornelaan 58', 'Brammerveen', '7399 QX')");
    bind(insert, 1, batch);
    step(insert, "adding the batch record");
    sqlite3_finalize(insert);
    run("COMMIT");
    return batch;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        die("usage: floor_intake_sqlite REGISTER EXPORT_ROOT FOLDER");
    }
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        refused(argv[1]);
    }
    sqlite3_busy_timeout(db, 60000);
    run("PRAGMA journal_mode = WAL");
    run("PRAGMA synchronous = FULL");

    const std::string batch = start();
    const std::string exportpad = makeExportFolder(argv[2], batch);

    sqlite3_stmt* find = prepare("SELECT id FROM TEKENINGANALOOG WHERE TIFFNUMMER = ? LIMIT 1");
    sqlite3_stmt* mark = prepare("UPDATE TEKENINGANALOOG SET reserve1 = 1 WHERE id = ?");
    const char* insertSql =
        "INSERT INTO TEKENINGANALOOG (TEKENINGNAAM, TIFFNUMMER, TYPETEKENING, DOCUMENTSOORT, "
        "TEK_TOEV, DISTRICTSNAAM_KORT, batchnummer, DATUM) "
        "VALUES (?, ?, 'GEUL', 'GBKN', ?, 'INN', ?, ?)";
    sqlite3_stmt* insert = prepare(insertSql);
    long long registered = 0;
    long long found = 0;
    forEachScanFolder(argv[3],
                      [&](const std::string& folder, const std::vector<std::string>& names) {
                          for (const std::string& name : names) {
                              const Decoded decoded = decode(name);
                              bind(find, 1, name);
                              const int rc = sqlite3_step(find);
                              if (rc == SQLITE_ROW) {
                                  sqlite3_bind_int64(mark, 1, sqlite3_column_int64(find, 0));
                                  sqlite3_reset(find);
                                  step(mark, "marking a drawing");
                                  ++found;
                                  continue;
                              }
                              if (rc != SQLITE_DONE) {
                                  refused("looking up " + name);
                              }
                              sqlite3_reset(find);
                              const std::string datum = today();
                              bind(insert, 1, decoded.tekeningnaam);
                              bind(insert, 2, name);
                              if (decoded.tekToev != nullptr) {
                                  sqlite3_bind_text(insert, 3, decoded.tekToev, -1, SQLITE_STATIC);
                              } else {
                                  sqlite3_bind_null(insert, 3);
                              }
                              bind(insert, 4, batch);
                              bind(insert, 5, datum);
                              step(insert, "adding a drawing");
                              moveInto(folder, name, exportpad);
                              ++registered;
                          }
                      });
    sqlite3_finalize(find);
    sqlite3_finalize(mark);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    std::printf("batch %s: registered and moved %lld, already registered %lld\n", batch.c_str(),
                registered, found);
    return 0;
}
