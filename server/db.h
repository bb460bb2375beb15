#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quillmar::server {

/// One value bound to a statement parameter (positional: "?1", "?2", …).
struct Param {
    std::variant<std::nullptr_t, qint64, double, QString> value;
    Param(std::nullptr_t) : value(nullptr) {}
    Param(int v) : value(qint64(v)) {}
    Param(qint64 v) : value(v) {}
    Param(double v) : value(v) {}
    Param(const QString& v) : value(v) {}
    Param(const char* v) : value(QString::fromUtf8(v)) {}
    Param(const std::optional<QString>& v)
    {
        if (v)
            value = *v;
        else
            value = nullptr;
    }
};
using Params = std::vector<Param>;

/// The server's one SQLite database (WAL). Every method may be called from any
/// thread: each takes the database's recursive mutex; callers that need several
/// statements to see one state hold `lock()` or run them in `transaction`.
/// Failures of SQLite raise std::runtime_error.
class Db {
public:
    explicit Db(const QString& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(m_mutex); }

    /// Runs a script of statements without parameters.
    void exec(const QString& sql);
    /// Runs one statement; returns the number of changed rows.
    int run(const QString& sql, const Params& params = {});
    /// Runs one INSERT; returns the new row id.
    qint64 insert(const QString& sql, const Params& params = {});
    /// All rows as JSON objects. Column names holding a "." ("car.brand")
    /// build nested objects; columns named in `bools` become true/false.
    QJsonArray rows(const QString& sql, const Params& params = {}, const QSet<QString>& bools = {});
    /// The first row, or none.
    std::optional<QJsonObject> row(const QString& sql, const Params& params = {}, const QSet<QString>& bools = {});
    /// The first column of the first row as an integer, or none (no row, NULL).
    std::optional<qint64> integer(const QString& sql, const Params& params = {});

    /// Runs `f` inside one transaction (a savepoint when nested): committed
    /// when `f` returns, rolled back when it throws (the exception passes on).
    template <typename F>
    decltype(auto) transaction(F&& f)
    {
        auto guard = lock();
        begin();
        try {
            if constexpr (std::is_void_v<decltype(f())>) {
                f();
                commit();
            } else {
                decltype(auto) result = f();
                commit();
                return result;
            }
        } catch (...) {
            rollback();
            throw;
        }
    }

private:
    sqlite3_stmt* prepare(const QString& sql, const Params& params);
    void begin();
    void commit();
    void rollback();
    [[noreturn]] void raise(const char* what) const;

    sqlite3* m_db = nullptr;
    std::recursive_mutex m_mutex;
    std::unordered_map<std::string, sqlite3_stmt*> m_cache;
    int m_depth = 0;
};

} // namespace quillmar::server
