#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "api_fixture.h"
#include "core/failure.h"
#include "core/repo.h"

using namespace quillmar;
using namespace quillmar::test;

namespace {

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

const QString kPrefix = QStringLiteral("/api/v1");

/// How a scripted list endpoint answers its pages.
struct ListShape {
    int available = 0;                ///< rows the server holds
    std::optional<qint64> metaTotal;  ///< "meta"."total" when set
    int emptyFromPage = 0;            ///< pages from this one answer no rows (0: never)
    QJsonObject summary;              ///< first-page summary when not empty
};

QJsonObject pageOf(const ReceivedRequest& r, const ListShape& shape)
{
    int page = 1, perPage = 0;
    for (const auto& [k, v] : r.queryItems()) {
        if (k == L("page"))
            page = v.toInt();
        else if (k == L("per_page"))
            perPage = v.toInt();
    }
    QJsonArray data;
    if (shape.emptyFromPage == 0 || page < shape.emptyFromPage) {
        for (int i = (page - 1) * perPage; i < std::min(page * perPage, shape.available); ++i)
            data.append(QJsonObject{{L("id"), i + 1}, {L("page"), page}});
    }
    QJsonObject answer{{L("data"), data}};
    if (shape.metaTotal)
        answer.insert(L("meta"), QJsonObject{{L("total"), *shape.metaTotal}});
    if (!shape.summary.isEmpty())
        answer.insert(L("summary"), QJsonObject{{L("page"), page}, {L("sum"), shape.summary}});
    return answer;
}

struct RepoTest : ::testing::Test, ApiEnv {
    Repo repo{api, *store};

    RepoTest() { signedIn(); }

    void serve(const QString& path, ListShape shape)
    {
        server.on(kPrefix + path, [shape](const ReceivedRequest& r) { return ScriptedReply::json(pageOf(r, shape)); });
    }
};

} // namespace

