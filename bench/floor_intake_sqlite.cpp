// The least work an intake run needs on an SQLite register: the start (count
// the drawings, read every batch number, store one batch record, create the
// export folder), then per file one index lookup, one durable insert in
// autocommit and one no-replace rename. With --grouped, per group of up to
// 256 files of a folder one lookup of all its names, one mark of those found
// and one insert of the new ones in autocommit, then the renames.
// With --check, every scan is first checked as soundScans does.
//   floor_intake_sqlite REGISTER EXPORT_ROOT FOLDER [--grouped] [--check]

#include "floor_common.h"

#include <sqlite3.h>

#include <ctime>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace floor_bench;

namespace {

// The one connection every helper uses, opened by main before anything else.
sqlite3* db = nullptr;

// Appends the connection's latest error message and ends the process.
[[noreturn]] void refused(const std::string& what) {
    die(what + ": " + sqlite3_errmsg(db));
}

void run(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        refused(sql);
    }
}

// SQLITE_PREPARE_PERSISTENT hints that the statement will be kept and reused, as the per-file
// statements and every cached group statement are.
sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
        refused(sql);
    }
    return statement;
}

// SQLITE_STATIC makes SQLite use the bytes in place, so `value` must stay alive and unchanged
// until the statement has been stepped; this is why datum, now and the paths and decoded vectors
// are held across the step.
void bind(sqlite3_stmt* statement, int index, const std::string& value) {
    sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                      SQLITE_STATIC);
}

// For statements that return no rows: anything other than SQLITE_DONE ends the run. The reset
// readies the statement for its next step, and bindings stay until replaced.
void step(sqlite3_stmt* statement, const char* what) {
    if (sqlite3_step(statement) != SQLITE_DONE) {
        refused(what);
    }
    sqlite3_reset(statement);
}

