// Rate of the stand-in agency server over loopback: list pages of 100 rows
// and idempotent writes. Informative; ends with one summary line.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <httplib.h>

#include <csignal>
#include <cstdio>

namespace {

// Holds what the server printed while starting: the base URL from its "listening on " line and the
// demo account from its "demo sign-in: " line. Email and password stay empty if no sign-in line
// came before the listening line.
struct Started {
    QString url;
    QString email;
    QString password;
};

// Runs the server binary found beside this program on port 0, so the system picks a free port,
// then reads its output line by line for up to 20 s. Returns true only on the "listening on "
// line; returns false if the process does not start within 10 s, stops running, or the time runs
// out.
bool startServer(QProcess& p, const QString& db, Started& out)
{
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quillmar_agency_server"),
            {QStringLiteral("--db"), db, QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--demo")});
    if (!p.waitForStarted(10000))
        return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        while (p.canReadLine()) {
            const QString line = QString::fromUtf8(p.readLine()).trimmed();
            if (line.startsWith(QLatin1String("demo sign-in: "))) {
                // 14 is the length of "demo sign-in: ". The rest is split on spaces, so "a@b pw"
                // gives email "a@b" and password "pw"; value() yields an empty string for a
                // missing part.
                const QStringList parts = line.mid(14).split(QLatin1Char(' '));
                out.email = parts.value(0);
                out.password = parts.value(1);
            } else if (line.startsWith(QLatin1String("listening on "))) {
                // 13 is the length of "listening on ", so only the URL is kept.
                out.url = line.mid(13);
                return true;
            }
        }
        if (p.state() != QProcess::Running)
            return false;
        // Waits at most 50 ms for more output, so the process state and the 20 s limit are checked
        // between reads.
        p.waitForReadyRead(50);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QProcess server;
    Started s;
    QElapsedTimer seedTimer;
    // This time covers process start and the demo seeding, up to the listening line.
    seedTimer.start();
    if (!startServer(server, dir.path() + QStringLiteral("/bench.db"), s)) {
        std::fprintf(stderr, "bench_server: the agency server did not start\n");
        return 1;
    }
    std::printf("start with demo seeding: %lld ms\n", static_cast<long long>(seedTimer.elapsed()));

    httplib::Client client(s.url.toStdString());
    // Keep-alive reuses one connection, so the rates below leave out connection setup.
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const QJsonObject login{{QStringLiteral("email"), s.email}, {QStringLiteral("password"), s.password}};
    const auto signedIn = client.Post("/api/v1/auth/desktop_login.php",
                                      QJsonDocument(login).toJson(QJsonDocument::Compact).toStdString(), "application/json");
    if (!signedIn || signedIn->status != 200) {
        std::fprintf(stderr, "bench_server: sign-in failed\n");
        return 1;
    }
    // An absent "access_token" field gives an empty token, and the later requests fail their
    // status checks.
    const std::string token =
        QJsonDocument::fromJson(QByteArray::fromStdString(signedIn->body)).object().value(QStringLiteral("access_token"))
            .toString().toStdString();
    const httplib::Headers auth{{"Authorization", "Bearer " + token}};

    // Pages of 100 contracts, going through the whole list again and again.
    constexpr int kPages = 300;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kPages; ++i) {
        // i % 15 + 1 cycles through pages 1 to 15; for example, i = 15 asks for page 1 again.
        const auto r = client.Get(("/api/v1/agency/contracts.php?sort=start&per_page=100&page=" + std::to_string(i % 15 + 1)).c_str(),
                                  auth);
        if (!r || r->status != 200) {
            std::fprintf(stderr, "bench_server: list page failed\n");
            return 1;
        }
    }
    // The max with 1 keeps the division off zero when all requests finish within a millisecond.
    const double pagesPerSecond = kPages * 1000.0 / std::max<qint64>(1, t.elapsed());
    std::printf("list page of 100 contracts: %.0f/s (%.2f ms each)\n", pagesPerSecond, t.elapsed() / double(kPages));

    // Cash movements, each with its own idempotency key, then replays of one key.
    constexpr int kWrites = 500;
    const std::string body = R"({"type":"entree","categorie":"autre","montant":"12,50","mode_paiement":"especes"})";
    t.restart();
    for (int i = 0; i < kWrites; ++i) {
        httplib::Headers h = auth;
        // A fresh key on each request makes every write a new one, which the loop requires to be
        // answered with 201.
        h.emplace("X-Idempotency-Key", QUuid::createUuid().toString(QUuid::Id128).toStdString());
        const auto r = client.Post("/api/v1/agency/caisse.php", h, body, "application/json");
        if (!r || r->status != 201) {
            std::fprintf(stderr, "bench_server: write failed\n");
            return 1;
        }
    }
    const double writesPerSecond = kWrites * 1000.0 / std::max<qint64>(1, t.elapsed());
    std::printf("idempotent write (cash movement): %.0f/s (%.2f ms each)\n", writesPerSecond, t.elapsed() / double(kWrites));

    httplib::Headers replay = auth;
    replay.emplace("X-Idempotency-Key", "bench-replay");
    t.restart();
    // Replies are not checked, so this rate counts whatever the server answers for a repeated key.
    for (int i = 0; i < kWrites; ++i)
        client.Post("/api/v1/agency/caisse.php", replay, body, "application/json");
    std::printf("replayed write (same key): %.0f/s\n", kWrites * 1000.0 / std::max<qint64>(1, t.elapsed()));

    ::kill(pid_t(server.processId()), SIGTERM);
    server.waitForFinished(10000);
    std::printf("server: list-pages=%.0f/s writes=%.0f/s\n", pagesPerSecond, writesPerSecond);
    return 0;
}
