// Measures the sync engine and the cached reader against a bare sequential
// client, side by side in one run, on the stand-in agency server over loopback:
//   flush of 1000 queued operations  vs  the same 1000 requests sent one by one;
//   Repo.list of 5000 rows (50 pages)  vs  the same 50 pages fetched bare.
// Ratios are rates (bare time / measured time): 1.0 means as fast as bare;
// the flush ratio is that of the total times of its rounds (see below).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <algorithm>
#include <numeric>
#include <cstdio>
#include <vector>

#include <QCoro/QCoroNetworkReply>

#include "core/api.h"
#include "core/device.h"
#include "core/http.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "bench_main.h"
#include "server_process.h"

using namespace quillmar;

namespace {

constexpr int kOps = 1000;
constexpr int kRounds = 4;     ///< flush rounds (1000 writes each way), each road first in two
constexpr int kListRounds = 7; ///< list rounds (quick: more of them steady the median)
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
const QString kPassword = QStringLiteral("bench-Secret-42");

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QJsonObject customer(int round, int i, const char* who)
{
    return {{QStringLiteral("first_name"), QStringLiteral("Client")},
            {QStringLiteral("last_name"), QStringLiteral("%1-%2").arg(round).arg(i)},
            {QStringLiteral("phone"), QStringLiteral("0600000000")},
            {QStringLiteral("cin"), QStringLiteral("%1%2-%3").arg(QLatin1String(who)).arg(round).arg(i)}};
}

/// The plain client: one request at a time with the same headers the API sends.
struct Bare {
    QNetworkAccessManager http;
    QString base;
    QByteArray token;

    QNetworkRequest request(const QString& pathAndQuery) const
    {
        QNetworkRequest r(QUrl(base + QStringLiteral("/api/v1") + pathAndQuery));
        r.setRawHeader("Authorization", "Bearer " + token);
        r.setRawHeader("Accept", "application/json");
        return r;
    }

    QCoro::Task<int> post(QString path, QJsonObject body)
    {
        QNetworkRequest r = request(path);
        r.setRawHeader("Content-Type", "application/json; charset=utf-8");
        r.setRawHeader("X-Idempotency-Key", SyncService::newKey().toLatin1());
        std::unique_ptr<QNetworkReply> reply(http.post(r, QJsonDocument(body).toJson(QJsonDocument::Compact)));
        co_await qCoro(reply.get()).waitForFinished();
        reply->readAll();
        co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    QCoro::Task<QByteArray> get(QString pathAndQuery)
    {
        std::unique_ptr<QNetworkReply> reply(http.get(request(pathAndQuery)));
        co_await qCoro(reply.get()).waitForFinished();
        co_return reply->readAll();
    }
};

QCoro::Task<double> bareWrites(Bare& bare, int round)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kOps; ++i) {
        // Arguments named, then moved: GCC 12 frees a temporary made inside co_await twice.
        QString path = QStringLiteral("/agency/customers.php");
        QJsonObject body = customer(round, i, "B");
        const int status = co_await bare.post(std::move(path), std::move(body));
        if (status != 201)
            throw std::runtime_error("bare write refused: " + std::to_string(status));
    }
    co_return double(t.nsecsElapsed()) / 1e6;
}

QCoro::Task<double> flushWrites(SyncService& sync, int round)
{
    for (int i = 0; i < kOps; ++i)
        sync.enqueue({.kind = QStringLiteral("customer.create"),
                      .label = QStringLiteral("Client"),
                      .path = QStringLiteral("/agency/customers.php"),
                      .body = customer(round, i, "F"),
                      .localRef = SyncService::newKey()});
    QElapsedTimer t;
    t.start();
    co_await sync.flush();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (!sync.items().isEmpty())
        throw std::runtime_error("the flush left operations queued");
    co_return ms;
}

QCoro::Task<double> bareList(Bare& bare, int* rows)
{
    QElapsedTimer t;
    t.start();
    *rows = 0;
    for (int page = 1; page <= Repo::kMaxPages; ++page) {
        QString target = QStringLiteral("/agency/customers.php?page=%1&per_page=%2").arg(page).arg(Repo::kPerPage);
        const QByteArray body = co_await bare.get(std::move(target));
        *rows += int(QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toArray().size());
    }
    co_return double(t.nsecsElapsed()) / 1e6;
}

