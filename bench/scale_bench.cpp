// An agency of several years: the stand-in server holds 20 000 contracts
// (seven years of activity). One month is read from the server (its query
// keys "year" and "month", one page or a few), then from its kept copy, as
// the contracts page shows it at the next visit or offline. Side by side, the
// read of "Toutes" (the 5000 newest, 50 pages), which no longer holds the
// older months.
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/repo.h"
#include "core/store.h"
#include "road_services.h"
#include "server_process.h"
#include "services.h"

using namespace quillmar;
using namespace std::chrono_literals;

namespace {

constexpr int kRounds = 5;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double msSince(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    test::ServerProcess server;
    test::ServerProcess::Options options;
    options.extraArgs = {QStringLiteral("--demo-years"), QStringLiteral("7"), QStringLiteral("--demo-contracts"),
                         QStringLiteral("20000")};
    options.startTimeout = 180s;
    if (!server.start(options)) {
        std::fprintf(stderr, "cannot start the agency server: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    QTemporaryDir dir;
    Services* services = test::signedInServices(server, dir.path());
    Repo& repo = services->repo();
    const QString path = QStringLiteral("/agency/contracts.php");

    // "Toutes": the 5000 newest.
    QElapsedTimer t;
    t.start();
    const LoadedRows newest = test::await(repo.list(path, ApiQuery{{QStringLiteral("sort"), QStringLiteral("start")}}));
    const double allMs = msSince(t);
    const qint64 contracts = newest.total.value_or(0);

    std::vector<double> first, cached;
    qsizetype monthRows = 0;
    const QDate today = QDate::currentDate();
    for (int round = 0; round < kRounds; ++round) {
        // A month of a different past year each round: a first read every time.
        const QDate month = today.addYears(-(round + 2)).addMonths(-round);
        const ApiQuery query{{QStringLiteral("sort"), QStringLiteral("start")},
                             {QStringLiteral("year"), QString::number(month.year())},
                             {QStringLiteral("month"), QString::number(month.month())}};
        t.start();
        const LoadedRows read = test::await(repo.list(path, query));
        first.push_back(msSince(t));
        t.start();
        const std::optional<LoadedRows> kept = repo.keptList(path, query);
        cached.push_back(msSince(t));
        if (!kept || kept->data.size() != read.data.size() || read.data.isEmpty()) {
            std::fprintf(stderr, "the copy of %s does not hold the month read\n",
                         qPrintable(month.toString(QStringLiteral("MM/yyyy"))));
            return 1;
        }
        monthRows = read.data.size();
        std::printf("month %02d/%d: %lld contracts, from the server %.1f ms, from its copy %.1f ms\n", month.month(),
                    month.year(), qlonglong(read.data.size()), first.back(), cached.back());
    }
    test::endServices(services);
    server.stop();

    std::printf("\"Toutes\" (the %lld newest of %lld, %d pages): %.0f ms\n", qlonglong(newest.data.size()),
                qlonglong(contracts), int((newest.data.size() + Repo::kPerPage - 1) / Repo::kPerPage), allMs);
    std::printf("one month (about %lld contracts), median of %d: first read %.1f ms, from its copy %.1f ms\n",
                qlonglong(monthRows), kRounds, median(first), median(cached));
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average during the run: %s", load.readAll().constData());
    std::printf("scale: contracts=%lld period-first=%.0fms period-cached=%.1fms\n", qlonglong(contracts), median(first),
                median(cached));
    return 0;
}