TEST_F(RepoTest, ListFollowsThePaging)
{
    struct Case {
        const char* name;
        ListShape shape;
        int requests;
        int rows;
        qint64 total;
    };
    const std::vector<Case> cases = {
        {"no meta: one page", {.available = 250, .metaTotal = {}, .emptyFromPage = 0, .summary = {}}, 1, 100, 100},
        {"total 250: three pages", {.available = 250, .metaTotal = 250, .emptyFromPage = 0, .summary = {}}, 3, 250, 250},
        {"total 5200: fifty pages", {.available = 5200, .metaTotal = 5200, .emptyFromPage = 0, .summary = {}}, 50, 5000,
         5200},
        {"an empty page ends it", {.available = 400, .metaTotal = 400, .emptyFromPage = 3, .summary = {}}, 3, 200, 400},
        {"empty list", {.available = 0, .metaTotal = 0, .emptyFromPage = 0, .summary = {}}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearLog();
        serve(L("/agency/cars.php"), c.shape);

        const LoadedRows loaded = await(repo.list(L("/agency/cars.php")));

        EXPECT_EQ(server.requests().size(), c.requests);
        EXPECT_EQ(loaded.data.size(), c.rows);
        EXPECT_EQ(loaded.total, c.total);
        EXPECT_FALSE(loaded.fromCache);
        for (int i = 0; i < loaded.data.size(); ++i)
            ASSERT_EQ(loaded.data[i].value(L("id")).toInt(), i + 1);
        for (int i = 0; i < server.requests().size(); ++i) {
            EXPECT_EQ(server.requests()[i].queryItems(),
                      (QList<std::pair<QString, QString>>{{L("page"), QString::number(i + 1)}, {L("per_page"), L("100")}}));
        }
        const auto cached = store->cacheGet(L("list:/agency/cars.php"));
        ASSERT_TRUE(cached);
        EXPECT_EQ(QJsonDocument::fromJson(cached->json.toUtf8()).array().size(), c.rows);
        EXPECT_EQ(kv(L("total.list:/agency/cars.php")), QString::number(c.total));
    }
}

TEST_F(RepoTest, QueryKeysAndSummaryAreKeptApart)
{
    serve(L("/agency/contracts.php"),
          {.available = 150, .metaTotal = 150, .emptyFromPage = 0, .summary = {{L("paid"), 1200.5}}});
    const ApiQuery byStart{{L("sort"), L("start")}, {L("q"), L("Amal B")}};

    const LoadedRows sorted = await(repo.list(L("/agency/contracts.php"), byStart));
    EXPECT_EQ(server.requests()[1].queryItems(),
              (QList<std::pair<QString, QString>>{
                  {L("page"), L("2")}, {L("per_page"), L("100")}, {L("q"), L("Amal B")}, {L("sort"), L("start")}}));
    ASSERT_TRUE(sorted.summary);
    EXPECT_EQ(sorted.summary->value(L("page")).toInt(), 1) << "the summary of the first page";

    store->cachePut(L("list:/agency/contracts.php"), L("[]"));
    const LoadedRows plain = await(repo.list(L("/agency/contracts.php")));
    EXPECT_EQ(plain.data.size(), 150);

    const QString key = L("list:/agency/contracts.php?q=Amal%20B&sort=start");
    EXPECT_EQ(Repo::listKey(L("/agency/contracts.php"), byStart), key);
    ASSERT_TRUE(store->cacheGet(key));
    ASSERT_TRUE(store->cacheGet(L("sum:") + key));
    EXPECT_EQ(QJsonDocument::fromJson(store->cacheGet(L("sum:") + key)->json.toUtf8()).object(), *sorted.summary);
    EXPECT_EQ(kv(L("total.") + key), L("150"));
    EXPECT_TRUE(store->cacheGet(L("sum:list:/agency/contracts.php")));
}

TEST_F(RepoTest, OfflineReadsComeFromTheCache)
{
    serve(L("/agency/cars.php"), {.available = 120, .metaTotal = 120, .emptyFromPage = 0, .summary = {{L("n"), 2}}});
    server.on(kPrefix + L("/agency/car.php"), ScriptedReply::json({{L("id"), 3}, {L("brand"), L("Dacia")}}));
    const LoadedRows online = await(repo.list(L("/agency/cars.php")));
    const LoadedObject record = await(repo.object(L("/agency/car.php")));
    EXPECT_FALSE(record.fromCache);
    const auto listTime = store->cacheGet(L("list:/agency/cars.php"))->fetchedAt;
    const auto objectTime = store->cacheGet(L("obj:/agency/car.php"))->fetchedAt;

    server.close();

    const LoadedRows offline = await(repo.list(L("/agency/cars.php")));
    EXPECT_TRUE(offline.fromCache);
    EXPECT_EQ(offline.data, online.data);
    EXPECT_EQ(offline.total, 120);
    EXPECT_EQ(offline.summary, online.summary);
    EXPECT_EQ(offline.loadedAt, listTime.toLocalTime());
    EXPECT_EQ(offline.loadedAt.timeSpec(), Qt::LocalTime);

    const LoadedObject cachedRecord = await(repo.object(L("/agency/car.php")));
    EXPECT_TRUE(cachedRecord.fromCache);
    EXPECT_EQ(cachedRecord.data, record.data);
    EXPECT_EQ(cachedRecord.loadedAt, objectTime.toLocalTime());

    EXPECT_TRUE(failureOf<OfflineFailure>(repo.list(L("/agency/cars.php"), ApiQuery{{L("sort"), L("start")}})));
    EXPECT_TRUE(failureOf<OfflineFailure>(repo.object(L("/agency/car.php?id=9"))));
    EXPECT_FALSE(session.online());
}

TEST_F(RepoTest, ServerErrorsAreNeverHiddenAndNothingPartialIsStored)
{
    serve(L("/agency/cars.php"), {.available = 50, .metaTotal = 50, .emptyFromPage = 0, .summary = {}});
    await(repo.list(L("/agency/cars.php")));
    const auto before = store->cacheGet(L("list:/agency/cars.php"));

    // A refusal on page 2 of a longer list: raised, the earlier copy stays.
    int calls = 0;
    server.on(kPrefix + L("/agency/cars.php"), [&calls](const ReceivedRequest& r) {
        if (++calls == 2)
            return ScriptedReply::json(500, {{L("error"), L("server_error")}, {L("message"), L("Panne")}});
        return ScriptedReply::json(pageOf(r, {.available = 300, .metaTotal = 300, .emptyFromPage = 0, .summary = {}}));
    });
    const auto failure = failureOf<ApiFailure>(repo.list(L("/agency/cars.php")));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->status(), 500);
    EXPECT_EQ(store->cacheGet(L("list:/agency/cars.php"))->json, before->json);
    EXPECT_EQ(kv(L("total.list:/agency/cars.php")), L("50"));

    // Network trouble on page 2 (no answer in time): the earlier copy is the answer.
    calls = 0;
    api.setLimits({std::chrono::milliseconds(500), std::chrono::milliseconds(500), std::chrono::milliseconds(500)});
    server.on(kPrefix + L("/agency/cars.php"), [&calls](const ReceivedRequest& r) {
        if (++calls == 2)
            return ScriptedReply::hang();
        return ScriptedReply::json(pageOf(r, {.available = 300, .metaTotal = 300, .emptyFromPage = 0, .summary = {}}));
    });
    const LoadedRows fallback = await(repo.list(L("/agency/cars.php")));
    EXPECT_TRUE(fallback.fromCache);
    EXPECT_EQ(fallback.data.size(), 50);

    server.on(kPrefix + L("/agency/car.php"), ScriptedReply::json(404, {{L("error"), L("not_found")}}));
    EXPECT_TRUE(failureOf<ApiFailure>(repo.object(L("/agency/car.php"))));
    EXPECT_FALSE(store->cacheGet(L("obj:/agency/car.php")));
}

TEST_F(RepoTest, PrefetchReadsTheMainListsAndReturnsTheContracts)
{
    for (const char* path : {"/agency/cars.php", "/agency/customers.php", "/agency/reservations.php",
                             "/agency/contracts.php"})
        serve(L(path), {.available = 3, .metaTotal = 3, .emptyFromPage = 0, .summary = {}});

    const Rows contracts = await(repo.prefetch());

    EXPECT_EQ(contracts.size(), 3);
    QStringList order;
    for (const ReceivedRequest& r : server.requests())
        order << r.path.mid(kPrefix.size()) + QLatin1Char('?') + r.query;
    EXPECT_EQ(order, (QStringList{L("/agency/cars.php?page=1&per_page=100"), L("/agency/customers.php?page=1&per_page=100"),
                                  L("/agency/reservations.php?page=1&per_page=100"),
                                  L("/agency/contracts.php?page=1&per_page=100&sort=start")}));
    EXPECT_TRUE(store->cacheGet(L("list:/agency/contracts.php?sort=start")));

    // A failure on the way ends it with nothing.
    server.clearLog();
    server.on(kPrefix + L("/agency/customers.php"), ScriptedReply::json(500, {}));
    EXPECT_TRUE(await(repo.prefetch()).isEmpty());
    EXPECT_EQ(server.requests().size(), 2);
}

TEST(RepoOffline, PrefetchWithNothingCachedReturnsNothing)
{
    ApiEnv env;
    env.signedIn();
    Repo repo(env.api, *env.store);
    env.server.close();
    EXPECT_TRUE(await(repo.prefetch()).isEmpty());
}
