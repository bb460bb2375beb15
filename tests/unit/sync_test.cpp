#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSignalSpy>

#include "api_fixture.h"
#include "core/failure.h"
#include "core/sync.h"
#include "outbox_item.h"

using namespace quillmar;
using namespace quillmar::test;
using namespace std::chrono_literals;

namespace {

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

OutboxItem op(const QString& path, const QJsonObject& body = {}, std::optional<QString> localRef = std::nullopt)
{
    return test::outboxItem(QString(), path, body).localRef(std::move(localRef));
}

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
    const QJsonObject nested{{L("lines"), QJsonArray{QJsonObject{{L("car"), L("local:c1")}}, L("local:c2"), 7}},
                             {L("deep"), QJsonObject{{L("x"), QJsonObject{{L("y"), L("local:c3")}}}}}};
    const std::vector<Case> cases = {
        {"nothing", op(L("/agency/expenses.php"), {{L("amount"), 5}}), {}},
        {"own reference", op(L("/agency/customers.php"), {}, L("abc")), {L("local:abc")}},
        {"references at any depth", op(L("/agency/x.php"), nested), {L("local:c1"), L("local:c2"), L("local:c3")}},
        {"contracts path", op(L("/agency/contracts.php?id=12")), {L("contract:12")}},
        {"contract_* path", op(L("/agency/contract_photos.php?action=add&id=9")), {L("contract:9")}},
        {"car path", op(L("/agency/car_photos.php?id=3")), {L("car:3")}},
        {"other path keeps its name", op(L("/agency/customers.php?id=5")), {L("customers:5")}},
        {"path without id", op(L("/agency/stock.php?action=movement")), {}},
        {"body ids", op(L("/agency/payments.php"), {{L("contract_id"), 4}, {L("car_id"), L("8")}, {L("customer_id"), 5}}),
         {L("car:8"), L("contract:4"), L("customer:5")}},
        {"local body id is only a reference",
         op(L("/agency/contracts.php"), {{L("customer_id"), L("local:r1")}}, L("r2")),
         {L("local:r1"), L("local:r2")}},
        {"nested ids are not body ids", op(L("/agency/x.php"), {{L("inner"), QJsonObject{{L("car_id"), 1}}}}), {}},
    };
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
        EXPECT_EQ(classifyFailure(ApiFailure(c.status, L("m"), QString::fromLatin1(c.code))), c.expected)
            << c.status << " " << c.code;
    }
}

TEST(SyncRules, NewKeysAreRandomLowerCaseHex)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString key = SyncService::newKey();
        EXPECT_TRUE(hex.match(key).hasMatch()) << key.toStdString();
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), 200);
}

// ------------------------------------------------------------ against a server

namespace {

const QString kPrefix = QStringLiteral("/api/v1");
const QString kCustomers = QStringLiteral("/agency/customers.php");
const QString kQuick = QStringLiteral("/agency/quick_contract.php");
const QString kDepends = QString::fromUtf8("Dépend d'une opération qui n'a pas pu être envoyée.");
const QString kMissingPhoto = QString::fromUtf8("Une photo enregistrée sur cet ordinateur est introuvable.");

ScriptedReply created(qint64 id)
{
    return ScriptedReply::json(201, {{L("id"), id}});
}

ScriptedReply refused(int status, const char* code = "injected_fault", const char* message = "Erreur simulée")
{
    return ScriptedReply::json(status, {{L("error"), L(code)}, {L("message"), L(message)}});
}

struct SyncTest : ::testing::Test, ApiEnv {
    SyncService sync{*store, api, session};

    SyncTest() { signedIn(); }

    OutboxItem queue(const QString& path, const QJsonObject& body = {}, std::optional<QString> localRef = std::nullopt,
                     const QString& method = L("POST"), const QString& kind = L("expense.create"))
    {
        return sync.enqueue({.kind = kind, .label = L("Opération"), .method = method, .path = path, .body = body, .localRef = std::move(localRef)});
    }

    void flush() { awaitVoid(sync.flush()); }

