// Storing new names on a register whose index TIFFNUMMER lets a name in
// twice: the names are held against other workstations until the records'
// transaction ends, and looked up again once held, so that of two
// workstations that both found a name missing, the second finds the first
// one's record.
#include "register/register.h"

#include "register/register_impl.h"

#include <QSet>

namespace oplever {

std::vector<std::optional<DrawingRef>>
Register::storeUnheldNames(const std::vector<DrawingRecord>& records) {
    Impl& impl = *impl_;
    const bool sqlite = impl.shape.engine == Engine::Sqlite;
    std::vector<std::optional<DrawingRef>> stored(records.size());
    QStringList names;
    names.reserve(static_cast<qsizetype>(records.size()));
    for (const DrawingRecord& record : records) {
        names << record.tiffnummer;
    }
    const auto what = [&] { return storingRecords(records, 0, records.size()); };
    if (!sqlite) {
        // SQLite's write lock, taken as the transaction began, holds them already.
        Query& hold = impl.session.kept(schema::holdNamesSql(impl.shape), what);
        hold.bindValue(0, schema::textArray(names));
        impl.session.exec(hold, what);
        hold.finish();
    }
    QStringList keys;
    const std::vector<std::optional<DrawingRef>> held = lookUpDrawings(names, &keys);
    std::vector<std::size_t> fresh;
    std::vector<DrawingRecord> some;
    QSet<QString> taken;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const QString& key = keys[static_cast<qsizetype>(i)];
        if (held[i] || taken.contains(key)) {
            continue;
        }
        taken.insert(key);
        fresh.push_back(i);
        some.push_back(records[i]);
    }
    std::vector<std::optional<DrawingRef>> went(some.size());
    for (const RecordRun& run : recordRuns(some, sqlite)) {
        storeRun(some, run.first, run.count, went);
    }
    for (std::size_t k = 0; k < fresh.size(); ++k) {
        stored[fresh[k]] = std::move(went[k]);
    }
    return stored;
}

} // namespace oplever
