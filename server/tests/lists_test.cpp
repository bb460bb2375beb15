// Stand-in server, end to end: list paging, the demo agency and what one agency sees of another.
#include "server_fixture.h"

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

// Reads every list at 100 rows a page and collects the distinct row ids. Their count must equal
// meta.total, every page must report the same total, and only page 1 may carry a summary.
TEST_F(ServerTest, ListsPageThroughEveryRowWithTotalAndFirstPageSummary)
{
    const char* lists[] = {"/agency/contracts.php?sort=start", "/agency/cars.php", "/agency/customers.php",
                           "/agency/reservations.php", "/agency/caisse.php"};
    for (const char* path : lists) {
        SCOPED_TRACE(path);
        // The contracts path already has a query (?sort=start), so the paging parameters are
        // joined with & there and with ? on the other lists.
        const QString sep = QString::fromUtf8(path).contains(QLatin1Char('?')) ? u"&"_s : u"?"_s;
        QSet<qint64> ids;
        // -1 means not read yet; the first page's total then becomes the value every later page
        // must repeat.
        qint64 total = -1;
        // 60 pages of 100 bound the loop at 6000 rows, so a list that never returns an empty page
        // cannot keep the test running.
        for (int page = 1; page <= 60; ++page) {
            const HttpAnswer a = get(QString::fromUtf8(path) + sep + u"per_page=100&page=%1"_s.arg(page));
            ASSERT_EQ(a.status, 200);
            const qint64 pageTotal = a.json.value(u"meta"_s).toObject().value(u"total"_s).toInteger();
            if (total < 0)
                total = pageTotal;
            EXPECT_EQ(pageTotal, total);
            EXPECT_EQ(a.json.contains(u"summary"_s), page == 1);
            const QJsonArray rows = a.json.value(u"data"_s).toArray();
            EXPECT_LE(rows.size(), 100);
            // A set is used, so a row served on two pages counts once and would leave ids.size()
            // short of total.
            for (const QJsonValue r : rows)
                ids.insert(r.toObject().value(u"id"_s).toInteger());
            // Stops at the first empty page or as soon as every row is seen; an empty list with
            // total 0 stops on page 1.
            if (rows.isEmpty() || ids.size() >= total)
                break;
        }
        EXPECT_EQ(ids.size(), total);
    }

    // The cash summary adds up the whole register, not the page.
    const QJsonObject sum = cashSummary();
    // The balance must be entries minus exits to within 0.001, which leaves room for the rounding
    // of doubles.
    EXPECT_NEAR(sum.value(u"total_entree"_s).toDouble() - sum.value(u"total_sortie"_s).toDouble(),
                sum.value(u"solde"_s).toDouble(), 0.001);
    // More than 100000 in entries shows the summary covers the demo's whole register, far beyond
    // one page of rows.
    EXPECT_GT(sum.value(u"total_entree"_s).toDouble(), 100000);
}

// Each case sends one malformed filter value: letters, a negative id, an embedded %00, an unknown
// sort key, a leading space or a plus sign. The list must refuse it with 400 and
// invalid_parameter, and the message must name the offending parameter so the cause can be told
// apart.
TEST_F(ServerTest, BadListFiltersAreRefusedLikeABadPage)
{
    const struct {
        const char* target;
        const char* parameter;
    } cases[] = {
        {"/agency/contracts.php?car_id=abc", "car_id"},
        {"/agency/contracts.php?customer_id=-3", "customer_id"},
        {"/agency/contracts.php?id=1500%00junk", "id"},
        {"/agency/contracts.php?sort=oldest", "sort"},
        {"/agency/customers.php?sort=recent%27", "sort"},
        {"/agency/cars.php?sort=brand", "sort"},
        {"/agency/cars.php?status=%20available", "status"},
        {"/agency/payments.php?contract_id=1%20OR%201=1", "contract_id"},
        {"/agency/reservations.php?page=%2B2", "page"},
        {"/agency/caisse.php?per_page=20%00", "per_page"},
    };
    for (const auto& c : cases) {
        const HttpAnswer a = get(QString::fromUtf8(c.target));
        // On failure the first 200 characters of the body are printed to show what the server
        // answered instead.
        EXPECT_EQ(a.status, 400) << c.target << ": " << a.body.left(200).toStdString();
        EXPECT_EQ(a.json.value(u"error"_s).toString(), u"invalid_parameter"_s) << c.target;
        EXPECT_TRUE(a.json.value(u"message"_s).toString().contains(QString::fromUtf8(c.parameter))) << c.target;
    }

    // The filters as the program sends them still narrow the list.
    const QJsonObject k = get(u"/agency/contracts.php?per_page=1"_s).json.value(u"data"_s).toArray().first().toObject();
    const QString car = QString::number(k.value(u"car_id"_s).toInteger());
    // status=all and per_page=500 bring back that car's contracts of every status in one page.
    const QJsonArray rows = get(u"/agency/contracts.php?sort=start&status=all&per_page=500&car_id="_s + car)
                                .json.value(u"data"_s).toArray();
    ASSERT_FALSE(rows.isEmpty());
    for (const QJsonValue v : rows)
        EXPECT_EQ(QString::number(v.toObject().value(u"car_id"_s).toInteger()), car);
}

