#include "store.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "failure.h"
#include "pbkdf2.h"
#include "sqlite_lib.h"

namespace quillmar {

namespace {

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS kv (k TEXT PRIMARY KEY, v TEXT);"
    "CREATE TABLE IF NOT EXISTS cache (k TEXT PRIMARY KEY, json TEXT NOT NULL, fetched_at TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS outbox ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " op_key TEXT NOT NULL UNIQUE,"
    " kind TEXT NOT NULL,"
    " method TEXT NOT NULL,"
    " path TEXT NOT NULL,"
    " body TEXT NOT NULL,"
    " form INTEGER NOT NULL DEFAULT 0,"
    " label TEXT NOT NULL,"
    " status TEXT NOT NULL,"
    " error TEXT,"
    " attempts INTEGER NOT NULL DEFAULT 0,"
    " created_at TEXT NOT NULL,"
    " local_ref TEXT,"
    " label_template TEXT,"
    " label_args TEXT);";

/// How long a statement waits for a lock another connection holds (a tool
/// reading the file, a checkpoint) before it fails with "database is locked".
constexpr int kBusyTimeoutMs = 5000;

/// The rounds of the cipher's key derivation by default (ChaCha20); an opening
/// checks them against the library's own setting before using a key derived early.
constexpr int kDefaultRounds = 64007;

/// The cipher's salt: the first 16 bytes of an existing database file.
std::optional<QByteArray> fileSalt(const QString& file)
{
    constexpr qint64 kSaltBytes = 16;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray salt = f.read(kSaltBytes);
    if (salt.size() != kSaltBytes)
        return std::nullopt;
    return salt;
}

/// Derives the page key of `file` on a thread of its own; invalid without a salt.
SqlStore::PageKeyFuture derivePageKeyOf(const QString& file, const QString& passphrase)
{
    const std::optional<QByteArray> salt = fileSalt(file);
    if (!salt)
        return {};
    return std::async(
               std::launch::async,
               [salt = *salt, secret = passphrase.toUtf8()]() mutable -> std::optional<SqlStore::DerivedPageKey> {
                   const QByteArray key = pbkdf2HmacSha256(secret, salt, kDefaultRounds);
                   secret.fill('\0');
                   if (key.isEmpty())
                       return std::nullopt; // the library derives it from the passphrase
                   return SqlStore::DerivedPageKey{salt, kDefaultRounds, key.toHex()};
               })
        .share();
}

} // namespace

/// One prepared statement, taken from the store's prepared ones (or prepared
/// now) and given back reset when it goes out of scope.
class SqlStore::Statement {
public:
    Statement(const SqlStore& store, const char* sql) : m_store(store)
    {
        const QByteArray text = QByteArray::fromRawData(sql, qsizetype(std::strlen(sql)));
        if (const auto kept = store.m_prepared.find(text); kept != store.m_prepared.end() && *kept) {
            m_stmt = std::exchange(*kept, nullptr); // in use: a nested use of the same text prepares its own
            m_text = kept.key();
            return;
        }
        if (store.m_lib.prepare_v2(store.m_db, sql, -1, &m_stmt, nullptr) != sqlite::OK)
            store.fail();
        m_text = QByteArray(sql, text.size());
    }
    ~Statement()
    {
        // Reset, the statement ends its read and forgets its values; kept for
        // the next use of its text unless the store keeps many already (texts
        // made up on the fly) or another one of the same text.
        constexpr qsizetype kMostPrepared = 64;
        const SqliteLib& lib = m_store.m_lib;
        lib.reset(m_stmt);
        lib.clear_bindings(m_stmt);
        auto slot = m_store.m_prepared.find(m_text);
        if (slot == m_store.m_prepared.end() && m_store.m_prepared.size() < kMostPrepared)
            slot = m_store.m_prepared.insert(m_text, nullptr);
        if (slot != m_store.m_prepared.end() && !*slot)
            *slot = m_stmt;
        else
            lib.finalize(m_stmt);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, const QVariant& value)
    {
        const SqliteLib& lib = m_store.m_lib;
        int rc;
        if (value.isNull() || !value.isValid()) {
            rc = lib.bind_null(m_stmt, index);
        } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong
                   || value.typeId() == QMetaType::Bool) {
            rc = lib.bind_int64(m_stmt, index, value.toLongLong());
        } else {
            const QByteArray utf8 = value.toString().toUtf8();
            rc = lib.bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), sqlite::TRANSIENT);
        }
        if (rc != sqlite::OK)
            m_store.fail();
        return *this;
    }
    Statement& bind(int index, const QString& text)
    {
        const QByteArray utf8 = text.toUtf8();
        if (m_store.m_lib.bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), sqlite::TRANSIENT) != sqlite::OK)
            m_store.fail();
        return *this;
    }

    /// True while a row is available.
    bool step()
    {
        const int rc = m_store.m_lib.step(m_stmt);
        if (rc == sqlite::ROW)
            return true;
        if (rc == sqlite::DONE)
            return false;
        m_store.fail();
    }

    QString text(int col) const
    {
        const auto* p = reinterpret_cast<const char*>(m_store.m_lib.column_text(m_stmt, col));
        return p ? QString::fromUtf8(p, m_store.m_lib.column_bytes(m_stmt, col)) : QString();
    }
    bool isNull(int col) const { return m_store.m_lib.column_type(m_stmt, col) == sqlite::NULL_; }
    /// The column's bytes as SQLite holds them (valid until the next step).
    QByteArrayView bytes(int col) const
    {
        const auto* p = reinterpret_cast<const char*>(m_store.m_lib.column_text(m_stmt, col));
        return p ? QByteArrayView(p, m_store.m_lib.column_bytes(m_stmt, col)) : QByteArrayView();
    }
    int columnCount() const { return m_store.m_lib.column_count(m_stmt); }
    qint64 integer(int col) const { return m_store.m_lib.column_int64(m_stmt, col); }

    QVariant value(int col) const
    {
        switch (m_store.m_lib.column_type(m_stmt, col)) {
        case sqlite::NULL_:
            return QVariant();
        case sqlite::INTEGER:
            return QVariant(integer(col));
        default:
            return QVariant(text(col));
        }
    }

    QVariantMap row() const
    {
        QVariantMap map;
        const int n = m_store.m_lib.column_count(m_stmt);
        for (int i = 0; i < n; ++i)
            map.insert(QString::fromUtf8(m_store.m_lib.column_name(m_stmt, i)), value(i));
        return map;
    }