    /// The stored item with this id, or none when it was deleted.
    std::optional<OutboxItem> stored(qint64 id)
    {
        for (const OutboxItem& item : sync.items()) {
            if (item.id == id)
                return item;
        }
        return std::nullopt;
    }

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
    store->kvSet(L("map.a1"), L("41"));
    store->kvSet(L("map.b2"), L("C-7"));
    const QJsonObject body{{L("customer_id"), L("local:a1")},
                           {L("lines"), QJsonArray{QJsonObject{{L("ref"), L("local:b2")}}, L("local:a1"), 3}},
                           {L("note"), L("locale: unchanged")},
                           {L("flag"), true}};
    const QJsonObject expected{{L("customer_id"), 41},
                               {L("lines"), QJsonArray{QJsonObject{{L("ref"), L("C-7")}}, 41, 3}},
                               {L("note"), L("locale: unchanged")},
                               {L("flag"), true}};
    EXPECT_EQ(sync.resolve(body).toObject(), expected);
    EXPECT_TRUE(sync.resolve(body).toObject().value(L("customer_id")).isDouble());

    try {
        sync.resolve(QJsonObject{{L("deep"), QJsonArray{L("local:zz")}}});
        ADD_FAILURE() << "no Unresolved";
    } catch (const Unresolved& u) {
        EXPECT_EQ(u.reference(), L("zz"));
    }
}

TEST_F(SyncTest, EnqueueStoresAPendingItemAndSendsItAfterTheCurrentWork)
{
    server.on(kPrefix + L("/agency/expenses.php"), created(5));
    QSignalSpy changed(&sync, &SyncService::changed);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    const OutboxItem item = sync.enqueue({.kind = L("expense.create"),
                                          .label = L("Dépense 80 DH"),
                                          .path = L("/agency/expenses.php"),
                                          .body = {{L("amount"), 80}},
                                          .form = true});

    EXPECT_GT(item.id, 0);
    EXPECT_EQ(item.status, OutboxStatus::pending);
    EXPECT_EQ(item.attempts, 0);
    EXPECT_FALSE(item.error.has_value());
    EXPECT_FALSE(item.localRef.has_value());
    EXPECT_TRUE(item.form);
    EXPECT_TRUE(QRegularExpression(L("^[0-9a-f]{32}$")).match(item.opKey).hasMatch());
    EXPECT_GE(item.createdAt, before);
    EXPECT_EQ(stored(item.id), item);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing is sent inside enqueue";

    ASSERT_TRUE(waitUntil([&] { return sync.items().isEmpty() && !sync.busy(); }));
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("X-Idempotency-Key"), item.opKey.toUtf8());
    EXPECT_EQ(server.requests()[0].formItems(), (QList<std::pair<QString, QString>>{{L("amount"), L("80")}}));
}

TEST_F(SyncTest, OfflineCustomerThenContractSendsTheServerIdAsAnInteger)
{
    server.on(kPrefix + kCustomers, created(41));
    server.on(kPrefix + kQuick, created(9));
    const OutboxItem customer = queue(kCustomers, {{L("first_name"), L("Amal")}}, L("r1"), L("POST"), L("customer.create"));
    const OutboxItem contract = queue(kQuick,
                                      {{L("customer_id"), L("local:r1")},
                                       {L("car_id"), 3},
                                       {L("drivers"), QJsonArray{QJsonObject{{L("customer_id"), L("local:r1")}}}}},
                                      L("k1"), L("POST"), L("contract.quick"));
    QSignalSpy syncChanged(&sync, &SyncService::changed);
    QSignalSpy sessionChanged(&session, &Session::changed);

    flush();

    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].path, kPrefix + kCustomers);
    EXPECT_EQ(server.requests()[0].header("X-Idempotency-Key"), customer.opKey.toUtf8());
    const QJsonObject sent = server.requests()[1].json();
    EXPECT_EQ(server.requests()[1].header("X-Idempotency-Key"), contract.opKey.toUtf8());
    EXPECT_TRUE(sent.value(L("customer_id")).isDouble());
    EXPECT_EQ(sent.value(L("customer_id")).toInteger(), 41);
    EXPECT_EQ(sent.value(L("drivers")).toArray()[0].toObject().value(L("customer_id")).toInteger(), 41);
    EXPECT_EQ(kv(L("map.r1")), L("41"));
    EXPECT_EQ(kv(L("map.k1")), L("9"));
    EXPECT_TRUE(sync.items().isEmpty());
    EXPECT_EQ(sync.generation(), 1);
    EXPECT_FALSE(sync.busy());
    EXPECT_EQ(syncChanged.count(), 2) << "start and end of the pass";
    EXPECT_GE(sessionChanged.count(), 1) << "touchSync";
}

