// Start-up of the real program, as a user starts it, with a store as a day of
// work leaves it: signed in, 5000 cached rows in each main list, some queued
// operations. Runs build/bin/quillmar_desktop --quit-after-first-frame several
// times and times, from the process's start, the line it prints once its
// first frame is drawn (QUILLMAR_FIRST_FRAME_PROBE), which also gives its
// resident memory. bench_startup [FILE.png] also saves that frame.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/device.h"
#include "core/repo.h"
#include "core/store.h"
#include "core/sync.h"

using namespace quillmar;

namespace {

constexpr int kRows = 5000;
constexpr int kRuns = 9;

// Builds kRows JSON rows labelled with `kind`, with fields cycling through modulos so that values
// repeat. For example, i = 703 gives customer "Client 3" (703 % 700) and registration "10703-A-74"
// (703 % 90 = 73, plus 1). Its day of month is zero-padded to "04" (703 % 28 = 3, plus 1), and its
// total is 350 × (703 % 9 + 1) = 700.
QJsonArray rows(const QString& kind)
{
    QJsonArray out;
    for (int i = 1; i <= kRows; ++i) {
        out.append(QJsonObject{{QStringLiteral("id"), i},
                               {QStringLiteral("name"), QStringLiteral("%1 %2").arg(kind).arg(i)},
                               {QStringLiteral("customer_name"), QStringLiteral("Client %1").arg(i % 700)},
                               {QStringLiteral("registration_number"), QStringLiteral("%1-A-%2").arg(10000 + i).arg(i % 90 + 1)},
                               {QStringLiteral("start_date"), QStringLiteral("2025-03-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0'))},
                               {QStringLiteral("total"), 350.0 * (i % 9 + 1)},
                               {QStringLiteral("status"), QStringLiteral("active")},
                               {QStringLiteral("notes"), QStringLiteral("Rendu propre, plein fait, aucune remarque particulière.")}});
    }
    return out;
}

/// The store of a signed-in agency with its main lists cached.
bool prepare(const QString& dataDir)
{
    std::unique_ptr<SqlStore> store;
    bool done = false;
    QString error;
    // The coroutine takes its targets as parameters rather than as captures. Parameters are copied
    // into the coroutine frame, whereas captures would live in this temporary lambda object. The
    // references point at locals that outlive the wait below.
    [](QString dir, std::unique_ptr<SqlStore>& out, QString& err, bool& finished) -> QCoro::Task<> {
        try {
            const DeviceInfo device = co_await DeviceInfo::load();
            QString key = device.storageKey();
            out = co_await SqlStore::open(std::move(key), std::move(dir));
        } catch (const std::exception& e) {
            err = QString::fromUtf8(e.what());
        }
        // Set on success and after a caught exception alike, so the wait below ends either way.
        finished = true;
    }(dataDir, store, error, done);
    // Spins the event loop with no time limit, so an open that never completes hangs here.
    while (!done)
        QCoreApplication::processEvents();
    // A thrown exception leaves `store` null and `error` filled. A null result without an
    // exception prints an empty reason.
    if (!store) {
        std::fprintf(stderr, "cannot open the store: %s\n", qPrintable(error));
        return false;
    }
    // Session values are written straight into the key-value table, so the launched program finds
    // a signed-in session without contacting any server.
    store->kvSet(QStringLiteral("session.access"), QStringLiteral("bench-access"));
    store->kvSet(QStringLiteral("session.refresh"), QStringLiteral("bench-refresh"));
    store->kvSet(QStringLiteral("session.user"), QStringLiteral(R"({"first_name":"Samira","last_name":"Bennani"})"));
    store->kvSet(QStringLiteral("session.agency"), QStringLiteral(R"({"id":"7","name":"Atlas Cars"})"));
    ApiQuery byStart;
    byStart.insert(QStringLiteral("sort"), QStringLiteral("start"));
    // Repo::listKey derives the cache key from path and query. The contracts list is therefore
    // stored under the key that carries sort=start, and the other three lists under their bare
    // paths.
    const std::pair<QString, std::optional<ApiQuery>> lists[] = {
        {QStringLiteral("/agency/cars.php"), std::nullopt},
        {QStringLiteral("/agency/customers.php"), std::nullopt},
        {QStringLiteral("/agency/reservations.php"), std::nullopt},
        {QStringLiteral("/agency/contracts.php"), byStart},
    };
    for (const auto& [path, query] : lists) {
        const QString key = Repo::listKey(path, query);
        // section('/', -1) keeps the last path segment, so rows are named like "contracts.php 12".
        // The list is cached as one compact JSON array.
        store->cachePut(key, QString::fromUtf8(QJsonDocument(rows(path.section(QLatin1Char('/'), -1))).toJson(QJsonDocument::Compact)));
        // The "total." entry for the same key records kRows as the list's count.
        store->kvSet(QStringLiteral("total.") + key, QString::number(kRows));
    }
    // Twenty queued payment operations, each with a fresh key, for contracts 1 to 20.
    for (int i = 0; i < 20; ++i) {
        OutboxItem it;
        it.opKey = SyncService::newKey();
        it.kind = QStringLiteral("payment.create");
        it.method = QStringLiteral("POST");
        it.path = QStringLiteral("/agency/payments.php");
        it.body = {{QStringLiteral("contract_id"), i + 1}, {QStringLiteral("amount"), 100}};
        it.label = QStringLiteral("Paiement 100 DH");
        it.createdAt = QDateTime::currentDateTimeUtc();
        store->outboxAdd(it);
    }
    return true;
}

// Sorts a copy and takes index size/2: the true middle for an odd count, the upper middle for an
// even one, 0 when empty.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The program is looked for next to this bench's own executable.
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quillmar_desktop"));
    if (!QFile::exists(program)) {
        std::fprintf(stderr, "missing %s (build the quillmar_desktop target)\n", qPrintable(program));
        return 1;
    }
    QTemporaryDir dir;
    // QUILLMAR_BENCH_KEEP=1 keeps the prepared data folder (for a profiler).
    if (qEnvironmentVariableIsSet("QUILLMAR_BENCH_KEEP")) {
        dir.setAutoRemove(false);
        std::printf("data folder: %s\n", qPrintable(dir.path()));
    }
    if (!prepare(dir.path()))
        return 1;
    // A loopback port nobody listens on: nothing waits on the network.
    QString server;
    {
        // Port 0 lets the system choose a free port. The probe stops listening when this block
        // ends.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        server = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QUILLMAR_FIRST_FRAME_PROBE"), QStringLiteral("1"));
    // The optional minus sign lets negative figures match as well.
    static const QRegularExpression probeLine(QStringLiteral("first-frame rss-kb=(-?\\d+) peak-kb=(-?\\d+)"));

    std::vector<double> times, peaks;
    std::printf("%-4s %14s %10s %10s\n", "run", "first frame ms", "rss MB", "peak MB");
    // Runs kRuns + 1 launches; run 0 is dropped, leaving kRuns samples.
    for (int run = 0; run <= kRuns; ++run) {
        QProcess p;
        p.setProcessEnvironment(env);
        // Output and error are kept apart, so only the output is scanned for the probe and the
        // error text is kept for the failure message.
        p.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer clock;
        clock.start();
        p.start(program, {QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--server"), server,
                          QStringLiteral("--quit-after-first-frame")});
        QByteArray out;
        double at = -1;
        QRegularExpressionMatch m;
        // Output is accumulated because the probe line may arrive in pieces. The loop ends on a
        // match, after 30 s, or when a wait brings nothing and the process has exited.
        while (at < 0 && clock.elapsed() < 30000) {
            if (!p.waitForReadyRead(200) && p.state() == QProcess::NotRunning)
                break;
            out += p.readAllStandardOutput();
            m = probeLine.match(QString::fromLatin1(out));
            if (m.hasMatch())
                at = double(clock.nsecsElapsed()) / 1e6;
        }
        // The program still quits on its own after the frame. Waiting keeps each launch from
        // overlapping the next.
        p.waitForFinished(30000);
        if (at < 0) {
            std::fprintf(stderr, "run %d: no first frame (exit %d)\n%s\n", run, p.exitCode(), p.readAllStandardError().constData());
            return 1;
        }
        // Kilobytes become megabytes: 153600 KB gives 150.0 MB.
        const double rss = m.captured(1).toDouble() / 1024.0, peak = m.captured(2).toDouble() / 1024.0;
        // Run 0 warms the disk cache and is not counted.
        std::printf("%-4d %14.1f %10.1f %10.1f%s\n", run, at, rss, peak, run == 0 ? "  (warm-up)" : "");
        std::fflush(stdout);
        if (run > 0) {
            times.push_back(at);
            peaks.push_back(peak);
        }
    }
    // Any first argument is the screenshot path. This launch happens after timing and is not
    // counted.
    if (argc > 1) {
        QProcess shot;
        shot.setProcessEnvironment(env);
        shot.start(program, {QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--server"), server,
                             QStringLiteral("--screenshot"), QString::fromLocal8Bit(argv[1])});
        shot.waitForFinished(30000);
        std::printf("first frame saved to %s\n", argv[1]);
    }
    std::printf("median of %d runs; min %.1f ms, max %.1f ms\n", kRuns, *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()));
    // The machine-readable summary: the median first-frame time and the median peak memory of the
    // counted runs.
    std::printf("startup: first-frame=%.0fms rss=%.0fMB\n", median(times), median(peaks));
    return 0;
}
