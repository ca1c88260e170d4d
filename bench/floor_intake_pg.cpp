// The least work an intake run needs on a PostgreSQL register, through libpq:
// the start (count the drawings, read every batch number, store one batch
// record, create the export folder), then per file one index lookup, one
// insert in autocommit (prepared statements) and one no-replace rename. With
// --grouped, per group of up to 256 files of a folder one lookup of all its
// names (= ANY of an array), one mark of those found and one insert of the
// new ones in autocommit (unnest of arrays), then the renames.
// With --check, every scan is first checked as soundScans does.
//   floor_intake_pg URL EXPORT_ROOT FOLDER [--grouped] [--check]  (password from PGPASSWORD or the
//   URL)

#include "floor_common.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

using namespace floor_bench;

namespace {

// The one connection every helper uses; main opens it before anything else runs.
PGconn* conn = nullptr;

// Any status other than command-done or rows-returned ends the process with libpq's message;
// otherwise the caller frees the result with PQclear.
PGresult* checked(PGresult* result, const std::string& what) {
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        die(what + ": " + PQerrorMessage(conn));
    }
    return result;
}

void run(const char* sql) {
    PQclear(checked(PQexec(conn, sql), sql));
}

// Creates a named server-side statement whose parameter types the server infers; a name can be
// prepared only once per connection, so each name is prepared once per run.
void prepare(const char* name, const char* sql) {
    PQclear(checked(PQprepare(conn, name, sql, 0, nullptr), sql));
}

// Every parameter is sent as text and results come back as text; a null pointer among `values` is
// sent as SQL NULL, which is how an absent supplement mark reaches TEK_TOEV.
PGresult* execute(const char* name, std::initializer_list<const char*> values,
                  const std::string& what) {
    const std::vector<const char*> parameters(values);
    return checked(PQexecPrepared(conn, name, static_cast<int>(parameters.size()),
                                  parameters.data(), nullptr, nullptr, 0),
                   what);
}

std::string start() {
    PGresult* count =
        checked(PQexec(conn, "SELECT COUNT(*) FROM TEKENINGANALOOG"), "counting the drawings");
    std::printf("drawings: %s\n", PQgetvalue(count, 0, 0));
    PQclear(count);

    // The batch numbers are read and the new batch record stored inside one transaction and
    // committed together.
    run("BEGIN");
    PGresult* numbers = checked(PQexec(conn, "SELECT batchnummer FROM batch ORDER BY id"),
                                "reading the batch numbers");
    std::vector<std::string> listed;
    const int rows = PQntuples(numbers);
    for (int row = 0; row < rows; ++row) {
        if (!PQgetisnull(numbers, row, 0)) {
            listed.emplace_back(PQgetvalue(numbers, row, 0));
        }
    }
    PQclear(numbers);
    // Passing `rows > 0` rather than a non-empty list means a table holding only null numbers
    // yields "01".
    const std::string batch = nextBatch(listed, rows > 0);
    prepare("batch", "INSERT INTO batch (batchnummer, districtsnaam_kort, Organisatie_ontvangst, "
                     "adres_ontvangst, "
                     "plaats_ontvangst, postcodeontvangst) "
                     "VALUES ($1, 'Inn', 'Velmaro', 'Kornelaan 58', 'Brammerveen', '7399 QX')");
    // Only the batch number is a parameter; the other columns are fixed literals.
    PQclear(execute("batch", {batch.c_str()}, "adding the batch record"));
    run("COMMIT");
    return batch;
}

// Groups are cut from each folder's names in turn: 600 files make groups of 256, 256 and 88.
constexpr std::size_t kGroup = 256;

// The cast to unsigned char keeps tolower defined for bytes above 127.
std::string lowered(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// A text[] literal of the values (null where a value is absent).
std::string arrayOf(const std::vector<const char*>& values) {
    std::string literal = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        literal += i == 0 ? "" : ",";
        if (values[i] == nullptr) {
            literal += "NULL";
            continue;
        }
        // Each value is double-quoted with '"' and '\' escaped by a backslash, and an absent value
        // becomes an unquoted NULL, since a quoted "NULL" would be text: a"b and null give
        // {"a\"b",NULL}.
        literal += '"';
        for (const char* c = values[i]; *c != 0; ++c) {
            if (*c == '"' || *c == '\\') {
                literal += '\\';
            }
            literal += *c;
        }
        literal += '"';
    }
    return literal + "}";
}