private:
    const SqlStore& m_store;
    sqlite3_stmt* m_stmt = nullptr;
    QByteArray m_text; ///< the statement's text, its key among the prepared ones
};

SqlStore::SqlStore(const SqliteLib& lib, sqlite3* db, QString path) : m_lib(lib), m_db(db), m_path(std::move(path)) {}

SqlStore::~SqlStore()
{
    for (sqlite3_stmt* st : std::as_const(m_prepared))
        if (st)
            m_lib.finalize(st);
    if (m_db)
        m_lib.close_v2(m_db);
}

void SqlStore::fail() const
{
    throw StoreFailure(QString::fromUtf8(m_lib.errmsg(m_db)));
}

QString SqlStore::databasePath(const QString& dataDir)
{
    return QDir(dataDir).filePath(QStringLiteral("Quillmar/quillmar.db"));
}

SqlStore::PageKeyFuture SqlStore::derivePageKey(const QString& key, const QString& dataDir)
{
    return derivePageKeyOf(databasePath(dataDir), key);
}

QCoro::Task<std::unique_ptr<SqlStore>> SqlStore::open(QString key, QString dataDir, PageKeyFuture early)
{
    // Deriving the page key from the passphrase is a few tens of milliseconds
    // of computing: it runs on a worker, while the caller's thread goes on
    // drawing (at start-up, the window and its theme are built meanwhile). The
    // connection is handed over whole once open; only one thread uses it at a time.
    struct Opened {
        std::unique_ptr<SqlStore> store;
        std::exception_ptr error;
    };
    auto promise = std::make_shared<QPromise<std::shared_ptr<Opened>>>();
    QFuture<std::shared_ptr<Opened>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, key = std::move(key), dataDir = std::move(dataDir), early] {
        auto opened = std::make_shared<Opened>();
        try {
            const SqliteLib& lib = SqliteLib::loadCipherLibrary();
            const QString path = databasePath(dataDir);
            if (!QDir().mkpath(QFileInfo(path).absolutePath()))
                throw StoreFailure(
                    QStringLiteral("Dossier impossible à créer : %1").arg(QFileInfo(path).absolutePath()));
            opened->store = openFile(lib, path, key, true, early);
        } catch (...) {
            opened->error = std::current_exception();
        }
        promise->addResult(opened);
        promise->finish();
    });
    const std::shared_ptr<Opened> opened = co_await future;
    if (opened->error)
        std::rethrow_exception(opened->error);
    co_return std::move(opened->store);
}

