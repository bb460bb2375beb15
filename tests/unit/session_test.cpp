/*
 * Tests Session: signing in, reconnecting, refreshing tokens, signing out, the online flag, and
 * the values read back from the store. Each test uses ApiEnv's scripted server, store and session;
 * login and refresh answers are built with loginAnswer or scripted replies, and results are
 * checked through Session's accessors and directly in the store's kv table, cache and outbox.
 * Agency ids are compared as text, so the number 7 matches the stored "7" while 8, "70" and null
 * do not. Failures are taken with failureOf, and refreshes running at the same time are driven
 * with start, Pending and waitUntil.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>

#include "api_fixture.h"
#include "core/failure.h"
#include "outbox_item.h"

using namespace quillmar;
using namespace quillmar::test;
using namespace std::chrono_literals;

namespace {

const QString kLogin = QStringLiteral("/api/v1/auth/desktop_login.php");
const QString kRefresh = QStringLiteral("/api/v1/auth/refresh.php");

// The agency id is a QJsonValue so a test can send a number, a string or null.
QJsonObject loginAnswer(const QJsonValue& agencyId = 7)
{
    return {{QStringLiteral("access_token"), QStringLiteral("A5")},
            {QStringLiteral("refresh_token"), QStringLiteral("R5")},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("first_name"), QStringLiteral("Samira")},
                                                 {QStringLiteral("last_name"), QStringLiteral("Bennani")},
                                                 {QStringLiteral("role"), QStringLiteral("admin")}}},
            {QStringLiteral("agency"), QJsonObject{{QStringLiteral("id"), agencyId},
                                                   {QStringLiteral("name"), QStringLiteral("Atlas Cars")}}}};
}

// A status of 0 marks a refusal decided by the session itself after the server accepted the login.
void expectOtherAgency(const std::optional<SessionFailure>& f, const QString& message)
{
    ASSERT_TRUE(f);
    EXPECT_EQ(f->code(), QStringLiteral("other_agency"));
    EXPECT_EQ(f->status(), 0);
    EXPECT_EQ(f->message(), message);
}

// Unlike the repo tests, the fixture leaves the session signed out.
struct SessionTest : ::testing::Test, ApiEnv {};

} // namespace

TEST_F(SessionTest, SignInSendsTheDeviceAndStoresTheSession)
{
    server.on(kLogin, ScriptedReply::json(loginAnswer()));
    // Set beforehand so the test shows that a sign-in clears it.
    store->kvSet(QStringLiteral("session.needs_login"), QStringLiteral("1"));
    QSignalSpy changed(&session, &Session::changed);

    awaitVoid(session.signIn(QStringLiteral("  gerant@atlas.ma "), QStringLiteral(" mot de passe ")));

    ASSERT_EQ(server.requests().size(), 1);
    const ReceivedRequest& r = server.requests().first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    // The login request carries no bearer token.
    EXPECT_FALSE(r.hasHeader("Authorization"));
    // The email is trimmed but the password is sent as typed, spaces included.
    EXPECT_EQ(r.json(), (QJsonObject{{QStringLiteral("email"), QStringLiteral("gerant@atlas.ma")},
                                     {QStringLiteral("password"), QStringLiteral(" mot de passe ")},
                                     {QStringLiteral("device_name"), QStringLiteral("PC-AGENCE")},
                                     {QStringLiteral("os_version"), QStringLiteral("Windows 11 Pro 23H2")},
                                     {QStringLiteral("app_version"), QStringLiteral("0.5.10")}}));

    // One notification for the whole sign-in.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(session.isSignedIn());
    EXPECT_FALSE(session.needsLogin());
    EXPECT_EQ(session.accessToken(), QStringLiteral("A5"));
    // The refresh token is read from the kv table, not through an accessor.
    EXPECT_EQ(kv(QStringLiteral("session.refresh")), QStringLiteral("R5"));
    EXPECT_EQ(session.user(), loginAnswer().value(QStringLiteral("user")).toObject());
    EXPECT_EQ(session.agency(), loginAnswer().value(QStringLiteral("agency")).toObject());
    // The name is first and last name joined by one space.
    EXPECT_EQ(session.userName(), QStringLiteral("Samira Bennani"));
    EXPECT_EQ(session.agencyName(), QStringLiteral("Atlas Cars"));
}

TEST_F(SessionTest, SignInPathIsASetting)
{
    // The login path is given relative to the API prefix, so it is served under /api/v1/auth.
    session.setServer(ServerConfig::at(server.baseUrl(), QStringLiteral("/auth/poste_login.php")));
    server.on(QStringLiteral("/api/v1/auth/poste_login.php"), ScriptedReply::json(loginAnswer()));
    awaitVoid(session.signIn(QStringLiteral("a@b.ma"), QStringLiteral("x")));
    EXPECT_TRUE(session.isSignedIn());
}

// How a refused login maps to code, status and message: a JSON error field gives the code, a
// missing one gives "error", no message gives "Erreur" with the status; a body that is not a JSON
// object, or a 2xx whose access token is missing, blank or not a string, gives server_error with
// the unexpected-answer text.
TEST_F(SessionTest, SignInRefusalsCarryTheServersWords)
{
    struct Case {
        ScriptedReply reply;
        QString code;
        int status;
        QString message;
    };
    const QList<Case> cases{
        {ScriptedReply::json(401, {{QStringLiteral("error"), QStringLiteral("invalid_credentials")},
                                   {QStringLiteral("message"), QStringLiteral("Email ou mot de passe incorrect.")}}),
         QStringLiteral("invalid_credentials"), 401, QStringLiteral("Email ou mot de passe incorrect.")},
        {ScriptedReply::json(403, {{QStringLiteral("message"), QStringLiteral("Compte désactivé.")}}), QStringLiteral("error"),
         403, QStringLiteral("Compte désactivé.")},
        {ScriptedReply::json(500, {}), QStringLiteral("error"), 500, QStringLiteral("Erreur 500")},
        {ScriptedReply::raw(502, "<html>Bad gateway</html>", "text/html"), QStringLiteral("server_error"), 502,
         QStringLiteral("Réponse inattendue du serveur (502).")},
        {ScriptedReply::raw(200, "[]", "application/json"), QStringLiteral("server_error"), 200,
         QStringLiteral("Réponse inattendue du serveur (200).")},
        // A success without an access token cannot be used.
        {ScriptedReply::json(200, {{QStringLiteral("refresh_token"), QStringLiteral("R5")},
                                   {QStringLiteral("agency"), QJsonObject{{QStringLiteral("id"), 7}}}}),
         QStringLiteral("server_error"), 200, QStringLiteral("Réponse inattendue du serveur (200).")},
        {ScriptedReply::json(201, {{QStringLiteral("access_token"), QStringLiteral(" ")}}), QStringLiteral("server_error"),
         201, QStringLiteral("Réponse inattendue du serveur (201).")},
        {ScriptedReply::json(200, {{QStringLiteral("access_token"), 12345}}), QStringLiteral("server_error"), 200,
         QStringLiteral("Réponse inattendue du serveur (200).")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        server.queue(kLogin, c.reply);
        QSignalSpy changed(&session, &Session::changed);
        const auto f = failureOf<SessionFailure>(session.signIn(QStringLiteral("a@b.ma"), QStringLiteral("x")));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->code(), c.code);
        EXPECT_EQ(f->status(), c.status);
        EXPECT_EQ(f->message(), c.message);
        EXPECT_FALSE(session.isSignedIn());
        // A failed sign-in changes nothing, so no notification.
        EXPECT_EQ(changed.count(), 0);
    }
}

// Three ways of not reaching the server: no answer within the 300 ms limit, headers followed by
// silence, and a closed server.
TEST_F(SessionTest, SignInThatCannotReachTheServerIsOfflineAndLeavesTheFlag)
{
    session.setPostLimit(300ms);
    server.queue(kLogin, ScriptedReply::hang());
    failureOf<OfflineFailure>(session.signIn(QStringLiteral("a@b.ma"), QStringLiteral("x")));
    server.queue(kLogin, ScriptedReply::hangAfterHead(200, "{}")); // the limit covers the whole exchange
    failureOf<OfflineFailure>(session.signIn(QStringLiteral("a@b.ma"), QStringLiteral("x")));
    server.close();
    failureOf<OfflineFailure>(session.signIn(QStringLiteral("a@b.ma"), QStringLiteral("x")));
    // A failed sign-in does not mark the session offline.
    EXPECT_TRUE(session.online());
    EXPECT_FALSE(session.isSignedIn());
}

// Reconnecting to the same agency only replaces tokens and clears needs_login; id mappings, cached
// lists and queued operations all stay.
TEST_F(SessionTest, ReconnectKeepsEveryLocalDataForTheSameAgency)
{
    signedIn(); // agency id stored as the text "7"
    store->kvSet(QStringLiteral("session.needs_login"), QStringLiteral("1"));
    store->kvSet(QStringLiteral("map.local:ab12"), QStringLiteral("815"));
    store->cachePut(QStringLiteral("list:/agency/contracts.php"), QStringLiteral("[]"));
    store->outboxAdd(queuedPayment());
    server.on(kLogin, ScriptedReply::json(loginAnswer(7))); // the number 7 reads as "7"

    awaitVoid(session.reconnect(QStringLiteral("gerant@atlas.ma"), QStringLiteral("x")));

    EXPECT_EQ(session.accessToken(), QStringLiteral("A5"));
    EXPECT_EQ(kv(QStringLiteral("session.refresh")), QStringLiteral("R5"));
    EXPECT_FALSE(session.needsLogin());
    EXPECT_EQ(kv(QStringLiteral("map.local:ab12")), QStringLiteral("815"));
    EXPECT_TRUE(store->cacheGet(QStringLiteral("list:/agency/contracts.php")));
    EXPECT_EQ(store->outboxAll().size(), 1);
}

// Reconnecting with an account of another agency keeps the old tokens, agency and needs_login
// flag; "70" checks that the ids are compared whole, not by prefix.
TEST_F(SessionTest, ReconnectToAnotherAgencyStoresNothing)
{
    signedIn();
    store->kvSet(QStringLiteral("session.needs_login"), QStringLiteral("1"));
    for (const QJsonValue& otherId : {QJsonValue(8), QJsonValue(QStringLiteral("70")), QJsonValue(QJsonValue::Null)}) {
        server.queue(kLogin, ScriptedReply::json(loginAnswer(otherId)));
        expectOtherAgency(failureOf<SessionFailure>(session.reconnect(QStringLiteral("autre@agence.ma"), QStringLiteral("x"))),
                          QStringLiteral("Ce compte appartient à une autre agence. Pour changer d'agence, "
                                         "déconnectez-vous d'abord."));
        // A1 and R1 are the tokens signedIn stored.
        EXPECT_EQ(session.accessToken(), QStringLiteral("A1"));
        EXPECT_EQ(kv(QStringLiteral("session.refresh")), QStringLiteral("R1"));
        EXPECT_EQ(session.agencyName(), QStringLiteral("Atlas Cars"));
        EXPECT_TRUE(session.needsLogin());
    }
}

// The first refresh answers after 200 ms with issued already 1, hence A2 and R2.
TEST_F(SessionTest, RefreshIsSharedWhileInFlightAndFreshAfterwards)
{
    signedIn();
    int issued = 0;
    server.on(kRefresh, [&issued](const ReceivedRequest&) {
        ++issued;
        return ScriptedReply::json({{QStringLiteral("access_token"), QStringLiteral("A%1").arg(issued + 1)},
                                    {QStringLiteral("refresh_token"), QStringLiteral("R%1").arg(issued + 1)}})
            .after(200ms);
    });
    QSignalSpy changed(&session, &Session::changed);

    // Three calls started while the first request is in flight all share that one request and its
    // result.
    Pending<bool> a, b, c;
    start(session.refreshApiTokens(), a);
    start(session.refreshApiTokens(), b);
    start(session.refreshApiTokens(), c);
    ASSERT_TRUE(waitUntil([&] { return a.done && b.done && c.done; }));
    EXPECT_EQ(a.value, true);
    EXPECT_EQ(b.value, true);
    EXPECT_EQ(c.value, true);
    EXPECT_EQ(server.count(kRefresh), 1);
    EXPECT_EQ(session.accessToken(), QStringLiteral("A2"));
    EXPECT_EQ(changed.count(), 0) << "a successful refresh does not notify";

    // A call after the shared one finished sends a new request with R2 and stores R3.
    EXPECT_TRUE(await(session.refreshApiTokens()));
    EXPECT_EQ(server.count(kRefresh), 2);
    EXPECT_EQ(server.requestsTo(kRefresh).last().json().value(QStringLiteral("refresh_token")).toString(), QStringLiteral("R2"));
    EXPECT_EQ(kv(QStringLiteral("session.refresh")), QStringLiteral("R3"));
}

// A 500 on refresh reaches both waiting callers as OfflineFailure, from one request, and does not
// ask for a new login.
TEST_F(SessionTest, SharedRefreshFailureReachesEveryCaller)
{
    signedIn();
    server.on(kRefresh, ScriptedReply::json(500, {}).after(200ms));
    Pending<bool> a, b;
    start(session.refreshApiTokens(), a);
    start(session.refreshApiTokens(), b);
    ASSERT_TRUE(waitUntil([&] { return a.done && b.done; }));
    for (Pending<bool>* p : {&a, &b}) {
        ASSERT_TRUE(p->error);
        EXPECT_THROW(std::rethrow_exception(p->error), OfflineFailure);
    }
    EXPECT_EQ(server.count(kRefresh), 1);
    EXPECT_FALSE(session.needsLogin());
}

// Signed out but with agency 7 still recorded, any one of a queued operation, a cached list or an
// id mapping counts as agency data, and signing in as agency 8 is refused with nothing stored.
TEST_F(SessionTest, SignInOverAnotherAgencysDataIsRefusedAndStoresNothing)
{
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const std::vector<Case> cases = {
        {"a queued operation", [&] { store->outboxAdd(queuedPayment()); }},
        {"a cached list", [&] { store->cachePut(QStringLiteral("list:/agency/cars.php"), QStringLiteral("[]")); }},
        {"an id mapping", [&] { store->kvSet(QStringLiteral("map.ab12"), QStringLiteral("815")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Signed out, but agency 7's data is still there.
        store->wipe();
        store->kvSet(QStringLiteral("session.agency"), QStringLiteral(R"({"id":"7","name":"Atlas Cars"})"));
        c.leave();
        server.queue(kLogin, ScriptedReply::json(loginAnswer(8)));
        QSignalSpy changed(&session, &Session::changed);

        expectOtherAgency(failureOf<SessionFailure>(session.signIn(QStringLiteral("autre@agence.ma"), QStringLiteral("x"))),
                          QStringLiteral("Cet ordinateur contient encore les données d'une autre agence. Connectez-vous "
                                         "avec un compte de cette agence, puis déconnectez-vous pour changer d'agence."));
        EXPECT_FALSE(session.isSignedIn());
        EXPECT_FALSE(kv(QStringLiteral("session.refresh")));
        EXPECT_EQ(session.agencyName(), QStringLiteral("Atlas Cars"));
        EXPECT_TRUE(store->hasAgencyData());
        EXPECT_EQ(changed.count(), 0);
    }
}

// Data of the same agency is kept and no wipe step runs; data left with no agency recorded is
// erased on the next sign-in.
TEST_F(SessionTest, SignInKeepsTheSameAgencysDataAndErasesDataNoAgencyOwns)
{
    int wiped = 0;
    session.addWipeStep([&] { ++wiped; });

    store->kvSet(QStringLiteral("session.agency"), QStringLiteral(R"({"id":"7","name":"Atlas Cars"})"));
    store->outboxAdd(queuedPayment());
    server.queue(kLogin, ScriptedReply::json(loginAnswer(7)));
    awaitVoid(session.signIn(QStringLiteral("gerant@atlas.ma"), QStringLiteral("x")));
    EXPECT_TRUE(session.isSignedIn());
    EXPECT_EQ(store->outboxAll().size(), 1);
    EXPECT_EQ(wiped, 0);

    // What a sign-out cut short may leave: no agency, but cached data.
    session.signOut();
    store->kvSet(QStringLiteral("map.ab12"), QStringLiteral("815"));
    store->cachePut(QStringLiteral("list:/agency/cars.php"), QStringLiteral("[]"));
    server.queue(kLogin, ScriptedReply::json(loginAnswer(8)));
    awaitVoid(session.signIn(QStringLiteral("autre@agence.ma"), QStringLiteral("x")));
    EXPECT_TRUE(session.isSignedIn());
    EXPECT_EQ(session.agency()->value(QStringLiteral("id")).toInt(), 8);
    EXPECT_FALSE(store->hasAgencyData());
    // One run from signOut, one when the second sign-in erases the leftovers.
    EXPECT_EQ(wiped, 2) << "the sign-out, then the leftovers with the PDF and photo folders";
}

// A refresh answer with no access token, or an empty one, counts as offline: the old tokens stay
// and no login is asked for.
TEST_F(SessionTest, RefreshWithoutAUsableTokenKeepsTheOldOnesAndCountsAsOffline)
{
    signedIn();
    for (const QJsonObject& answer : {QJsonObject{{QStringLiteral("refresh_token"), QStringLiteral("R9")}},
                                      QJsonObject{{QStringLiteral("access_token"), QString()},
                                                  {QStringLiteral("refresh_token"), QStringLiteral("R9")}}}) {
        server.queue(kRefresh, ScriptedReply::json(answer));
        QSignalSpy changed(&session, &Session::changed);
        failureOf<OfflineFailure>(session.refreshApiTokens());
        EXPECT_EQ(session.accessToken(), QStringLiteral("A1"));
        EXPECT_EQ(kv(QStringLiteral("session.refresh")), QStringLiteral("R1"));
        EXPECT_FALSE(session.needsLogin());
        EXPECT_EQ(changed.count(), 0);
    }
}

// A refresh answered after a sign-out, success or 401, returns false and writes nothing, leaving
// the kv table empty.
TEST_F(SessionTest, ARefreshAnsweredAfterASignOutWritesNothing)
{
    const QList<ScriptedReply> replies{
        ScriptedReply::json({{QStringLiteral("access_token"), QStringLiteral("A2")},
                             {QStringLiteral("refresh_token"), QStringLiteral("R2")}}).after(300ms),
        ScriptedReply::json(401, {{QStringLiteral("error"), QStringLiteral("invalid_refresh_token")}}).after(300ms),
    };
    for (const ScriptedReply& reply : replies) {
        SCOPED_TRACE(reply.status);
        signedIn();
        server.queue(kRefresh, reply);
        const int before = server.count(kRefresh);
        Pending<bool> refreshed;
        start(session.refreshApiTokens(), refreshed);
        // Waits until the delayed request has reached the server before signing out.
        ASSERT_TRUE(waitUntil([&] { return server.count(kRefresh) > before; }));
        session.signOut();
        ASSERT_TRUE(waitUntil([&] { return refreshed.done; }));
        EXPECT_EQ(refreshed.value, false);
        EXPECT_TRUE(store->query(QStringLiteral("SELECT k FROM kv")).isEmpty());
    }
    // Signed out, a request answered 401 asks for a refresh: nothing to refresh, no flag.
    EXPECT_FALSE(await(session.refreshApiTokens()));
    EXPECT_FALSE(session.needsLogin());
    EXPECT_EQ(server.count(kRefresh), 2);
}

// Values are parsed from kv JSON on each call: text that is not a JSON object gives no value, a
// null name part is skipped, and an agency without a name gives an empty name.
TEST_F(SessionTest, QueriesReadTheStore)
{
    EXPECT_FALSE(session.isSignedIn());
    EXPECT_FALSE(session.user());
    EXPECT_EQ(session.userName(), QString());
    EXPECT_EQ(session.agencyName(), QString());

    store->kvSet(QStringLiteral("session.user"), QStringLiteral(R"({"first_name":"Samira"})"));
    EXPECT_EQ(session.userName(), QStringLiteral("Samira"));
    store->kvSet(QStringLiteral("session.user"), QStringLiteral(R"({"last_name":"Bennani","first_name":null})"));
    EXPECT_EQ(session.userName(), QStringLiteral("Bennani"));
    store->kvSet(QStringLiteral("session.user"), QStringLiteral("[1,2]"));
    EXPECT_FALSE(session.user());
    EXPECT_EQ(session.userName(), QString());
    store->kvSet(QStringLiteral("session.agency"), QStringLiteral("not json"));
    EXPECT_FALSE(session.agency());
    EXPECT_EQ(session.agencyName(), QString());
    store->kvSet(QStringLiteral("session.agency"), QStringLiteral(R"({"id":7})"));
    EXPECT_EQ(session.agencyName(), QString());

    store->kvSet(QStringLiteral("session.needs_login"), QStringLiteral("0"));
    EXPECT_FALSE(session.needsLogin());
}

// markOnline notifies only when the flag flips, while touchSync notifies on every call.
TEST_F(SessionTest, OnlineFlagNotifiesOnlyWhenItChanges)
{
    QSignalSpy changed(&session, &Session::changed);
    EXPECT_TRUE(session.online());
    session.markOnline(true);
    EXPECT_EQ(changed.count(), 0);
    session.markOnline(false);
    session.markOnline(false);
    EXPECT_EQ(changed.count(), 1);
    session.markOnline(true);
    EXPECT_EQ(changed.count(), 2);
    session.touchSync();
    EXPECT_EQ(changed.count(), 3);
}

// Wipe steps run in the order added and before the store is erased, so the first step still sees
// the session signed in.
TEST_F(SessionTest, SignOutRunsTheWipeStepsThenErasesTheStore)
{
    signedIn();
    store->kvSet(QStringLiteral("device.lang"), QStringLiteral("ar"));
    store->kvSet(QStringLiteral("total.list:/agency/cars.php"), QStringLiteral("12"));
    store->cachePut(QStringLiteral("obj:/agency/cars.php?id=1"), QStringLiteral("{}"));
    QStringList order;
    session.addWipeStep([&] { order << (session.isSignedIn() ? QStringLiteral("pdf") : QStringLiteral("late")); });
    session.addWipeStep([&] { order << QStringLiteral("photos"); });
    QSignalSpy changed(&session, &Session::changed);

    session.signOut();

    // "late" would show a step running after the session was gone.
    EXPECT_EQ(order, (QStringList{QStringLiteral("pdf"), QStringLiteral("photos")}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(session.isSignedIn());
    // The device language survives the sign-out while session keys, totals and cached objects are
    // removed.
    EXPECT_EQ(kv(QStringLiteral("device.lang")), QStringLiteral("ar"));
    EXPECT_FALSE(kv(QStringLiteral("session.refresh")));
    EXPECT_FALSE(kv(QStringLiteral("session.user")));
    EXPECT_FALSE(kv(QStringLiteral("total.list:/agency/cars.php")));
    EXPECT_FALSE(store->cacheGet(QStringLiteral("obj:/agency/cars.php?id=1")));
}
