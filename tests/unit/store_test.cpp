/*
 * Tests an encrypted SQLite-backed store: its key-value table, its cache table, its outbox queue
 * of pending operations, the erase that keeps device settings, and the page-key derivation it can
 * run ahead of opening. Each fixture test opens a store in its own temporary directory. Some tests
 * close the store by leaving a scope and then reopen the same file to check what persists, how an
 * older table layout is upgraded, and that the file is encrypted. Many tests change tables
 * directly through exec and query to imitate outside edits or malformed rows. A separate helper
 * program on the same cipher library is started as a process, either to hold a lock or to read and
 * write the file for interoperability checks.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QPasswordDigestor>
#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>
#include <functional>

#include "core/failure.h"
#include "core/pbkdf2.h"
#include "core/sqlite_lib.h"
#include "core/store.h"
#include "outbox_item.h"
#include "test_support.h"

using namespace quillmar;

namespace {

// Passphrase for every store the fixture opens. Tests make a wrong key from it by replacing only
// its first character with 'f'.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Each test gets a fresh QTemporaryDir, so every store starts empty and its files are removed
// afterwards. open can be called again on the same directory to reopen the same database file.
struct StoreFixture : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<SqlStore> open(const QString& key = kKey)
    {
        // SqlStore::open is asynchronous; test::await blocks until the store is ready. A failed
        // open reaches the caller as a StoreFailure, as the wrong-key test below relies on.
        return test::await(SqlStore::open(key, dir.path()));
    }
    // The database file inside the test directory. Tests use it to inspect raw bytes, to remove
    // it, or to hand it to the helper program.
    QString dbPath() const { return SqlStore::databasePath(dir.path()); }
};

// The body mixes a fractional amount, a nested array of objects, a "__files" map and non-ASCII
// label text, and the creation time carries milliseconds in UTC. Whole-item equality checks
// therefore exercise each kind of field. Callers pass distinct op keys because the store rejects a
// duplicate one.
OutboxItem item(const QString& key, const QString& kind = QStringLiteral("payment.create"))
{
    const QJsonObject body{{QStringLiteral("contract_id"), QStringLiteral("local:abc")},
                           {QStringLiteral("amount"), 300.5},
                           {QStringLiteral("lines"), QJsonArray{QJsonObject{{QStringLiteral("x"), QStringLiteral("local:def")}}}},
                           {QStringLiteral("__files"), QJsonObject{{QStringLiteral("photo#1"), QStringLiteral("/tmp/a.jpg")}}}};
    return test::outboxItem(kind, QStringLiteral("/agency/payments.php"), body)
        .key(key)
        .label(QStringLiteral("Paiement 300 DH — « contrat »"))
        .createdAt(QDateTime(QDate(2025, 3, 1), QTime(9, 15, 42, 123), Qt::UTC));
}

} // namespace

// The loader must find the encrypting build of SQLite. On failure, lib.error carries the reason.
TEST(SqliteLibrary, TheEncryptingLibraryIsChosenBesideTheProgram)
{
    const SqliteLib& lib = SqliteLib::loadCipherLibrary();
    ASSERT_TRUE(lib.ok) << lib.error.toStdString();
    EXPECT_TRUE(lib.file.endsWith(QStringLiteral("libsqlite3mc.so"))) << lib.file.toStdString();
}

// Setting nullopt deletes a key and does nothing when the key is absent. Setting a key twice
// overwrites it instead of adding a row: the COUNT query proves one row remains.
TEST_F(StoreFixture, KeyValues)
{
    auto store = open();
    EXPECT_FALSE(store->kvGet(QStringLiteral("never")).has_value());
    store->kvSet(QStringLiteral("absent"), std::nullopt); // no-op
    store->kvSet(QStringLiteral("a"), QStringLiteral("1"));
    store->kvSet(QStringLiteral("a"), QStringLiteral("2"));
    EXPECT_EQ(store->kvGet(QStringLiteral("a")), QStringLiteral("2"));
    EXPECT_EQ(store->query(QStringLiteral("SELECT COUNT(*) AS n FROM kv WHERE k = 'a'")).first().value("n").toInt(), 1);
    store->kvSet(QStringLiteral("a"), std::nullopt);
    EXPECT_FALSE(store->kvGet(QStringLiteral("a")).has_value());
}

// The raw UPDATE backdates the entry to 2020. The second put must therefore refresh fetched_at as
// well as the text. `before` is taken one second before that put, so the stored time must be later
// than it.
TEST_F(StoreFixture, CachePutReplacesTextAndTime)
{
    auto store = open();
    EXPECT_FALSE(store->cacheGet(QStringLiteral("list:/agency/cars.php")).has_value());
    store->cachePut(QStringLiteral("list:/agency/cars.php"), QStringLiteral("[1]"));
    store->exec(QStringLiteral("UPDATE cache SET fetched_at = '2020-01-01T00:00:00.000000Z'"));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    store->cachePut(QStringLiteral("list:/agency/cars.php"), QStringLiteral("[2]"));
    const auto entry = store->cacheGet(QStringLiteral("list:/agency/cars.php"));
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->json, QStringLiteral("[2]"));
    EXPECT_GT(entry->fetchedAt, before);
    EXPECT_EQ(entry->fetchedAt.timeSpec(), Qt::UTC);
    const QString stored = store->query(QStringLiteral("SELECT fetched_at FROM cache")).first().value("fetched_at").toString();
    // The time is stored as ISO text with exactly six fractional digits and a trailing Z, and it
    // is read back as a UTC QDateTime.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z$")).match(stored).hasMatch())
        << stored.toStdString();

    store->exec(QStringLiteral("UPDATE cache SET fetched_at = 'hier'"));
    // A stored time that cannot be parsed surfaces as StoreFailure rather than as an invalid date.
    EXPECT_THROW(store->cacheGet(QStringLiteral("list:/agency/cars.php")), StoreFailure);
}

// Ids are positive and ascending, and outboxAll returns items in insertion order. Every field
// round-trips, and an absent localRef is stored as SQL NULL. outboxUpdate may change the op key,
// status, error and attempts. Adding a second item with an existing op key throws.
TEST_F(StoreFixture, OutboxKeepsOrderAndEveryField)
{
    auto store = open();
    OutboxItem a = item(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
    a.localRef = QStringLiteral("abc");
    a.form = true;
    OutboxItem b = item(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"), QStringLiteral("contract.return"));
    b.status = OutboxStatus::needsResolution;
    b.error = QStringLiteral("Contrat introuvable");
    b.attempts = 2;
    a = store->outboxAdd(a);
    b = store->outboxAdd(b);
    EXPECT_GT(a.id, 0);
    EXPECT_GT(b.id, a.id);

    const QList<OutboxItem> all = store->outboxAll();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0], a);
    EXPECT_EQ(all[1], b);
    EXPECT_FALSE(all[1].localRef.has_value());
    EXPECT_EQ(store->query(QStringLiteral("SELECT local_ref FROM outbox WHERE id = ?"), {b.id}).first().value("local_ref"),
              QVariant());

    b.opKey = QStringLiteral("cccccccccccccccccccccccccccccccc");
    b.status = OutboxStatus::pending;
    b.error.reset();
    b.attempts = 3;
    store->outboxUpdate(b);
    EXPECT_EQ(store->outboxAll()[1], b);

    EXPECT_THROW(store->outboxAdd(item(a.opKey)), StoreFailure); // UNIQUE op_key
    store->outboxDelete(a.id);
    ASSERT_EQ(store->outboxAll().size(), 1);
}

TEST_F(StoreFixture, OutboxReadsFollowEveryChangeOfTheTable)
{
    // Rows are decoded once and kept between reads: a change made by any
    // statement, with the same id and even the same length, shows at the next read.
    auto store = open();
    const OutboxItem a = store->outboxAdd(item(QStringLiteral("eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee")));
    ASSERT_EQ(store->outboxAll().first(), a);
    // These edits go straight to the table, bypassing the store. Each is followed by a read
    // through outboxAll or outboxGet that must reflect it.
    store->exec(QStringLiteral("UPDATE outbox SET body = ? WHERE id = ?"), {QStringLiteral(R"({"amount":9})"), a.id});
    EXPECT_EQ(store->outboxAll().first().body, (QJsonObject{{QStringLiteral("amount"), 9}}));
    store->exec(QStringLiteral("UPDATE outbox SET body = ? WHERE id = ?"), {QStringLiteral(R"({"amount":8})"), a.id});
    EXPECT_EQ(store->outboxGet(a.id)->body, (QJsonObject{{QStringLiteral("amount"), 8}}));
    store->exec(QStringLiteral("UPDATE outbox SET error = 'x', attempts = 4"));
    EXPECT_EQ(store->outboxAll().first().error, QStringLiteral("x"));
    EXPECT_EQ(store->outboxGet(a.id)->attempts, 4);
    store->exec(QStringLiteral("UPDATE outbox SET error = NULL"));
    EXPECT_FALSE(store->outboxAll().first().error.has_value());
    store->exec(QStringLiteral("DELETE FROM outbox"));
    EXPECT_TRUE(store->outboxAll().isEmpty());
    // Once the row is deleted, outboxGet yields an empty optional.
    EXPECT_FALSE(store->outboxGet(a.id));
}

// Reading is lenient for some columns and strict for others. A form value other than 0 or 1 reads
// as false, and an unknown status reads as pending. A body that is not a JSON object makes
// outboxAll throw StoreFailure.
TEST_F(StoreFixture, OutboxRowsReadLeniently)
{
    auto store = open();
    store->outboxAdd(item(QStringLiteral("dddddddddddddddddddddddddddddddd")));
    store->exec(QStringLiteral("UPDATE outbox SET form = 2, status = 'weird'"));
    const OutboxItem read = store->outboxAll().first();
    EXPECT_FALSE(read.form);
    EXPECT_EQ(read.status, OutboxStatus::pending);
    store->exec(QStringLiteral("UPDATE outbox SET body = '[1]'"));
    EXPECT_THROW(store->outboxAll(), StoreFailure);
}

TEST_F(StoreFixture, ALabelKeepsItsTemplateAndAnOlderFileGetsTheColumns)
{
    {
        auto store = open();
        OutboxItem templated = item(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
        templated.labelTemplate = QStringLiteral("Paiement {0} DH — {1}");
        templated.labelArgs = {QStringLiteral("300"), QStringLiteral("« contrat »")};
        templated = store->outboxAdd(templated);
        EXPECT_EQ(store->outboxAll().first(), templated);
        // A file written before the template columns: the table as it was, one item in it.
        store->exec(QStringLiteral("DELETE FROM outbox"));
        // The columns are dropped only after the table is emptied, and a row without them is then
        // inserted. This recreates a file in the older layout.
        store->exec(QStringLiteral("ALTER TABLE outbox DROP COLUMN label_args"));
        store->exec(QStringLiteral("ALTER TABLE outbox DROP COLUMN label_template"));
        store->exec(QStringLiteral("INSERT INTO outbox (op_key, kind, method, path, body, form, label, status, attempts, "
                                   "created_at) VALUES ('b', 'expense.create', 'POST', '/agency/expenses.php', '{}', 0, "
                                   "'Dépense 250 DH', 'pending', 0, '2025-03-01T09:15:42.123000Z')"));
    }
    auto store = open();
    const QList<OutboxItem> items = store->outboxAll();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first().label, QStringLiteral("Dépense 250 DH"));
    // A row from the older layout reads back with its plain label and an empty template.
    EXPECT_TRUE(items.first().labelTemplate.isEmpty());
    // The reopened file takes templated items again.
    OutboxItem next = item(QStringLiteral("cccccccccccccccccccccccccccccccc"));
    next.labelTemplate = QStringLiteral("Dépense {0} DH");
    next.labelArgs = {QStringLiteral("80")};
    next = store->outboxAdd(next);
    // After reopening, a templated item must round-trip again, so the reopened file has the
    // template columns once more.
    EXPECT_EQ(store->outboxAll().last(), next);
}

// Of all the kv keys, only the device key survives the wipe; session, map and total keys are
// erased along with every cache entry and every outbox item.
TEST_F(StoreFixture, WipeKeepsOnlyDeviceKeys)
{
    auto store = open();
    store->kvSet(QStringLiteral("device.lang"), QStringLiteral("ar"));
    for (const char* k : {"session.access", "session.refresh", "session.user", "map.abc", "total.list:/x"})
        store->kvSet(QString::fromLatin1(k), QStringLiteral("v"));
    store->cachePut(QStringLiteral("obj:/x"), QStringLiteral("{}"));
    store->outboxAdd(item(QStringLiteral("eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee")));
    store->wipe();
    EXPECT_EQ(store->kvGet(QStringLiteral("device.lang")), QStringLiteral("ar"));
    EXPECT_EQ(store->query(QStringLiteral("SELECT k FROM kv")).size(), 1);
    EXPECT_TRUE(store->query(QStringLiteral("SELECT k FROM cache")).isEmpty());
    EXPECT_TRUE(store->outboxAll().isEmpty());
}

TEST_F(StoreFixture, AWipeCutShortErasesNothing)
{
    auto store = open();
    store->kvSet(QStringLiteral("session.access"), QStringLiteral("A1"));
    store->cachePut(QStringLiteral("obj:/x"), QStringLiteral("{}"));
    const OutboxItem queued = store->outboxAdd(item(QStringLiteral("ffffffffffffffffffffffffffffffff")));
    // The last of the erase's statements fails.
    store->exec(QStringLiteral("CREATE TEMP TRIGGER keep_outbox BEFORE DELETE ON outbox "
                               "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END"));
    EXPECT_THROW(store->wipe(), StoreFailure);
    EXPECT_EQ(store->kvGet(QStringLiteral("session.access")), QStringLiteral("A1"));
    EXPECT_TRUE(store->cacheGet(QStringLiteral("obj:/x")));
    EXPECT_EQ(store->outboxGet(queued.id).value().opKey, queued.opKey);

    store->exec(QStringLiteral("DROP TRIGGER keep_outbox"));
    store->wipe(); // the connection is usable again: no transaction was left open
    EXPECT_FALSE(store->outboxGet(queued.id));
    // After a complete wipe, no agency data remains.
    EXPECT_FALSE(store->hasAgencyData());
}

// The cases are table-driven. The store is wiped before each case, so one case's data never
// affects the next. Device and session keys do not count as agency data; a map key, a list total,
// a cached answer or a queued operation each does.
TEST_F(StoreFixture, AgencyDataIsAnythingBeyondTheSessionAndDeviceKeys)
{
    struct Case {
        const char* name;
        std::function<void(SqlStore&)> put;
        bool expected;
    };
    const QString v = QStringLiteral("1");
    const std::vector<Case> cases = {
        {"device and session keys", [&](SqlStore& s) { s.kvSet(QStringLiteral("device.lang"), v); s.kvSet(QStringLiteral("session.agency"), v); }, false},
        {"an id mapping", [&](SqlStore& s) { s.kvSet(QStringLiteral("map.abc"), v); }, true},
        {"a list total", [&](SqlStore& s) { s.kvSet(QStringLiteral("total.list:/x"), v); }, true},
        {"a cached answer", [&](SqlStore& s) { s.cachePut(QStringLiteral("obj:/x"), QStringLiteral("{}")); }, true},
        {"a queued operation", [&](SqlStore& s) { s.outboxAdd(item(QStringLiteral("k"))); }, true},
    };
    auto store = open();
    for (const Case& c : cases) {
        store->wipe();
        c.put(*store);
        EXPECT_EQ(store->hasAgencyData(), c.expected) << c.name;
    }
}

TEST_F(StoreFixture, SecretsNeverReachTheFileInClearAndTheKeyMatters)
{
    const QByteArray token = "tok_7f3a9c2e51b84d06a1e2f3c4d5b6a798";
    const QByteArray row = "Berrada Youssef AB123456";
    {
        auto store = open();
        store->kvSet(QStringLiteral("session.access"), QString::fromLatin1(token));
        store->cachePut(QStringLiteral("list:/agency/customers.php"),
                        QStringLiteral("[{\"name\":\"%1\"}]").arg(QString::fromLatin1(row)));
    }
    // The store was closed at the end of the scope above. The file must hold neither the token nor
    // the cached row text, nor even the plain SQLite header, so the whole file, header included,
    // is encrypted.
    ASSERT_TRUE(QFile::exists(dbPath()));
    EXPECT_FALSE(test::fileContains(dbPath(), token));
    EXPECT_FALSE(test::fileContains(dbPath(), row));
    EXPECT_FALSE(test::fileContains(dbPath(), "SQLite format 3"));

    EXPECT_EQ(open()->kvGet(QStringLiteral("session.access")), QString::fromLatin1(token));
    // This key differs from kKey in its first character only. Opening with it must throw a
    // StoreFailure that carries a message.
    const QString other = QString(kKey).replace(0, 1, QLatin1Char('f'));
    try {
        open(other);
        FAIL() << "opened with another key";
    } catch (const StoreFailure& f) {
        EXPECT_FALSE(f.message().isEmpty());
    }
}

TEST_F(StoreFixture, APageKeyDerivedAheadIsTheCiphersOwnAndAnyMismatchFallsBackToThePassphrase)
{
    // With no database file there is no salt, so the returned future is invalid.
    EXPECT_FALSE(SqlStore::derivePageKey(kKey, dir.path()).valid()) << "no database, nothing to derive";
    open()->kvSet(QStringLiteral("device.lang"), QStringLiteral("ar"));

    // The key derived ahead is PBKDF2-HMAC-SHA256 over the file's salt, as the cipher derives it…
    const SqlStore::PageKeyFuture ahead = SqlStore::derivePageKey(kKey, dir.path());
    ASSERT_TRUE(ahead.valid());
    QFile file(dbPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The test reads the first 16 bytes of the file as the salt and compares the derived key
    // against Qt's PBKDF2 over that salt.
    const QByteArray salt = file.read(16);
    file.close();
    ASSERT_TRUE(ahead.get());
    EXPECT_EQ(ahead.get()->hex,
              QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, kKey.toUtf8(), salt, 64007, 32).toHex());
    // …and it is the key the opening uses: it reads the file whatever passphrase comes with it.
    EXPECT_EQ(test::await(SqlStore::open(QStringLiteral("not the passphrase"), dir.path(), ahead))
                  ->kvGet(QStringLiteral("device.lang")),
              QStringLiteral("ar"));

    // A key derived from another passphrase, or over a salt the file no longer has:
    // the library derives the key from the passphrase, as without one.
    const QString other = QString(kKey).replace(0, 1, QLatin1Char('f'));
    // This key comes from the wrong passphrase. The open must fall back to deriving from kKey and
    // still read the file.
    const SqlStore::PageKeyFuture wrong = SqlStore::derivePageKey(other, dir.path());
    EXPECT_EQ(test::await(SqlStore::open(kKey, dir.path(), wrong))->kvGet(QStringLiteral("device.lang")),
              QStringLiteral("ar"));
    // The WAL and shared-memory side files are removed too, so the recreated database starts
    // without leftovers from the old one. Its new salt makes the `ahead` key stale, and the open
    // must fall back to the passphrase again.
    ASSERT_TRUE(QFile::remove(dbPath()));
    QFile::remove(dbPath() + QStringLiteral("-wal"));
    QFile::remove(dbPath() + QStringLiteral("-shm"));
    open()->kvSet(QStringLiteral("device.lang"), QStringLiteral("fr"));
    EXPECT_EQ(test::await(SqlStore::open(kKey, dir.path(), ahead))->kvGet(QStringLiteral("device.lang")),
              QStringLiteral("fr"));
}

TEST_F(StoreFixture, AWriteWaitsOutALockAnotherProgramHoldsBriefly)
{
    auto store = open();
    store->kvSet(QStringLiteral("device.lang"), QStringLiteral("fr"));
    QProcess holder;
    // The helper prints "held" once it owns the lock and then keeps it for the duration given by
    // its last argument.
    holder.start(QDir(test::binDir()).filePath(QStringLiteral("mc_tool")),
                 {dbPath(), kKey, QStringLiteral("hold"), QStringLiteral("1500")});
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("held"));

    QElapsedTimer waited;
    waited.start();
    // This write must block for at least 500 ms and then succeed. The store therefore waits on a
    // busy database instead of failing at once.
    store->kvSet(QStringLiteral("device.lang"), QStringLiteral("ar"));
    EXPECT_GE(waited.elapsed(), 500) << "the other program's lock was not in the way";
    EXPECT_EQ(store->kvGet(QStringLiteral("device.lang")), QStringLiteral("ar"));
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(holder.exitCode(), 0) << holder.readAllStandardError().toStdString();
}

TEST_F(StoreFixture, FileFormatIsTheLibraryDefault)
{
    const QString tool = QDir(test::binDir()).filePath(QStringLiteral("mc_tool"));
    // The directory is created first because the helper writes the file before any store has
    // opened there.
    QDir().mkpath(QFileInfo(dbPath()).absolutePath());
    // Written by a separate program on the same library, read by the store…
    auto r = test::runProcess(tool, {dbPath(), kKey, QStringLiteral("set"), QStringLiteral("device.lang"), QStringLiteral("ar")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    {
        auto store = open();
        EXPECT_EQ(store->kvGet(QStringLiteral("device.lang")), QStringLiteral("ar"));
        store->kvSet(QStringLiteral("session.user"), QStringLiteral("{\"first_name\":\"Salma\"}"));
    }
    // …and the reverse.
    r = test::runProcess(tool, {dbPath(), kKey, QStringLiteral("get"), QStringLiteral("session.user")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QByteArray("{\"first_name\":\"Salma\"}"));
    // The wrong key does not read it.
    r = test::runProcess(tool, {dbPath(), QStringLiteral("wrong"), QStringLiteral("get"), QStringLiteral("session.user")});
    // With the wrong key, the helper must fail and exit with a nonzero code.
    EXPECT_NE(r.exitCode, 0);
}

// The page key's derivation, by either engine, against Qt's own PBKDF2: keys
// of one block and longer (hashed first), salts whose last block needs one or
// two padded blocks (55/56 bytes with the block index), one round and many.
TEST(Pbkdf2, BothEnginesGiveTheStandardDerivation)
{
    struct Case {
        int passphrase, salt, rounds;
    };
    // Each case gives the passphrase length, the salt length and the round count.
    const Case cases[] = {{64, 16, 64007}, {64, 16, 1}, {64, 16, 2}, {0, 0, 3},     {10, 51, 5},
                          {65, 52, 5},     {100, 55, 4}, {1, 56, 3}, {63, 64, 1000}, {200, 130, 7}};
    // The library engine is always checked; the Fastest engine is added only when the processor
    // has SHA instructions.
    std::vector<Sha256Engine> engines{Sha256Engine::Library};
    if (hasShaInstructions())
        engines.push_back(Sha256Engine::Fastest);
    else
        std::printf("this processor has no SHA instructions: the library's engine alone is checked\n");
    for (const Case& c : cases) {
        // Passphrase and salt are filled with fixed byte patterns, so every run derives the same
        // inputs.
        QByteArray passphrase(c.passphrase, Qt::Uninitialized), salt(c.salt, Qt::Uninitialized);
        for (int i = 0; i < c.passphrase; ++i)
            passphrase[i] = char(i * 7 + 3);
        for (int i = 0; i < c.salt; ++i)
            salt[i] = char(255 - i * 13);
        const QByteArray expected =
            QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, passphrase, salt, c.rounds, 32);
        for (const Sha256Engine engine : engines)
            EXPECT_EQ(pbkdf2HmacSha256(passphrase, salt, c.rounds, engine).toHex(), expected.toHex())
                << "key " << c.passphrase << " bytes, salt " << c.salt << " bytes, " << c.rounds << " rounds, engine "
                << int(engine);
    }
    // Zero rounds yields an empty result instead of a key.
    EXPECT_TRUE(pbkdf2HmacSha256("key", "salt", 0).isEmpty());
}
