// An agency in its third year, against the stand-in server in its own process
// (three years of activity at today's pace: 9000 contracts). The contracts
// list keeps the 5000 newest; a contract of the first year is found by
// choosing its month (the server answers that period), by a search that also
// asks the server, and again offline from that month's own copy.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QLineEdit>
#include <QTest>

#include "core/repo.h"
#include "road_services.h"
#include "server_process.h"
#include "services.h"
#include "test_support.h"
#include "ui/root.h"
#include "ui/screens/contracts/contracts_screen.h"
#include "ui/widgets/pill.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using namespace quillmar;
using namespace quillmar::test;

namespace {

struct PeriodsRoad : ::testing::Test {
    ServerProcess server;
    QString token;
    QTemporaryDir dir;
    Services* services = nullptr;
    QuillmarApp* root = nullptr;

    void SetUp() override
    {
        ServerProcess::Options options;
        options.extraArgs = {u"--demo-years"_s, u"3"_s};
        options.startTimeout = 60s;
        ASSERT_TRUE(server.start(options)) << server.errorText().toStdString();
        token = server.demoToken();
        ASSERT_FALSE(token.isEmpty());
        services = signedInServices(server, dir.path());
    }

    void TearDown() override
    {
        delete root;
        endServices(services);
        QuillmarApp::setHomeFactory({});
    }

    ContractsScreen* showContracts()
    {
        QuillmarApp::setHomeFactory(
            [this](bool, QWidget* parent) -> QWidget* { return new ContractsScreen(*services, parent); });
        root = new QuillmarApp(*services);
        root->resize(1500, 900);
        root->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root));
        return qobject_cast<ContractsScreen*>(root->home());
    }
};

bool shows(ContractsScreen* screen, qint64 id)
{
    for (const QJsonObject& r : screen->list()->model()->rows())
        if (r.value(u"id"_s).toInteger() == id)
            return true;
    return false;
}

} // namespace

TEST_F(PeriodsRoad, AContractOfTheFirstYearIsFoundByItsMonthOnlineThenOffline)
{
    // A month of the agency's first year, as the server holds it.
    const QDate inFirstYear = QDate::currentDate().addDays(-3 * 365).addMonths(2);
    const int year = inFirstYear.year(), month = inFirstYear.month();
    const HttpAnswer answer = server.api(
        "GET", u"/agency/contracts.php?sort=start&per_page=500&year=%1&month=%2"_s.arg(year).arg(month), token);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const QJsonArray expected = answer.json.value(u"data"_s).toArray();
    ASSERT_GT(expected.size(), 100);
    const QJsonObject target = expected.at(expected.size() / 2).toObject();
    const qint64 id = target.value(u"id"_s).toInteger();
    const qint64 all = server.api("GET", u"/agency/contracts.php?per_page=1"_s, token)
                           .json.value(u"meta"_s)
                           .toObject()
                           .value(u"total"_s)
                           .toInteger();
    ASSERT_GT(all, 8000);

    // "Toutes": the 5000 newest, which do not reach the first year.
    ContractsScreen* screen = showContracts();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->isSettled(); }, 60s));
    EXPECT_EQ(screen->list()->allRows().size(), 5000);
    EXPECT_FALSE(shows(screen, id));
    auto* incomplete = root->findChild<Pill*>(u"incomplete"_s);
    ASSERT_TRUE(incomplete->isVisible());
    EXPECT_EQ(incomplete->fr(), u"Liste incomplète : 5000 sur %1"_s.arg(all));

    // A search of the incomplete list also asks the server, and says so.
    screen->list()->searchBox()->setText(target.value(u"contract_number"_s).toString());
    auto* serverSearch = root->findChild<Pill*>(u"serverSearch"_s);
    ASSERT_TRUE(serverSearch->isVisible());
    EXPECT_EQ(serverSearch->fr(), u"Recherche aussi sur le serveur…"_s);
    ASSERT_TRUE(waitUntil([&] { return shows(screen, id); }, 30s));
    EXPECT_EQ(serverSearch->fr(), u"Recherche sur le serveur : 1 de plus"_s);
    screen->list()->searchBox()->clear();
    EXPECT_FALSE(shows(screen, id));
    EXPECT_FALSE(serverSearch->isVisible());

    // Its month: the server answers that period, every contract of it.
    screen->setPeriod(year, month);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->isSettled() && shows(screen, id); }, 30s));
    EXPECT_EQ(screen->list()->allRows().size(), expected.size());
    EXPECT_FALSE(incomplete->isVisible());

    // Offline: "Toutes" from its copy, then the month from its own.
    ASSERT_EQ(server.goDown().status, 200);
    screen->setPeriod(std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->isSettled(); }, 30s));
    EXPECT_FALSE(shows(screen, id));
    screen->setPeriod(year, month);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->isSettled(); }, 30s));
    EXPECT_TRUE(shows(screen, id));
    EXPECT_EQ(screen->list()->allRows().size(), expected.size());
    EXPECT_TRUE(root->findChild<Pill*>(u"cachedCopy"_s)->isVisible());
}

TEST(SlowedRoad, AServerAllowingFewConnectionsSlowsTheReaderWhichStillReadsEveryPageInOrder)
{
    // Two connections for this address: the pages asked side by side (three,
    // on the HTTP client's several connections) meet 503
    // "too_many_connections", and the reader goes one page at a time.
    ServerProcess server;
    ServerProcess::Options options;
    options.extraArgs = {u"--demo-contracts"_s, u"1500"_s, u"--connections-per-address"_s, u"2"_s};
    options.startTimeout = 60s;
    ASSERT_TRUE(server.start(options)) << server.errorText().toStdString();
    const QString token = server.demoToken();
    QJsonArray expected;
    for (int page = 1; page <= 3; ++page) {
        // The sign-in's connection may still be counted for a moment.
        HttpAnswer answer;
        ASSERT_TRUE(waitUntil([&] {
            answer = server.api("GET", u"/agency/contracts.php?sort=start&per_page=500&page=%1"_s.arg(page), token);
            return answer.status == 200;
        }));
        for (const QJsonValue& row : answer.json.value(u"data"_s).toArray())
            expected.append(row);
    }
    ASSERT_EQ(expected.size(), 1500);

    QTemporaryDir dir;
    Services* services = signedInServices(server, dir.path());
    // And two pages refused so for certain, whichever they are.
    ASSERT_EQ(server.failNext(u"/agency/contracts.php"_s, 503, 2, u"too_many_connections"_s).status, 200);
    std::optional<ApiQuery> query = ApiQuery{{u"sort"_s, u"start"_s}};
    const LoadedRows loaded = await(services->repo().list(u"/agency/contracts.php"_s, query), 60s);
    EXPECT_FALSE(loaded.fromCache);
    ASSERT_EQ(loaded.data.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_EQ(loaded.data[i].value(u"id"_s), expected[i].toObject().value(u"id"_s)) << "row " << i;
    endServices(services);
}
