/*
 * Wraps one SQLite connection: statements are cached by their SQL text, parameters are bound from
 * the Param variant, and rows come back as JSON objects. Each public query method takes the
 * recursive mutex, lets prepare find or compile and bind the statement, steps it, and relies on a
 * Reset guard to hand the statement back to the cache in a clean state, even when stepping throws.
 * Transactions nest through m_depth: the outermost level uses BEGIN IMMEDIATE and COMMIT, and
 * inner levels use numbered savepoints. Every SQLite failure becomes a std::runtime_error carrying
 * SQLite's message.
 */
#include "db.h"

#include <sqlite3.h>

#include <algorithm>
#include <stdexcept>

namespace quillmar::server {

namespace {

/// Resets a cached statement when it goes out of scope.
struct Reset {
    // Without the reset, the cached statement would stay mid-query for the next call with the same
    // SQL. Clearing the bindings keeps old values out of a later call that binds fewer parameters.
    sqlite3_stmt* stmt;
    ~Reset()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

QJsonValue columnValue(sqlite3_stmt* stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return QJsonValue(qint64(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
        return QJsonValue(sqlite3_column_double(stmt, i));
    case SQLITE_TEXT:
        return QJsonValue(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                            sqlite3_column_bytes(stmt, i)));
    // Blobs are decoded as UTF-8 text because JSON has no byte type. Invalid sequences become
    // replacement characters.
    case SQLITE_BLOB:
        return QJsonValue(QString::fromUtf8(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                            sqlite3_column_bytes(stmt, i)));
    default:
        return QJsonValue(QJsonValue::Null);
    }
}

// For example, "car.brand" with "X" yields {"car": {"brand": "X"}}, and "a.b.c" recurses twice.
// QJsonObject is a value type, so the inner object is copied out, filled and written back into its
// parent.
void putNested(QJsonObject& obj, QStringView name, const QJsonValue& v)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        obj.insert(name.toString(), v);
        return;
    }
    const QString head = name.left(dot).toString();
    QJsonObject inner = obj.value(head).toObject();
    putNested(inner, name.mid(dot + 1), v);
    obj.insert(head, inner);
}

QJsonObject readRow(sqlite3_stmt* stmt, const QSet<QString>& bools)
{
    QJsonObject obj;
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) {
        const QString name = QString::fromUtf8(sqlite3_column_name(stmt, i));
        QJsonValue v = columnValue(stmt, i);
        // NULL becomes false and any non-zero integer becomes true. Text becomes false, since
        // toInteger gives 0 for it.
        if (bools.contains(name))
            v = v.isNull() ? QJsonValue(false) : QJsonValue(v.toInteger() != 0);
        // The name is taken as the query spells it, so an alias such as AS "car.brand" is enough
        // to produce nesting.
        if (name.contains(QLatin1Char('.')))
            putNested(obj, name, v);
        else
            obj.insert(name, v);
    }
    return obj;
}

} // namespace

Db::Db(const QString& path)
{
    const QByteArray p = path.toUtf8();
    // FULLMUTEX makes SQLite serialize use of the handle itself, in addition to the class's own
    // mutex.
    if (sqlite3_open_v2(p.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite normally returns a handle even when opening fails, and that handle still has to
        // be closed. A null handle means allocation failed.
        const std::string msg = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw std::runtime_error("cannot open database " + p.toStdString() + ": " + msg);
    }
    // Waits up to 5000 ms for locks held by other connections before a statement fails with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 5000);
    // foreign_keys is a per-connection setting, so it is set each time the database is opened.
    exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"));
}

Db::~Db()
{
    // Cached statements are finalized first because sqlite3_close refuses a connection that still
    // has unfinalized statements.
    for (auto& [sql, stmt] : m_cache)
        sqlite3_finalize(stmt);
    if (m_db)
        sqlite3_close(m_db);
}

void Db::raise(const char* what) const
{
    // sqlite3_errmsg describes the most recent failure on this connection, so raise must run
    // before any further SQLite call.
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(m_db));
}

void Db::exec(const QString& sql)
{
    auto guard = lock();
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg = err ? err : "unknown error";
        // The message is allocated by SQLite, so it is copied and then released with sqlite3_free.
        sqlite3_free(err);
        throw std::runtime_error("sql: " + msg);
    }
}