TEST_F(SyncTest, RefusedCreationSetsItsDependentAsideAndRetryBringsBothBack)
{
    server.queue(kPrefix + kCustomers, refused(422, "validation", "Téléphone invalide"));
    const OutboxItem customer = queue(kCustomers, {{L("phone"), L("x")}}, L("r1"), L("POST"), L("customer.create"));
    const OutboxItem contract = queue(kQuick, {{L("customer_id"), L("local:r1")}}, L("k1"), L("POST"), L("contract.quick"));
    const OutboxItem payment = queue(L("/agency/payments.php"), {{L("contract_id"), L("local:k1")}});

    flush();

    ASSERT_EQ(server.requests().size(), 1) << "only the customer is tried";
    const auto c1 = stored(customer.id), k1 = stored(contract.id), p1 = stored(payment.id);
    ASSERT_TRUE(c1 && k1 && p1);
    EXPECT_EQ(c1->status, OutboxStatus::needsResolution);
    EXPECT_EQ(c1->error, L("Téléphone invalide"));
    EXPECT_EQ(c1->attempts, 0);
    EXPECT_EQ(k1->status, OutboxStatus::needsResolution);
    EXPECT_EQ(k1->error, kDepends);
    EXPECT_EQ(p1->status, OutboxStatus::needsResolution) << "its creator is itself set aside";
    EXPECT_EQ(sync.blocked(), 3);
    EXPECT_EQ(sync.generation(), 0);

    // The customer's retry brings back what waits on it directly, with new keys.
    server.on(kPrefix + kCustomers, created(41));
    server.on(kPrefix + kQuick, created(9));
    server.on(kPrefix + L("/agency/payments.php"), created(70));
    sync.retry(*c1);
    const auto c2 = stored(customer.id), k2 = stored(contract.id), p2 = stored(payment.id);
    for (const auto& [before, after] : {std::pair{c1, c2}, std::pair{k1, k2}}) {
        EXPECT_EQ(after->status, OutboxStatus::pending);
        EXPECT_FALSE(after->error.has_value());
        EXPECT_EQ(after->attempts, 0);
        EXPECT_NE(after->opKey, before->opKey);
    }
    EXPECT_EQ(p2->status, OutboxStatus::needsResolution) << "the payment names the contract, not the customer";

    ASSERT_TRUE(waitUntil([&] { return !stored(contract.id) && !sync.busy(); }));
    EXPECT_EQ(server.requests().last().json().value(L("customer_id")).toInteger(), 41);
    EXPECT_EQ(server.requests().last().header("X-Idempotency-Key"), k2->opKey.toUtf8());

    sync.retry(*p2);
    ASSERT_TRUE(waitUntil([&] { return sync.items().isEmpty() && !sync.busy(); }));
    EXPECT_EQ(server.requests().last().json().value(L("contract_id")).toInteger(), 9);
}

TEST_F(SyncTest, DiscardedCreationSetsItsDependentAside)
{
    const OutboxItem customer = queue(kCustomers, {}, L("r1"));
    const OutboxItem contract = queue(kQuick, {{L("customer_id"), L("local:r1")}});
    sync.discard(customer);
    flush();
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(stored(contract.id)->status, OutboxStatus::needsResolution);
    EXPECT_EQ(stored(contract.id)->error, kDepends);
}

TEST_F(SyncTest, FailureClassesDecideWhatThePassDoes)
{
    enum Fate { Sent, Pending, Aside, Untried };
    struct Expect {
        Fate fate;
        int attempts;
    };
    struct Case {
        const char* name;
        QList<ScriptedReply> replies; ///< in request order; later requests succeed
        std::vector<Expect> items;    ///< five unrelated items
        int requests;
    };
    const ScriptedReply notJson = ScriptedReply::raw(200, "<html>ok</html>", "text/html");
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
    server.setFallback([](const ReceivedRequest&) { return created(99); });
    api.setLimits({500ms, 500ms, 500ms});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const OutboxItem& item : sync.items())
            sync.discard(item);
        server.clearLog();
        for (const ScriptedReply& reply : c.replies)
            server.queue(reply);
        QList<OutboxItem> items;
        for (int i = 0; i < 5; ++i)
            items.append(queue(L("/agency/car_costs.php"), {{L("car_id"), i + 1}}));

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
            EXPECT_EQ(now->opKey, items[i].opKey) << i;
            EXPECT_EQ(now->error.has_value(), e.fate != Untried) << i;
        }
    }
}

