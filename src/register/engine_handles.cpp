#include "register/engine_handles.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <initializer_list>
#include <type_traits>

#if __has_include(<dlfcn.h>)
#include <dlfcn.h>
#define OPLEVER_HAS_DLADDR 1
#endif

namespace oplever {

namespace {

// The driver's handle where its type is named by one of `typeNames`, else null.
void* driverHandle(const QSqlDatabase& db, std::initializer_list<const char*> typeNames) {
    const QSqlDriver* driver = db.driver();
    if (driver == nullptr || !db.isOpen()) {
        return nullptr;
    }
    const QVariant handle = driver->handle();
    if (!handle.isValid() ||
        std::none_of(typeNames.begin(), typeNames.end(),
                     [&](const char* name) { return qstrcmp(handle.typeName(), name) == 0; })) {
        return nullptr;
    }
    return *static_cast<void* const*>(handle.constData());
}

#ifdef OPLEVER_HAS_DLADDR
// The driver plugin, opened once more (it stays loaded until closed as often);
// null where it cannot be told. Looked up in it, a symbol of the engine's
// library resolves to the copy that the driver calls.
void* driverPlugin(const QSqlDatabase& db) {
    Dl_info where{};
    // The driver's meta-object lives in the plugin that defines the driver.
    if (::dladdr(db.driver()->metaObject(), &where) == 0 || where.dli_fname == nullptr) {
        return nullptr;
    }
    return ::dlopen(where.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
}
#endif

} // namespace

sqlite3* sharedSqliteHandle(const QSqlDatabase& db) {
#ifdef OPLEVER_HAS_DLADDR
    void* handle = driverHandle(db, {"sqlite3*"});
    if (handle == nullptr) {
        return nullptr;
    }
    void* plugin = driverPlugin(db);
    if (plugin == nullptr) {
        return nullptr;
    }
    const bool shared = ::dlsym(plugin, "sqlite3_step") == reinterpret_cast<void*>(&sqlite3_step);
    ::dlclose(plugin);
    return shared ? static_cast<sqlite3*>(handle) : nullptr;
#else
    Q_UNUSED(db);
    return nullptr;
#endif
}

SharedPostgres sharedPostgresHandle(const QSqlDatabase& db) {
#ifdef OPLEVER_HAS_DLADDR
    // Qt names the type as the header spells the struct.
    void* handle = driverHandle(db, {"PGconn*", "pg_conn*"});
    if (handle == nullptr) {
        return {};
    }
    // Taken once and kept: the plugin is never closed again, so neither is libpq.
    static const PostgresApi* const api = [&]() -> const PostgresApi* {
        void* plugin = driverPlugin(db);
        if (plugin == nullptr) {
            return nullptr;
        }
        const auto take = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                ::dlsym(plugin, name));
            return function != nullptr;
        };
        static PostgresApi found{};
        const bool complete =
            take(found.execParams, "PQexecParams") &&
            take(found.sendQueryParams, "PQsendQueryParams") &&
            take(found.setSingleRowMode, "PQsetSingleRowMode") &&
            take(found.getResult, "PQgetResult") && take(found.resultStatus, "PQresultStatus") &&
            take(found.resultErrorField, "PQresultErrorField") &&
            take(found.ntuples, "PQntuples") && take(found.ftype, "PQftype") &&
            take(found.getisnull, "PQgetisnull") && take(found.getvalue, "PQgetvalue") &&
            take(found.getlength, "PQgetlength") && take(found.clear, "PQclear") &&
            take(found.errorMessage, "PQerrorMessage") && take(found.status, "PQstatus");
        return complete ? &found : nullptr;
    }();
    if (api == nullptr) {
        return {};
    }
    return {static_cast<PGconn*>(handle), api};
#else
    Q_UNUSED(db);
    return {};
#endif
}

} // namespace oplever