std::unique_ptr<SqlStore> SqlStore::openFile(const SqliteLib& lib, const QString& file, const QString& key,
                                             bool requireCipher, PageKeyFuture early)
{
    if (!lib.ok)
        throw StoreFailure(lib.error);
    // The derivation runs beside the opening below.
    const PageKeyFuture derived = !requireCipher ? PageKeyFuture() : early.valid() ? early : derivePageKeyOf(file, key);
    const auto connect = [&lib, &file] {
        sqlite3* db = nullptr;
        const QByteArray native = QFile::encodeName(file);
        const int rc = lib.open_v2(native.constData(), &db, sqlite::OPEN_READWRITE | sqlite::OPEN_CREATE, nullptr);
        std::unique_ptr<SqlStore> store(new SqlStore(lib, db, file));
        if (rc != sqlite::OK)
            store->fail();
        lib.busy_timeout(db, kBusyTimeoutMs);
        return store;
    };
    std::unique_ptr<SqlStore> store = connect();
    sqlite3* db = store->m_db;
    if (requireCipher) {
        // An existing file keyed with the cipher's own settings (ChaCha20, PBKDF2
        // with the salt at the head of the file): its page key is derived by us,
        // on the processor's SHA instructions and beside the opening, and handed
        // over raw — the same key the library would derive, in a third of the
        // time. Any doubt (another cipher or setting, a legacy file, a salt that
        // changed, a key that does not read the file) and the library derives it
        // from the passphrase as always.
        bool keyed = false;
        const auto setting = [&store](const char* pragma) {
            const QList<QVariantMap> rows = store->query(QString::fromLatin1(pragma));
            return rows.isEmpty() ? QString() : rows.first().cbegin().value().toString();
        };
        const std::optional<DerivedPageKey> pageKey =
            derived.valid() && setting("PRAGMA cipher;") == QLatin1String("chacha20")
                    && setting("PRAGMA legacy;") == QLatin1String("0")
                    && setting("PRAGMA plaintext_header_size;") == QLatin1String("0")
                ? derived.get()
                : std::nullopt;
        if (pageKey && pageKey->rounds == setting("PRAGMA kdf_iter;").toInt() && fileSalt(file) == pageKey->salt) {
            QByteArray sql = "PRAGMA key = 'raw:" + pageKey->hex + "';";
            keyed = lib.exec(db, sql.constData(), nullptr, nullptr, nullptr) == sqlite::OK
                    && lib.exec(db, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr) == sqlite::OK;
            sql.fill('\0');
            if (!keyed) {
                store = connect();
                db = store->m_db;
            }
        }
        if (!keyed) {
            QString quoted = key;
            quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
            store->exec(QStringLiteral("PRAGMA key = '%1';").arg(quoted));
        }
        if (store->query(QStringLiteral("PRAGMA cipher;")).isEmpty())
            throw StoreFailure(QStringLiteral("Chiffrement de la base locale indisponible"));
    }
    // Write-ahead log: one append per commit instead of a rollback journal, and
    // readers keep their decrypted pages between statements. FULL keeps every
    // commit durable across a power cut (the outbox must never lose an item).
    store->exec(QStringLiteral("PRAGMA journal_mode = WAL;"));
    store->exec(QStringLiteral("PRAGMA synchronous = FULL;"));
    store->exec(QStringLiteral("PRAGMA cache_size = -16384;"));
    if (lib.exec(db, kSchema, nullptr, nullptr, nullptr) != sqlite::OK)
        store->fail();
    // A file written by a version whose outbox had no label template gets the
    // two columns; its items keep their filled label.
    const QList<QVariantMap> columns = store->query(QStringLiteral("PRAGMA table_info(outbox);"));
    const bool hasTemplate = std::any_of(columns.cbegin(), columns.cend(), [](const QVariantMap& c) {
        return c.value(QStringLiteral("name")).toString() == QLatin1String("label_template");
    });
    if (!hasTemplate) {
        store->exec(QStringLiteral("ALTER TABLE outbox ADD COLUMN label_template TEXT;"));
        store->exec(QStringLiteral("ALTER TABLE outbox ADD COLUMN label_args TEXT;"));
    }
    return store;
}

