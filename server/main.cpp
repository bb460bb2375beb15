// quillmar_agency_server --db FILE --port N [--host ADDR] [--public-url URL] [--demo] [--seed N] [--demo-date YYYY-MM-DD]
//   [--demo-years N] [--demo-contracts N] [--tls-cert F --tls-key F] [--control-token T] [--token-ttl SECONDS] [--max-body BYTES]
//   [--files DIR] [--threads N] [--head-timeout MS] [--request-timeout MS] [--connections-per-address N]
//   [--update-signing-key F] [--update-package F --update-version V [--update-note TEXT]...]
//
// Prints "demo sign-in: EMAIL PASSWORD" (with --demo), then "listening on URL",
// and serves until SIGTERM or SIGINT.
#include "pdf.h"
#include "server.h"

#include <QGuiApplication>
#include <QUrl>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

using namespace quillmar::server;

namespace {

// Prints the message and the usage text to stderr and exits with status 2. parse() relies on it
// never returning.
[[noreturn]] void usage(const char* message)
{
    std::fprintf(
        stderr,
        "quillmar_agency_server: %s\n"
        "usage: quillmar_agency_server --db FILE --port N [--host ADDR] [--public-url URL] [--demo] [--seed N]\n"
        "         [--demo-date YYYY-MM-DD] [--demo-years N] [--demo-contracts N]\n"
        "         [--tls-cert F --tls-key F] [--control-token T]\n"
        "         [--token-ttl SECONDS] [--max-body BYTES] [--files DIR] [--threads N]\n"
        "         [--head-timeout MS] [--request-timeout MS] [--connections-per-address N]\n"
        "         [--update-signing-key F] [--update-package F] [--update-version V] [--update-note TEXT]\n",
        message);
    std::exit(2);
}

// A single pass over the arguments without the program name. Each option that takes a value
// consumes the following argument, and required options are checked only after the loop.
Options parse(const QStringList& args)
{
    Options o;
    bool portGiven = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Advances i past the consumed value, so the loop's ++i lands on the next option. A
        // trailing option with no value exits.
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                usage(("missing value for " + a.toStdString()).c_str());
            return args[++i];
        };
        // Both bounds are inclusive. Non-numeric text such as "12a" and out-of-range values exit.
        const auto number = [&](qint64 min, qint64 max) -> qint64 {
            bool ok = false;
            const qint64 v = value().toLongLong(&ok);
            if (!ok || v < min || v > max)
                usage(("bad value for " + a.toStdString()).c_str());
            return v;
        };
        if (a == QLatin1String("--db"))
            o.dbPath = value();
        else if (a == QLatin1String("--port")) {
            // Port 0 is accepted and asks the system for a free port.
            o.port = int(number(0, 65535));
            portGiven = true;
        } else if (a == QLatin1String("--host"))
            o.host = value();
        else if (a == QLatin1String("--public-url")) {
            // Scheme, host and optional port only: URLs in answers are built on it.
            const QUrl u(value(), QUrl::StrictMode);
            if (!u.isValid() || (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https"))
                || u.host().isEmpty() || !u.userInfo().isEmpty() || (!u.path().isEmpty() && u.path() != QLatin1String("/"))
                || u.hasQuery() || u.hasFragment())
                usage("--public-url takes http(s)://HOST[:PORT]");
            o.publicUrl = u.toString(QUrl::RemovePath | QUrl::StripTrailingSlash);
        }
        else if (a == QLatin1String("--demo"))
            o.demo = true;
        else if (a == QLatin1String("--seed"))
            o.seed = quint64(number(0, std::numeric_limits<qint64>::max()));
        else if (a == QLatin1String("--demo-date")) {
            o.demoDate = QDate::fromString(value(), Qt::ISODate);
            if (!o.demoDate.isValid())
                usage("--demo-date takes YYYY-MM-DD");
        } else if (a == QLatin1String("--demo-years"))
            o.demoYears = int(number(1, 30));
        else if (a == QLatin1String("--demo-contracts"))
            o.demoContracts = int(number(1, 200000));
        else if (a == QLatin1String("--tls-cert"))
            o.tlsCert = value();
        else if (a == QLatin1String("--tls-key"))
            o.tlsKey = value();
        else if (a == QLatin1String("--control-token"))
            o.controlToken = value();
        else if (a == QLatin1String("--token-ttl"))
            o.tokenTtl = number(1, 365LL * 24 * 3600);
        else if (a == QLatin1String("--max-body"))
            o.maxBody = number(1024, 1LL << 34);
        else if (a == QLatin1String("--files"))
            o.filesDir = value();
        else if (a == QLatin1String("--threads"))
            o.threads = int(number(1, 256));
        else if (a == QLatin1String("--head-timeout"))
            o.headTimeoutMs = number(100, 3600 * 1000);
        else if (a == QLatin1String("--request-timeout"))
            o.requestTimeoutMs = number(100, 24 * 3600 * 1000);
        else if (a == QLatin1String("--connections-per-address"))
            o.connectionsPerAddress = int(number(1, 4096));
        else if (a == QLatin1String("--update-signing-key"))
            o.updateSigningKey = value();
        else if (a == QLatin1String("--update-package"))
            o.updatePackage = value();
        else if (a == QLatin1String("--update-version"))
            o.updateVersion = value();
        else if (a == QLatin1String("--update-note"))
            o.updateNotes << value();
        else if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            usage("help");
        else
            usage(("unknown option " + a.toStdString()).c_str());
    }
    // Checked after the loop, so the options may come in any order.
    if (o.dbPath.isEmpty())
        usage("--db is required");
    if (!portGiven)
        usage("--port is required (0 takes a free port)");
    // Giving only one of the two is an error; giving neither serves without TLS.
    if (o.tlsCert.isEmpty() != o.tlsKey.isEmpty())
        usage("--tls-cert and --tls-key go together");
    return o;
}

} // namespace

