// Stand-in server, end to end: the fault-injection control.
#include "server_fixture.h"

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

// After goDown no request reaches the server, sign-in included; after comeUp the API answers
// again.
TEST_F(ServerTest, DownAndUp)
{
    // Control calls are expected to answer 200 even when they take the API down.
    ASSERT_EQ(server().goDown().status, 200);
    EXPECT_FALSE(get(u"/agency/cars.php"_s).reached());
    EXPECT_FALSE(server().signIn(server().demoEmail(), server().demoPassword()).reached());
    ASSERT_EQ(server().comeUp().status, 200);
    EXPECT_EQ(get(u"/agency/cars.php"_s).status, 200);
}

// A status fault hits only the given path, answers the given number of requests with the given
// status and error code, and then stops.
TEST_F(ServerTest, StatusFaultAnswersTheNextRequestsOnItsPathOnly)
{
    // Two requests on the cars path will get 503 with the error code "maintenance".
    ASSERT_EQ(server().failNext(u"/agency/cars.php"_s, 503, 2, u"maintenance"_s).status, 200);
    // A request on another path passes untouched and does not use up the fault.
    EXPECT_EQ(get(u"/agency/customers.php?per_page=1"_s).status, 200);
    for (int i = 0; i < 2; ++i) {
        const HttpAnswer a = get(u"/agency/cars.php"_s);
        EXPECT_EQ(a.status, 503);
        EXPECT_EQ(a.json.value(u"error"_s).toString(), u"maintenance"_s);
        EXPECT_FALSE(a.json.value(u"message"_s).toString().isEmpty());
    }
    // The third request after the two faults succeeds again.
    EXPECT_EQ(get(u"/agency/cars.php"_s).status, 200);
}

// When the connection is cut after the payment is applied, the client sees no answer, but
// resending with the same key replays the stored 201 without a second payment.
TEST_F(ServerTest, DropAfterApplyLosesTheAnswerButTheResendReplaysIt)
{
    const QJsonObject c = freshOpenContract(100);
    ASSERT_FALSE(c.isEmpty());
    // Same body and same key for the lost send and the resend.
    const QJsonObject body{{u"contract_id"_s, c.value(u"id"_s)}, {u"amount"_s, 25}};
    const QByteArray key = newKey();
    const qint64 payments = count("payments");
    // This fault takes the full "/api/v1" path, unlike the short path that send() takes.
    ASSERT_EQ(server().dropAfterApply(u"/api/v1/agency/payments.php"_s).status, 200);
    EXPECT_FALSE(send("POST", u"/agency/payments.php"_s, body, key).reached());
    EXPECT_EQ(count("payments"), payments + 1); // applied before the cut
    const HttpAnswer resend = send("POST", u"/agency/payments.php"_s, body, key);
    // The replay answers 201 marked as a replay, and the count stays one above the start.
    EXPECT_EQ(resend.status, 201);
    EXPECT_EQ(resend.header("X-Idempotent-Replay"), "true");
    EXPECT_EQ(count("payments"), payments + 1);
    // The fault state counts dropped answers, so at least one must be recorded.
    EXPECT_EQ(server().faultState().value(u"dropped"_s).toInteger() > 0, true);
}

// A drop before the request means nothing is applied; a fractional drop loses some answers but
// every request is still applied.
TEST_F(ServerTest, DropBeforeAndFractionOfDrops)
{
    const qint64 movements = count("cash_movements");
    const QJsonObject body{{u"type"_s, u"entree"_s}, {u"categorie"_s, u"autre"_s}, {u"montant"_s, 5}};
    // when=before cuts the connection before the request is handled.
    ASSERT_EQ(server().control("POST", u"/control/drop"_s, {{u"path"_s, u"/agency/caisse.php"_s}, {u"when"_s, u"before"_s}}).status,
              200);
    EXPECT_FALSE(send("POST", u"/agency/caisse.php"_s, body, newKey()).reached());
    EXPECT_EQ(count("cash_movements"), movements); // never applied

    // About half of the following answers on this path are dropped.
    ASSERT_EQ(server().dropFraction(u"/agency/caisse.php"_s, 0.5, 3).status, 200);
    int reached = 0, lost = 0;
    // The ternary picks which counter to increment for each of the 16 sends.
    for (int i = 0; i < 16; ++i)
        (send("POST", u"/agency/caisse.php"_s, body, newKey()).reached() ? reached : lost)++;
    // With 16 sends at one half, both counters are expected to be above zero.
    EXPECT_GT(reached, 0);
    EXPECT_GT(lost, 0);
    // Each of the 16 is stored, including those whose answer was lost.
    EXPECT_EQ(count("cash_movements"), movements + 16); // every one applied, answered or not
}

