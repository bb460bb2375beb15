// Stand-in server, end to end: sign-in, token refresh and bearer checks.
#include "server_fixture.h"

namespace quillmar::server_tests {

TEST_F(ServerTest, SignInAnswersTokensUserAndAgency)
{
    const HttpAnswer ok = server().signIn(server().demoEmail(), server().demoPassword());
    ASSERT_EQ(ok.status, 200);
    EXPECT_FALSE(ok.json.value(S("access_token")).toString().isEmpty());
    EXPECT_FALSE(ok.json.value(S("refresh_token")).toString().isEmpty());
    EXPECT_FALSE(ok.json.value(S("user")).toObject().value(S("first_name")).toString().isEmpty());
    EXPECT_FALSE(ok.json.value(S("user")).toObject().value(S("last_name")).toString().isEmpty());
    EXPECT_TRUE(ok.json.value(S("agency")).toObject().value(S("id")).isDouble());
    EXPECT_EQ(ok.json.value(S("agency")).toObject().value(S("name")).toString(), S("Atlas Location Auto"));
    EXPECT_FALSE(ok.json.value(S("user")).toObject().contains(S("password_hash")));

    struct Case {
        QString email, password;
        int status;
        const char* code;
    } cases[] = {
        {server().demoEmail(), S("wrong-password"), 401, "invalid_credentials"},
        {S("nobody@example.ma"), server().demoPassword(), 401, "invalid_credentials"},
        {server().demoEmail(), QString(), 422, "validation_error"},
    };
    for (const Case& c : cases) {
        const HttpAnswer a = server().signIn(c.email, c.password);
        EXPECT_EQ(a.status, c.status) << c.email.toStdString();
        EXPECT_EQ(a.json.value(S("error")).toString(), S(c.code));
        EXPECT_FALSE(a.json.value(S("message")).toString().isEmpty());
    }
}

TEST_F(ServerTest, RefreshRotatesThePairAndRefusesAUsedToken)
{
    const HttpAnswer login = server().signIn(server().demoEmail(), server().demoPassword());
    const QString first = login.json.value(S("refresh_token")).toString();
    const auto refresh = [](const QString& token) {
        return httpRequest(server().url(), "POST", S("/api/v1/auth/refresh.php"),
                           jsonText({{S("refresh_token"), token}}), "application/json");
    };
    const HttpAnswer rotated = refresh(first);
    ASSERT_EQ(rotated.status, 200);
    const QString second = rotated.json.value(S("refresh_token")).toString();
    EXPECT_NE(second, first);
    EXPECT_EQ(server().api("GET", S("/agency/cars.php"), rotated.json.value(S("access_token")).toString()).status, 200);

    const HttpAnswer reused = refresh(first);
    EXPECT_TRUE(reused.status == 401 || reused.status == 422) << reused.status;
    EXPECT_EQ(refresh(S("unknown-token")).status, 401);
    EXPECT_EQ(refresh(second).status, 200);
}

TEST_F(ServerTest, EveryAgencyEndpointWantsAValidBearerToken)
{
    const struct {
        QByteArray method;
        const char* target;
    } endpoints[] = {{"GET", "/agency/contracts.php"},
                     {"GET", "/agency/caisse.php"},
                     {"GET", "/agency/contract_pdf.php?id=1"},
                     {"POST", "/agency/payments.php"},
                     {"PATCH", "/agency/contract_notes.php?id=1"}};
    const QString tokens[] = {QString(), S("not-a-token")};
    const qsizetype applied = server().appliedOps().size();
    for (const auto& e : endpoints)
        for (const QString& token : tokens) {
            const QJsonObject body{{S("contract_id"), 1}, {S("amount"), 1}};
            const HttpAnswer a = server().api(e.method, S(e.target), token, &body, newKey());
            EXPECT_EQ(a.status, 401) << e.target;
            EXPECT_EQ(a.json.value(S("error")).toString(), S("unauthorized"));
            EXPECT_FALSE(a.json.value(S("message")).toString().isEmpty());
        }
    EXPECT_EQ(server().appliedOps().size(), applied); // nothing applied by the refused writes
}

TEST_F(ServerTest, AccessTokensExpire)
{
    ServerProcess short_;
    ServerProcess::Options o;
    o.extraArgs = {S("--token-ttl"), S("1")};
    ASSERT_TRUE(short_.start(o)) << short_.errorText().toStdString();
    const HttpAnswer login = short_.signIn(short_.demoEmail(), short_.demoPassword());
    const QString access = login.json.value(S("access_token")).toString();
    EXPECT_EQ(short_.api("GET", S("/agency/cars.php"), access).status, 200);
    EXPECT_TRUE(waitUntil([&] { return short_.api("GET", S("/agency/cars.php"), access).status == 401; },
                          std::chrono::seconds(10)));
    const HttpAnswer renewed = httpRequest(short_.url(), "POST", S("/api/v1/auth/refresh.php"),
                                           jsonText({{S("refresh_token"), login.json.value(S("refresh_token"))}}));
    ASSERT_EQ(renewed.status, 200);
    EXPECT_EQ(short_.api("GET", S("/agency/cars.php"), renewed.json.value(S("access_token")).toString()).status, 200);
    EXPECT_EQ(short_.stop(), 0);
}

} // namespace quillmar::server_tests