std::optional<QString> SqlStore::kvGet(const QString& key)
{
    Statement st(*this, "SELECT v FROM kv WHERE k = ?");
    st.bind(1, key);
    if (!st.step() || st.isNull(0))
        return std::nullopt;
    return st.text(0);
}

void SqlStore::kvSet(const QString& key, const std::optional<QString>& value)
{
    if (!value) {
        Statement st(*this, "DELETE FROM kv WHERE k = ?");
        st.bind(1, key);
        st.step();
        return;
    }
    Statement st(*this, "INSERT INTO kv (k, v) VALUES (?, ?) ON CONFLICT(k) DO UPDATE SET v = excluded.v");
    st.bind(1, key).bind(2, *value);
    st.step();
}

std::optional<SqlStore::CacheEntry> SqlStore::cacheGet(const QString& key)
{
    Statement st(*this, "SELECT json, fetched_at FROM cache WHERE k = ?");
    st.bind(1, key);
    if (!st.step())
        return std::nullopt;
    const QString fetched = st.text(1);
    const QDateTime at = parseIsoUtc(fetched);
    if (!at.isValid())
        throw StoreFailure(QStringLiteral("cache %1: fetched_at is not a time: %2").arg(key, fetched));
    return CacheEntry{at, st.text(0)};
}

void SqlStore::cachePut(const QString& key, const QString& json)
{
    Statement st(*this, "INSERT INTO cache (k, json, fetched_at) VALUES (?, ?, ?) ON CONFLICT(k) DO UPDATE SET json = "
                        "excluded.json, fetched_at = excluded.fetched_at");
    st.bind(1, key).bind(2, json).bind(3, isoUtc(QDateTime::currentDateTimeUtc()));
    st.step();
}