// Checks lower bounds on the demo agency's row counts, that each contract status occurs, and the
// shape of plates and phone numbers. It also checks that the demo password's plain text appears
// nowhere in the database file.
TEST_F(ServerTest, DemoAgencyIsRealisticAndPasswordIsNotStored)
{
    const QJsonObject counts = server().counts();
    EXPECT_GE(counts.value(u"cars"_s).toInteger(), 40);
    EXPECT_GE(counts.value(u"customers"_s).toInteger(), 300);
    EXPECT_GE(counts.value(u"contracts"_s).toInteger(), 1500);
    EXPECT_GT(counts.value(u"reservations"_s).toInteger(), 0);
    EXPECT_GT(counts.value(u"cash_movements"_s).toInteger(), 1500);

    // per_page=1 keeps each request small, since only meta.total is read.
    for (const char* status : {"active", "terminee", "annulee", "overdue"})
        EXPECT_GT(get(u"/agency/contracts.php?per_page=1&status="_s + QString::fromUtf8(status)).json.value(u"meta"_s).toObject()
                      .value(u"total"_s).toInteger(), 0)
            << status;

    // Five digits, a capital letter and one or two digits, as in 11111-A-1.
    const QRegularExpression plate(u"^\\d{5}-[A-Z]-\\d{1,2}$"_s);
    for (const QJsonValue v : get(u"/agency/cars.php?per_page=100"_s).json.value(u"data"_s).toArray())
        EXPECT_TRUE(plate.match(v.toObject().value(u"registration_number"_s).toString()).hasMatch());
    for (const QJsonValue v : get(u"/agency/customers.php?per_page=100"_s).json.value(u"data"_s).toArray())
        EXPECT_TRUE(v.toObject().value(u"phone"_s).toString().startsWith(u"+212 "_s));

    EXPECT_FALSE(fileContains(server().dbPath(), server().demoPassword().toUtf8()));
}

// Two servers get the same seed and demo date but separate data directories. They must serve
// identical first pages yet different passwords. Restarting one on its own directory must give a
// new password and refuse the old one, without seeding the data again.
TEST_F(ServerTest, DemoDataIsTheSameForTheSameSeedAndAStartAgainGivesANewPassword)
{
    QTemporaryDir dir;
    // Turns the first 50 contracts by start date into JSON text, so the two servers are compared
    // byte for byte.
    const auto firstPage = [](ServerProcess& p) {
        QJsonArray rows =
            p.api("GET", u"/agency/contracts.php?sort=start&per_page=50"_s, p.demoToken()).json.value(u"data"_s).toArray();
        return QJsonDocument(rows).toJson();
    };
    ServerProcess::Options o;
    o.extraArgs = {u"--seed"_s, u"7"_s, u"--demo-date"_s, u"2024-06-15"_s};
    ServerProcess a, b;
    // Each server gets its own directory, so neither opens the other's database.
    o.dataDir = dir.path() + u"/a"_s;
    QDir().mkpath(o.dataDir);
    ASSERT_TRUE(a.start(o));
    o.dataDir = dir.path() + u"/b"_s;
    QDir().mkpath(o.dataDir);
    ASSERT_TRUE(b.start(o));
    EXPECT_EQ(firstPage(a), firstPage(b));
    EXPECT_NE(a.demoPassword(), b.demoPassword());

    const QString oldPassword = a.demoPassword();
    EXPECT_EQ(a.stop(), 0);
    // Points back at a's first directory, so the restart reopens the database it seeded before.
    o.dataDir = dir.path() + u"/a"_s;
    ASSERT_TRUE(a.start(o));
    EXPECT_NE(a.demoPassword(), oldPassword);
    EXPECT_EQ(a.signIn(a.demoEmail(), oldPassword).status, 401);
    EXPECT_EQ(a.signIn(a.demoEmail(), a.demoPassword()).status, 200);
    EXPECT_EQ(a.counts().value(u"contracts"_s).toInteger(), 1500); // not seeded twice
}

TEST_F(ServerTest, AnotherAgencySeesNothingOfTheDemoAgency)
{
    const HttpAnswer account = server().createAccount(u"agent@autre-agence.ma"_s, u"Autre-agence-2024"_s);
    ASSERT_EQ(account.status, 201) << account.body.toStdString();
    const HttpAnswer login = server().signIn(u"agent@autre-agence.ma"_s, u"Autre-agence-2024"_s);
    ASSERT_EQ(login.status, 200);
    // The agency in the sign-in answer must be the one returned when the account was created.
    EXPECT_EQ(login.json.value(u"agency"_s).toObject().value(u"id"_s).toInteger(), account.json.value(u"agency_id"_s).toInteger());
    const QString token = login.json.value(u"access_token"_s).toString();
    for (const char* list : {"/agency/contracts.php", "/agency/cars.php", "/agency/customers.php", "/agency/caisse.php"})
        EXPECT_EQ(server().api("GET", QString::fromUtf8(list), token).json.value(u"meta"_s).toObject().value(u"total"_s).toInteger(), 0) << list;
    // Takes a demo contract no other test has used and marks it used; the other agency must get
    // 404 both for its PDF and for a payment on it.
    const qint64 demoContract = freshOpenContract().value(u"id"_s).toInteger();
    EXPECT_EQ(server().api("GET", u"/agency/contract_pdf.php?id=%1"_s.arg(demoContract), token).status, 404);
    const QJsonObject payment{{u"contract_id"_s, demoContract}, {u"amount"_s, 1}};
    EXPECT_EQ(server().api("POST", u"/agency/payments.php"_s, token, &payment, newKey()).status, 404);
}

} // namespace quillmar::server_tests
