#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <future>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "outbox.h"
#include "quillmar_export.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quillmar {

struct SqliteLib;

/// An outbox row as decoded once: the stored columns' bytes and the item made from them.
struct DecodedRow {
    QByteArray stored;
    OutboxItem item;
};

/// The program's only persistent store: one encrypted SQLite file with the
/// tables `kv`, `cache` and `outbox`. Every operation runs synchronously on the
/// calling thread; a failing statement raises `StoreFailure` with SQLite's text.
class QUILLMAR_EXPORT SqlStore {
public:
    struct CacheEntry {
        QDateTime fetchedAt; ///< UTC
        QString json;
    };

    /// The page key of an existing database, derived from the passphrase as the
    /// cipher does by default (PBKDF2-HMAC-SHA256 over the salt at the head of
    /// the file), with what it was derived from.
    struct DerivedPageKey {
        QByteArray salt;
        int rounds = 0;
        QByteArray hex;
    };
    using PageKeyFuture = std::shared_future<std::optional<DerivedPageKey>>;

    /// Starts deriving, on a thread of its own, the page key of the database in
    /// `dataDir` from `key`. It only reads the file's salt: it may start before
    /// the folder is claimed. Invalid (nothing to derive) when there is no
    /// database yet. `open` takes it, and derives the key itself otherwise.
    static PageKeyFuture derivePageKey(const QString& key, const QString& dataDir);

    /// Opens (creating when absent) "<dataDir>/Quillmar/quillmar.db" through the
    /// process's SQLite library with `key`, on a worker thread. Raises
    /// `StoreFailure`: with "Chiffrement de la base locale indisponible" when the
    /// library cannot encrypt (before any table exists), or with the library's
    /// error text.
    static QCoro::Task<std::unique_ptr<SqlStore>> open(QString key, QString dataDir, PageKeyFuture early = {});
    /// The same, synchronously, on a given library and file (tools, benchmarks).
    static std::unique_ptr<SqlStore> openFile(const SqliteLib& lib, const QString& file, const QString& key,
                                              bool requireCipher = true, PageKeyFuture early = {});
    /// The file inside a data folder: "<dataDir>/Quillmar/quillmar.db".
    static QString databasePath(const QString& dataDir);

    ~SqlStore();
    SqlStore(const SqlStore&) = delete;
    SqlStore& operator=(const SqlStore&) = delete;

    std::optional<QString> kvGet(const QString& key);
    /// std::nullopt deletes the row.
    void kvSet(const QString& key, const std::optional<QString>& value);

    std::optional<CacheEntry> cacheGet(const QString& key);
    void cachePut(const QString& key, const QString& json);

    /// Inserts the item; returns it with its new row id.
    OutboxItem outboxAdd(OutboxItem item);
    /// Writes back the idempotency key, status, error and attempts.
    void outboxUpdate(const OutboxItem& item);
    void outboxDelete(qint64 id);
    /// Every queued item, read fresh from the table, in queue order. A row is
    /// decoded (body JSON, time) the first time it is read and kept until its
    /// stored text changes, so that reading the queue again costs the SQL step
    /// and a comparison of the stored bytes per row.
    QList<OutboxItem> outboxAll();
    /// One queued item read fresh (kept decoded as for `outboxAll`); none once
    /// it has been deleted.
    std::optional<OutboxItem> outboxGet(qint64 id);

    /// Sign-out erase: everything but the "device." keys, in one transaction.
    void wipe();
    /// True while an agency's data beyond its session is stored: queued
    /// operations, cached answers, or kv keys other than "device." and "session.".
    bool hasAgencyData();

    /// Runs one statement with positional parameters and returns its rows
    /// (column name → value). For the few callers that issue their own statements.
    QList<QVariantMap> query(const QString& sql, const QVariantList& params = {});
    void exec(const QString& sql, const QVariantList& params = {});

    const QString& filePath() const { return m_path; }

private:
    SqlStore(const SqliteLib& lib, sqlite3* db, QString path);
    class Statement;
    [[noreturn]] void fail() const;
    static OutboxItem itemAt(const Statement& st);
    /// The item of the current row: the kept one when the row's stored bytes
    /// are those it was decoded from, else decoded now and kept in `into`.
    OutboxItem decodedAt(const Statement& st, QHash<qint64, DecodedRow>& into);

    const SqliteLib& m_lib;
    sqlite3* m_db;
    QString m_path;
    /// Outbox rows as last decoded, by id: their stored bytes and the item.
    QHash<qint64, DecodedRow> m_decoded;
    /// Prepared statements by their text, ready again once used: parsing a
    /// statement costs more than most of them take to run.
    mutable QHash<QByteArray, sqlite3_stmt*> m_prepared;
};

} // namespace quillmar
