// The contracts page over a slow link: the stand-in server (1500 contracts)
// answers every list request after 300 ms. Measured on the real page and
// services, from the page's creation:
//   first-rows  the first visit (nothing kept): until the first rows show;
//   full        the first visit: until the whole list is read and shown;
//   revisit     a later visit (the copy kept): until the rows show.
// Side by side, the same 15 pages read one after the other by a bare client,
// which is what reading the whole list before showing it costs on every visit.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/repo.h"
#include "core/store.h"
#include "road_services.h"
#include "server_process.h"
#include "services.h"
#include "theme.h"
#include "ui/root.h"
#include "ui/screens/contracts/contracts_screen.h"

using namespace quillmar;

namespace {

constexpr int kDelayMs = 300;
constexpr int kRounds = 3;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

/// Runs the event loop until `done` holds (checked every millisecond); the
/// time since `clock` started, or -1 past `limitMs`.
double waitFor(const std::function<bool()>& done, const QElapsedTimer& clock, int limitMs = 60000)
{
    if (!done()) {
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(1);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done() || clock.elapsed() > limitMs)
                loop.quit();
        });
        poll.start();
        loop.exec();
    }
    return done() ? double(clock.nsecsElapsed()) / 1e6 : -1;
}

/// The pages of the list one after the other, as a bare client reads them.
double bareSequential(const QString& base, const QString& token, int* rows)
{
    QNetworkAccessManager http;
    QElapsedTimer clock;
    clock.start();
    *rows = 0;
    for (int page = 1;; ++page) {
        QNetworkRequest request(
            QUrl(base + QStringLiteral("/api/v1/agency/contracts.php?page=%1&per_page=100&sort=start").arg(page)));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        std::unique_ptr<QNetworkReply> reply(http.get(request));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        const qsizetype n = answer.value(QStringLiteral("data")).toArray().size();
        *rows += int(n);
        if (n == 0 || *rows >= answer.value(QStringLiteral("meta")).toObject().value(QStringLiteral("total")).toInt())
            break;
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);

    test::ServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start the agency server: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    QTemporaryDir dir;
    Services* services = test::signedInServices(server, dir.path());
    if (!services->session().isSignedIn()) {
        std::fprintf(stderr, "cannot sign in\n");
        return 1;
    }
    if (server.delay(QStringLiteral("/agency/contracts.php"), kDelayMs).status != 200) {
        std::fprintf(stderr, "cannot set the delay\n");
        return 1;
    }
    const QString token = services->session().accessToken().value_or(QString());

    ContractsScreen* screen = nullptr;
    QuillmarApp::setHomeFactory(
        [&](bool, QWidget* parent) -> QWidget* { return screen = new ContractsScreen(*services, parent); });
    std::vector<double> bare, firstRows, full, revisit;
    int bareRows = 0;
    qsizetype shownRows = 0;
    for (int round = 0; round < kRounds; ++round) {
        bare.push_back(bareSequential(server.url(), token, &bareRows));

        // First visit: nothing kept.
        services->store().exec(QStringLiteral("DELETE FROM cache"));
        services->store().exec(QStringLiteral("DELETE FROM kv WHERE k LIKE 'total.%'"));
        QElapsedTimer clock;
        clock.start();
        auto root = std::make_unique<QuillmarApp>(*services);
        root->resize(1366, 820);
        root->show();
        const auto rowsShown = [&] { return screen && screen->list()->model()->rowCount() > 0; };
        const auto settled = [&] { return screen && screen->list()->isSettled(); };
        firstRows.push_back(waitFor(rowsShown, clock));
        full.push_back(waitFor(settled, clock));
        shownRows = screen->list()->allRows().size();
        root.reset();
        screen = nullptr;

        // A later visit: the copy on screen at once, the answer replacing it.
        clock.start();
        root = std::make_unique<QuillmarApp>(*services);
        root->resize(1366, 820);
        root->show();
        revisit.push_back(waitFor(rowsShown, clock));
        waitFor(settled, clock);
        root.reset();
        screen = nullptr;
        std::printf("round %d: bare %.0f ms; first rows %.0f ms, full %.0f ms, revisit %.0f ms\n", round + 1,
                    bare.back(), firstRows.back(), full.back(), revisit.back());
        std::fflush(stdout);
    }
    if (shownRows != bareRows) {
        std::fprintf(stderr, "the page shows %lld rows, the server holds %d\n", qlonglong(shownRows), bareRows);
        return 1;
    }
    QuillmarApp::setHomeFactory({});
    test::endServices(services);
    server.stop();

    const double b = median(bare);
    std::printf("%d contracts, %d ms per list request; median of %d rounds\n", bareRows, kDelayMs, kRounds);
    std::printf("  read then show, one page after another (every visit): %.0f ms\n", b);
    std::printf("  first rows %.0f ms (x%.1f sooner), full list %.0f ms (x%.1f), revisit %.0f ms (x%.1f)\n",
                median(firstRows), b / median(firstRows), median(full), b / median(full), median(revisit),
                b / median(revisit));
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average during the run: %s", load.readAll().constData());
    std::printf("slowlink: first-rows=%.0fms full=%.0fms revisit=%.0fms\n", median(firstRows), median(full),
                median(revisit));
    return 0;
}