TEST_F(SyncTest, TransientFailureKeepsTheErrorAndTheKeyForTheNextPass)
{
    server.queue(ScriptedReply::raw(200, "not json", "text/plain"));
    server.queue(created(3));
    const OutboxItem item = queue(L("/agency/expenses.php"), {{L("amount"), 12}});

    flush();
    ASSERT_TRUE(stored(item.id));
    EXPECT_EQ(stored(item.id)->error, L("Réponse inattendue du serveur."));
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
    const QString moved = kPrefix + L("/moved.php");
    server.on(moved, created(99));
    for (const int status : {301, 302, 303, 307}) {
        SCOPED_TRACE(status);
        // The redirect carries what an acceptance would: it must not be read as one.
        server.queue(ScriptedReply::redirect(status, server.url(moved), R"({"id":55})"));
        const OutboxItem item = queue(kCustomers, {{L("name"), L("Karim")}}, L("r1"));

        flush();

        const auto now = stored(item.id);
        ASSERT_TRUE(now);
        EXPECT_EQ(now->status, OutboxStatus::pending);
        EXPECT_EQ(now->attempts, 1);
        EXPECT_EQ(now->error, L("Le serveur renvoie vers une autre adresse. Vérifiez l'adresse du serveur et la connexion."));
        EXPECT_FALSE(kv(L("map.r1")));
        EXPECT_EQ(sync.generation(), 0);
        sync.discard(*now);
    }
    EXPECT_EQ(server.count(moved), 0);
}

TEST_F(SyncTest, OperationsOnOneSubjectStayInOrder)
{
    const QString notes = L("/agency/contract_notes.php?id=12");
    server.queue(refused(503));
    server.setFallback([](const ReceivedRequest&) { return created(1); });
    const OutboxItem first = queue(notes, {{L("notes"), L("un")}}, std::nullopt, L("PATCH"), L("contract.notes"));
    const OutboxItem second = queue(notes, {{L("notes"), L("deux")}}, std::nullopt, L("PATCH"), L("contract.notes"));
    const OutboxItem payment = queue(L("/agency/payments.php"), {{L("contract_id"), 12}});
    const OutboxItem other = queue(L("/agency/payments.php"), {{L("contract_id"), 13}});

    flush();

    ASSERT_EQ(server.requests().size(), 2) << "the first update fails, the second and the payment wait";
    EXPECT_EQ(server.requests()[1].json().value(L("contract_id")).toInt(), 13);
    EXPECT_TRUE(stored(second.id) && stored(second.id)->attempts == 0 && !stored(second.id)->error);
    EXPECT_TRUE(stored(payment.id) && stored(payment.id)->attempts == 0);
    EXPECT_FALSE(stored(other.id));

    flush();

    ASSERT_EQ(server.requests().size(), 5);
    EXPECT_EQ(server.requests()[2].json().value(L("notes")).toString(), L("un"));
    EXPECT_EQ(server.requests()[3].json().value(L("notes")).toString(), L("deux"));
    EXPECT_EQ(server.requests()[4].json().value(L("contract_id")).toInt(), 12);
    EXPECT_TRUE(sync.items().isEmpty());
    (void)first;
}

TEST_F(SyncTest, APassDuringAPassReturnsAtOnce)
{
    server.queue(created(1).after(300ms));
    queue(L("/agency/expenses.php"), {{L("amount"), 1}});
    queue(L("/agency/expenses.php"), {{L("amount"), 2}});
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
    flush();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(sync.busy());
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(sync.items().size(), 2);

    ASSERT_TRUE(waitUntil([&] { return first.done; }));
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(sync.items().isEmpty());
    EXPECT_EQ(sync.generation(), 1);
}