QCoro::Task<double> repoList(Repo& repo, int* rows)
{
    QElapsedTimer t;
    t.start();
    QString path = QStringLiteral("/agency/customers.php");
    std::optional<ApiQuery> noQuery;
    const LoadedRows loaded = co_await repo.list(std::move(path), std::move(noQuery));
    *rows = int(loaded.data.size());
    co_return double(t.nsecsElapsed()) / 1e6;
}

template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop* loop = nullptr;
};

template <typename T>
QCoro::Task<> settle(QCoro::Task<T> task, Outcome<T>* out)
{
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
    if (out->loop)
        out->loop->quit();
}

/// Runs a coroutine to its end on a real event loop (no polling, so that
/// both roads pay only their own waits).
template <typename T>
T run(QCoro::Task<T> task)
{
    QEventLoop loop;
    Outcome<T> out;
    out.loop = &loop;
    settle(std::move(task), &out);
    if (!out.done)
        loop.exec();
    if (out.error)
        std::rethrow_exception(out.error);
    return std::move(*out.value);
}

QCoro::Task<int> signIn(Session& session, QString email, QString password)
{
    co_await session.signIn(std::move(email), std::move(password));
    co_return 0;
}

int measure()
{
    test::ServerProcess server;
    test::ServerProcess::Options options;
    options.demo = false;
    if (!server.start(options)) {
        std::fprintf(stderr, "cannot start the agency server: %s\n", server.errorText().toUtf8().constData());
        return 1;
    }
    const QString email = QStringLiteral("bench@example.test");
    if (server.createAccount(email, kPassword).status != 201) {
        std::fprintf(stderr, "cannot create the bench account\n");
        return 1;
    }

    QTemporaryDir dir;
    auto store = run(SqlStore::open(kKey, dir.path()));
    const ServerConfig config = ServerConfig::at(server.url());
    Session session(*store, DeviceInfo::make(QStringLiteral("bench"), QStringLiteral("PC-BENCH"), QStringLiteral("bench")));
    session.setServer(config);
    Api api(session, config);
    SyncService sync(*store, api, session);
    Repo repo(api, *store);
    run(signIn(session, email, kPassword));

    Bare bare;
    bare.base = server.url();
    bare.token = session.accessToken().value_or(QString()).toUtf8();

    std::vector<double> bareW, flushW, bareL, repoL;
    int bareRows = 0, repoRows = 0;
    // Warm both roads once (connections, server caches), then alternate.
    run(bareWrites(bare, 100));
    // Every write makes the server's table longer and its next writes slower:
    // the roads take turns as A B B A A B B A…, so that both meet tables of the
    // same lengths in all, and the ratio is that of their total times.
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2 == 0) {
            bareW.push_back(run(bareWrites(bare, round)));
            flushW.push_back(run(flushWrites(sync, round)));
        } else {
            flushW.push_back(run(flushWrites(sync, round)));
            bareW.push_back(run(bareWrites(bare, round)));
        }
    }
    run(bareList(bare, &bareRows));
    for (int round = 0; round < kListRounds; ++round) {
        bareL.push_back(run(bareList(bare, &bareRows)));
        repoL.push_back(run(repoList(repo, &repoRows)));
    }
    if (repoRows != 5000 || bareRows != 5000) {
        std::fprintf(stderr, "expected 5000 rows, read %d (repo) and %d (bare)\n", repoRows, bareRows);
        return 1;
    }

    const double bw = median(bareW), fw = median(flushW), bl = median(bareL), rl = median(repoL);
    const auto total = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); };
    const double flushRatio = total(bareW) / total(flushW), listRatio = bl / rl;
    std::printf("%-34s %12s %12s %8s\n", "operation", "measured", "bare", "ratio");
    std::printf("%-34s %10.1fms %10.1fms %8.2f\n", "flush 1000 queued operations", fw, bw, flushRatio);
    std::printf("%-34s %10.1fms %10.1fms %8.2f\n", "Repo.list 5000 rows (50 pages)", rl, bl, listRatio);
    std::printf("%-34s %10.0f/s %10.0f/s\n", "write rate", kOps / fw * 1000, kOps / bw * 1000);
    std::printf("sync: flush-ratio=%.2f list-ratio=%.2f\n", flushRatio, listRatio);
    server.stop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return quillmar::bench::runMeasure(argc, argv, "bench_sync", measure);
}