void grouped(const std::string& batch, const std::string& exportpad, const char* folders,
             bool check, long long& registered, long long& found) {
    const bool fingerprint = false; // this floor checks, but keeps no fingerprints
    // Both sides are lowered, so the lookup ignores case, and the matched numbers come back
    // lowered to compare with `keys`.
    prepare("find_group", "SELECT lower(TIFFNUMMER) FROM TEKENINGANALOOG "
                          "WHERE lower(TIFFNUMMER) = ANY($1::text[])");
    prepare("mark_group", "UPDATE TEKENINGANALOOG SET reserve1 = TRUE "
                          "WHERE lower(TIFFNUMMER) = ANY($1::text[])");
    // unnest pairs the three arrays element by element into rows; the remaining columns are fixed
    // or come from $4 and $5.
    prepare("insert_group",
            "INSERT INTO TEKENINGANALOOG (TEKENINGNAAM, TIFFNUMMER, TYPETEKENING, DOCUMENTSOORT, "
            "TEK_TOEV, DISTRICTSNAAM_KORT, batchnummer, DATUM) "
            "SELECT n, t, 'GEUL', 'GBKN', s, 'INN', $4, $5 "
            "FROM unnest($1::text[], $2::text[], $3::text[]) AS g(n, t, s)");
    forEachScanFolder(
        folders, check, fingerprint,
        [&](const std::string& folder, const std::vector<std::string>& names,
            const std::vector<Print>&) {
            for (std::size_t first = 0; first < names.size(); first += kGroup) {
                const std::size_t count = std::min(kGroup, names.size() - first);
                std::vector<std::string> keys;
                for (std::size_t i = first; i < first + count; ++i) {
                    keys.push_back(lowered(names[i]));
                }
                std::vector<const char*> keyValues;
                for (const std::string& key : keys) {
                    keyValues.push_back(key.c_str());
                }
                const std::string keyArray = arrayOf(keyValues);
                PGresult* match = execute("find_group", {keyArray.c_str()}, "looking up a group");
                std::set<std::string> known;
                for (int row = 0; row < PQntuples(match); ++row) {
                    known.insert(PQgetvalue(match, row, 0));
                }
                PQclear(match);
                if (!known.empty()) {
                    std::vector<const char*> knownValues;
                    for (const std::string& key : known) {
                        knownValues.push_back(key.c_str());
                    }
                    const std::string knownArray = arrayOf(knownValues);
                    PQclear(execute("mark_group", {knownArray.c_str()}, "marking a group"));
                    // The mark touches every row matching a found name, while `found` counts
                    // distinct names.
                    found += static_cast<long long>(known.size());
                }
                std::vector<std::string> fresh;
                std::vector<Decoded> decoded;
                for (std::size_t i = first; i < first + count; ++i) {
                    // keys[i - first] is names[i] lowered, so a name is fresh when the lookup did
                    // not return its lowered form.
                    if (known.count(keys[i - first]) == 0) {
                        fresh.push_back(names[i]);
                        decoded.push_back(decode(names[i]));
                    }
                }
                if (fresh.empty()) {
                    continue;
                }
                // Element k of each array describes the same file; the pointers point into
                // `decoded` and `fresh`, which outlive the insert.
                std::vector<const char*> drawingNames, tiffs, supplements;
                for (std::size_t i = 0; i < fresh.size(); ++i) {
                    drawingNames.push_back(decoded[i].tekeningnaam.c_str());
                    tiffs.push_back(fresh[i].c_str());
                    supplements.push_back(decoded[i].tekToev);
                }
                const std::string a = arrayOf(drawingNames), b = arrayOf(tiffs),
                                  c = arrayOf(supplements), datum = today();
                PQclear(execute("insert_group",
                                {a.c_str(), b.c_str(), c.c_str(), batch.c_str(), datum.c_str()},
                                "adding a group"));
                // Each group's insert has committed in autocommit before its files move.
                for (const std::string& name : fresh) {
                    moveInto(folder, name, exportpad);
                    ++registered;
                }
            }
        });
}

} // namespace

// argv[1] is a libpq connection string or URL; options are parsed first, so a bad command line
// exits before connecting.
int main(int argc, char** argv) {
    const FloorOptions options = floorOptions(
        argc, argv, "usage: floor_intake_pg URL EXPORT_ROOT FOLDER [--grouped] [--check]");
    conn = PQconnectdb(argv[1]);
    if (PQstatus(conn) != CONNECTION_OK) {
        die(std::string("cannot connect: ") + PQerrorMessage(conn));
    }
    const std::string batch = start();
    const std::string exportpad = makeExportFolder(argv[2], batch);

    long long registered = 0;
    long long found = 0;
    if (options.grouped) {
        grouped(batch, exportpad, argv[3], options.check, registered, found);
        PQfinish(conn);
        std::printf("batch %s: registered and moved %lld, already registered %lld\n", batch.c_str(),
                    registered, found);
        return 0;
    }
    // Prepared only on the per-file path, since the grouped path has returned by now.
    prepare("find", "SELECT id FROM TEKENINGANALOOG WHERE lower(TIFFNUMMER) = lower($1) LIMIT 1");
    prepare("mark", "UPDATE TEKENINGANALOOG SET reserve1 = TRUE WHERE id = $1");
    prepare("insert",
            "INSERT INTO TEKENINGANALOOG (TEKENINGNAAM, TIFFNUMMER, TYPETEKENING, DOCUMENTSOORT, "
            "TEK_TOEV, DISTRICTSNAAM_KORT, batchnummer, DATUM) "
            "VALUES ($1, $2, 'GEUL', 'GBKN', $3, 'INN', $4, $5)");
    forEachScanFolder(
        argv[3], options.check, false,
        [&](const std::string& folder, const std::vector<std::string>& names,
            const std::vector<Print>&) {
            for (const std::string& name : names) {
                const Decoded decoded = decode(name);
                // The lookup lowers both sides; the matched id comes back as text and goes to mark
                // as text.
                PGresult* match = execute("find", {name.c_str()}, "looking up " + name);
                if (PQntuples(match) > 0) {
                    PQclear(execute("mark", {PQgetvalue(match, 0, 0)}, "marking " + name));
                    PQclear(match);
                    ++found;
                    continue;
                }
                PQclear(match);
                // Taken per file, so a run that crosses midnight dates later files with the new
                // day.
                const std::string datum = today();
                PQclear(execute("insert",
                                {decoded.tekeningnaam.c_str(), name.c_str(), decoded.tekToev,
                                 batch.c_str(), datum.c_str()},
                                "adding " + name));
                // The insert has committed in autocommit before the rename, so a file is moved
                // only once registered.
                moveInto(folder, name, exportpad);
                ++registered;
            }
        });
    PQfinish(conn);
    std::printf("batch %s: registered and moved %lld, already registered %lld\n", batch.c_str(),
                registered, found);
    return 0;
}