std::string start() {
    // Counted outside the transaction and only printed.
    sqlite3_stmt* count = prepare("SELECT COUNT(*) FROM TEKENINGANALOOG");
    if (sqlite3_step(count) != SQLITE_ROW) {
        refused("counting the drawings");
    }
    std::printf("drawings: %lld\n", sqlite3_column_int64(count, 0));
    sqlite3_finalize(count);

    // BEGIN IMMEDIATE takes the write lock before the numbers are read, so no other writer can
    // store a batch between this read and the insert, and two runs cannot pick the same number.
    run("BEGIN IMMEDIATE");
    sqlite3_stmt* numbers = prepare("SELECT batchnummer FROM batch ORDER BY id");
    std::vector<std::string> listed;
    // Set for every row, null numbers included, so only an empty table gives "00".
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

constexpr std::size_t kGroup = 256;

// A statement of `count` repeats of `item` joined by ", ", prepared once per count.
sqlite3_stmt* repeated(std::map<std::size_t, sqlite3_stmt*>& made, const std::string& head,
                       const char* item, std::size_t count, const std::string& tail = {}) {
    // made[count] adds a null entry the first time a count is seen, and the statement is stored
    // through the reference; head "... IN (", item "?", count 3 and tail ")" give "... IN (?, ?,
    // ?)". The statements stay cached until grouped finalizes every map.
    sqlite3_stmt*& statement = made[count];
    if (statement == nullptr) {
        std::string sql = head;
        for (std::size_t i = 0; i < count; ++i) {
            sql += i == 0 ? "" : ", ";
            sql += item;
        }
        statement = prepare((sql + tail).c_str());
    }
    return statement;
}

// ISO 8601 in UTC with a trailing Z; the 20-character result fits the 32-byte buffer.
std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

void grouped(const std::string& batch, const std::string& exportpad, const char* folders,
             bool check, bool fingerprint, long long& registered, long long& found) {
    // One cache per statement shape, keyed by item count, since a group's size changes the SQL
    // text.
    std::map<std::size_t, sqlite3_stmt*> finds, marks, inserts, printFinds, printInserts;
    // The buffer is zeroed and gethostname is given one byte less, so the name stays terminated
    // even when truncated.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    forEachScanFolder(
        folders, check, fingerprint,
        [&](const std::string& folder, const std::vector<std::string>& names,
            const std::vector<Print>& prints) {
            for (std::size_t first = 0; first < names.size(); first += kGroup) {
                const std::size_t count = std::min(kGroup, names.size() - first);
                sqlite3_stmt* find = repeated(
                    finds, "SELECT id, TIFFNUMMER FROM TEKENINGANALOOG WHERE TIFFNUMMER IN (", "?",
                    count, ")");
                for (std::size_t i = 0; i < count; ++i) {
                    bind(find, static_cast<int>(i + 1), names[first + i]);
                }
                std::vector<long long> ids;
                std::set<std::string> known; // the column compares without case
                int rc;
                while ((rc = sqlite3_step(find)) == SQLITE_ROW) {
                    // A name may match several rows; `ids` holds each row, so `found` counts
                    // matching rows, not names.
                    ids.push_back(sqlite3_column_int64(find, 0));
                    std::string name(reinterpret_cast<const char*>(sqlite3_column_text(find, 1)));
                    for (char& c : name) {
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    }
                    known.insert(name);
                }
                if (rc != SQLITE_DONE) {
                    refused("looking up a group");
                }
                sqlite3_reset(find);
                if (!ids.empty()) {
                    sqlite3_stmt* mark =
                        repeated(marks, "UPDATE TEKENINGANALOOG SET reserve1 = 1 WHERE id IN (",
                                 "?", ids.size(), ")");
                    for (std::size_t i = 0; i < ids.size(); ++i) {
                        sqlite3_bind_int64(mark, static_cast<int>(i + 1), ids[i]);
                    }
                    step(mark, "marking a group");
                    found += static_cast<long long>(ids.size());
                }
                std::vector<std::string> fresh;
                std::vector<const Print*> freshPrints;
                for (std::size_t i = first; i < first + count; ++i) {
                    std::string lower = names[i];
                    for (char& c : lower) {
                        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    }
                    if (known.count(lower) == 0) {
                        fresh.push_back(names[i]);
                        if (fingerprint) {
                            // prints runs parallel to names, one entry per sound scan in the same
                            // order, so prints[i] is names[i]'s fingerprint.
                            freshPrints.push_back(&prints[i]);
                        }
                    }
                }
                // Files whose fingerprint SCANBESTAND already holds leave `fresh`, so they are
                // neither registered nor moved and stay in their folder.
                if (fingerprint && !fresh.empty()) {
                    // Content the register holds already stays out.
                    sqlite3_stmt* held =
                        repeated(printFinds, "SELECT SHA256 FROM SCANBESTAND WHERE SHA256 IN (",
                                 "?", fresh.size(), ")");
                    for (std::size_t i = 0; i < fresh.size(); ++i) {
                        bind(held, static_cast<int>(i + 1), freshPrints[i]->sha256);
                    }
                    std::set<std::string> heldPrints;
                    while ((rc = sqlite3_step(held)) == SQLITE_ROW) {
                        heldPrints.insert(
                            reinterpret_cast<const char*>(sqlite3_column_text(held, 0)));
                    }
                    sqlite3_reset(held);
                    std::vector<std::string> keptNames;
                    std::vector<const Print*> keptPrints;
                    for (std::size_t i = 0; i < fresh.size(); ++i) {
                        if (heldPrints.count(freshPrints[i]->sha256) == 0) {
                            keptNames.push_back(fresh[i]);
                            keptPrints.push_back(freshPrints[i]);
                        }
                    }
                    fresh.swap(keptNames);
                    freshPrints.swap(keptPrints);
                }
                if (fresh.empty()) {
                    continue;
                }
                sqlite3_stmt* insert = repeated(
                    inserts,
                    "INSERT INTO TEKENINGANALOOG (TEKENINGNAAM, TIFFNUMMER, TYPETEKENING, "
                    "DOCUMENTSOORT, TEK_TOEV, DISTRICTSNAAM_KORT, batchnummer, DATUM) VALUES ",
                    "(?, ?, 'GEUL', 'GBKN', ?, 'INN', ?, ?)", fresh.size());
                // Bound by pointer, so datum must live until the step below.
                const std::string datum = today();
                std::vector<Decoded> decoded;
                // The reserve keeps push_back from reallocating, which would move the tekeningnaam
                // strings already bound without copying.
                decoded.reserve(fresh.size());
                for (std::size_t i = 0; i < fresh.size(); ++i) {
                    decoded.push_back(decode(fresh[i]));
                    // Five placeholders per row: row i takes parameters 5i+1 to 5i+5, so the
                    // second row (i = 1) takes 6 to 10; the third gets the mark or NULL.
                    const int at = static_cast<int>(i * 5);
                    bind(insert, at + 1, decoded.back().tekeningnaam);
                    bind(insert, at + 2, fresh[i]);
                    if (decoded.back().tekToev != nullptr) {
                        sqlite3_bind_text(insert, at + 3, decoded.back().tekToev, -1,
                                          SQLITE_STATIC);
                    } else {
                        sqlite3_bind_null(insert, at + 3);
                    }
                    bind(insert, at + 4, batch);
                    bind(insert, at + 5, datum);
                }
                // With fingerprints the records and their SCANBESTAND rows commit together;
                // otherwise the insert commits alone in autocommit.
                if (fingerprint) {
                    // The records and their fingerprints in one transaction.
                    run("BEGIN IMMEDIATE");
                }
                step(insert, "adding a group");
                if (fingerprint) {
                    sqlite3_stmt* store = repeated(
                        printInserts,
                        "INSERT INTO SCANBESTAND (TIFFNUMMER, SHA256, BYTES, EXPORTPAD, INGENOMEN, "
                        "WERKSTATION) VALUES ",
                        "(?, ?, ?, ?, ?, ?)", fresh.size());
                    const std::string now = utcNow();
                    std::vector<std::string> paths;
                    paths.reserve(fresh.size());
                    for (std::size_t i = 0; i < fresh.size(); ++i) {
                        // Six placeholders per row, 6i+1 to 6i+6; `paths` was reserved so each
                        // bound path stays in place.
                        const int at = static_cast<int>(i * 6);
                        paths.push_back(exportpad + "/" + fresh[i]);
                        bind(store, at + 1, fresh[i]);
                        bind(store, at + 2, freshPrints[i]->sha256);
                        sqlite3_bind_int64(store, at + 3, freshPrints[i]->bytes);
                        bind(store, at + 4, paths.back());
                        bind(store, at + 5, now);
                        sqlite3_bind_text(store, at + 6, host, -1, SQLITE_STATIC);
                    }
                    step(store, "adding a group's fingerprints");
                    run("COMMIT");
                }
                // Files move only after their records, and with fingerprints their SCANBESTAND
                // rows, have committed.
                for (const std::string& name : fresh) {
                    moveInto(folder, name, exportpad);
                    ++registered;
                }
            }
        });
    // Every cached statement is finalized once the whole walk is done.
    for (auto* made : {&finds, &marks, &inserts, &printFinds, &printInserts}) {
        for (auto& [count, statement] : *made) {
            sqlite3_finalize(statement);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const FloorOptions options = floorOptions(
        argc, argv, "usage: floor_intake_sqlite REGISTER EXPORT_ROOT FOLDER [--grouped] [--check]");
    // Without SQLITE_OPEN_CREATE the register file must already exist; NOMUTEX drops
    // per-connection locking, as only this thread uses db.
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        refused(argv[1]);
    }
    // Waits up to 60 seconds for another connection's lock before a statement fails with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 60000);
    // In WAL mode with synchronous FULL each commit syncs the log, making every autocommit insert
    // durable.
    run("PRAGMA journal_mode = WAL");
    run("PRAGMA synchronous = FULL");

    const std::string batch = start();
    const std::string exportpad = makeExportFolder(argv[2], batch);

    long long registered = 0;
    long long found = 0;
    if (options.grouped) {
        grouped(batch, exportpad, argv[3], options.check, options.fingerprint, registered, found);
        sqlite3_close(db);
        std::printf("batch %s: registered and moved %lld, already registered %lld\n", batch.c_str(),
                    registered, found);
        return 0;
    }
    // The name is bound as it stands; case is left to the column's own comparison.
    sqlite3_stmt* find = prepare("SELECT id FROM TEKENINGANALOOG WHERE TIFFNUMMER = ? LIMIT 1");
    sqlite3_stmt* mark = prepare("UPDATE TEKENINGANALOOG SET reserve1 = 1 WHERE id = ?");
    const char* insertSql =
        "INSERT INTO TEKENINGANALOOG (TEKENINGNAAM, TIFFNUMMER, TYPETEKENING, DOCUMENTSOORT, "
        "TEK_TOEV, DISTRICTSNAAM_KORT, batchnummer, DATUM) "
        "VALUES (?, ?, 'GEUL', 'GBKN', ?, 'INN', ?, ?)";
    sqlite3_stmt* insert = prepare(insertSql);
    forEachScanFolder(argv[3], options.check, false,
                      [&](const std::string& folder, const std::vector<std::string>& names,
                          const std::vector<Print>&) {
                          for (const std::string& name : names) {
                              const Decoded decoded = decode(name);
                              bind(find, 1, name);
                              const int rc = sqlite3_step(find);
                              if (rc == SQLITE_ROW) {
                                  // The id is read and bound before the find is reset, since a
                                  // column value is gone after reset.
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
                              // A fresh date per file, bound by pointer and kept alive until the
                              // insert's step.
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
                              // The insert has committed before the rename, so only registered
                              // files move.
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
