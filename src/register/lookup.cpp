// Finding drawing records by file name, through the index TIFFNUMMER, and
// each name's key as that index compares it; and whether a batch text can
// name any record at all.
#include "register/register.h"

#include "register/register_impl.h"

#include "common/translation.h"

namespace oplever {

bool Register::Impl::mayHoldBatch(const QString& batch, const QString& what) {
    if (shape.engine != Engine::Postgres ||
        !shape.drawings.field(QStringLiteral("BATCHNUMMER")).numeric) {
        return true;
    }
    // The server converts the text as it would in the comparison; one that
    // does not convert would fail the whole statement instead of matching nothing.
    QSqlQuery query = driver.prepare(schema::batchValueSql(shape), what);
    query.addBindValue(text(batch));
    if (query.exec()) {
        return true;
    }
    const QSqlError error = query.lastError();
    if (isValueMisfit(shape.engine, error)) {
        return false;
    }
    driver.refused(error, what);
}

std::optional<DrawingRef> Register::findDrawing(const QString& tiffnummer,
                                                const std::optional<QString>& inBatch) {
    if (!inBatch) {
        return findDrawings({tiffnummer}).front();
    }
    // Rare (a stopped run's move): the batch is compared as the register compares it.
    const QString what = RegisterText::tr("looking up %1").arg(quoted(tiffnummer));
    const RegisterShape& shape = impl_->shape;
    if (!impl_->mayHoldBatch(*inBatch, what)) {
        return std::nullopt;
    }
    QSqlQuery query = impl_->driver.prepare(schema::findDrawingSql(shape, true), what);
    query.addBindValue(text(tiffnummer));
    query.addBindValue(text(*inBatch));
    impl_->driver.exec(query, what);
    if (!query.next()) {
        return std::nullopt;
    }
    return DrawingRef{shape.engine == Engine::Sqlite ? query.value(1).toLongLong() : 0, tiffnummer,
                      query.value(0).toString()};
}

std::vector<std::optional<DrawingRef>> Register::findDrawings(const QStringList& names,
                                                              QStringList* keys) {
    return impl_->consistently([&] { return lookUpDrawings(names, keys); });
}

std::vector<std::optional<DrawingRef>> Register::lookUpDrawings(const QStringList& names,
                                                                QStringList* keys) {
    Impl& impl = *impl_;
    const bool sqlite = impl.shape.engine == Engine::Sqlite;
    std::vector<std::optional<DrawingRef>> found(static_cast<std::size_t>(names.size()));
    if (keys != nullptr) {
        keys->clear();
        keys->reserve(names.size());
    }
    // PostgreSQL takes every name in one array; SQLite a statement's worth at a time.
    const qsizetype most =
        sqlite ? schema::kMostPerStatement : std::max<qsizetype>(names.size(), 1);
    for (qsizetype first = 0; first < names.size(); first += most) {
        const auto count = static_cast<int>(std::min<qsizetype>(most, names.size() - first));
        const auto what = [&] {
            return manyNames(
                names[first], count, RegisterText::tr("looking up %1"),
                RegisterText::tr("looking up %1 and the %n name(s) after it", nullptr, count - 1));
        };
        // PostgreSQL's keys come with its lookup; SQLite's are worked out below.
        const QStringList slice = names.mid(first, count);
        QStringList served = slice;
        if (impl.own) {
            auto own = sqlite ? impl.own->findDrawings(slice, what)
                              : impl.own->findDrawingsAndKeys(slice, what, served);
            if (own) {
                std::move(own->begin(), own->end(),
                          found.begin() + static_cast<std::ptrdiff_t>(first));
                if (keys != nullptr && !sqlite) {
                    *keys += served;
                }
                continue;
            }
        }
        QSqlQuery& query = impl.driver.kept(schema::findDrawingsSql(impl.shape, count), what);
        if (sqlite) {
            for (int i = 0; i < count; ++i) {
                query.bindValue(i, text(names[first + i]));
            }
        } else {
            query.bindValue(0, schema::textArray(slice));
        }
        impl.driver.exec(query, what);
        while (query.next()) {
            const qsizetype at = first + query.value(0).toInt();
            if (!sqlite) {
                served[at - first] = query.value(2).toString();
                if (query.value(3).isNull()) {
                    continue; // no record of that name
                }
            }
            std::optional<DrawingRef>& slot = found[static_cast<std::size_t>(at)];
            if (!slot) {
                slot = DrawingRef{sqlite ? query.value(2).toLongLong() : 0, names[at],
                                  query.value(1).toString()};
            }
        }
        if (query.lastError().isValid()) {
            impl.driver.refused(query.lastError(), what());
        }
        query.finish();
        if (keys != nullptr && !sqlite) {
            *keys += served;
        }
    }
    if (keys != nullptr && sqlite) {
        for (const QString& name : names) {
            *keys << *localNameKey(impl.shape, name);
        }
    }
    return found;
}

} // namespace oplever