// Expired access tokens give 401; while refresh is refused it also gives 401; once allowed, the
// same refresh token yields a new access token.
TEST_F(ServerTest, ExpireTokensAndRefuseRefresh)
{
    const HttpAnswer login = server().signIn(server().demoEmail(), server().demoPassword());
    const QString access = login.json.value(u"access_token"_s).toString();
    const QJsonObject refreshBody{{u"refresh_token"_s, login.json.value(u"refresh_token"_s)}};
    // After expireTokens the access token from the sign-in is rejected.
    ASSERT_EQ(server().expireTokens().status, 200);
    EXPECT_EQ(server().api("GET", u"/agency/cars.php"_s, access).status, 401);

    ASSERT_EQ(server().refuseRefresh(true).status, 200);
    // The refresh call is sent without a bearer token, with the refresh token in its JSON body.
    EXPECT_EQ(httpRequest(server().url(), "POST", u"/api/v1/auth/refresh.php"_s, jsonText(refreshBody)).status, 401);
    ASSERT_EQ(server().refuseRefresh(false).status, 200);
    // The same refresh token still works after the refused attempt, so that attempt did not use it
    // up.
    const HttpAnswer renewed = httpRequest(server().url(), "POST", u"/api/v1/auth/refresh.php"_s, jsonText(refreshBody));
    EXPECT_EQ(renewed.status, 200);
    // The new token goes into the fixture's shared token so that get() and send() keep working
    // afterwards.
    s_token = renewed.json.value(u"access_token"_s).toString();
    EXPECT_EQ(get(u"/agency/cars.php"_s).status, 200);
}

// Control calls with an empty or wrong X-Control-Token are refused with 403 and a message.
TEST_F(ServerTest, ControlWantsItsToken)
{
    // An empty QByteArray sends an empty token value.
    for (const QByteArray& token : {QByteArray(), QByteArray("wrong")}) {
        const HttpAnswer a = httpRequest(server().url(), "POST", u"/control/down"_s, "{}", "application/json",
                                         {{"X-Control-Token", token}});
        EXPECT_EQ(a.status, 403);
        EXPECT_FALSE(a.json.value(u"message"_s).toString().isEmpty());
    }
    // The server is still up, so the refused /control/down had no effect.
    EXPECT_EQ(get(u"/agency/cars.php"_s).status, 200); // still up
}

// The record control refuses tables that do not have an id, with 400 invalid_parameter, and reads
// a row of one that does.
TEST_F(ServerTest, ControlRecordWantsATableWithAnId)
{
    for (const char* table : {"op_log", "idempotency"}) {
        const HttpAnswer a = server().control("GET", u"/control/record?table=%1&id=1"_s.arg(QString::fromUtf8(table)));
        // Labels a failure with the table and the first 200 bytes of the answer.
        EXPECT_EQ(a.status, 400) << table << ": " << a.body.left(200).toStdString();
        EXPECT_EQ(a.json.value(u"error"_s).toString(), u"invalid_parameter"_s) << table;
    }
    const qint64 id = freshOpenContract().value(u"id"_s).toInteger();
    // The contracts table is allowed, and the returned row carries the requested id.
    EXPECT_EQ(server().record(u"contracts"_s, id).value(u"id"_s).toInteger(), id);
}

} // namespace quillmar::server_tests