int main(int argc, char** argv)
{
#ifndef Q_OS_WIN
    // The PDFs need Qt's fonts, never a display, whatever the environment says.
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QGuiApplication app(argc, argv); // for Qt's fonts (PDFs) and arguments only; no event loop
    registerPdfFonts();
    // mid(1) drops the program name.
    const Options options = parse(app.arguments().mid(1));

    // SIGTERM/SIGINT are taken by one waiting thread; every other thread
    // (httplib's pool included) inherits the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Blocked before the server object exists, so threads started afterwards inherit the mask and
    // only sigwait in the waiter receives these signals.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a closed socket then fails with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<AgencyServer> server;
    try {
        // Exceptions from construction or demo preparation are printed, and the program exits with
        // 1.
        server = std::make_unique<AgencyServer>(options);
        if (options.demo) {
            const auto [email, password] = server->prepareDemo();
            std::printf("demo sign-in: %s %s\n", email.toUtf8().constData(), password.toUtf8().constData());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillmar_agency_server: %s\n", e.what());
        return 1;
    }
    // A negative result means the address could not be bound.
    if (server->bind() < 0) {
        std::fprintf(stderr, "quillmar_agency_server: cannot listen on %s:%d\n", options.host.toUtf8().constData(),
                     options.port);
        return 1;
    }
    std::printf("listening on %s\n", server->url().toUtf8().constData());
    // Flushed, so a process reading stdout through a pipe sees the line immediately.
    std::fflush(stdout);

    std::atomic<bool> signalled = false;
    // Blocks until a stop signal, then asks the server to stop, which makes run() return.
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        signalled = true;
        server->stop();
    });
    // Blocks in this thread until the server stops.
    const bool ok = server->run();
    if (!signalled) // run() ended on its own (listener failure): wake the waiter
        pthread_kill(waiter.native_handle(), SIGTERM);
    // Joined before the reset, because the waiter uses the server pointer.
    waiter.join();
    server.reset(); // closes the database (WAL checkpoint)
    return ok ? 0 : 1;
}