OutboxItem SqlStore::outboxAdd(OutboxItem item)
{
    Statement st(
        *this, "INSERT INTO outbox (op_key, kind, method, path, body, form, label, status, error, attempts, "
               "created_at, local_ref, label_template, label_args) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    int i = 1;
    for (const auto& [column, value] : item.toRow())
        st.bind(i++, value);
    st.step();
    item.id = m_lib.last_insert_rowid(m_db);
    return item;
}

void SqlStore::outboxUpdate(const OutboxItem& item)
{
    Statement st(*this, "UPDATE outbox SET op_key = ?, status = ?, error = ?, attempts = ? WHERE id = ?");
    st.bind(1, item.opKey)
        .bind(2, outboxStatusName(item.status))
        .bind(3, item.error ? QVariant(*item.error) : QVariant())
        .bind(4, QVariant(qint64(item.attempts)))
        .bind(5, QVariant(item.id));
    st.step();
}

void SqlStore::outboxDelete(qint64 id)
{
    Statement st(*this, "DELETE FROM outbox WHERE id = ?");
    st.bind(1, QVariant(id));
    st.step();
}

OutboxItem SqlStore::itemAt(const Statement& st)
{
    // Columns by position (the table's order), which spares a map per row:
    // every redraw of the sidebar, the top bar and the lists reads the whole table.
    static const QStringList names = {
        QStringLiteral("id"),        QStringLiteral("op_key"),         QStringLiteral("kind"),
        QStringLiteral("method"),    QStringLiteral("path"),           QStringLiteral("body"),
        QStringLiteral("form"),      QStringLiteral("label"),          QStringLiteral("status"),
        QStringLiteral("error"),     QStringLiteral("attempts"),       QStringLiteral("created_at"),
        QStringLiteral("local_ref"), QStringLiteral("label_template"), QStringLiteral("label_args")};
    QVariantMap row;
    for (int i = 0; i < names.size(); ++i)
        row.insert(names[i], st.value(i));
    return OutboxItem::fromRow(row);
}

namespace {

/// Whether `stored` holds the current row's columns after the id, as
/// `storedColumns` wrote them: a null marker, or a text marker, the length and
/// the bytes.
template <typename Row>
bool sameColumns(const Row& st, const QByteArray& stored)
{
    qsizetype at = 0;
    const int n = st.columnCount();
    for (int col = 1; col < n; ++col) {
        if (at >= stored.size())
            return false;
        const bool null = st.isNull(col);
        if (stored[at++] != (null ? 'n' : 't'))
            return false;
        if (null)
            continue;
        const QByteArrayView b = st.bytes(col);
        if (at + qsizetype(sizeof(qsizetype)) > stored.size())
            return false;
        qsizetype len = 0;
        std::memcpy(&len, stored.constData() + at, sizeof len);
        at += sizeof len;
        if (len != b.size() || at + len > stored.size()
            || std::memcmp(stored.constData() + at, b.data(), size_t(len)) != 0)
            return false;
        at += len;
    }
    return at == stored.size();
}

/// The current row's columns after the id, for `sameColumns`.
template <typename Row>
QByteArray storedColumns(const Row& st)
{
    QByteArray out;
    const int n = st.columnCount();
    for (int col = 1; col < n; ++col) {
        if (st.isNull(col)) {
            out += 'n';
            continue;
        }
        const QByteArrayView b = st.bytes(col);
        const qsizetype len = b.size();
        out += 't';
        out.append(reinterpret_cast<const char*>(&len), sizeof len);
        out.append(b);
    }
    return out;
}

} // namespace

OutboxItem SqlStore::decodedAt(const Statement& st, QHash<qint64, DecodedRow>& into)
{
    const qint64 id = st.integer(0);
    const auto kept = m_decoded.constFind(id);
    if (kept != m_decoded.constEnd() && sameColumns(st, kept->stored)) {
        into.insert(id, *kept);
        return kept->item;
    }
    OutboxItem item = itemAt(st);
    into.insert(id, DecodedRow{storedColumns(st), item});
    return item;
}

QList<OutboxItem> SqlStore::outboxAll()
{
    Statement st(*this, "SELECT * FROM outbox ORDER BY id");
    QList<OutboxItem> items;
    QHash<qint64, DecodedRow> seen;
    seen.reserve(m_decoded.size());
    while (st.step())
        items.append(decodedAt(st, seen));
    m_decoded = std::move(seen); // rows gone from the table are forgotten
    return items;
}

std::optional<OutboxItem> SqlStore::outboxGet(qint64 id)
{
    Statement st(*this, "SELECT * FROM outbox WHERE id = ?");
    st.bind(1, QVariant(id));
    if (!st.step()) {
        m_decoded.remove(id);
        return std::nullopt;
    }
    QHash<qint64, DecodedRow> one;
    OutboxItem item = decodedAt(st, one);
    m_decoded.insert(id, one.take(id));
    return item;
}

void SqlStore::wipe()
{
    // All or nothing: a sign-out cut short must not leave part of an agency behind.
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        exec(QStringLiteral("DELETE FROM kv WHERE k NOT LIKE 'device.%'"));
        exec(QStringLiteral("DELETE FROM cache"));
        exec(QStringLiteral("DELETE FROM outbox"));
        exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            exec(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // The failing statement already ended the transaction.
        }
        throw;
    }
}

bool SqlStore::hasAgencyData()
{
    Statement st(*this, "SELECT EXISTS (SELECT 1 FROM outbox) OR EXISTS (SELECT 1 FROM cache)"
                        " OR EXISTS (SELECT 1 FROM kv WHERE k NOT LIKE 'device.%' AND k NOT LIKE 'session.%')");
    return st.step() && st.integer(0) != 0;
}

QList<QVariantMap> SqlStore::query(const QString& sql, const QVariantList& params)
{
    const QByteArray utf8 = sql.toUtf8();
    Statement st(*this, utf8.constData());
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    QList<QVariantMap> rows;
    while (st.step())
        rows.append(st.row());
    return rows;
}

void SqlStore::exec(const QString& sql, const QVariantList& params)
{
    query(sql, params);
}

} // namespace quillmar