TEST_F(SyncTest, NoPassWhileSignedOutOrWaitingForSignIn)
{
    server.setFallback([](const ReceivedRequest&) { return created(1); });
    for (const bool needsLogin : {false, true}) {
        SCOPED_TRACE(needsLogin ? "needs sign-in" : "signed out");
        if (needsLogin) {
            signedIn();
            store->kvSet(L("session.needs_login"), L("1"));
        } else {
            store->kvSet(L("session.access"), std::nullopt);
        }
        queue(L("/agency/expenses.php"));
        QSignalSpy changed(&sync, &SyncService::changed);
        flush();
        waitUntil([] { return false; }, 100ms); // the pass scheduled by enqueue gets its turn too
        EXPECT_EQ(changed.count(), 0);
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_FALSE(sync.busy());
    }
    store->kvSet(L("session.needs_login"), std::nullopt);
    flush();
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(SyncTest, SessionRefusedStopsThePassAndCountsAnAttempt)
{
    server.on(kPrefix + L("/auth/refresh.php"), refused(401, "invalid_refresh"));
    server.on(kPrefix + L("/agency/expenses.php"), refused(401, "unauthorized"));
    const OutboxItem a = queue(L("/agency/expenses.php"), {{L("amount"), 1}});
    const OutboxItem b = queue(L("/agency/expenses.php"), {{L("amount"), 2}});

    flush();

    EXPECT_EQ(server.count(kPrefix + L("/agency/expenses.php")), 1);
    EXPECT_EQ(stored(a.id)->attempts, 1);
    EXPECT_EQ(stored(a.id)->status, OutboxStatus::pending);
    EXPECT_EQ(stored(a.id)->error, L("Session expirée. Reconnectez-vous."));
    EXPECT_EQ(stored(b.id)->attempts, 0);
    EXPECT_EQ(kv(L("session.needs_login")), L("1"));
}

TEST_F(SyncTest, FilesAreUploadedAsMultipartInTheirOrderAndDeletedAfterward)
{
    // The angle photos first, in their order, then the extra photos in theirs
    // ("#10" after "#2", which a sorted object would swap).
    const QString front = tempFile(L("front.jpg"));
    const QString rear = tempFile(L("rear.jpg"));
    const QString extra2 = tempFile(L("x2.jpg"));
    const QString extra10 = tempFile(L("x10.jpg"));
    store->kvSet(L("map.k1"), L("9"));
    server.on(kPrefix + L("/agency/contract_damage.php"), created(4));
    sync.enqueue({.kind = L("contract.photos"),
                  .label = L("Photos"),
                  .path = L("/agency/contract_damage.php"),
                  .body = {{L("contract_id"), L("local:k1")}, {L("mileage"), 1200}},
                  .files = {{L("photo_front"), front}, {L("photo_rear"), rear}, {L("photos[]#2"), extra2},
                            {L("photos[]#10"), extra10}}});
    // An item queued by an older version holds its files as an object: sent in key order.
    const QString old = tempFile(L("old.jpg"));
    queue(L("/agency/contract_damage.php"), {{L("__files"), QJsonObject{{L("photos[]#0"), old}}}}, std::nullopt, L("POST"),
          L("contract.photos"));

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
    EXPECT_EQ(fields, (QMap<QByteArray, QByteArray>{{"contract_id", "9"}, {"mileage", "1200"}}));
    EXPECT_EQ(fileParts, (QList<QByteArray>{"photo_front=front.jpg", "photo_rear=rear.jpg", "photos[]=x2.jpg",
                                            "photos[]=x10.jpg"}));
    ASSERT_EQ(server.requests()[1].parts().size(), 1);
    EXPECT_EQ(server.requests()[1].parts()[0].fileName, "old.jpg");
    for (const QString& file : {front, rear, extra2, extra10, old})
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    EXPECT_TRUE(sync.items().isEmpty());
}

TEST_F(SyncTest, FilesStayUntilSentAndGoWithADiscard)
{
    const QString photo = tempFile(L("p.jpg"));
    server.queue(refused(503));
    const OutboxItem item = queue(L("/agency/car_photos.php?id=3"), {{L("__files"), QJsonObject{{L("photo"), photo}}}});
    flush();
    EXPECT_TRUE(QFile::exists(photo)) << "kept while the item waits";
    QSignalSpy changed(&sync, &SyncService::changed);
    sync.discard(*stored(item.id));
    EXPECT_FALSE(QFile::exists(photo));
    EXPECT_TRUE(sync.items().isEmpty());
    EXPECT_EQ(changed.count(), 1);
    waitUntil([] { return false; }, 50ms);
    EXPECT_EQ(server.requests().size(), 1) << "a discard schedules no pass";
}

TEST_F(SyncTest, AVanishedFileSetsTheUploadAsideAndThePassGoesOn)
{
    const QString photo = tempFile(L("gone.jpg"));
    const OutboxItem upload = queue(L("/agency/car_photos.php?id=3"), {{L("__files"), QJsonObject{{L("photo"), photo}}}});
    const OutboxItem next = queue(L("/agency/expenses.php"));
    server.setFallback([](const ReceivedRequest&) { return created(1); });
    QFile::remove(photo);

    flush();

    ASSERT_TRUE(stored(upload.id));
    EXPECT_EQ(stored(upload.id)->status, OutboxStatus::needsResolution);
    EXPECT_EQ(stored(upload.id)->error, kMissingPhoto);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].path, kPrefix + L("/agency/expenses.php"));
    EXPECT_FALSE(stored(next.id));
}

