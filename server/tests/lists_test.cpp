// Stand-in server, end to end: list paging, the demo agency and what one agency sees of another.
#include "server_fixture.h"

namespace quillmar::server_tests {

TEST_F(ServerTest, ListsPageThroughEveryRowWithTotalAndFirstPageSummary)
{
    const char* lists[] = {"/agency/contracts.php?sort=start", "/agency/cars.php", "/agency/customers.php",
                           "/agency/reservations.php", "/agency/caisse.php"};
    for (const char* path : lists) {
        SCOPED_TRACE(path);
        const QString sep = QString::fromUtf8(path).contains(QLatin1Char('?')) ? S("&") : S("?");
        QSet<qint64> ids;
        qint64 total = -1;
        for (int page = 1; page <= 60; ++page) {
            const HttpAnswer a = get(S(path) + sep + S("per_page=100&page=%1").arg(page));
            ASSERT_EQ(a.status, 200);
            const qint64 pageTotal = a.json.value(S("meta")).toObject().value(S("total")).toInteger();
            if (total < 0)
                total = pageTotal;
            EXPECT_EQ(pageTotal, total);
            EXPECT_EQ(a.json.contains(S("summary")), page == 1);
            const QJsonArray rows = a.json.value(S("data")).toArray();
            EXPECT_LE(rows.size(), 100);
            for (const QJsonValue r : rows)
                ids.insert(r.toObject().value(S("id")).toInteger());
            if (rows.isEmpty() || ids.size() >= total)
                break;
        }
        EXPECT_EQ(ids.size(), total);
    }

    // The cash summary adds up the whole register, not the page.
    const QJsonObject sum = cashSummary();
    EXPECT_NEAR(sum.value(S("total_entree")).toDouble() - sum.value(S("total_sortie")).toDouble(),
                sum.value(S("solde")).toDouble(), 0.001);
    EXPECT_GT(sum.value(S("total_entree")).toDouble(), 100000);
}

TEST_F(ServerTest, DemoAgencyIsRealisticAndPasswordIsNotStored)
{
    const QJsonObject counts = server().counts();
    EXPECT_GE(counts.value(S("cars")).toInteger(), 40);
    EXPECT_GE(counts.value(S("customers")).toInteger(), 300);
    EXPECT_GE(counts.value(S("contracts")).toInteger(), 1500);
    EXPECT_GT(counts.value(S("reservations")).toInteger(), 0);
    EXPECT_GT(counts.value(S("cash_movements")).toInteger(), 1500);

    for (const char* status : {"active", "terminee", "annulee", "overdue"})
        EXPECT_GT(get(S("/agency/contracts.php?per_page=1&status=") + S(status)).json.value(S("meta")).toObject()
                      .value(S("total")).toInteger(), 0)
            << status;

    const QRegularExpression plate(S("^\\d{5}-[A-Z]-\\d{1,2}$"));
    for (const QJsonValue v : get(S("/agency/cars.php?per_page=100")).json.value(S("data")).toArray())
        EXPECT_TRUE(plate.match(v.toObject().value(S("registration_number")).toString()).hasMatch());
    for (const QJsonValue v : get(S("/agency/customers.php?per_page=100")).json.value(S("data")).toArray())
        EXPECT_TRUE(v.toObject().value(S("phone")).toString().startsWith(S("+212 ")));

    EXPECT_FALSE(fileContains(server().dbPath(), server().demoPassword().toUtf8()));
}

TEST_F(ServerTest, DemoDataIsTheSameForTheSameSeedAndAStartAgainGivesANewPassword)
{
    QTemporaryDir dir;
    const auto firstPage = [](ServerProcess& p) {
        QJsonArray rows =
            p.api("GET", S("/agency/contracts.php?sort=start&per_page=50"), p.demoToken()).json.value(S("data")).toArray();
        return QJsonDocument(rows).toJson();
    };
    ServerProcess::Options o;
    o.extraArgs = {S("--seed"), S("7"), S("--demo-date"), S("2024-06-15")};
    ServerProcess a, b;
    o.dataDir = dir.path() + S("/a");
    QDir().mkpath(o.dataDir);
    ASSERT_TRUE(a.start(o));
    o.dataDir = dir.path() + S("/b");
    QDir().mkpath(o.dataDir);
    ASSERT_TRUE(b.start(o));
    EXPECT_EQ(firstPage(a), firstPage(b));
    EXPECT_NE(a.demoPassword(), b.demoPassword());

    const QString oldPassword = a.demoPassword();
    EXPECT_EQ(a.stop(), 0);
    o.dataDir = dir.path() + S("/a");
    ASSERT_TRUE(a.start(o));
    EXPECT_NE(a.demoPassword(), oldPassword);
    EXPECT_EQ(a.signIn(a.demoEmail(), oldPassword).status, 401);
    EXPECT_EQ(a.signIn(a.demoEmail(), a.demoPassword()).status, 200);
    EXPECT_EQ(a.counts().value(S("contracts")).toInteger(), 1500); // not seeded twice
}

TEST_F(ServerTest, AnotherAgencySeesNothingOfTheDemoAgency)
{
    const HttpAnswer account = server().createAccount(S("agent@autre-agence.ma"), S("Autre-agence-2024"));
    ASSERT_EQ(account.status, 201) << account.body.toStdString();
    const HttpAnswer login = server().signIn(S("agent@autre-agence.ma"), S("Autre-agence-2024"));
    ASSERT_EQ(login.status, 200);
    EXPECT_EQ(login.json.value(S("agency")).toObject().value(S("id")).toInteger(), account.json.value(S("agency_id")).toInteger());
    const QString token = login.json.value(S("access_token")).toString();
    for (const char* list : {"/agency/contracts.php", "/agency/cars.php", "/agency/customers.php", "/agency/caisse.php"})
        EXPECT_EQ(server().api("GET", S(list), token).json.value(S("meta")).toObject().value(S("total")).toInteger(), 0) << list;
    const qint64 demoContract = freshOpenContract().value(S("id")).toInteger();
    EXPECT_EQ(server().api("GET", S("/agency/contract_pdf.php?id=%1").arg(demoContract), token).status, 404);
    const QJsonObject payment{{S("contract_id"), demoContract}, {S("amount"), 1}};
    EXPECT_EQ(server().api("POST", S("/agency/payments.php"), token, &payment, newKey()).status, 404);
}

} // namespace quillmar::server_tests
