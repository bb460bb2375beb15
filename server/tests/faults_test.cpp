// Stand-in server, end to end: the fault-injection control.
#include "server_fixture.h"

namespace quillmar::server_tests {

TEST_F(ServerTest, DownAndUp)
{
    ASSERT_EQ(server().goDown().status, 200);
    EXPECT_FALSE(get(S("/agency/cars.php")).reached());
    EXPECT_FALSE(server().signIn(server().demoEmail(), server().demoPassword()).reached());
    ASSERT_EQ(server().comeUp().status, 200);
    EXPECT_EQ(get(S("/agency/cars.php")).status, 200);
}

TEST_F(ServerTest, StatusFaultAnswersTheNextRequestsOnItsPathOnly)
{
    ASSERT_EQ(server().failNext(S("/agency/cars.php"), 503, 2, S("maintenance")).status, 200);
    EXPECT_EQ(get(S("/agency/customers.php?per_page=1")).status, 200);
    for (int i = 0; i < 2; ++i) {
        const HttpAnswer a = get(S("/agency/cars.php"));
        EXPECT_EQ(a.status, 503);
        EXPECT_EQ(a.json.value(S("error")).toString(), S("maintenance"));
        EXPECT_FALSE(a.json.value(S("message")).toString().isEmpty());
    }
    EXPECT_EQ(get(S("/agency/cars.php")).status, 200);
}

TEST_F(ServerTest, DropAfterApplyLosesTheAnswerButTheResendReplaysIt)
{
    const QJsonObject c = freshOpenContract(100);
    ASSERT_FALSE(c.isEmpty());
    const QJsonObject body{{S("contract_id"), c.value(S("id"))}, {S("amount"), 25}};
    const QByteArray key = newKey();
    const qint64 payments = count("payments");
    ASSERT_EQ(server().dropAfterApply(S("/api/v1/agency/payments.php")).status, 200);
    EXPECT_FALSE(send("POST", S("/agency/payments.php"), body, key).reached());
    EXPECT_EQ(count("payments"), payments + 1); // applied before the cut
    const HttpAnswer resend = send("POST", S("/agency/payments.php"), body, key);
    EXPECT_EQ(resend.status, 201);
    EXPECT_EQ(resend.header("X-Idempotent-Replay"), "true");
    EXPECT_EQ(count("payments"), payments + 1);
    EXPECT_EQ(server().faultState().value(S("dropped")).toInteger() > 0, true);
}

TEST_F(ServerTest, DropBeforeAndFractionOfDrops)
{
    const qint64 movements = count("cash_movements");
    const QJsonObject body{{S("type"), S("entree")}, {S("categorie"), S("autre")}, {S("montant"), 5}};
    ASSERT_EQ(server().control("POST", S("/control/drop"), {{S("path"), S("/agency/caisse.php")}, {S("when"), S("before")}}).status,
              200);
    EXPECT_FALSE(send("POST", S("/agency/caisse.php"), body, newKey()).reached());
    EXPECT_EQ(count("cash_movements"), movements); // never applied

    ASSERT_EQ(server().dropFraction(S("/agency/caisse.php"), 0.5, 3).status, 200);
    int reached = 0, lost = 0;
    for (int i = 0; i < 16; ++i)
        (send("POST", S("/agency/caisse.php"), body, newKey()).reached() ? reached : lost)++;
    EXPECT_GT(reached, 0);
    EXPECT_GT(lost, 0);
    EXPECT_EQ(count("cash_movements"), movements + 16); // every one applied, answered or not
}

TEST_F(ServerTest, ExpireTokensAndRefuseRefresh)
{
    const HttpAnswer login = server().signIn(server().demoEmail(), server().demoPassword());
    const QString access = login.json.value(S("access_token")).toString();
    const QJsonObject refreshBody{{S("refresh_token"), login.json.value(S("refresh_token"))}};
    ASSERT_EQ(server().expireTokens().status, 200);
    EXPECT_EQ(server().api("GET", S("/agency/cars.php"), access).status, 401);

    ASSERT_EQ(server().refuseRefresh(true).status, 200);
    EXPECT_EQ(httpRequest(server().url(), "POST", S("/api/v1/auth/refresh.php"), jsonText(refreshBody)).status, 401);
    ASSERT_EQ(server().refuseRefresh(false).status, 200);
    const HttpAnswer renewed = httpRequest(server().url(), "POST", S("/api/v1/auth/refresh.php"), jsonText(refreshBody));
    EXPECT_EQ(renewed.status, 200);
    s_token = renewed.json.value(S("access_token")).toString();
    EXPECT_EQ(get(S("/agency/cars.php")).status, 200);
}

TEST_F(ServerTest, ControlWantsItsToken)
{
    for (const QByteArray& token : {QByteArray(), QByteArray("wrong")}) {
        const HttpAnswer a = httpRequest(server().url(), "POST", S("/control/down"), "{}", "application/json",
                                         {{"X-Control-Token", token}});
        EXPECT_EQ(a.status, 403);
        EXPECT_FALSE(a.json.value(S("message")).toString().isEmpty());
    }
    EXPECT_EQ(get(S("/agency/cars.php")).status, 200); // still up
}

} // namespace quillmar::server_tests