// Called only by methods that already hold the lock; prepare does not lock itself. The cache grows
// by one entry per distinct SQL text, so callers pass fixed SQL with placeholders rather than
// formatting values into it.
sqlite3_stmt* Db::prepare(const QString& sql, const Params& params)
{
    const std::string key = sql.toStdString();
    sqlite3_stmt* stmt = nullptr;
    if (auto it = m_cache.find(key); it != m_cache.end()) {
        stmt = it->second;
    } else {
        if (sqlite3_prepare_v3(m_db, key.c_str(), int(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr)
            != SQLITE_OK)
            raise("prepare");
        m_cache.emplace(key, stmt);
    }
    // Parameters beyond the statement's placeholders are ignored. Placeholders left without a
    // value stay unbound, which SQLite treats as NULL.
    const size_t count = std::min(params.size(), size_t(sqlite3_bind_parameter_count(stmt)));
    for (size_t i = 0; i < count; ++i) {
        const int idx = int(i) + 1;
        int rc = SQLITE_OK;
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::nullptr_t>)
                    rc = sqlite3_bind_null(stmt, idx);
                else if constexpr (std::is_same_v<T, qint64>)
                    rc = sqlite3_bind_int64(stmt, idx, v);
                else if constexpr (std::is_same_v<T, double>)
                    rc = sqlite3_bind_double(stmt, idx, v);
                else {
                    const QByteArray u = v.toUtf8();
                    // SQLITE_TRANSIENT makes SQLite copy the text, because u is destroyed when the
                    // lambda returns.
                    rc = sqlite3_bind_text(stmt, idx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
                }
            },
            params[i].value);
        if (rc != SQLITE_OK) {
            // The caller's Reset guard does not exist yet when bind fails, so the statement is
            // cleaned here before throwing.
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            raise("bind");
        }
    }
    return stmt;
}

int Db::run(const QString& sql, const Params& params)
{
    auto guard = lock();
    sqlite3_stmt* stmt = prepare(sql, params);
    Reset reset{stmt};
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        raise("step");
    // sqlite3_changes counts the rows changed by the most recent INSERT, UPDATE or DELETE on this
    // connection.
    return sqlite3_changes(m_db);
}

qint64 Db::insert(const QString& sql, const Params& params)
{
    // The outer lock keeps another thread's insert from landing between run and reading the row
    // id. The recursive mutex lets run lock again.
    auto guard = lock();
    run(sql, params);
    return sqlite3_last_insert_rowid(m_db);
}

QJsonArray Db::rows(const QString& sql, const Params& params, const QSet<QString>& bools)
{
    auto guard = lock();
    sqlite3_stmt* stmt = prepare(sql, params);
    Reset reset{stmt};
    QJsonArray out;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        out.append(readRow(stmt, bools));
    if (rc != SQLITE_DONE)
        raise("step");
    return out;
}

std::optional<QJsonObject> Db::row(const QString& sql, const Params& params, const QSet<QString>& bools)
{
    auto guard = lock();
    sqlite3_stmt* stmt = prepare(sql, params);
    Reset reset{stmt};
    // Only one step is taken. Any further rows are dropped when Reset resets the statement.
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW)
        return readRow(stmt, bools);
    if (rc != SQLITE_DONE)
        raise("step");
    return std::nullopt;
}

std::optional<qint64> Db::integer(const QString& sql, const Params& params)
{
    auto guard = lock();
    sqlite3_stmt* stmt = prepare(sql, params);
    Reset reset{stmt};
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        // A NULL value and an empty result both give nullopt, so callers cannot tell them apart.
        if (sqlite3_column_type(stmt, 0) == SQLITE_NULL)
            return std::nullopt;
        return sqlite3_column_int64(stmt, 0);
    }
    if (rc != SQLITE_DONE)
        raise("step");
    return std::nullopt;
}

void Db::begin()
{
    // begin, commit and rollback do not lock, because transaction holds the lock for the whole
    // span. Example: two nested begins run BEGIN IMMEDIATE and then SAVEPOINT sp1, leaving m_depth
    // at 2; the matching commits run RELEASE sp1 and then COMMIT.
    if (m_depth == 0)
        exec(QStringLiteral("BEGIN IMMEDIATE"));
    else
        exec(QStringLiteral("SAVEPOINT sp%1").arg(m_depth));
    ++m_depth;
}

void Db::commit()
{
    // The depth is lowered first, so the savepoint name matches the one begin used at this level.
    --m_depth;
    if (m_depth == 0)
        exec(QStringLiteral("COMMIT"));
    else
        exec(QStringLiteral("RELEASE sp%1").arg(m_depth));
}

void Db::rollback()
{
    --m_depth;
    try {
        if (m_depth == 0)
            exec(QStringLiteral("ROLLBACK"));
        else
            exec(QStringLiteral("ROLLBACK TO sp%1; RELEASE sp%1").arg(m_depth));
    } catch (const std::exception&) {
        // A failed rollback leaves SQLite's own automatic rollback in place.
    }
}

} // namespace quillmar::server
