/*
 * Unit tests for SyncService, the outbox that stores queued API operations and sends them to a
 * server in passes. The first group checks pure rules with table-driven cases: which subjects an
 * item touches, how a failed reply is classified, and the shape of new idempotency keys. The
 * second group uses the SyncTest fixture, which joins a gtest fixture with ApiEnv (scripted
 * server, store, api client, session) and builds one signed-in SyncService over them. Each of
 * those tests queues operations, scripts replies, runs flush() or waits for a scheduled pass, then
 * checks the logged requests, the stored rows and the emitted signals.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>

#include "api_fixture.h"
#include "core/failure.h"
#include "core/sync.h"
#include "outbox_item.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;
using namespace std::chrono_literals;

namespace {

// Builds an OutboxItem without storing it, for the pure subject rules. The first argument to
// test::outboxItem is left empty. localRef becomes the item's own reference, so "abc" shows up as
// the subject "local:abc".
OutboxItem op(const QString& path, const QJsonObject& body = {}, std::optional<QString> localRef = std::nullopt)
{
    return test::outboxItem(QString(), path, body).localRef(std::move(localRef));
}

// A QSet has no order, so its contents are copied into a list and sorted. This lets each case
// compare against a fixed, alphabetically ordered expected list.
QStringList sorted(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

} // namespace

// ----------------------------------------------------------------- pure rules

TEST(SyncRules, SubjectsOfAnItem)
{
    struct Case {
        const char* name;
        OutboxItem item;
        QStringList expected;
    };
    // Local references sit inside an object within an array, directly as an array element, and two
    // objects deep. The number 7 shows that non-string elements add nothing, so this body yields
    // exactly local:c1, local:c2 and local:c3.
    const QJsonObject nested{{u"lines"_s, QJsonArray{QJsonObject{{u"car"_s, u"local:c1"_s}}, u"local:c2"_s, 7}},
                             {u"deep"_s, QJsonObject{{u"x"_s, QJsonObject{{u"y"_s, u"local:c3"_s}}}}}};
    // contracts.php and any contract_* path map the id query value to contract:<id>, and
    // car_photos maps to car:<id>. Other paths keep their file stem, so customers.php?id=5 gives
    // customers:5. Top-level contract_id, car_id and customer_id add subjects, but a body id
    // holding local:r1 counts only as a reference, and ids below the top level are ignored. A
    // gps_rules action gives path:action:car_id, with an empty tail when there is no car_id, plus
    // car:6 when car_id=6 is present.
    const std::vector<Case> cases = {
        {"nothing", op(u"/agency/expenses.php"_s, {{u"amount"_s, 5}}), {}},
        {"own reference", op(u"/agency/customers.php"_s, {}, u"abc"_s), {u"local:abc"_s}},
        {"references at any depth", op(u"/agency/x.php"_s, nested), {u"local:c1"_s, u"local:c2"_s, u"local:c3"_s}},
        {"contracts path", op(u"/agency/contracts.php?id=12"_s), {u"contract:12"_s}},
        {"contract_* path", op(u"/agency/contract_photos.php?action=add&id=9"_s), {u"contract:9"_s}},
        {"car path", op(u"/agency/car_photos.php?id=3"_s), {u"car:3"_s}},
        {"other path keeps its name", op(u"/agency/customers.php?id=5"_s), {u"customers:5"_s}},
        {"path without id", op(u"/agency/stock.php?action=movement"_s), {}},
        {"body ids",
         op(u"/agency/payments.php"_s, {{u"contract_id"_s, 4}, {u"car_id"_s, u"8"_s}, {u"customer_id"_s, 5}}),
         {u"car:8"_s, u"contract:4"_s, u"customer:5"_s}},
        {"local body id is only a reference",
         op(u"/agency/contracts.php"_s, {{u"customer_id"_s, u"local:r1"_s}}, u"r2"_s),
         {u"local:r1"_s, u"local:r2"_s}},
        {"nested ids are not body ids", op(u"/agency/x.php"_s, {{u"inner"_s, QJsonObject{{u"car_id"_s, 1}}}}), {}},
        {"a settings save is one subject",
         op(u"/agency/gps_rules.php?action=save_agency_settings"_s),
         {u"/agency/gps_rules.php:save_agency_settings:"_s}},
        {"a car's settings save",
         op(u"/agency/gps_rules.php?action=save_car_rules&car_id=6"_s),
         {u"/agency/gps_rules.php:save_car_rules:6"_s, u"car:6"_s}},
    };
    // Each case's name is streamed into the failure message, so a mismatch points at the case.
    for (const Case& c : cases)
        EXPECT_EQ(sorted(SyncService::subjectsOf(c.item)), c.expected) << c.name;
}

TEST(SyncRules, FailureClasses)
{
    struct Case {
        int status;
        const char* code;
        FailureClass expected;
    };
    // Only 401 with code unauthorized stops everything. The listed 2xx and 3xx statuses, 408, 429,
    // 5xx, and request_in_progress under 409 or 422 are transient. Every other listed case is not
    // transient, including 407, 499, and 409 or 422 with another code.
    const std::vector<Case> cases = {
        {401, "unauthorized", FailureClass::stopsEverything},
        {200, "", FailureClass::transient}, // a success that is not JSON
        {302, "", FailureClass::transient}, // a redirect: never an accepted operation
        {307, "", FailureClass::transient},
        {204, "", FailureClass::transient},
        {408, "", FailureClass::transient},
        {429, "", FailureClass::transient},
        {500, "", FailureClass::transient},
        {503, "", FailureClass::transient},
        {409, "request_in_progress", FailureClass::transient},
        {422, "request_in_progress", FailureClass::transient},
        {409, "conflict", FailureClass::notTransient},
        {400, "", FailureClass::notTransient},
        {403, "forbidden", FailureClass::notTransient},
        {404, "", FailureClass::notTransient},
        {407, "", FailureClass::notTransient},
        {422, "validation", FailureClass::notTransient},
        {430, "", FailureClass::notTransient},
        {499, "", FailureClass::notTransient},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classifyFailure(ApiFailure(c.status, u"m"_s, QString::fromLatin1(c.code))), c.expected)
            << c.status << " " << c.code;
    }
}

TEST(SyncRules, NewKeysAreRandomLowerCaseHex)
{
    // A key must be exactly 32 lower-case hex characters from start to end.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString key = SyncService::newKey();
        EXPECT_TRUE(hex.match(key).hasMatch()) << key.toStdString();
        seen.insert(key);
    }
    // A QSet keeps one copy of each key, so a size of 200 shows that no key repeated in this
    // sample.
    EXPECT_EQ(seen.size(), 200);
}

// ------------------------------------------------------------ against a server

namespace {

// The scripted server sees every request under this prefix, so routes are registered as kPrefix
// plus the operation path.
const QString kPrefix = QStringLiteral("/api/v1");
const QString kCustomers = QStringLiteral("/agency/customers.php");
const QString kQuick = QStringLiteral("/agency/quick_contract.php");
// The error stored on an item whose local reference points at an item that was refused or
// discarded.
const QString kDepends = QString::fromUtf8("Dépend d'une opération qui n'a pas pu être envoyée.");
// The error stored on an upload whose local file no longer exists when the pass builds the
// request.
const QString kMissingPhoto = QString::fromUtf8("Une photo enregistrée sur cet ordinateur est introuvable.");

// A 201 reply carrying a server id. When the sent item has a local reference, the service records
// this id in the store under map.<ref>.
ScriptedReply created(qint64 id)
{
    return ScriptedReply::json(201, {{u"id"_s, id}});
}

// A JSON error reply. Its error field is the code the classification reads, and its message
// becomes the item's stored error.
ScriptedReply refused(int status, const char* code = "injected_fault", const char* message = "Erreur simulée")
{
    return ScriptedReply::json(status,
                               {{u"error"_s, QString::fromUtf8(code)}, {u"message"_s, QString::fromUtf8(message)}});
}

// ApiEnv supplies store, api, session, server and dir. Bases are built before members, so sync can
// be constructed from them. The constructor signs in so that passes are allowed to run.
struct SyncTest : ::testing::Test, ApiEnv {
    SyncService sync{*store, api, session};

    SyncTest() { signedIn(); }

    // Stores one operation through the service with a fixed label and default method and kind.
    // enqueue only schedules a pass, so tests that call flush() right afterwards run the pass
    // themselves.
    OutboxItem queue(const QString& path, const QJsonObject& body = {}, std::optional<QString> localRef = std::nullopt,
                     const QString& method = u"POST"_s, const QString& kind = u"expense.create"_s)
    {
        return sync.enqueue({.kind = kind,
                             .label = u"Opération"_s,
                             .method = method,
                             .path = path,
                             .body = body,
                             .localRef = std::move(localRef)});
    }

    // Runs one pass to completion by waiting on its coroutine. A StoreFailure raised inside the
    // pass reaches the caller, as one test below relies on.
    void flush() { awaitVoid(sync.flush()); }

    /// The stored item with this id, or none when it was deleted.
    std::optional<OutboxItem> stored(qint64 id)
    {
        // Scans items() linearly by id. An item that was sent or discarded yields nullopt.
        for (const OutboxItem& item : sync.items()) {
            if (item.id == id)
                return item;
        }
        return std::nullopt;
    }

    // Writes a small file into the fixture's dir and returns its path. A failed open is reported
    // through EXPECT, but the path is still returned.
    QString tempFile(const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg bytes");
        return path;
    }
};

} // namespace

TEST_F(SyncTest, ResolveReplacesReferencesAtAnyDepth)
{
    // Mappings from local references to server ids live in the store under map.<ref>. A numeric
    // value is substituted as a JSON number; other text, such as C-7, is substituted as a string.
    store->kvSet(u"map.a1"_s, u"41"_s);
    store->kvSet(u"map.b2"_s, u"C-7"_s);
    // "locale: unchanged" does not start with the exact local: prefix, so it passes through
    // untouched alongside the boolean.
    const QJsonObject body{{u"customer_id"_s, u"local:a1"_s},
                           {u"lines"_s, QJsonArray{QJsonObject{{u"ref"_s, u"local:b2"_s}}, u"local:a1"_s, 3}},
                           {u"note"_s, u"locale: unchanged"_s},
                           {u"flag"_s, true}};
    const QJsonObject expected{{u"customer_id"_s, 41},
                               {u"lines"_s, QJsonArray{QJsonObject{{u"ref"_s, u"C-7"_s}}, 41, 3}},
                               {u"note"_s, u"locale: unchanged"_s},
                               {u"flag"_s, true}};
    EXPECT_EQ(sync.resolve(body).toObject(), expected);
    // The substituted id must be a JSON double rather than the string "41", so the server receives
    // a number.
    EXPECT_TRUE(sync.resolve(body).toObject().value(u"customer_id"_s).isDouble());

    // A reference with no map entry throws Unresolved, even inside an array. The exception carries
    // the reference without its local: prefix.
    try {
        sync.resolve(QJsonObject{{u"deep"_s, QJsonArray{u"local:zz"_s}}});
        ADD_FAILURE() << "no Unresolved";
    } catch (const Unresolved& u) {
        EXPECT_EQ(u.reference(), u"zz"_s);
    }
}

TEST_F(SyncTest, OperationsQueuedTogetherAreStoredAllOrNone)
{
    // A lambda, so each enqueueAll call gets a fresh pair: a quick contract with local reference
    // r1, and a photos operation whose body refers to r1.
    const auto pair = [] {
        return QList<Operation>{
            {.kind = u"contract.quick"_s, .label = u"Contrat"_s, .path = kQuick, .localRef = u"r1"_s},
            {.kind = u"contract.photos"_s,
             .label = u"Photos"_s,
             .path = u"/agency/contract_damage.php"_s,
             .body = {{u"contract_id"_s, u"local:r1"_s}}}};
    };
    // The store refuses the second one: the first is not kept either.
    store->exec(u"CREATE TEMP TRIGGER refuse_photos BEFORE INSERT ON outbox WHEN NEW.kind = 'contract.photos' "
                "BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s);
    // The trigger aborts the second insert. The resulting StoreFailure leaves neither the table
    // nor the snapshot holding the first row.
    EXPECT_THROW(sync.enqueueAll(pair()), StoreFailure);
    EXPECT_TRUE(sync.items().isEmpty());
    EXPECT_TRUE(sync.snapshot().isEmpty());

    store->exec(u"DROP TRIGGER refuse_photos"_s);
    server.on(kPrefix + kQuick, created(40));
    server.on(kPrefix + u"/agency/contract_damage.php"_s, created(41));
    const QList<OutboxItem> added = sync.enqueueAll(pair());
    ASSERT_EQ(added.size(), 2);
    // Right after the call, both snapshot() and items() equal the returned list, in enqueue order.
    EXPECT_EQ(sync.snapshot(), added);
    EXPECT_EQ(sync.items(), added);
}

TEST_F(SyncTest, EnqueueStoresAPendingItemAndSendsItAfterTheCurrentWork)
{
    server.on(kPrefix + u"/agency/expenses.php"_s, created(5));
    QSignalSpy changed(&sync, &SyncService::changed);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    const OutboxItem item = sync.enqueue({.kind = u"expense.create"_s,
                                          .label = u"Dépense 80 DH"_s,
                                          .path = u"/agency/expenses.php"_s,
                                          .body = {{u"amount"_s, 80}},
                                          .form = true});

    // A fresh item is pending with no attempts, no error and no local reference, and has a new
    // 32-hex key. The stored row matches it field for field.
    EXPECT_GT(item.id, 0);
    EXPECT_EQ(item.status, OutboxStatus::pending);
    EXPECT_EQ(item.attempts, 0);
    EXPECT_FALSE(item.error.has_value());
    EXPECT_FALSE(item.localRef.has_value());
    EXPECT_TRUE(item.form);
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(item.opKey).hasMatch());
    EXPECT_GE(item.createdAt, before);
    EXPECT_EQ(stored(item.id), item);
    // enqueue emits changed exactly once.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing is sent inside enqueue";

    // The pass scheduled by enqueue runs once the event loop turns. waitUntil spins the loop until
    // the queue is empty and no pass is busy.
    ASSERT_TRUE(waitUntil([&] { return sync.items().isEmpty() && !sync.busy(); }));
    ASSERT_EQ(server.requests().size(), 1);
    // The item's key travels as X-Idempotency-Key. Because form is true, the body is sent as form
    // fields, with the number 80 as the text "80".
    EXPECT_EQ(server.requests()[0].header("X-Idempotency-Key"), item.opKey.toUtf8());
    EXPECT_EQ(server.requests()[0].formItems(), (QList<std::pair<QString, QString>>{{u"amount"_s, u"80"_s}}));
}

TEST_F(SyncTest, OfflineCustomerThenContractSendsTheServerIdAsAnInteger)
{
    server.on(kPrefix + kCustomers, created(41));
    server.on(kPrefix + kQuick, created(9));
    // The customer gets local reference r1 and the contract gets k1. The contract body names r1
    // both at top level and inside a drivers array.
    const OutboxItem customer =
        queue(kCustomers, {{u"first_name"_s, u"Amal"_s}}, u"r1"_s, u"POST"_s, u"customer.create"_s);
    const OutboxItem contract = queue(kQuick,
                                      {{u"customer_id"_s, u"local:r1"_s},
                                       {u"car_id"_s, 3},
                                       {u"drivers"_s, QJsonArray{QJsonObject{{u"customer_id"_s, u"local:r1"_s}}}}},
                                      u"k1"_s, u"POST"_s, u"contract.quick"_s);
    QSignalSpy syncChanged(&sync, &SyncService::changed);
    QSignalSpy sessionChanged(&session, &Session::changed);

    flush();

    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].path, kPrefix + kCustomers);
    EXPECT_EQ(server.requests()[0].header("X-Idempotency-Key"), customer.opKey.toUtf8());
    const QJsonObject sent = server.requests()[1].json();
    EXPECT_EQ(server.requests()[1].header("X-Idempotency-Key"), contract.opKey.toUtf8());
    // After the customer's 201 with id 41, map.r1 holds "41". The contract's body is resolved
    // before it is sent, so both customer_id values go out as the number 41.
    EXPECT_TRUE(sent.value(u"customer_id"_s).isDouble());
    EXPECT_EQ(sent.value(u"customer_id"_s).toInteger(), 41);
    EXPECT_EQ(sent.value(u"drivers"_s).toArray()[0].toObject().value(u"customer_id"_s).toInteger(), 41);
    EXPECT_EQ(kv(u"map.r1"_s), u"41"_s);
    EXPECT_EQ(kv(u"map.k1"_s), u"9"_s);
    EXPECT_TRUE(sync.items().isEmpty());
    // generation rises by one for this pass, although the pass sent two items.
    EXPECT_EQ(sync.generation(), 1);
    EXPECT_FALSE(sync.busy());
    EXPECT_EQ(syncChanged.count(), 2) << "start and end of the pass";
    EXPECT_GE(sessionChanged.count(), 1) << "touchSync";
}

TEST_F(SyncTest, RefusedCreationSetsItsDependentAsideAndRetryBringsBothBack)
{
    // server.queue scripts one reply for this route only. A 422 with code validation is not
    // transient.
    server.queue(kPrefix + kCustomers, refused(422, "validation", "Téléphone invalide"));
    const OutboxItem customer = queue(kCustomers, {{u"phone"_s, u"x"_s}}, u"r1"_s, u"POST"_s, u"customer.create"_s);
    const OutboxItem contract =
        queue(kQuick, {{u"customer_id"_s, u"local:r1"_s}}, u"k1"_s, u"POST"_s, u"contract.quick"_s);
    const OutboxItem payment = queue(u"/agency/payments.php"_s, {{u"contract_id"_s, u"local:k1"_s}});

    flush();

    ASSERT_EQ(server.requests().size(), 1) << "only the customer is tried";
    const auto c1 = stored(customer.id), k1 = stored(contract.id), p1 = stored(payment.id);
    ASSERT_TRUE(c1 && k1 && p1);
    // The refused customer keeps the server's message and is not counted as an attempt. The
    // contract, which names local:r1, gets kDepends. The payment, which names local:k1, is set
    // aside because its creator is set aside too, so three items are blocked.
    EXPECT_EQ(c1->status, OutboxStatus::needsResolution);
    EXPECT_EQ(c1->error, u"Téléphone invalide"_s);
    EXPECT_EQ(c1->attempts, 0);
    EXPECT_EQ(k1->status, OutboxStatus::needsResolution);
    EXPECT_EQ(k1->error, kDepends);
    EXPECT_EQ(p1->status, OutboxStatus::needsResolution) << "its creator is itself set aside";
    EXPECT_EQ(sync.blocked(), 3);
    // Nothing was accepted, so generation stays 0.
    EXPECT_EQ(sync.generation(), 0);

    // The customer's retry brings back what waits on it directly, with new keys.
    server.on(kPrefix + kCustomers, created(41));
    server.on(kPrefix + kQuick, created(9));
    server.on(kPrefix + u"/agency/payments.php"_s, created(70));
    // retry puts the item back to pending with no error, zero attempts and a fresh key. Items
    // naming its local reference directly come back the same way; the payment, one step further
    // away, does not.
    sync.retry(*c1);
    const auto c2 = stored(customer.id), k2 = stored(contract.id), p2 = stored(payment.id);
    for (const auto& [before, after] : {std::pair{c1, c2}, std::pair{k1, k2}}) {
        EXPECT_EQ(after->status, OutboxStatus::pending);
        EXPECT_FALSE(after->error.has_value());
        EXPECT_EQ(after->attempts, 0);
        EXPECT_NE(after->opKey, before->opKey);
    }
    EXPECT_EQ(p2->status, OutboxStatus::needsResolution) << "the payment names the contract, not the customer";

    // The retry schedules a pass. Once the contract row is gone, the last request is the contract,
    // sent with id 41 under its new key.
    ASSERT_TRUE(waitUntil([&] { return !stored(contract.id) && !sync.busy(); }));
    EXPECT_EQ(server.requests().last().json().value(u"customer_id"_s).toInteger(), 41);
    EXPECT_EQ(server.requests().last().header("X-Idempotency-Key"), k2->opKey.toUtf8());

    // Retrying the payment alone brings it back. map.k1 now holds 9, so contract_id is sent as the
    // number 9.
    sync.retry(*p2);
    ASSERT_TRUE(waitUntil([&] { return sync.items().isEmpty() && !sync.busy(); }));
    EXPECT_EQ(server.requests().last().json().value(u"contract_id"_s).toInteger(), 9);
}

TEST_F(SyncTest, DiscardedCreationSetsItsDependentAside)
{
    const OutboxItem customer = queue(kCustomers, {}, u"r1"_s);
    const OutboxItem contract = queue(kQuick, {{u"customer_id"_s, u"local:r1"_s}});
    // Discarding the creator removes it, so its dependent can no longer resolve. The dependent is
    // set aside with kDepends, and no request is sent.
    sync.discard(customer);
    flush();
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(stored(contract.id)->status, OutboxStatus::needsResolution);
    EXPECT_EQ(stored(contract.id)->error, kDepends);
}

TEST_F(SyncTest, FailureClassesDecideWhatThePassDoes)
{
    // Sent means the row is gone. Pending means it still waits with an error. Aside means
    // needsResolution. Untried means still pending with no error, because the pass stopped before
    // reaching it.
    enum Fate {
        Sent,
        Pending,
        Aside,
        Untried
    };
    struct Expect {
        Fate fate;
        int attempts;
    };
    struct Case {
        const char* name;
        QList<ScriptedReply> replies; ///< in request order; later requests succeed
        std::vector<Expect> items;    ///< five unrelated items
        // The total number of requests the server logs for the case, including fallback successes.
        int requests;
    };
    const ScriptedReply notJson = ScriptedReply::raw(200, "<html>ok</html>", "text/html");
    // Tracing the second case: a 503 makes the count one, the 201 resets it, and two more 503s
    // bring it to two, so item five is still sent, for five requests. In the third case, the 422
    // sets item two aside without a reset; 500 and 502 then make three, so item five is untried. A
    // hang ends the pass with no attempt and no error recorded.
    const std::vector<Case> cases = {
        {"three transient failures end the pass",
         {refused(503), refused(503), refused(503)},
         {{Pending, 1}, {Pending, 1}, {Pending, 1}, {Untried, 0}, {Untried, 0}},
         3},
        {"a success resets the count",
         {refused(503), created(1), refused(503), refused(503)},
         {{Pending, 1}, {Sent, 0}, {Pending, 1}, {Pending, 1}, {Sent, 0}},
         5},
        {"a refusal set aside does not reset the count",
         {refused(500), refused(422), refused(500), refused(502)},
         {{Pending, 1}, {Aside, 0}, {Pending, 1}, {Pending, 1}, {Untried, 0}},
         4},
        {"request in progress is transient, another 409 is set aside",
         {refused(409, "request_in_progress"), refused(409, "conflict"), refused(429), refused(408)},
         {{Pending, 1}, {Aside, 0}, {Pending, 1}, {Pending, 1}, {Untried, 0}},
         4},
        {"a success that is not JSON is transient",
         {notJson},
         {{Pending, 1}, {Sent, 0}, {Sent, 0}, {Sent, 0}, {Sent, 0}},
         5},
        {"network trouble ends the pass without an attempt",
         {created(1), ScriptedReply::hang()}, // no answer within the time limit
         {{Sent, 0}, {Untried, 0}, {Untried, 0}, {Untried, 0}, {Untried, 0}},
         2},
    };
    // Every request without a queued reply succeeds, so only the scripted replies fail, in order.
    server.setFallback([](const ReceivedRequest&) { return created(99); });
    // Short limits let the hanging reply in the last case time out after about half a second.
    api.setLimits({500ms, 500ms, 500ms});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One service is reused across cases, so the previous case's items are discarded and the
        // request log is cleared first.
        for (const OutboxItem& item : sync.items())
            sync.discard(item);
        server.clearLog();
        // Queued without a path, these replies answer the next requests in order, whatever route
        // they hit.
        for (const ScriptedReply& reply : c.replies)
            server.queue(reply);
        QList<OutboxItem> items;
        // Each item names a different car_id. No subject is shared, so one item's failure holds
        // none of the others back.
        for (int i = 0; i < 5; ++i)
            items.append(queue(u"/agency/car_costs.php"_s, {{u"car_id"_s, i + 1}}));

        flush();

        EXPECT_EQ(server.requests().size(), c.requests);
        for (int i = 0; i < 5; ++i) {
            const auto now = stored(items[i].id);
            const Expect& e = c.items[size_t(i)];
            if (e.fate == Sent) {
                EXPECT_FALSE(now.has_value()) << i;
                continue;
            }
            ASSERT_TRUE(now.has_value()) << i;
            EXPECT_EQ(now->status, e.fate == Aside ? OutboxStatus::needsResolution : OutboxStatus::pending) << i;
            EXPECT_EQ(now->attempts, e.attempts) << i;
            // A transient failure and being set aside both keep the item's original key.
            EXPECT_EQ(now->opKey, items[i].opKey) << i;
            // An item has an error exactly when it received a reply, so untried items have none.
            EXPECT_EQ(now->error.has_value(), e.fate != Untried) << i;
        }
    }
}

TEST_F(SyncTest, TransientFailureKeepsTheErrorAndTheKeyForTheNextPass)
{
    // A 200 that is not JSON is transient. The item stays pending with a generic error, and the
    // next pass sends it again carrying the same X-Idempotency-Key.
    server.queue(ScriptedReply::raw(200, "not json", "text/plain"));
    server.queue(created(3));
    const OutboxItem item = queue(u"/agency/expenses.php"_s, {{u"amount"_s, 12}});

    flush();
    ASSERT_TRUE(stored(item.id));
    EXPECT_EQ(stored(item.id)->error, u"Réponse inattendue du serveur."_s);
    EXPECT_EQ(stored(item.id)->status, OutboxStatus::pending);
    EXPECT_EQ(sync.generation(), 0);

    flush();
    EXPECT_FALSE(stored(item.id));
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].header("X-Idempotency-Key"), server.requests()[1].header("X-Idempotency-Key"));
    EXPECT_EQ(sync.generation(), 1);
}

TEST_F(SyncTest, ARedirectedOperationIsNotAccepted)
{
    const QString moved = kPrefix + u"/moved.php"_s;
    server.on(moved, created(99));
    // Each redirect status is tried in turn on the same route. Every redirect reply carries an id
    // in its body.
    for (const int status : {301, 302, 303, 307}) {
        SCOPED_TRACE(status);
        // The redirect carries what an acceptance would: it must not be read as one.
        server.queue(ScriptedReply::redirect(status, server.url(moved), R"({"id":55})"));
        const OutboxItem item = queue(kCustomers, {{u"name"_s, u"Karim"_s}}, u"r1"_s);

        flush();

        const auto now = stored(item.id);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->status, OutboxStatus::pending);
        // The redirect counts as one transient attempt with its own message. No mapping is
        // recorded for r1, and generation stays 0.
        EXPECT_EQ(now->attempts, 1);
        EXPECT_EQ(now->error,
                  u"Le serveur renvoie vers une autre adresse. Vérifiez l'adresse du serveur et la connexion."_s);
        EXPECT_FALSE(kv(u"map.r1"_s));
        EXPECT_EQ(sync.generation(), 0);
        // Discarding the item lets the next status start from an empty queue.
        sync.discard(*now);
    }
    // The redirect was never followed: the moved route received no request.
    EXPECT_EQ(server.count(moved), 0);
}

TEST_F(SyncTest, OperationsOnOneSubjectStayInOrder)
{
    // Both PATCH items and the first payment share the subject contract:12, one through the path's
    // id and one through the body's contract_id. The other payment's subject is contract:13.
    const QString notes = u"/agency/contract_notes.php?id=12"_s;
    server.queue(refused(503));
    server.setFallback([](const ReceivedRequest&) { return created(1); });
    const OutboxItem first = queue(notes, {{u"notes"_s, u"un"_s}}, std::nullopt, u"PATCH"_s, u"contract.notes"_s);
    const OutboxItem second = queue(notes, {{u"notes"_s, u"deux"_s}}, std::nullopt, u"PATCH"_s, u"contract.notes"_s);
    const OutboxItem payment = queue(u"/agency/payments.php"_s, {{u"contract_id"_s, 12}});
    const OutboxItem other = queue(u"/agency/payments.php"_s, {{u"contract_id"_s, 13}});

    flush();

    ASSERT_EQ(server.requests().size(), 2) << "the first update fails, the second and the payment wait";
    EXPECT_EQ(server.requests()[1].json().value(u"contract_id"_s).toInt(), 13);
    // After an item on a subject fails, later items on that subject are skipped in that pass, with
    // no attempt or error. The item on contract 13 still goes through.
    EXPECT_TRUE(stored(second.id) && stored(second.id)->attempts == 0 && !stored(second.id)->error);
    EXPECT_TRUE(stored(payment.id) && stored(payment.id)->attempts == 0);
    EXPECT_FALSE(stored(other.id));

    // The second pass sends the three held items in queue order: "un", "deux", then the payment
    // for 12.
    flush();

    ASSERT_EQ(server.requests().size(), 5);
    EXPECT_EQ(server.requests()[2].json().value(u"notes"_s).toString(), u"un"_s);
    EXPECT_EQ(server.requests()[3].json().value(u"notes"_s).toString(), u"deux"_s);
    EXPECT_EQ(server.requests()[4].json().value(u"contract_id"_s).toInt(), 12);
    EXPECT_TRUE(sync.items().isEmpty());
    (void)first;
}

TEST_F(SyncTest, AnAcceptedOperationLeavesTheQueueWhileTheNextIsOnItsWay)
{
    server.queue(created(1));
    // The second reply is delayed 300 ms so the test can look between the two answers.
    server.queue(created(2).after(300ms));
    const OutboxItem a = queue(u"/agency/expenses.php"_s, {{u"amount"_s, 1}});
    const OutboxItem b = queue(u"/agency/expenses.php"_s, {{u"amount"_s, 2}});

    // Pending and start run the coroutine without blocking, so the test can observe the service
    // while the pass is still in flight.
    Pending<int> pass;
    auto wrap = [](SyncService* s) -> QCoro::Task<int> {
        co_await s->flush();
        co_return 0;
    };
    start(wrap(&sync), pass);
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));
    // The second answer is 300 ms away: the first one's removal is written meanwhile.
    ASSERT_TRUE(waitUntil([&] { return !stored(a.id); }, 200ms));
    EXPECT_TRUE(stored(b.id));
    // sendingId names the item whose request is currently in flight.
    EXPECT_EQ(sync.sendingId(), b.id);

    ASSERT_TRUE(waitUntil([&] { return pass.done; }));
    EXPECT_TRUE(sync.items().isEmpty());
}

TEST_F(SyncTest, AServiceGoneWhileTheNextOperationTravelsWritesNothingMore)
{
    server.queue(created(1));
    // The second reply is delayed 2 s, far longer than the service lives in this test.
    server.queue(created(2).after(2s));
    auto gone = std::make_unique<SyncService>(*store, api, session);
    const auto expense = [](int amount) {
        return Operation{.kind = u"expense.create"_s,
                         .label = u"Dépense"_s,
                         .path = u"/agency/expenses.php"_s,
                         .body = {{u"amount"_s, amount}}};
    };
    const OutboxItem a = gone->enqueue(expense(1));
    gone->enqueue(expense(2));
    // Deleted as the second one leaves, before the first one's removal is due.
    int sending = 0;
    // The reset is deferred with a zero-delay timer, so the service is not deleted inside its own
    // signal emission.
    QObject::connect(gone.get(), &SyncService::sendingChanged, [&] {
        if (++sending == 2)
            QTimer::singleShot(0, [&] { gone.reset(); });
    });

    ASSERT_TRUE(waitUntil([&] { return !gone; }));
    // Spins the event loop for 50 ms so that any late write could happen. The predicate never
    // becomes true.
    waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(stored(a.id)) << "kept, to be sent again under its key";
}

TEST_F(SyncTest, AnAcceptedOperationWhoseRemovalFailsIsSentAgainUnderItsKeyWithTheNextOne)
{
    server.setFallback([](const ReceivedRequest&) { return created(7); });
    const OutboxItem a = queue(kCustomers, {{u"first_name"_s, u"Amal"_s}}, u"r1"_s, u"POST"_s, u"customer.create"_s);
    const OutboxItem b = queue(u"/agency/expenses.php"_s, {{u"amount"_s, 2}});
    const OutboxItem c = queue(u"/agency/expenses.php"_s, {{u"amount"_s, 3}});
    // This trigger makes deleting a's row fail. a.id is spliced into the SQL with arg.
    store->exec(u"CREATE TEMP TRIGGER keep_a BEFORE DELETE ON outbox WHEN OLD.id = %1 "
                "BEGIN SELECT RAISE(ABORT, 'disk full'); END"_s.arg(a.id));

    EXPECT_THROW(flush(), StoreFailure);

    // The second one was answered while the first one's removal failed: it is
    // not recorded as sent either, and the third one was not sent.
    ASSERT_EQ(server.requests().size(), 2);
    // All three rows remain as queued, and busy is cleared even though the pass threw.
    EXPECT_EQ(sync.items(), (QList<OutboxItem>{a, b, c}));
    EXPECT_FALSE(sync.busy());

    store->exec(u"DROP TRIGGER keep_a"_s);
    // With the trigger gone, a and b are sent again under their original keys, then c, and r1 maps
    // to the fallback id 7.
    flush();
    ASSERT_EQ(server.requests().size(), 5);
    EXPECT_EQ(server.requests()[2].header("X-Idempotency-Key"), a.opKey.toUtf8());
    EXPECT_EQ(server.requests()[3].header("X-Idempotency-Key"), b.opKey.toUtf8());
    EXPECT_EQ(server.requests()[4].header("X-Idempotency-Key"), c.opKey.toUtf8());
    EXPECT_EQ(kv(u"map.r1"_s), u"7"_s);
    EXPECT_TRUE(sync.items().isEmpty());
}

TEST_F(SyncTest, APassDuringAPassReturnsAtOnce)
{
    // The first answer is delayed 300 ms to keep the first pass busy while the second flush is
    // tried.
    server.queue(created(1).after(300ms));
    queue(u"/agency/expenses.php"_s, {{u"amount"_s, 1}});
    queue(u"/agency/expenses.php"_s, {{u"amount"_s, 2}});
    server.setFallback([](const ReceivedRequest&) { return created(2); });

    Pending<int> first;
    auto wrap = [](SyncService* s) -> QCoro::Task<int> {
        co_await s->flush();
        co_return 0;
    };
    start(wrap(&sync), first);
    ASSERT_TRUE(sync.busy());
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1; }));

    QSignalSpy changed(&sync, &SyncService::changed);
    // A flush during a busy pass returns at once. It emits no signal, sends no request and leaves
    // the queue untouched.
    flush();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(sync.busy());
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(sync.items().size(), 2);

    ASSERT_TRUE(waitUntil([&] { return first.done; }));
    // The first pass still sends both items, one request each, and counts as a single generation.
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(sync.items().isEmpty());
    EXPECT_EQ(sync.generation(), 1);
}

TEST_F(SyncTest, NoPassWhileSignedOutOrWaitingForSignIn)
{
    server.setFallback([](const ReceivedRequest&) { return created(1); });
    // Two states are checked in turn. The first has no access token; the second is signed in again
    // but flagged as needing sign-in.
    for (const bool needsLogin : {false, true}) {
        SCOPED_TRACE(needsLogin ? "needs sign-in" : "signed out");
        if (needsLogin) {
            signedIn();
            store->kvSet(u"session.needs_login"_s, u"1"_s);
        } else {
            store->kvSet(u"session.access"_s, std::nullopt);
        }
        queue(u"/agency/expenses.php"_s);
        QSignalSpy changed(&sync, &SyncService::changed);
        flush();
        waitUntil([] { return false; }, 100ms); // the pass scheduled by enqueue gets its turn too
        EXPECT_EQ(changed.count(), 0);
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_FALSE(sync.busy());
    }
    // Clearing the flag lets one pass send both items, one queued in each iteration.
    store->kvSet(u"session.needs_login"_s, std::nullopt);
    flush();
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(SyncTest, SessionRefusedStopsThePassAndCountsAnAttempt)
{
    // The refresh route also answers 401, so the session cannot be renewed during the pass.
    server.on(kPrefix + u"/auth/refresh.php"_s, refused(401, "invalid_refresh"));
    server.on(kPrefix + u"/agency/expenses.php"_s, refused(401, "unauthorized"));
    const OutboxItem a = queue(u"/agency/expenses.php"_s, {{u"amount"_s, 1}});
    const OutboxItem b = queue(u"/agency/expenses.php"_s, {{u"amount"_s, 2}});

    flush();

    // Only one expense request goes out. Item a counts an attempt and keeps the session message
    // while staying pending. Item b is untouched, and session.needs_login is set.
    EXPECT_EQ(server.count(kPrefix + u"/agency/expenses.php"_s), 1);
    EXPECT_EQ(stored(a.id)->attempts, 1);
    EXPECT_EQ(stored(a.id)->status, OutboxStatus::pending);
    EXPECT_EQ(stored(a.id)->error, u"Session expirée. Reconnectez-vous."_s);
    EXPECT_EQ(stored(b.id)->attempts, 0);
    EXPECT_EQ(kv(u"session.needs_login"_s), u"1"_s);
}

TEST_F(SyncTest, FilesAreUploadedAsMultipartInTheirOrderAndDeletedAfterward)
{
    // The angle photos first, in their order, then the extra photos in theirs
    // ("#10" after "#2", which a sorted object would swap).
    const QString front = tempFile(u"front.jpg"_s);
    const QString rear = tempFile(u"rear.jpg"_s);
    const QString extra2 = tempFile(u"x2.jpg"_s);
    const QString extra10 = tempFile(u"x10.jpg"_s);
    // map.k1 is set beforehand, so local:k1 resolves to 9 without a prior send.
    store->kvSet(u"map.k1"_s, u"9"_s);
    server.on(kPrefix + u"/agency/contract_damage.php"_s, created(4));
    // files is a list of field-name and path pairs. The #suffix on an extra photo name is stripped
    // when sent, so both go out as photos[].
    sync.enqueue({.kind = u"contract.photos"_s,
                  .label = u"Photos"_s,
                  .path = u"/agency/contract_damage.php"_s,
                  .body = {{u"contract_id"_s, u"local:k1"_s}, {u"mileage"_s, 1200}},
                  .files = {{u"photo_front"_s, front},
                            {u"photo_rear"_s, rear},
                            {u"photos[]#2"_s, extra2},
                            {u"photos[]#10"_s, extra10}}});
    // An item queued by an older version holds its files as an object: sent in key order.
    const QString old = tempFile(u"old.jpg"_s);
    // A __files object inside the body is also read as file parts.
    queue(u"/agency/contract_damage.php"_s, {{u"__files"_s, QJsonObject{{u"photos[]#0"_s, old}}}}, std::nullopt,
          u"POST"_s, u"contract.photos"_s);

    flush();

    ASSERT_EQ(server.requests().size(), 2);
    const ReceivedRequest& r = server.requests()[0];
    EXPECT_TRUE(r.header("Content-Type").startsWith("multipart/form-data"));
    QMap<QByteArray, QByteArray> fields;
    QList<QByteArray> fileParts;
    for (const auto& part : r.parts()) {
        if (part.hasFileName)
            fileParts.append(part.name + "=" + part.fileName);
        else
            fields.insert(part.name, part.data);
    }
    // Non-file parts carry the resolved body, with the number 1200 sent as text.
    EXPECT_EQ(fields, (QMap<QByteArray, QByteArray>{{"contract_id", "9"}, {"mileage", "1200"}}));
    EXPECT_EQ(fileParts, (QList<QByteArray>{"photo_front=front.jpg", "photo_rear=rear.jpg", "photos[]=x2.jpg",
                                            "photos[]=x10.jpg"}));
    // The second request carries only its file part; the __files key is not sent as a field.
    ASSERT_EQ(server.requests()[1].parts().size(), 1);
    EXPECT_EQ(server.requests()[1].parts()[0].fileName, "old.jpg");
    // After a successful send, every uploaded file is deleted from disk.
    for (const QString& file : {front, rear, extra2, extra10, old})
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    EXPECT_TRUE(sync.items().isEmpty());
}

TEST_F(SyncTest, FilesStayUntilSentAndGoWithADiscard)
{
    const QString photo = tempFile(u"p.jpg"_s);
    // The single 503 keeps the item pending, so its file must still exist afterwards.
    server.queue(refused(503));
    const OutboxItem item = queue(u"/agency/car_photos.php?id=3"_s, {{u"__files"_s, QJsonObject{{u"photo"_s, photo}}}});
    flush();
    EXPECT_TRUE(QFile::exists(photo)) << "kept while the item waits";
    QSignalSpy changed(&sync, &SyncService::changed);
    // discard deletes the item's files along with its row, and emits changed once.
    sync.discard(*stored(item.id));
    EXPECT_FALSE(QFile::exists(photo));
    EXPECT_TRUE(sync.items().isEmpty());
    EXPECT_EQ(changed.count(), 1);
    waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(server.requests().size(), 1) << "a discard schedules no pass";
}

TEST_F(SyncTest, AVanishedFileSetsTheUploadAsideAndThePassGoesOn)
{
    const QString photo = tempFile(u"gone.jpg"_s);
    const OutboxItem upload =
        queue(u"/agency/car_photos.php?id=3"_s, {{u"__files"_s, QJsonObject{{u"photo"_s, photo}}}});
    const OutboxItem next = queue(u"/agency/expenses.php"_s);
    server.setFallback([](const ReceivedRequest&) { return created(1); });
    // The file is removed after queueing, so the loss is found only when the pass builds the
    // upload.
    QFile::remove(photo);

    flush();

    ASSERT_TRUE(stored(upload.id));
    EXPECT_EQ(stored(upload.id)->status, OutboxStatus::needsResolution);
    // The upload is set aside with kMissingPhoto, and no request is made for it. The pass carries
    // on and sends the expense.
    EXPECT_EQ(stored(upload.id)->error, kMissingPhoto);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, kPrefix + u"/agency/expenses.php"_s);
    EXPECT_FALSE(stored(next.id));
}

TEST_F(SyncTest, StartSchedulesAPassAndDisposeStopsNotifying)
{
    server.setFallback([](const ReceivedRequest&) { return created(1); });
    // With no access token, the pass scheduled by enqueue sends nothing. The 50 ms wait lets that
    // pass run and find no session.
    store->kvSet(u"session.access"_s, std::nullopt);
    queue(u"/agency/expenses.php"_s);
    waitUntil([] { return false; }, 50ms);
    signedIn();

    sync.start();
    EXPECT_TRUE(server.requests().isEmpty()) << "the pass runs after the current work";
    ASSERT_TRUE(waitUntil([&] { return sync.items().isEmpty() && !sync.busy(); }));
    EXPECT_EQ(server.requests().size(), 1);

    // After dispose, the queued item still leaves the queue, but no changed signal is emitted.
    sync.dispose();
    QSignalSpy changed(&sync, &SyncService::changed);
    queue(u"/agency/expenses.php"_s);
    ASSERT_TRUE(waitUntil([&] { return sync.items().isEmpty() && !sync.busy(); }));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(SyncTest, TheSnapshotIsTheQueueWheneverTheServiceTellsOfIt)
{
    server.on(kPrefix + u"/agency/expenses.php"_s, created(5));
    server.on(kPrefix + kCustomers, refused(422, "validation", "Téléphone invalide"));
    server.on(kPrefix + u"/agency/payments.php"_s, refused(503));
    // Listeners read the snapshot when told: at every notification, and as
    // each item of a pass leaves, it must be what the table holds.
    int checks = 0;
    // Compares the in-memory snapshot with a fresh read of the outbox table.
    const auto check = [&](const char* when) {
        ++checks;
        EXPECT_EQ(sync.snapshot(), store->outboxAll()) << when;
    };
    QObject::connect(&sync, &SyncService::changed, &sync, [&] { check("changed"); });
    QObject::connect(&sync, &SyncService::sendingChanged, &sync, [&] { check("sendingChanged"); });

    const OutboxItem expense = queue(u"/agency/expenses.php"_s);
    const OutboxItem customer = queue(kCustomers, {}, u"r1"_s, u"POST"_s, u"customer.create"_s);
    const OutboxItem contract = queue(kQuick, {{u"customer_id"_s, u"local:r1"_s}});
    const OutboxItem payment = queue(u"/agency/payments.php"_s, {{u"contract_id"_s, 12}});
    flush(); // sent, set aside, waiting on it, tried again later

    // The expense is gone. The customer, its dependent contract and the payment that got a 503
    // remain, in queue order.
    ASSERT_EQ(sync.snapshot().size(), 3);
    EXPECT_EQ(sync.snapshot()[0].id, customer.id);
    EXPECT_EQ(sync.snapshot()[1].error, kDepends);
    EXPECT_EQ(sync.snapshot()[2].attempts, 1);
    // blocked counts needsResolution items: here the customer and the contract.
    EXPECT_EQ(sync.blocked(), 2);

    // Retrying the customer also clears the contract, which names the customer's reference
    // directly.
    sync.retry(customer);
    EXPECT_EQ(sync.blocked(), 0);
    sync.discard(payment);
    EXPECT_EQ(sync.snapshot().size(), 2);
    EXPECT_GE(checks, 4 + 2 + 3 + 2) << "enqueues, the pass's start and end, three items on their way, retry, discard";
    (void)expense;
    (void)contract;
}

TEST_F(SyncTest, WritesMadeElsewhereShowOnReloadAndASignOutEmptiesTheSnapshot)
{
    queue(u"/agency/expenses.php"_s);
    // outboxAdd writes straight to the table without going through the service.
    store->outboxAdd(queuedPayment());
    EXPECT_EQ(sync.snapshot().size(), 1) << "read only when told";

    QSignalSpy changed(&sync, &SyncService::changed);
    // reload rereads the table and emits changed only when the contents differ.
    sync.reload();
    EXPECT_EQ(sync.snapshot(), store->outboxAll());
    EXPECT_EQ(sync.snapshot().size(), 2);
    EXPECT_EQ(changed.count(), 1);
    sync.reload();
    EXPECT_EQ(changed.count(), 1) << "nothing new, nothing told";

    // The session's own listeners (the shell's frame) already see the wiped queue.
    qsizetype seenBySessionListener = -1;
    // Connected with sync as the context object. The listener reads the snapshot while the
    // session's changed signal is being delivered.
    QObject::connect(&session, &Session::changed, &sync, [&] { seenBySessionListener = sync.snapshot().size(); });
    // By the time Session::changed reaches the listener, signOut has already emptied the snapshot.
    // blocked drops to zero, and sync emits changed a second time.
    session.signOut();
    EXPECT_EQ(seenBySessionListener, 0);
    EXPECT_TRUE(sync.snapshot().isEmpty());
    EXPECT_EQ(sync.blocked(), 0);
    EXPECT_EQ(changed.count(), 2);
}
