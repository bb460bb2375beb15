/*
 * Tests Repo, which reads paged list endpoints and single objects through the API client and keeps
 * copies of them in the local store. A scripted server answers each list page from a ListShape
 * through pageOf, so a case only states how many rows exist, whether meta.total is sent, from
 * which page rows stop, and whether a summary comes back. The fixture signs in first and gives
 * Repo the same client and store as ApiEnv, so the cache entries and kv totals a read writes can
 * be checked directly. Cases cover paging, pages read side by side, 503 throttling, offline
 * fallback, failures that leave the cache as it was, and prefetch order.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <algorithm>

#include "api_fixture.h"
#include "core/failure.h"
#include "core/repo.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using namespace quillmar;
using namespace quillmar::test;

namespace {

// Every scripted path carries this before the endpoint; the prefetch test strips it again to
// compare bare paths.
const QString kPrefix = QStringLiteral("/api/v1");

/// How a scripted list endpoint answers its pages.
struct ListShape {
    int available = 0;                ///< rows the server holds
    std::optional<qint64> metaTotal;  ///< "meta"."total" when set
    int emptyFromPage = 0;            ///< pages from this one answer no rows (0: never)
    QJsonObject summary;              ///< first-page summary when not empty
};

// Builds one page from the request's own query: page defaults to 1, and per_page to 0, which
// yields no rows at all. Ids are global positions plus one, so pages joined in order read 1..N;
// for example page 3 with per_page 100 and 250 available gives ids 201 to 250. The summary carries
// the page number so a test can tell which page's summary was kept.
QJsonObject pageOf(const ReceivedRequest& r, const ListShape& shape)
{
    int page = 1, perPage = 0;
    for (const auto& [k, v] : r.queryItems()) {
        if (k == u"page"_s)
            page = v.toInt();
        else if (k == u"per_page"_s)
            perPage = v.toInt();
    }
    QJsonArray data;
    // With emptyFromPage 3, pages 1 and 2 hold rows and every later page answers an empty data
    // array, whatever `available` says.
    if (shape.emptyFromPage == 0 || page < shape.emptyFromPage) {
        for (int i = (page - 1) * perPage; i < std::min(page * perPage, shape.available); ++i)
            data.append(QJsonObject{{u"id"_s, i + 1}, {u"page"_s, page}});
    }
    QJsonObject answer{{u"data"_s, data}};
    if (shape.metaTotal)
        answer.insert(u"meta"_s, QJsonObject{{u"total"_s, *shape.metaTotal}});
    if (!shape.summary.isEmpty())
        answer.insert(u"summary"_s, QJsonObject{{u"page"_s, page}, {u"sum"_s, shape.summary}});
    return answer;
}

// The ApiEnv base supplies api, store, server and session; bases are built before members, so
// `repo` gets a ready client and store, and the constructor then signs in before each test body.
struct RepoTest : ::testing::Test, ApiEnv {
    Repo repo{api, *store};

    RepoTest() { signedIn(); }

    // The shape is captured by value so the handler still holds it after serve returns;
    // registering a path again gives it this new handler.
    void serve(const QString& path, ListShape shape)
    {
        server.on(kPrefix + path, [shape](const ReceivedRequest& r) { return ScriptedReply::json(pageOf(r, shape)); });
    }
};

} // namespace

// Paging rules, traced per case: with no meta only page 1 is read, so 100 of 250 rows and total
// 100; a total of 250 needs three pages; a total of 5200 stops after 50 pages (5000 rows) while
// total still reports 5200; an empty page 3 ends the read at 200 rows but page 4 was already
// asked, hence four requests.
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
        {"total 250: three pages",
         {.available = 250, .metaTotal = 250, .emptyFromPage = 0, .summary = {}},
         3,
         250,
         250},
        {"total 5200: fifty pages",
         {.available = 5200, .metaTotal = 5200, .emptyFromPage = 0, .summary = {}},
         50,
         5000,
         5200},
        // Page 4 was already on its way with page 3 (pages are asked three at a time).
        {"an empty page ends it", {.available = 400, .metaTotal = 400, .emptyFromPage = 3, .summary = {}}, 4, 200, 400},
        {"empty list", {.available = 0, .metaTotal = 0, .emptyFromPage = 0, .summary = {}}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is cleared for each case so request counts belong to that case alone.
        server.clearLog();
        serve(u"/agency/cars.php"_s, c.shape);

        const LoadedRows loaded = await(repo.list(u"/agency/cars.php"_s));

        EXPECT_EQ(server.requests().size(), c.requests);
        EXPECT_EQ(loaded.data.size(), c.rows);
        EXPECT_EQ(loaded.total, c.total);
        EXPECT_FALSE(loaded.fromCache);
        // Ids running 1..N prove the rows were joined in page order, not in arrival order.
        for (int i = 0; i < loaded.data.size(); ++i)
            ASSERT_EQ(loaded.data[i].value(u"id"_s).toInt(), i + 1);
        // Each page once, whatever order they arrived in.
        QList<QList<std::pair<QString, QString>>> asked;
        for (const ReceivedRequest& r : server.requests())
            asked.append(r.queryItems());
        // Pages read side by side may be logged in any order, so they are sorted by the page
        // value; a[0] is the page item because page comes first in the query, as the next check
        // confirms.
        std::sort(asked.begin(), asked.end(),
                  [](const auto& a, const auto& b) { return a[0].second.toInt() < b[0].second.toInt(); });
        for (int i = 0; i < asked.size(); ++i) {
            // Each request carries exactly page and per_page 100, nothing else.
            EXPECT_EQ(asked[i], (QList<std::pair<QString, QString>>{{u"page"_s, QString::number(i + 1)},
                                                                    {u"per_page"_s, u"100"_s}}));
        }
        // The joined rows are cached under "list:" plus the path, and the total under "total."
        // plus that key, as text.
        const auto cached = store->cacheGet(u"list:/agency/cars.php"_s);
        ASSERT_TRUE(cached);
        EXPECT_EQ(QJsonDocument::fromJson(cached->json.toUtf8()).array().size(), c.rows);
        EXPECT_EQ(kv(u"total.list:/agency/cars.php"_s), QString::number(c.total));
    }
}

// Query parameters travel with every page and give the read its own cache keys, apart from the
// plain path, with the summary cached separately under "sum:".
TEST_F(RepoTest, QueryKeysAndSummaryAreKeptApart)
{
    serve(u"/agency/contracts.php"_s,
          {.available = 150, .metaTotal = 150, .emptyFromPage = 0, .summary = {{u"paid"_s, 1200.5}}});
    const ApiQuery byStart{{u"sort"_s, u"start"_s}, {u"q"_s, u"Amal B"_s}};

    const LoadedRows sorted = await(repo.list(u"/agency/contracts.php"_s, byStart));
    // 150 rows at 100 per page: two requests.
    ASSERT_EQ(server.requests().size(), 2);
    // The caller's query items follow page and per_page, sorted by key, so q comes before sort
    // although the query listed sort first.
    EXPECT_EQ(server.requests()[1].queryItems(),
              (QList<std::pair<QString, QString>>{
                  {u"page"_s, u"2"_s}, {u"per_page"_s, u"100"_s}, {u"q"_s, u"Amal B"_s}, {u"sort"_s, u"start"_s}}));
    ASSERT_TRUE(sorted.summary);
    // Two pages were read, and the summary kept is page 1's.
    EXPECT_EQ(sorted.summary->value(u"page"_s).toInt(), 1) << "the summary of the first page";

    // A different value placed under the plain key is replaced by the online read, since the 150
    // rows come back from the server.
    store->cachePut(u"list:/agency/contracts.php"_s, u"[]"_s);
    const LoadedRows plain = await(repo.list(u"/agency/contracts.php"_s));
    EXPECT_EQ(plain.data.size(), 150);

    // The key is the path, then the query sorted by key with the space percent-encoded.
    const QString key = u"list:/agency/contracts.php?q=Amal%20B&sort=start"_s;
    EXPECT_EQ(Repo::listKey(u"/agency/contracts.php"_s, byStart), key);
    ASSERT_TRUE(store->cacheGet(key));
    ASSERT_TRUE(store->cacheGet(u"sum:"_s + key));
    EXPECT_EQ(QJsonDocument::fromJson(store->cacheGet(u"sum:"_s + key)->json.toUtf8()).object(), *sorted.summary);
    EXPECT_EQ(kv(u"total."_s + key), u"150"_s);
    // The plain read stored its own summary, apart from the keyed one.
    EXPECT_TRUE(store->cacheGet(u"sum:list:/agency/contracts.php"_s));
}

// Page 1 answers at once, page 2 after 600 ms and the others after 50 ms, so pages 3 and 4 answer
// before page 2.
TEST_F(RepoTest, PagesAreReadSideBySideAndKeepTheirOrder)
{
    // The first page gives the total; pages 2 to 4 then leave together and
    // page 2 answers last: the rows still come in order, page by page.
    server.on(kPrefix + u"/agency/contracts.php"_s, [](const ReceivedRequest& r) {
        const QJsonObject answer = pageOf(r, {.available = 450, .metaTotal = 450, .emptyFromPage = 0, .summary = {}});
        const int page = answer.value(u"data"_s).toArray().first().toObject().value(u"page"_s).toInt();
        return ScriptedReply::json(answer).after(page == 2 ? 600ms : page == 1 ? 0ms : 50ms);
    });
    QList<qsizetype> told;
    ListReading reading;
    // progress gets the rows joined so far, always contiguous from id 1, together with the total.
    reading.progress = [&](const Rows& rows, qint64 total) {
        EXPECT_EQ(total, 450);
        told.append(rows.size());
        for (int i = 0; i < rows.size(); ++i)
            ASSERT_EQ(rows[i].value(u"id"_s).toInt(), i + 1);
    };
    QElapsedTimer clock;
    clock.start();
    const LoadedRows loaded = await(repo.list(u"/agency/contracts.php"_s, std::nullopt, reading));
    ASSERT_EQ(loaded.data.size(), 450);
    for (int i = 0; i < loaded.data.size(); ++i)
        ASSERT_EQ(loaded.data[i].value(u"id"_s).toInt(), i + 1);
    // Reported sizes grow by one page each; the full 450 rows are not reported through progress.
    EXPECT_EQ(told, (QList<qsizetype>{100, 200, 300, 400})); // the last page comes with the answer
    const QList<ReceivedRequest> asked = server.requests();
    // 450 rows at 100 per page need five pages.
    ASSERT_EQ(asked.size(), 5);
    // Pages 3 and 4 were asked before page 2 had answered (page 5 after page 2).
    QStringList order;
    for (const ReceivedRequest& r : asked)
        order.append(r.queryItems().first().second);
    EXPECT_EQ(order.first(), u"1"_s);
    // Page 4 is among the first four requests, so it was asked while page 2 was still outstanding.
    EXPECT_LT(order.indexOf(u"4"_s), 4) << order.join(u' ').toStdString();
    // Bound: page 2's 600 ms plus 450 ms of slack for the other pages.
    EXPECT_LT(clock.elapsed(), 600 + 450) << "pages 3 and 4 waited for page 2";
    EXPECT_EQ(QJsonDocument::fromJson(store->cacheGet(u"list:/agency/contracts.php"_s)->json.toUtf8()).array().size(),
              450);
}

// A 503 whose error is "too_many_connections" is retried until answered, and the read finishes
// with all rows in order.
TEST_F(RepoTest, TooManyConnectionsSlowsTheReaderDown)
{
    // The server allows this address fewer connections: page 3 is refused
    // twice with 503 "too_many_connections", then answered. The read
    // completes, in order, and page 3 was asked three times.
    int refusals = 2;
    server.on(kPrefix + u"/agency/cars.php"_s, [&refusals](const ReceivedRequest& r) {
        const QJsonObject answer = pageOf(r, {.available = 500, .metaTotal = 500, .emptyFromPage = 0, .summary = {}});
        const int page = answer.value(u"data"_s).toArray().first().toObject().value(u"page"_s).toInt();
        // Post-decrement: refusals goes 2 then 1, both above 0, so two refusals; on the third
        // request it reads 0 and the page is answered.
        if (page == 3 && refusals-- > 0)
            return ScriptedReply::json(503, {{u"error"_s, u"too_many_connections"_s},
                                             {u"message"_s, u"Trop de connexions ouvertes depuis cette adresse."_s}});
        return ScriptedReply::json(answer);
    });
    const LoadedRows loaded = await(repo.list(u"/agency/cars.php"_s));
    ASSERT_EQ(loaded.data.size(), 500);
    for (int i = 0; i < loaded.data.size(); ++i)
        ASSERT_EQ(loaded.data[i].value(u"id"_s).toInt(), i + 1);
    int third = 0;
    for (const ReceivedRequest& r : server.requests())
        third += r.queryItems().first().second == u"3"_s;
    EXPECT_EQ(third, 3);

    // Another 503 is a failure as before, and so is a refusal that never ends.
    server.on(kPrefix + u"/agency/cars.php"_s, ScriptedReply::json(503, {{u"error"_s, u"maintenance"_s}}));
    // Any other 503 error code raises ApiFailure.
    EXPECT_THROW(await(repo.list(u"/agency/cars.php"_s)), ApiFailure);
    // The failed read leaves the earlier 500-row copy in the cache.
    EXPECT_EQ(QJsonDocument::fromJson(store->cacheGet(u"list:/agency/cars.php"_s)->json.toUtf8()).array().size(), 500);
}

// keptList and keptObject answer from the store alone, and return nothing while no copy exists.
TEST_F(RepoTest, KeptCopiesAreReadWithoutTheServer)
{
    EXPECT_FALSE(repo.keptList(u"/agency/cars.php"_s, std::nullopt));
    EXPECT_FALSE(repo.keptObject(u"/agency/settings.php"_s));
    serve(u"/agency/cars.php"_s, {.available = 120, .metaTotal = 120, .emptyFromPage = 0, .summary = {{u"n"_s, 1}}});
    await(repo.list(u"/agency/cars.php"_s));
    // An object copy is the raw JSON text under "obj:" plus the path.
    store->cachePut(u"obj:/agency/settings.php"_s, uR"({"data":{"name":"Atlas","whatsapp_api_key":"k"}})"_s);
    server.clearLog();

    const auto list = repo.keptList(u"/agency/cars.php"_s, std::nullopt);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->fromCache);
    EXPECT_EQ(list->data.size(), 120);
    EXPECT_EQ(list->total, 120);
    EXPECT_TRUE(list->summary);
    // Field names passed to keptObject are removed from the returned data; here the key field is
    // dropped and only the name remains.
    const auto object = repo.keptObject(u"/agency/settings.php"_s, {u"whatsapp_api_key"_s});
    ASSERT_TRUE(object);
    EXPECT_EQ(object->data.value(u"data"_s).toObject(), (QJsonObject{{u"name"_s, u"Atlas"_s}}));
    // Neither kept read reached the server.
    EXPECT_TRUE(server.requests().isEmpty());
}

// With the server gone, reads that have a cached copy return it, marked fromCache and stamped with
// the copy's fetch time in local time.
TEST_F(RepoTest, OfflineReadsComeFromTheCache)
{
    serve(u"/agency/cars.php"_s, {.available = 120, .metaTotal = 120, .emptyFromPage = 0, .summary = {{u"n"_s, 2}}});
    server.on(kPrefix + u"/agency/car.php"_s, ScriptedReply::json({{u"id"_s, 3}, {u"brand"_s, u"Dacia"_s}}));
    const LoadedRows online = await(repo.list(u"/agency/cars.php"_s));
    const LoadedObject record = await(repo.object(u"/agency/car.php"_s));
    EXPECT_FALSE(record.fromCache);
    const auto listTime = store->cacheGet(u"list:/agency/cars.php"_s)->fetchedAt;
    const auto objectTime = store->cacheGet(u"obj:/agency/car.php"_s)->fetchedAt;

    server.close();

    const LoadedRows offline = await(repo.list(u"/agency/cars.php"_s));
    EXPECT_TRUE(offline.fromCache);
    EXPECT_EQ(offline.data, online.data);
    EXPECT_EQ(offline.total, 120);
    EXPECT_EQ(offline.summary, online.summary);
    EXPECT_EQ(offline.loadedAt, listTime.toLocalTime());
    EXPECT_EQ(offline.loadedAt.timeSpec(), Qt::LocalTime);

    const LoadedObject cachedRecord = await(repo.object(u"/agency/car.php"_s));
    EXPECT_TRUE(cachedRecord.fromCache);
    EXPECT_EQ(cachedRecord.data, record.data);
    EXPECT_EQ(cachedRecord.loadedAt, objectTime.toLocalTime());

    // A query or path never cached has no fallback and raises OfflineFailure instead of returning
    // an empty result.
    EXPECT_TRUE(failureOf<OfflineFailure>(repo.list(u"/agency/cars.php"_s, ApiQuery{{u"sort"_s, u"start"_s}})));
    EXPECT_TRUE(failureOf<OfflineFailure>(repo.object(u"/agency/car.php?id=9"_s)));
    // The failed reads leave the session marked offline.
    EXPECT_FALSE(session.online());
}

// An answered error is always raised and leaves earlier copies and totals as they were; only an
// exchange that never gets an answer falls back to the cache.
TEST_F(RepoTest, ServerErrorsAreNeverHiddenAndNothingPartialIsStored)
{
    serve(u"/agency/cars.php"_s, {.available = 50, .metaTotal = 50, .emptyFromPage = 0, .summary = {}});
    await(repo.list(u"/agency/cars.php"_s));
    const auto before = store->cacheGet(u"list:/agency/cars.php"_s);

    // A refusal on page 2 of a longer list: raised, the earlier copy stays.
    int calls = 0;
    // The second request to arrive fails with 500 while every other request gets its page of 300
    // rows.
    server.on(kPrefix + u"/agency/cars.php"_s, [&calls](const ReceivedRequest& r) {
        if (++calls == 2)
            return ScriptedReply::json(500, {{u"error"_s, u"server_error"_s}, {u"message"_s, u"Panne"_s}});
        return ScriptedReply::json(pageOf(r, {.available = 300, .metaTotal = 300, .emptyFromPage = 0, .summary = {}}));
    });
    const auto failure = failureOf<ApiFailure>(repo.list(u"/agency/cars.php"_s));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->status(), 500);
    // No partial rows were written: the 50-row copy and its total of 50 stay.
    EXPECT_EQ(store->cacheGet(u"list:/agency/cars.php"_s)->json, before->json);
    EXPECT_EQ(kv(u"total.list:/agency/cars.php"_s), u"50"_s);

    // Network trouble on page 2 (no answer in time): the earlier copy is the answer.
    calls = 0;
    // Short limits so the hanging request gives up quickly.
    api.setLimits({std::chrono::milliseconds(500), std::chrono::milliseconds(500), std::chrono::milliseconds(500)});
    server.on(kPrefix + u"/agency/cars.php"_s, [&calls](const ReceivedRequest& r) {
        if (++calls == 2)
            return ScriptedReply::hang();
        return ScriptedReply::json(pageOf(r, {.available = 300, .metaTotal = 300, .emptyFromPage = 0, .summary = {}}));
    });
    // The stalled request counts as network trouble, so the earlier 50-row copy is returned
    // instead of an error.
    const LoadedRows fallback = await(repo.list(u"/agency/cars.php"_s));
    EXPECT_TRUE(fallback.fromCache);
    EXPECT_EQ(fallback.data.size(), 50);

    // A 404 on an object raises and caches nothing under its key.
    server.on(kPrefix + u"/agency/car.php"_s, ScriptedReply::json(404, {{u"error"_s, u"not_found"_s}}));
    EXPECT_TRUE(failureOf<ApiFailure>(repo.object(u"/agency/car.php"_s)));
    EXPECT_FALSE(store->cacheGet(u"obj:/agency/car.php"_s));
}

// Prefetch reads four lists one after another in a fixed order, asks for contracts sorted by
// start, and returns those contracts.
TEST_F(RepoTest, PrefetchReadsTheMainListsAndReturnsTheContracts)
{
    for (const char* path : {"/agency/cars.php", "/agency/customers.php", "/agency/reservations.php",
                             "/agency/contracts.php"})
        serve(QString::fromUtf8(path), {.available = 3, .metaTotal = 3, .emptyFromPage = 0, .summary = {}});

    const Rows contracts = await(repo.prefetch());

    EXPECT_EQ(contracts.size(), 3);
    QStringList order;
    for (const ReceivedRequest& r : server.requests())
        order << r.path.mid(kPrefix.size()) + QLatin1Char('?') + r.query;
    // Three rows each fit in one page, so one request per list, in this exact order.
    EXPECT_EQ(order, (QStringList{u"/agency/cars.php?page=1&per_page=100"_s, u"/agency/customers.php?page=1&per_page=100"_s,
                                  u"/agency/reservations.php?page=1&per_page=100"_s,
                                  u"/agency/contracts.php?page=1&per_page=100&sort=start"_s}));
    EXPECT_TRUE(store->cacheGet(u"list:/agency/contracts.php?sort=start"_s));

    // A failure on the way ends it with nothing.
    server.clearLog();
    // Customers now fail, so the read stops there: cars and customers are asked and the later
    // lists never are.
    server.on(kPrefix + u"/agency/customers.php"_s, ScriptedReply::json(500, {}));
    EXPECT_TRUE(await(repo.prefetch()).isEmpty());
    EXPECT_EQ(server.requests().size(), 2);
}

// Offline with nothing cached, prefetch gives an empty result rather than raising.
TEST(RepoOffline, PrefetchWithNothingCachedReturnsNothing)
{
    ApiEnv env;
    env.signedIn();
    Repo repo(env.api, *env.store);
    env.server.close();
    EXPECT_TRUE(await(repo.prefetch()).isEmpty());
}
