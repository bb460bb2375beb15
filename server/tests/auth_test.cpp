// Stand-in server, end to end: sign-in, token refresh and bearer checks.
#include "server_fixture.h"

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

// Besides the token pair and user names, the answer must carry a numeric agency id and must not
// expose password_hash.
TEST_F(ServerTest, SignInAnswersTokensUserAndAgency)
{
    const HttpAnswer ok = server().signIn(server().demoEmail(), server().demoPassword());
    ASSERT_EQ(ok.status, 200);
    EXPECT_FALSE(ok.json.value(u"access_token"_s).toString().isEmpty());
    EXPECT_FALSE(ok.json.value(u"refresh_token"_s).toString().isEmpty());
    EXPECT_FALSE(ok.json.value(u"user"_s).toObject().value(u"first_name"_s).toString().isEmpty());
    EXPECT_FALSE(ok.json.value(u"user"_s).toObject().value(u"last_name"_s).toString().isEmpty());
    // QJsonValue holds every JSON number as a double, so this checks that the id is a number, not
    // text.
    EXPECT_TRUE(ok.json.value(u"agency"_s).toObject().value(u"id"_s).isDouble());
    EXPECT_EQ(ok.json.value(u"agency"_s).toObject().value(u"name"_s).toString(), u"Atlas Location Auto"_s);
    EXPECT_FALSE(ok.json.value(u"user"_s).toObject().contains(u"password_hash"_s));

    // A wrong password and an unknown email both give 401 invalid_credentials, so the answer does
    // not reveal which part failed. An empty password is 422. Every case needs a message.
    struct Case {
        QString email, password;
        int status;
        const char* code;
    } cases[] = {
        {server().demoEmail(), u"wrong-password"_s, 401, "invalid_credentials"},
        {u"nobody@example.ma"_s, server().demoPassword(), 401, "invalid_credentials"},
        {server().demoEmail(), QString(), 422, "validation_error"},
    };
    for (const Case& c : cases) {
        const HttpAnswer a = server().signIn(c.email, c.password);
        EXPECT_EQ(a.status, c.status) << c.email.toStdString();
        EXPECT_EQ(a.json.value(u"error"_s).toString(), QString::fromUtf8(c.code));
        EXPECT_FALSE(a.json.value(u"message"_s).toString().isEmpty());
    }
}

TEST_F(ServerTest, RefreshRotatesThePairAndRefusesAUsedToken)
{
    const HttpAnswer login = server().signIn(server().demoEmail(), server().demoPassword());
    const QString first = login.json.value(u"refresh_token"_s).toString();
    // Posts raw JSON straight to the refresh path, with no bearer token.
    const auto refresh = [](const QString& token) {
        return httpRequest(server().url(), "POST", u"/api/v1/auth/refresh.php"_s,
                           jsonText({{u"refresh_token"_s, token}}), "application/json");
    };
    // A refresh returns a new refresh token and an access token that works.
    const HttpAnswer rotated = refresh(first);
    ASSERT_EQ(rotated.status, 200);
    const QString second = rotated.json.value(u"refresh_token"_s).toString();
    EXPECT_NE(second, first);
    EXPECT_EQ(server().api("GET", u"/agency/cars.php"_s, rotated.json.value(u"access_token"_s).toString()).status, 200);

    // Reusing a spent refresh token may give 401 or 422; both are accepted.
    const HttpAnswer reused = refresh(first);
    EXPECT_TRUE(reused.status == 401 || reused.status == 422) << reused.status;
    EXPECT_EQ(refresh(u"unknown-token"_s).status, 401);
    // The failed reuse of the first token does not revoke the second.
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
    // Each endpoint is tried with no token and with a malformed one.
    const QString tokens[] = {QString(), u"not-a-token"_s};
    // Counts the operations applied before the calls. The refused POST and PATCH carry a body and
    // a fresh key, yet the count must not move.
    const qsizetype applied = server().appliedOps().size();
    for (const auto& e : endpoints)
        for (const QString& token : tokens) {
            const QJsonObject body{{u"contract_id"_s, 1}, {u"amount"_s, 1}};
            const HttpAnswer a = server().api(e.method, QString::fromUtf8(e.target), token, &body, newKey());
            EXPECT_EQ(a.status, 401) << e.target;
            EXPECT_EQ(a.json.value(u"error"_s).toString(), u"unauthorized"_s);
            EXPECT_FALSE(a.json.value(u"message"_s).toString().isEmpty());
        }
    EXPECT_EQ(server().appliedOps().size(), applied); // nothing applied by the refused writes
}

TEST_F(ServerTest, AccessTokensExpire)
{
    // Runs a separate server whose access tokens live for the short time given to --token-ttl.
    ServerProcess short_;
    ServerProcess::Options o;
    o.extraArgs = {u"--token-ttl"_s, u"1"_s};
    ASSERT_TRUE(short_.start(o)) << short_.errorText().toStdString();
    const HttpAnswer login = short_.signIn(short_.demoEmail(), short_.demoPassword());
    const QString access = login.json.value(u"access_token"_s).toString();
    EXPECT_EQ(short_.api("GET", u"/agency/cars.php"_s, access).status, 200);
    // Polls for up to ten seconds until the same access token is refused.
    EXPECT_TRUE(waitUntil([&] { return short_.api("GET", u"/agency/cars.php"_s, access).status == 401; },
                          std::chrono::seconds(10)));
    // The refresh token still works after the access token has expired.
    const HttpAnswer renewed = httpRequest(short_.url(), "POST", u"/api/v1/auth/refresh.php"_s,
                                           jsonText({{u"refresh_token"_s, login.json.value(u"refresh_token"_s)}}));
    ASSERT_EQ(renewed.status, 200);
    EXPECT_EQ(short_.api("GET", u"/agency/cars.php"_s, renewed.json.value(u"access_token"_s).toString()).status, 200);
    // Stopping the server must give exit code 0.
    EXPECT_EQ(short_.stop(), 0);
}

} // namespace quillmar::server_tests
