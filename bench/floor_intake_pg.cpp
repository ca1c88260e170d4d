// The least work an intake run needs on a PostgreSQL register, through libpq:
// the start (count the drawings, read every batch number, store one batch
// record, create the export folder), then per file one index lookup, one
// insert in autocommit (prepared statements) and one no-replace rename.
//   floor_intake_pg URL EXPORT_ROOT FOLDER      (password from PGPASSWORD or the URL)

#include "floor_common.h"

#include <libpq-fe.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace floor_bench;

namespace {

PGconn* conn = nullptr;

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

void prepare(const char* name, const char* sql) {
    PQclear(checked(PQprepare(conn, name, sql, 0, nullptr), sql));
}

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
    const std::string batch = nextBatch(listed, rows > 0);
    prepare("batch", "INSERT INTO batch (batchnummer, districtsnaam_kort, Organisatie_ontvangst, "
                     "adres_ontvangst, "
                     "plaats_ontvangst, postcodeontvangst) "
                     "VALUES ($1, 'Inn', 'Velmaro', 'Kornelaan 58', 'Brammerveen', '7399 QX')");
    PQclear(execute("batch", {batch.c_str()}, "adding the batch record"));
    run("COMMIT");
    return batch;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        die("usage: floor_intake_pg URL EXPORT_ROOT FOLDER");
    }
    conn = PQconnectdb(argv[1]);
    if (PQstatus(conn) != CONNECTION_OK) {
        die(std::string("cannot connect: ") + PQerrorMessage(conn));
    }
    const std::string batch = start();
    const std::string exportpad = makeExportFolder(argv[2], batch);

    prepare("find", "SELECT id FROM TEKENINGANALOOG WHERE lower(TIFFNUMMER) = lower($1) LIMIT 1");
    prepare("mark", "UPDATE TEKENINGANALOOG SET reserve1 = TRUE WHERE id = $1");
    prepare("insert",
            "INSERT INTO TEKENINGANALOOG (TEKENINGNAAM, TIFFNUMMER, TYPETEKENING, DOCUMENTSOORT, "
            "TEK_TOEV, DISTRICTSNAAM_KORT, batchnummer, DATUM) "
            "VALUES ($1, $2, 'GEUL', 'GBKN', $3, 'INN', $4, $5)");
    long long registered = 0;
    long long found = 0;
    forEachScanFolder(
        argv[3], [&](const std::string& folder, const std::vector<std::string>& names) {
            for (const std::string& name : names) {
                const Decoded decoded = decode(name);
                PGresult* match = execute("find", {name.c_str()}, "looking up " + name);
                if (PQntuples(match) > 0) {
                    PQclear(execute("mark", {PQgetvalue(match, 0, 0)}, "marking " + name));
                    PQclear(match);
                    ++found;
                    continue;
                }
                PQclear(match);
                const std::string datum = today();
                PQclear(execute("insert",
                                {decoded.tekeningnaam.c_str(), name.c_str(), decoded.tekToev,
                                 batch.c_str(), datum.c_str()},
                                "adding " + name));
                moveInto(folder, name, exportpad);
                ++registered;
            }
        });
    PQfinish(conn);
    std::printf("batch %s: registered and moved %lld, already registered %lld\n", batch.c_str(),
                registered, found);
    return 0;
}