TEST_F(SyncTest, StartSchedulesAPassAndDisposeStopsNotifying)
{
    server.setFallback([](const ReceivedRequest&) { return created(1); });
    store->kvSet(L("session.access"), std::nullopt);
    queue(L("/agency/expenses.php"));
    waitUntil([] { return false; }, 50ms);
    signedIn();

    sync.start();
    EXPECT_TRUE(server.requests().isEmpty()) << "the pass runs after the current work";
    ASSERT_TRUE(waitUntil([&] { return sync.items().isEmpty() && !sync.busy(); }));
    EXPECT_EQ(server.requests().size(), 1);

    sync.dispose();
    QSignalSpy changed(&sync, &SyncService::changed);
    queue(L("/agency/expenses.php"));
    ASSERT_TRUE(waitUntil([&] { return sync.items().isEmpty() && !sync.busy(); }));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(SyncTest, TheSnapshotIsTheQueueWheneverTheServiceTellsOfIt)
{
    server.on(kPrefix + L("/agency/expenses.php"), created(5));
    server.on(kPrefix + kCustomers, refused(422, "validation", "Téléphone invalide"));
    server.on(kPrefix + L("/agency/payments.php"), refused(503));
    // Listeners read the snapshot when told: at every notification, and as
    // each item of a pass leaves, it must be what the table holds.
    int checks = 0;
    const auto check = [&](const char* when) {
        ++checks;
        EXPECT_EQ(sync.snapshot(), store->outboxAll()) << when;
    };
    QObject::connect(&sync, &SyncService::changed, &sync, [&] { check("changed"); });
    QObject::connect(&sync, &SyncService::sendingChanged, &sync, [&] { check("sendingChanged"); });

    const OutboxItem expense = queue(L("/agency/expenses.php"));
    const OutboxItem customer = queue(kCustomers, {}, L("r1"), L("POST"), L("customer.create"));
    const OutboxItem contract = queue(kQuick, {{L("customer_id"), L("local:r1")}});
    const OutboxItem payment = queue(L("/agency/payments.php"), {{L("contract_id"), 12}});
    flush(); // sent, set aside, waiting on it, tried again later

    ASSERT_EQ(sync.snapshot().size(), 3);
    EXPECT_EQ(sync.snapshot()[0].id, customer.id);
    EXPECT_EQ(sync.snapshot()[1].error, kDepends);
    EXPECT_EQ(sync.snapshot()[2].attempts, 1);
    EXPECT_EQ(sync.blocked(), 2);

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
    queue(L("/agency/expenses.php"));
    store->outboxAdd(queuedPayment());
    EXPECT_EQ(sync.snapshot().size(), 1) << "read only when told";

    QSignalSpy changed(&sync, &SyncService::changed);
    sync.reload();
    EXPECT_EQ(sync.snapshot(), store->outboxAll());
    EXPECT_EQ(sync.snapshot().size(), 2);
    EXPECT_EQ(changed.count(), 1);
    sync.reload();
    EXPECT_EQ(changed.count(), 1) << "nothing new, nothing told";

    // The session's own listeners (the shell's frame) already see the wiped queue.
    qsizetype seenBySessionListener = -1;
    QObject::connect(&session, &Session::changed, &sync, [&] { seenBySessionListener = sync.snapshot().size(); });
    session.signOut();
    EXPECT_EQ(seenBySessionListener, 0);
    EXPECT_TRUE(sync.snapshot().isEmpty());
    EXPECT_EQ(sync.blocked(), 0);
    EXPECT_EQ(changed.count(), 2);
}
