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
    const std::unique_ptr<Query> query = session.prepare(schema::batchValueSql(shape), what);
    query->addBindValue(text(batch));
    if (query->exec()) {
        return true;
    }
    const EngineError error = query->lastError();
    if (isValueMisfit(shape.engine, error)) {
        return false;
    }
    session.refused(error, what);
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
    const std::unique_ptr<Query> query =
        impl_->session.prepare(schema::findDrawingSql(shape, true), what);
    query->addBindValue(text(tiffnummer));
    query->addBindValue(text(*inBatch));
    impl_->session.exec(*query, what);
    if (!query->next()) {
        return std::nullopt;
    }
    return DrawingRef{shape.engine == Engine::Sqlite ? query->value(1).toLongLong() : 0, tiffnummer,
                      query->value(0).toString()};
}

void Register::lookUpAlong(const QStringList& names) {
    // Only PostgreSQL gains; SQLite has no link to wait on.
    if (impl_->shape.engine == Engine::Postgres && !names.isEmpty()) {
        impl_->along = AlongLookup{names, std::nullopt, {}};
    }
}

std::vector<std::optional<DrawingRef>> Register::findDrawings(const QStringList& names,
                                                              QStringList* keys) {
    const std::optional<AlongLookup> along = std::exchange(impl_->along, std::nullopt);
    if (along && along->found && along->names == names) {
        if (keys != nullptr) {
            *keys = along->keys;
        }
        return *along->found;
    }
    return impl_->consistently([&] { return lookUpDrawings(names, keys); });
}

std::vector<std::optional<DrawingRef>> Register::lookUpDrawings(const QStringList& names,
                                                                QStringList* keys) {
    if (keys != nullptr) {
        keys->clear();
        keys->reserve(names.size());
    }
    if (names.isEmpty()) {
        return {};
    }
    const auto what = [&] { return lookingUpNames(names); };
    return impl_->session.findDrawings(names, what, keys);
}

} // namespace oplever
