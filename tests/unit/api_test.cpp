/*
 * Checks the Api client against a scripted local server from ApiEnv, with session, store and dir
 * beside it. Each test sets replies by path, by fallback or as a one-off queue, calls an Api
 * method and either awaits its JSON or bytes or takes its failure. It then checks the recorded
 * requests, the session keys in the store and the online flag. The fixture signs in before each
 * test, and guard and refreshGives share validToken, so a refresh changes which token the guarded
 * path accepts. The last tests check server address parsing and TLS trust.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QStandardPaths>
#include <functional>

#include "api_fixture.h"
#include "core/failure.h"
#include "core/settings.h"

using namespace quillmar;
using namespace quillmar::test;
using namespace std::chrono_literals;

namespace {

// Full server paths as the request log records them, /api/v1 included. Calls pass the part after
// /api/v1.
const QString kRefresh = QStringLiteral("/api/v1/auth/refresh.php");
const QString kContracts = QStringLiteral("/api/v1/agency/contracts.php");

// The JSON answer used for success throughout, and compared whole against what calls return.
QJsonObject ok()
{
    return QJsonObject{{QStringLiteral("ok"), true}};
}

// The constructor signs in, which the expectations below show as access token A1 and refresh token
// R1 in the store.
struct ApiTest : ::testing::Test, ApiEnv {
    QString validToken = QStringLiteral("A1"); ///< the access token the server accepts

    ApiTest() { signedIn(); }

    /// `path` answers 200 to the valid token and 401 to any other.
    void guard(const QString& path)
    {
        // Compares the raw Authorization header to the current validToken on each request, so the
        // same handler accepts A1 at first and A2 once a refresh has changed validToken.
        server.on(path, [this](const ReceivedRequest& r) {
            return r.header("authorization") == "Bearer " + validToken.toUtf8()
                ? ScriptedReply::json(ok())
                : ScriptedReply::json(401, {{QStringLiteral("error"), QStringLiteral("unauthorized")}});
        });
    }

    /// The refresh endpoint hands out "A2"/"R2" (after `delay`) and the server
    /// then accepts "A2".
    void refreshGives(std::chrono::milliseconds delay = 0ms)
    {
        // The handler sets validToken to A2 before its reply is delayed, so the guarded paths
        // start accepting A2 as soon as the refresh is asked for.
        server.on(kRefresh, [this, delay](const ReceivedRequest&) {
            validToken = QStringLiteral("A2");
            return ScriptedReply::json({{QStringLiteral("access_token"), QStringLiteral("A2")},
                                        {QStringLiteral("refresh_token"), QStringLiteral("R2")}})
                .after(delay);
        });
    }
};

} // namespace

TEST_F(ApiTest, JsonRequestCarriesTokenHeadersAndBody)
{
    server.on(QStringLiteral("/api/v1/agency/payments.php"), ScriptedReply::json(201, {{QStringLiteral("id"), 41}}));
    const QJsonObject body{{QStringLiteral("amount"), 300.5}, {QStringLiteral("note"), QStringLiteral("reçu n°3")}};

    // The fourth argument false asks for a JSON body, as the Content-Type check below shows; the
    // fifth is sent as X-Idempotency-Key.
    const QJsonObject answer = await(api.send(QStringLiteral("POST"), QStringLiteral("/agency/payments.php"), body, false,
                                              QStringLiteral("0f3a")));

    EXPECT_EQ(answer.value(QStringLiteral("id")).toInt(), 41);
    ASSERT_EQ(server.requests().size(), 1);
    const ReceivedRequest& r = server.requests().first();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, QStringLiteral("/api/v1/agency/payments.php"));
    EXPECT_EQ(r.header("Authorization"), "Bearer A1");
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_EQ(r.header("X-Idempotency-Key"), "0f3a");
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
    // The decoded request body equals the object sent, so the é and ç in the note survive the
    // trip.
    EXPECT_EQ(r.json(), body);
}

TEST_F(ApiTest, MethodsWithoutBodySendNoContent)
{
    // One fallback answers every path, so the loop needs no per-method setup.
    server.setFallback([](const ReceivedRequest&) { return ScriptedReply::json(ok()); });
    for (const char* method : {"GET", "POST", "PATCH", "DELETE"}) {
        // Clears only the request log, so each method is checked on its own single request.
        server.clearLog();
        await(api.call(QString::fromLatin1(method), QStringLiteral("/agency/cars.php?id=3")));
        ASSERT_EQ(server.requests().size(), 1) << method;
        const ReceivedRequest& r = server.requests().first();
        EXPECT_EQ(r.method, method);
        // The path's own query reaches the server unchanged when no query is given.
        EXPECT_EQ(r.query, QStringLiteral("id=3"));
        // With no body and no key, not even POST or PATCH carries an idempotency key, a JSON or
        // form content type, or any body bytes.
        EXPECT_FALSE(r.hasHeader("X-Idempotency-Key")) << method;
        EXPECT_FALSE(r.header("Content-Type").startsWith("application/")) << method;
        EXPECT_TRUE(r.body.isEmpty()) << method;
    }
}

TEST_F(ApiTest, FormBodyTurnsEveryValueIntoText)
{
    server.on(QStringLiteral("/api/v1/agency/expenses.php"), ScriptedReply::json(ok()));
    const QJsonObject body{{QStringLiteral("n"), 3},
                           {QStringLiteral("x"), 2.5},
                           {QStringLiteral("t"), true},
                           {QStringLiteral("f"), false},
                           {QStringLiteral("z"), QJsonValue::Null},
                           {QStringLiteral("s"), QStringLiteral("a b&c=d+é")}};
    // form = true sends the body url-encoded instead of as JSON.
    await(api.call(QStringLiteral("PATCH"), QStringLiteral("/agency/expenses.php"),
                   ApiOptions{.body = body, .form = true, .idemKey = {}, .query = {}}));

    ASSERT_EQ(server.requests().size(), 1);
    const ReceivedRequest& r = server.requests().first();
    EXPECT_EQ(r.method, "PATCH");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    // Keys come out in sorted order (f, n, s, t, x, z), as QJsonObject holds them. Booleans and
    // null become the words true, false and null. In the text, space, &, = and + are
    // percent-encoded, and é as its two UTF-8 bytes.
    EXPECT_EQ(r.body, "f=false&n=3&s=a%20b%26c%3Dd%2B%C3%A9&t=true&x=2.5&z=null");
}

TEST_F(ApiTest, GivenQueryReplacesThePathsOwnQuery)
{
    server.setFallback([](const ReceivedRequest&) { return ScriptedReply::json(ok()); });
    const QString path = QStringLiteral("/agency/notification_settings.php?action=test");

    // A given Query drops the path's own action=test entirely rather than merging with it. Values
    // are percent-encoded, so "a b&c" goes out as a%20b%26c.
    await(api.get(path, Api::Query{{QStringLiteral("page"), QStringLiteral("2")}, {QStringLiteral("q"), QStringLiteral("a b&c")}}));
    await(api.get(path));

    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].path, QStringLiteral("/api/v1/agency/notification_settings.php"));
    EXPECT_EQ(server.requests()[0].query, QStringLiteral("page=2&q=a%20b%26c"));
    // Without a Query, the same path keeps its own query.
    EXPECT_EQ(server.requests()[1].query, QStringLiteral("action=test"));
}

TEST_F(ApiTest, AnswerDecoding)
{
    struct Case {
        int status;
        QByteArray body;
        bool success;
        QString message;
        QString code;
    };
    // The fixed message for any answer that is not a JSON object: an empty 204, a JSON array,
    // non-JSON text or an HTML error page.
    const QString unexpected = QStringLiteral("Réponse inattendue du serveur.");
    // The message is the body's "message" if there is one, else its "error", else "Erreur
    // <status>". The code is the body's "error", or empty when the body has none.
    const QList<Case> cases{
        {200, R"({"id":5})", true, {}, {}},
        {204, "", false, unexpected, {}},
        {200, "[1,2]", false, unexpected, {}},
        {200, "not json", false, unexpected, {}},
        {503, "<html>busy</html>", false, unexpected, {}},
        {409, R"({"error":"already_returned"})", false, QStringLiteral("already_returned"), QStringLiteral("already_returned")},
        {500, "{}", false, QStringLiteral("Erreur 500"), {}},
        {422, R"({"message":"Montant invalide","error":"validation"})", false, QStringLiteral("Montant invalide"), QStringLiteral("validation")},
        {400, R"({"message":"Requête invalide"})", false, QStringLiteral("Requête invalide"), {}},
        {404, R"({"error":"not_found","message":"Introuvable"})", false, QStringLiteral("Introuvable"), QStringLiteral("not_found")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.body.toStdString());
        // Queued replies answer the next request whatever its path, one reply for each case in
        // turn.
        server.queue(ScriptedReply::raw(c.status, c.body, "application/json"));
        // The flag is cleared before each call, so the check at the end shows that the answer
        // itself set it back.
        session.markOnline(false);
        if (c.success) {
            EXPECT_EQ(await(api.get(QStringLiteral("/agency/contracts.php"))).value(QStringLiteral("id")).toInt(), 5);
        } else if (auto f = failureOf<ApiFailure>(api.get(QStringLiteral("/agency/contracts.php")))) {
            EXPECT_EQ(f->status(), c.status);
            EXPECT_EQ(f->message(), c.message);
            EXPECT_EQ(f->code(), c.code);
        }
        EXPECT_TRUE(session.online()) << "any answer proves the server reachable";
    }
}

TEST_F(ApiTest, A401IsRefreshedOnceAndTheRequestRepeatedWithTheNewToken)
{
    // The guard refuses the stored A1 and accepts only what the refresh hands out.
    validToken = QStringLiteral("A2");
    guard(kContracts);
    refreshGives();

    EXPECT_EQ(await(api.get(QStringLiteral("/agency/contracts.php"))), ok());

    const auto sent = server.requestsTo(kContracts);
    // Exactly two sends: the refused one with A1 and the repeat with A2, with the refresh in
    // between.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer A1");
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer A2");
    const auto refreshes = server.requestsTo(kRefresh);
    ASSERT_EQ(refreshes.size(), 1);
    EXPECT_EQ(refreshes[0].method, "POST");
    // The refresh is a POST with the stored refresh token as its JSON body, sent with no bearer
    // header and with a plain JSON content type without charset.
    EXPECT_EQ(refreshes[0].json(), (QJsonObject{{QStringLiteral("refresh_token"), QStringLiteral("R1")}}));
    EXPECT_FALSE(refreshes[0].hasHeader("Authorization"));
    EXPECT_EQ(refreshes[0].header("Content-Type"), "application/json");
    // Both new tokens are stored, and the session is not marked as needing a login.
    EXPECT_EQ(kv(QStringLiteral("session.access")), QStringLiteral("A2"));
    EXPECT_EQ(kv(QStringLiteral("session.refresh")), QStringLiteral("R2"));
    EXPECT_FALSE(kv(QStringLiteral("session.needs_login")));
}

TEST_F(ApiTest, A401AfterTheRefreshIsFinalAfterExactlyTwoSends)
{
    // No token is ever accepted, so the repeat after a successful refresh is refused too.
    validToken = QStringLiteral("never");
    guard(kContracts);
    server.on(kRefresh, ScriptedReply::json({{QStringLiteral("access_token"), QStringLiteral("A2")},
                                             {QStringLiteral("refresh_token"), QStringLiteral("R2")}}));

    const auto f = failureOf<ApiFailure>(api.get(QStringLiteral("/agency/contracts.php")));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->status(), 401);
    // A 401 takes the session-expired message instead of the body's, while the code still comes
    // from the body's "error".
    EXPECT_EQ(f->message(), QStringLiteral("Session expirée. Reconnectez-vous."));
    EXPECT_EQ(f->code(), QStringLiteral("unauthorized"));
    // Exactly two sends and one refresh: a second 401 is not refreshed again.
    EXPECT_EQ(server.count(kContracts), 2);
    EXPECT_EQ(server.count(kRefresh), 1);
    EXPECT_FALSE(kv(QStringLiteral("session.needs_login"))) << "the refresh itself succeeded";
}

TEST_F(ApiTest, A401WithoutRefreshTokenRejectsTheSessionAfterOneSend)
{
    // Removing the refresh token leaves nothing to refresh with, so the first 401 is final.
    store->kvSet(QStringLiteral("session.refresh"), std::nullopt);
    guard(kContracts);
    validToken = QStringLiteral("A2");
    QSignalSpy changed(&session, &Session::changed);

    const auto f = failureOf<ApiFailure>(api.get(QStringLiteral("/agency/contracts.php")));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->status(), 401);
    EXPECT_EQ(server.count(kContracts), 1);
    EXPECT_EQ(server.count(kRefresh), 0);
    // needs_login is stored as "1" and Session::changed is emitted, but the sign-in and the local
    // data are kept.
    EXPECT_EQ(kv(QStringLiteral("session.needs_login")), QStringLiteral("1"));
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(session.isSignedIn()) << "the user stays signed in with every local data";
    EXPECT_TRUE(session.needsLogin());
}

TEST_F(ApiTest, RefreshRefusedRejectsTheSessionOtherRefreshErrorsAreOffline)
{
    struct Case {
        ScriptedReply refresh;
        bool rejected; // else: OfflineFailure
    };
    // Only a readable JSON refusal (422 or 401) rejects the session. A server error, a 403, an
    // unreadable 401, a 200 that is not JSON or a dropped connection counts as offline.
    const QList<Case> cases{
        {ScriptedReply::json(422, {{QStringLiteral("error"), QStringLiteral("invalid_refresh_token")}}), true},
        {ScriptedReply::json(401, {{QStringLiteral("error"), QStringLiteral("expired")}}), true},
        {ScriptedReply::json(500, {{QStringLiteral("error"), QStringLiteral("db_down")}}), false},
        {ScriptedReply::json(403, {}), false},
        {ScriptedReply::raw(401, "<html>proxy</html>", "text/html"), false}, // unreadable: server_error
        {ScriptedReply::raw(200, "garbage", "text/plain"), false},
        {ScriptedReply::drop(), false},
    };
    validToken = QStringLiteral("A2");
    guard(kContracts);
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        server.clearLog();
        // Each case starts from the same tokens and with needs_login cleared, so results do not
        // carry over from one case to the next.
        signedIn();
        store->kvSet(QStringLiteral("session.needs_login"), std::nullopt);
        // Only the refresh reply varies; the guarded path keeps refusing A1.
        server.queue(kRefresh, cases[i].refresh);
        QSignalSpy changed(&session, &Session::changed);

        if (cases[i].rejected) {
            const auto f = failureOf<ApiFailure>(api.get(QStringLiteral("/agency/contracts.php")));
            ASSERT_TRUE(f);
            EXPECT_EQ(f->status(), 401);
            EXPECT_EQ(f->message(), QStringLiteral("Session expirée. Reconnectez-vous."));
            EXPECT_EQ(kv(QStringLiteral("session.needs_login")), QStringLiteral("1"));
            EXPECT_GE(changed.count(), 1);
        } else {
            // An offline refresh leaves needs_login unset, so the user is not sent back to the
            // login screen.
            failureOf<OfflineFailure>(api.get(QStringLiteral("/agency/contracts.php")));
            EXPECT_FALSE(kv(QStringLiteral("session.needs_login")));
        }
        // In every case the request is sent once and not repeated, and the stored tokens stay A1
        // and R1.
        EXPECT_EQ(server.count(kContracts), 1);
        EXPECT_EQ(kv(QStringLiteral("session.access")), QStringLiteral("A1"));
        EXPECT_EQ(kv(QStringLiteral("session.refresh")), QStringLiteral("R1"));
    }
}

TEST_F(ApiTest, ConcurrentUnauthorizedRequestsShareOneRefresh)
{
    validToken = QStringLiteral("A2");
    guard(kContracts);
    guard(QStringLiteral("/api/v1/agency/cars.php"));
    // The 300 ms delay keeps the refresh in flight while all three first sends come back refused.
    refreshGives(300ms); // both 401s arrive while the refresh is in flight

    // All three calls are started before any finishes, so their 401s overlap.
    Pending<QJsonObject> a, b, c;
    start(api.get(QStringLiteral("/agency/contracts.php")), a);
    start(api.get(QStringLiteral("/agency/cars.php")), b);
    start(api.get(QStringLiteral("/agency/contracts.php"), Api::Query{{QStringLiteral("page"), QStringLiteral("2")}}), c);
    ASSERT_TRUE(waitUntil([&] { return a.done && b.done && c.done; }));

    for (Pending<QJsonObject>* p : {&a, &b, &c}) {
        EXPECT_FALSE(p->error);
        // Each call, including the one with its own page query, ends with the ok answer after its
        // repeat.
        EXPECT_EQ(p->value, ok());
    }
    EXPECT_EQ(server.count(kRefresh), 1);
    // 3 refused sends + 1 shared refresh + 3 repeats = 7 requests.
    EXPECT_EQ(server.requests().size(), 7); // 3 refused, 1 refresh, 3 repeated
    EXPECT_EQ(kv(QStringLiteral("session.access")), QStringLiteral("A2"));
}

TEST_F(ApiTest, ARequestWhoseTokenWasAlreadyReplacedRetriesWithoutRefreshing)
{
    // The first 401 arrives after another request has stored a new token.
    server.on(kContracts, [this](const ReceivedRequest& r) {
        // The handler stores A9 as it refuses A1, as if another request had refreshed meanwhile.
        if (r.header("authorization") == "Bearer A1") {
            store->kvSet(QStringLiteral("session.access"), QStringLiteral("A9"));
            return ScriptedReply::json(401, {});
        }
        return ScriptedReply::json(ok());
    });

    EXPECT_EQ(await(api.get(QStringLiteral("/agency/contracts.php"))), ok());
    const auto sent = server.requestsTo(kContracts);
    ASSERT_EQ(sent.size(), 2);
    // The stored token no longer matches the one that was refused, so the client repeats with the
    // stored A9 and skips the refresh.
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer A9");
    EXPECT_EQ(server.count(kRefresh), 0);
}

TEST_F(ApiTest, UnreachableServerIsOfflineAndAnswerBringsItBack)
{
    // All three limits are set to 300 ms, so each stalled case below runs out quickly.
    api.setLimits({300ms, 300ms, 300ms});
    struct Case {
        const char* what;
        ScriptedReply reply;
    };
    // Each way of getting no usable answer (no head, a late head, a body that stalls after the
    // head, a dropped connection) ends as OfflineFailure.
    const QList<Case> cases{
        {"no answer head within the limit", ScriptedReply::hang()},
        {"answer head later than the limit", ScriptedReply::json(ok()).after(3s)},
        {"body stalls after the head", ScriptedReply::hangAfterHead(200, R"({"ok":true})")},
        {"connection dropped", ScriptedReply::drop()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reply is copied into the lambda so the fallback still holds it after the loop moves
        // on.
        server.setFallback([r = c.reply](const ReceivedRequest&) { return r; });
        QSignalSpy changed(&session, &Session::changed);
        failureOf<OfflineFailure>(api.get(QStringLiteral("/agency/contracts.php")));
        EXPECT_FALSE(session.online());
        // changed fires once on going offline and once more on coming back, not on every request.
        EXPECT_EQ(changed.count(), 1);

        server.setFallback([](const ReceivedRequest&) { return ScriptedReply::json(ok()); });
        await(api.get(QStringLiteral("/agency/contracts.php")));
        EXPECT_TRUE(session.online());
        EXPECT_EQ(changed.count(), 2);
    }

    // With the server closed, the connection itself fails, which is also offline.
    server.close();
    failureOf<OfflineFailure>(api.get(QStringLiteral("/agency/contracts.php")));
    EXPECT_FALSE(session.online());
}

TEST_F(ApiTest, UploadSendsTextFieldsThenFilesInOrder)
{
    auto write = [&](const QString& name, const QByteArray& data) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    };
    // The explicit length 13 keeps every listed byte, line break and dashes included, as the file
    // content.
    const QString a = write(QStringLiteral("avant.jpg"), QByteArray("\xFF\xD8jpeg-a\r\n--x", 13));
    const QString b = write(QStringLiteral("arrière.jpg"), "jpeg-b");
    const QString doc = write(QStringLiteral("carte grise.pdf"), "%PDF-1.4");
    const QString path = QStringLiteral("/api/v1/agency/car_photos.php");
    // The queued 401 refuses the first send; after the refresh, the standing 201 reply accepts the
    // repeat.
    server.queue(path, ScriptedReply::json(401, {}));
    server.on(path, ScriptedReply::json(201, {{QStringLiteral("id"), 9}}));
    server.on(kRefresh, ScriptedReply::json({{QStringLiteral("access_token"), QStringLiteral("A2")},
                                             {QStringLiteral("refresh_token"), QStringLiteral("R2")}}));

    // Keys such as photos[]#0 and photos[]#1 keep the two photos distinct; the part name sent
    // drops the # suffix. The last argument is the idempotency key.
    const QJsonObject answer = await(api.upload(
        QStringLiteral("/agency/car_photos.php"),
        {{QStringLiteral("photos[]#0"), a}, {QStringLiteral("photos[]#1"), b}, {QStringLiteral("document"), doc}},
        {{QStringLiteral("car_id"), QStringLiteral("7")}, {QStringLiteral("note"), QStringLiteral("rayure à l'avant")}},
        QStringLiteral("key9")));
    EXPECT_EQ(answer.value(QStringLiteral("id")).toInt(), 9);

    // The request refused with 401 and its repeat carry the same complete parts.
    const auto sent = server.requestsTo(path);
    // Two sends: the one refused with 401 and the repeat with A2.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer A2");
    for (const ReceivedRequest& r : sent) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_TRUE(r.header("Content-Type").startsWith("multipart/form-data"));
        EXPECT_EQ(r.header("Accept"), "application/json");
        EXPECT_EQ(r.header("X-Idempotency-Key"), "key9");
        const auto parts = r.parts();
        // Text fields come first (car_id, note), then the files in the order given, photos before
        // document, on both sends.
        ASSERT_EQ(parts.size(), 5);
        EXPECT_EQ(parts[0].name, "car_id");
        EXPECT_FALSE(parts[0].hasFileName);
        EXPECT_EQ(parts[0].data, "7");
        EXPECT_EQ(parts[1].name, "note");
        EXPECT_EQ(QString::fromUtf8(parts[1].data), QStringLiteral("rayure à l'avant"));
        EXPECT_EQ(parts[2].name, "photos[]");
        // Each file part carries the file's own base name, accents and spaces included.
        EXPECT_EQ(parts[2].fileName, "avant.jpg");
        EXPECT_EQ(parts[2].data, QByteArray("\xFF\xD8jpeg-a\r\n--x", 13));
        EXPECT_EQ(parts[3].name, "photos[]");
        EXPECT_EQ(QString::fromUtf8(parts[3].fileName), QStringLiteral("arrière.jpg"));
        EXPECT_EQ(parts[3].data, "jpeg-b");
        EXPECT_EQ(parts[4].name, "document");
        EXPECT_EQ(parts[4].fileName, "carte grise.pdf");
        EXPECT_FALSE(parts[4].headers.contains("content-type")) << "file parts carry no content type";
    }
}

TEST_F(ApiTest, UploadOfAMissingFileSendsNothing)
{
    QFile kept(dir.filePath(QStringLiteral("a.jpg")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    // The flag is set to false here so the check at the end can show the failed upload did not
    // touch it.
    session.markOnline(false);

    // The second photo names a file that does not exist, so the upload fails before any request is
    // sent.
    const auto f = failureOf<ApiFailure>(api.upload(
        QStringLiteral("/agency/car_photos.php"),
        {{QStringLiteral("photos[]#0"), kept.fileName()}, {QStringLiteral("photos[]#1"), dir.filePath(QStringLiteral("deleted.jpg"))}}));
    ASSERT_TRUE(f);
    // A local 422 with a French message and an empty code, since no server answered.
    EXPECT_EQ(f->status(), 422);
    EXPECT_EQ(f->message(), QStringLiteral("Une photo enregistrée sur cet ordinateur est introuvable."));
    EXPECT_EQ(f->code(), QString());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(session.online()) << "the online flag is left as it was";
}

TEST_F(ApiTest, BytesOfAnEndpoint)
{
    const QString path = QStringLiteral("/api/v1/agency/contract_pdf.php");
    // The length 17 is needed: the data holds a zero byte, and without the length it would end at
    // that byte.
    const QByteArray pdf("%PDF-1.7\n\x00\x01binary", 17);
    server.queue(path, ScriptedReply::raw(200, pdf, "application/pdf"));
    // A JSON 404 for a bytes call: its message is used but, unlike JSON calls, its code stays
    // empty.
    server.queue(path, ScriptedReply::json(404, {{QStringLiteral("message"), QStringLiteral("Contrat introuvable")},
                                                 {QStringLiteral("error"), QStringLiteral("not_found")}}));
    server.queue(path, ScriptedReply::raw(500, "oops", "text/plain"));
    const Api::Query query{{QStringLiteral("id"), QStringLiteral("12")}};

    session.markOnline(false);
    // Success returns the raw bytes unchanged and marks the session online again.
    EXPECT_EQ(await(api.getBytes(QStringLiteral("/agency/contract_pdf.php"), query)), pdf);
    EXPECT_TRUE(session.online());
    EXPECT_EQ(server.requests().first().query, QStringLiteral("id=12"));
    EXPECT_EQ(server.requests().first().header("Authorization"), "Bearer A1");

    auto f = failureOf<ApiFailure>(api.getBytes(QStringLiteral("/agency/contract_pdf.php"), query));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->status(), 404);
    EXPECT_EQ(f->message(), QStringLiteral("Contrat introuvable"));
    EXPECT_EQ(f->code(), QString());
    f = failureOf<ApiFailure>(api.getBytes(QStringLiteral("/agency/contract_pdf.php"), query));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->message(), QStringLiteral("Erreur 500"));
}

TEST_F(ApiTest, BytesOfAFileUrlOnTheAgencyServer)
{
    const QByteArray jpeg("\xFF\xD8\xFF\xE0photo", 9);
    // The first fetch of the file is refused with 401; refreshGives then issues A2 for the repeat.
    server.queue(QStringLiteral("/uploads/cars/7/front.jpg"), ScriptedReply::raw(401, "", ""));
    server.on(QStringLiteral("/uploads/cars/7/front.jpg"), ScriptedReply::raw(200, jpeg, "image/jpeg"));
    refreshGives();

    EXPECT_EQ(await(api.getUrlBytes(server.url(QStringLiteral("/uploads/cars/7/front.jpg")))), jpeg);
    const auto sent = server.requestsTo(QStringLiteral("/uploads/cars/7/front.jpg"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer A1");
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer A2");
    // Fetching a file URL sends the bearer token but neither the JSON Accept header nor an
    // idempotency key.
    EXPECT_NE(sent[1].header("Accept"), "application/json");
    EXPECT_FALSE(sent[1].hasHeader("X-Idempotency-Key"));

    server.queue(QStringLiteral("/uploads/gone.jpg"), ScriptedReply::json(404, {{QStringLiteral("message"), QStringLiteral("x")}}));
    const auto f = failureOf<ApiFailure>(api.getUrlBytes(server.url(QStringLiteral("/uploads/gone.jpg"))));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->status(), 404);
    // For file URLs the message is always "Erreur 404", even though the body carries its own
    // message.
    EXPECT_EQ(f->message(), QStringLiteral("Erreur 404"));
}

TEST_F(ApiTest, FileUrlElsewhereIsRefusedWithoutSending)
{
    // The URLs below differ from the server's own address in one part each, or give no full
    // address at all.
    const QString port = QString::number(server.port());
    // Any URL whose scheme, host name or port differs from the server's, and any relative or empty
    // URL, is refused locally with 400.
    const QStringList elsewhere{
        QStringLiteral("http://localhost:%1/uploads/a.jpg").arg(port),    // another host name
        QStringLiteral("https://127.0.0.1:%1/uploads/a.jpg").arg(port),   // another scheme
        QStringLiteral("http://127.0.0.1:%1/uploads/a.jpg").arg(server.port() + 1), // another port
        QStringLiteral("http://127.0.0.1/uploads/a.jpg"),
        QStringLiteral("ftp://127.0.0.1:%1/uploads/a.jpg").arg(port),
        QStringLiteral("/uploads/a.jpg"),
        QString(),
    };
    for (const QString& url : elsewhere) {
        SCOPED_TRACE(url.toStdString());
        const auto f = failureOf<ApiFailure>(api.getUrlBytes(url));
        ASSERT_TRUE(f);
        EXPECT_EQ(f->status(), 400);
        EXPECT_EQ(f->message(), QStringLiteral("Adresse de fichier non reconnue."));
        EXPECT_EQ(f->code(), QString());
    }
    // None of the refused URLs reached the server.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ApiTest, FileUrlTimeLimitIsOfflineButLeavesTheOnlineFlag)
{
    // The third limit is the one that bounds file URL downloads here; the first two are long
    // enough not to trigger.
    api.setLimits({15s, 15s, 300ms});
    // The file URL limit covers the whole download, head included.
    server.on(QStringLiteral("/uploads/slow.jpg"), ScriptedReply::hangAfterHead(200, "0123456789"));
    // The slow body turns into OfflineFailure, yet a file URL failure leaves the online flag as it
    // was.
    failureOf<OfflineFailure>(api.getUrlBytes(server.url(QStringLiteral("/uploads/slow.jpg"))));
    EXPECT_TRUE(session.online());
    server.close();
    // A closed server does not clear the flag either when the request is for a file URL.
    failureOf<OfflineFailure>(api.getUrlBytes(server.url(QStringLiteral("/uploads/slow.jpg"))));
    EXPECT_TRUE(session.online());
}

TEST_F(ApiTest, RedirectsAreFailuresAndAreNeverFollowed)
{
    // Where every redirect points: it would accept anything, and must never be asked.
    const QString moved = QStringLiteral("/api/v1/moved.php");
    // The redirect target would answer with success, so a redirect that was followed would show up
    // as a passing call.
    server.on(moved, ScriptedReply::json(201, {{QStringLiteral("id"), 99}}));
    QFile photo(dir.filePath(QStringLiteral("avant.jpg")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("jpeg");
    photo.close();
    const QString redirected = QStringLiteral("Le serveur renvoie vers une autre adresse. Vérifiez l'adresse du serveur et la connexion.");

    using Failure = std::optional<ApiFailure>;
    struct Road {
        const char* name;
        // Each road's redirect body holds something that could pass for a valid result of that
        // call.
        QByteArray body; ///< what the redirect carries: a result, were it taken as one
        std::function<Failure()> run;
    };
    const QList<Road> roads{
        {"write", R"({"id":41})",
         [&] {
             return failureOf<ApiFailure>(api.send(QStringLiteral("POST"), QStringLiteral("/agency/payments.php"),
                                                   QJsonObject{{QStringLiteral("amount"), 300}}, false, QStringLiteral("k1")));
         }},
        {"read", R"({"data":[]})", [&] { return failureOf<ApiFailure>(api.get(QStringLiteral("/agency/contracts.php"))); }},
        {"upload", R"({"id":42})",
         [&] {
             return failureOf<ApiFailure>(
                 api.upload(QStringLiteral("/agency/car_photos.php?id=3"), {{QStringLiteral("photo"), photo.fileName()}}));
         }},
        {"PDF", "%PDF-1.4\n%%EOF\n",
         [&] {
             return failureOf<ApiFailure>(
                 api.getBytes(QStringLiteral("/agency/contract_pdf.php"), {{QStringLiteral("id"), QStringLiteral("12")}}));
         }},
        {"stored file", "\xFF\xD8\xFF\xE0photo",
         [&] { return failureOf<ApiFailure>(api.getUrlBytes(server.url(QStringLiteral("/uploads/cars/7/front.jpg")))); }},
    };
    // Every redirect status (301, 302, 303, 307 and 308) on every road must fail with that status
    // and the redirect message, never returning the body.
    for (const int status : {301, 302, 303, 307, 308}) {
        for (const Road& road : roads) {
            SCOPED_TRACE(road.name);
            SCOPED_TRACE(status);
            server.queue(ScriptedReply::redirect(status, server.url(moved), road.body));
            const Failure f = road.run();
            ASSERT_TRUE(f);
            EXPECT_EQ(f->status(), status);
            EXPECT_EQ(f->message(), redirected);
            EXPECT_EQ(f->code(), QString());
        }
    }
    EXPECT_EQ(server.count(moved), 0);
    // 5 statuses x 5 roads = 25 sends, each answered by its redirect, none repeated and none
    // followed.
    EXPECT_EQ(server.requests().size(), 25);
    EXPECT_TRUE(session.online()) << "an answer, even a redirect, proves the server reachable";
}

TEST(ServerAddress, OnlyHttpsOrLoopbackHttpIsAccepted)
{
    struct Case {
        const char* server;
        bool accepted;
        const char* stored;
    };
    const QList<Case> cases{
        {"https://agence.example.ma", true, "https://agence.example.ma"},
        {"https://agence.example.ma:8443/", true, "https://agence.example.ma:8443"},
        {"http://127.0.0.1:8080", true, "http://127.0.0.1:8080"},
        {"http://localhost:8080", true, "http://localhost:8080"},
        {"http://[::1]:8080", true, "http://[::1]:8080"},
        {"http://agence.example.ma", false, ""},
        {"http://192.168.1.5:8080", false, ""},
        {"ftp://agence.example.ma", false, ""},
        {"agence.example.ma", false, ""},
        {"https://agence.example.ma/api", false, ""},
        {"https://user:pw@agence.example.ma", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        QString error;
        const auto s = Settings::parse({QStringLiteral("--server"), QString::fromLatin1(c.server)}, &error);
        EXPECT_EQ(s.has_value(), c.accepted) << error.toStdString();
        if (s) {
            EXPECT_EQ(s->server, QString::fromLatin1(c.stored));
        } else {
            // Every refusal names the option at the start of its error.
            EXPECT_TRUE(error.startsWith(QStringLiteral("--server"))) << error.toStdString();
        }
    }
    QString error;
    EXPECT_FALSE(Settings::parse({QStringLiteral("--server"), QStringLiteral("http://agence.example.ma")}, &error));
    // A plain http address for a non-loopback host is explained with the word loopback.
    EXPECT_TRUE(error.contains(QStringLiteral("loopback"))) << error.toStdString();
    EXPECT_FALSE(Settings::parse({QStringLiteral("--login-path"), QStringLiteral("auth/x.php")}, &error));
    // A CA file that does not exist is refused, with the error naming --ca-file.
    EXPECT_FALSE(Settings::parse({QStringLiteral("--ca-file"), QStringLiteral("/nonexistent/ca.pem")}, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("--ca-file"))) << error.toStdString();
}

TEST_F(ApiTest, AnInsecureServerAddressIsNeverSentAToken)
{
    // Built straight from an http address for a non-loopback host, without going through
    // Settings::parse.
    Api insecure(session, ServerConfig::at(QStringLiteral("http://agence.example.ma")));
    const auto f = failureOf<ApiFailure>(insecure.get(QStringLiteral("/agency/contracts.php")));
    ASSERT_TRUE(f);
    // The call fails with the code insecure_server, and the online flag is not touched.
    EXPECT_EQ(f->code(), QStringLiteral("insecure_server"));
    EXPECT_TRUE(session.online());
}


// Runs last in this program: it changes the process's TLS trust.
TEST(ApiTls, CertificatesAreVerifiedAndTheExtraAuthorityIsTrusted)
{
    QTemporaryDir certs;
    // makeTestCertificates is expected to write server.pem, server.key, server.csr and ca.pem into
    // the temporary directory.
    if (!makeTestCertificates(certs.path()))
        GTEST_SKIP() << "the openssl tool is not available";
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate::fromPath(certs.filePath(QStringLiteral("server.pem"))).value(0));
    QFile keyFile(certs.filePath(QStringLiteral("server.key")));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    // The server's key is read as an elliptic-curve key.
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    // The test server does not ask the client for a certificate.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);

    QTemporaryDir dir;
    // A plain TEST, so it opens its own store and session instead of using ApiEnv; A1 is stored as
    // the access token.
    auto store = await(SqlStore::open(kTestStoreKey, dir.path()));
    store->kvSet(QStringLiteral("session.access"), QStringLiteral("A1"));
    Session session(*store, DeviceInfo::make(QStringLiteral("m"), QStringLiteral("PC"), QStringLiteral("W")));
    ScriptedServer server(tls);
    ASSERT_TRUE(server.baseUrl().startsWith(QStringLiteral("https://")));
    server.setFallback([](const ReceivedRequest&) { return ScriptedReply::json(ok()); });
    // The session uses the https test server as well, so signIn below goes to it.
    session.setServer(ServerConfig::at(server.baseUrl()));

    // An authority the system does not know: the exchange never starts.
    {
        // Each Api is built after the trust state it tests, so this one sees only the system
        // authorities.
        Api api(session, ServerConfig::at(server.baseUrl()));
        failureOf<OfflineFailure>(api.get(QStringLiteral("/agency/contracts.php")));
        failureOf<OfflineFailure>(session.signIn(QStringLiteral("a@b.ma"), QStringLiteral("x")));
        // Both the Api call and signIn fail as offline, and the server logs nothing because no
        // request got past the TLS handshake.
        EXPECT_TRUE(server.requests().isEmpty());
    }

    QString error;
    // A signing request is not an authority certificate, so trusting it fails and sets an error.
    EXPECT_FALSE(net::trustCaFile(certs.filePath(QStringLiteral("server.csr")), &error));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(net::trustCaFile(certs.filePath(QStringLiteral("ca.pem")), &error)) << error.toStdString();
    {
        Api api(session, ServerConfig::at(server.baseUrl()));
        // With ca.pem trusted, the same address now answers and receives the stored bearer token.
        EXPECT_EQ(await(api.get(QStringLiteral("/agency/contracts.php"))), ok());
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests().first().header("Authorization"), "Bearer A1");
    }
    // Settings accepts --ca-file when the file exists.
    EXPECT_TRUE(Settings::parse({QStringLiteral("--ca-file"), certs.filePath(QStringLiteral("ca.pem"))}));
}
