// quillmar_sync_driver: the program's store, session and sync engine in a
// process of their own, so that tests can kill it at any moment and start it
// again on the same data folder.
//
//   quillmar_sync_driver --data-dir DIR [--key HEX] [--server URL] COMMAND ...
//
// Commands:
//   sign-in EMAIL        signs in; the password is read from QUILLMAR_PASSWORD
//   enqueue PLAN.json    queues every operation of a JSON array of objects
//                        {kind, label, method, path, body, form, local_ref}
//   flush [--until-empty] [--max-seconds S] [--pause-ms M]
//                        runs passes; with --until-empty, until no pending
//                        item is left (pausing M ms after a pass that sent
//                        nothing); prints "start" once the store is open,
//                        then "pass generation=G left=N" per pass
//   dump                 prints the outbox as a JSON array
//
// Without --key the store is opened with this machine's storage key. Exit
// codes: 0 done, 1 failure (message on stderr), 2 usage, 3 time limit reached.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <cstdio>

#include "core/api.h"
#include "core/device.h"
#include "core/failure.h"
#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"

using namespace quillmar;

namespace {

void out(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void err(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

struct Options {
    QString dataDir;
    QString key;
    QString server = QStringLiteral("http://127.0.0.1:8080");
    QStringList command;
};

std::optional<Options> parse(QStringList args)
{
    Options o;
    args.removeFirst();
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--data-dir") && !args.isEmpty())
            o.dataDir = args.takeFirst();
        else if (a == QLatin1String("--key") && !args.isEmpty())
            o.key = args.takeFirst();
        else if (a == QLatin1String("--server") && !args.isEmpty())
            o.server = args.takeFirst();
        else {
            o.command = QStringList{a} + args;
            break;
        }
    }
    if (o.dataDir.isEmpty() || o.command.isEmpty())
        return std::nullopt;
    return o;
}

QJsonObject itemJson(const OutboxItem& item)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), item.id);
    o.insert(QStringLiteral("op_key"), item.opKey);
    o.insert(QStringLiteral("kind"), item.kind);
    o.insert(QStringLiteral("method"), item.method);
    o.insert(QStringLiteral("path"), item.path);
    o.insert(QStringLiteral("body"), item.body);
    o.insert(QStringLiteral("status"), outboxStatusName(item.status));
    o.insert(QStringLiteral("error"), item.error ? QJsonValue(*item.error) : QJsonValue());
    o.insert(QStringLiteral("attempts"), item.attempts);
    o.insert(QStringLiteral("local_ref"), item.localRef ? QJsonValue(*item.localRef) : QJsonValue());
    return o;
}

int pendingCount(const QList<OutboxItem>& items)
{
    int n = 0;
    for (const OutboxItem& item : items)
        n += item.status == OutboxStatus::pending ? 1 : 0;
    return n;
}

QCoro::Task<int> run(Options o)
{
    DeviceInfo device = co_await DeviceInfo::load();
    const QString key = o.key.isEmpty() ? device.storageKey() : o.key;
    // Arguments named, then moved: GCC 12 frees a temporary made inside co_await twice.
    QString storeKey = key;
    QString dataDir = o.dataDir;
    std::unique_ptr<SqlStore> store = co_await SqlStore::open(std::move(storeKey), std::move(dataDir));
    const ServerConfig server = ServerConfig::at(o.server);
    Session session(*store, device);
    session.setServer(server);
    Api api(session, server);
    SyncService sync(*store, api, session);

    const QString command = o.command.value(0);
    const QStringList rest = o.command.mid(1);

    if (command == QLatin1String("sign-in") && rest.size() == 1) {
        QString email = rest[0];
        QString password = qEnvironmentVariable("QUILLMAR_PASSWORD");
        co_await session.signIn(std::move(email), std::move(password));
        out(QStringLiteral("signed in"));
        co_return 0;
    }
    if (command == QLatin1String("enqueue") && rest.size() == 1) {
        QFile file(rest[0]);
        if (!file.open(QIODevice::ReadOnly)) {
            err(QStringLiteral("cannot read %1").arg(rest[0]));
            co_return 1;
        }
        const QJsonArray plan = QJsonDocument::fromJson(file.readAll()).array();
        for (const QJsonValue& v : plan) {
            const QJsonObject p = v.toObject();
            const QJsonValue ref = p.value(QStringLiteral("local_ref"));
            sync.enqueue({.kind = p.value(QStringLiteral("kind")).toString(),
                          .label = p.value(QStringLiteral("label")).toString(),
                          .method = p.value(QStringLiteral("method")).toString(),
                          .path = p.value(QStringLiteral("path")).toString(),
                          .body = p.value(QStringLiteral("body")).toObject(),
                          .form = p.value(QStringLiteral("form")).toBool(),
                          .localRef = ref.isString() ? std::optional<QString>(ref.toString()) : std::nullopt});
        }
        out(QStringLiteral("queued %1").arg(plan.size()));
        co_return 0;
    }
    if (command == QLatin1String("dump") && rest.isEmpty()) {
        QJsonArray items;
        for (const OutboxItem& item : sync.items())
            items.append(itemJson(item));
        out(QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact)));
        co_return 0;
    }
    if (command == QLatin1String("flush")) {
        bool untilEmpty = false;
        int maxSeconds = 60;
        int pauseMs = 50;
        for (int i = 0; i < rest.size(); ++i) {
            if (rest[i] == QLatin1String("--until-empty"))
                untilEmpty = true;
            else if (rest[i] == QLatin1String("--max-seconds") && i + 1 < rest.size())
                maxSeconds = rest[++i].toInt();
            else if (rest[i] == QLatin1String("--pause-ms") && i + 1 < rest.size())
                pauseMs = rest[++i].toInt();
            else
                co_return 2;
        }
        QElapsedTimer clock;
        clock.start();
        out(QStringLiteral("start"));
        while (true) {
            const int before = sync.generation();
            co_await sync.flush();
            const int left = pendingCount(sync.items());
            out(QStringLiteral("pass generation=%1 left=%2").arg(sync.generation()).arg(left));
            if (!untilEmpty || left == 0)
                co_return 0;
            if (clock.elapsed() > qint64(maxSeconds) * 1000)
                co_return 3;
            if (sync.generation() == before)
                co_await QCoro::sleepFor(std::chrono::milliseconds(pauseMs));
        }
    }
    co_return 2;
}

QCoro::Task<> runAndExit(Options o, int& code)
{
    try {
        code = co_await run(std::move(o));
    } catch (const Failure& f) {
        err(f.message());
        code = 1;
    } catch (const std::exception& e) {
        err(QString::fromUtf8(e.what()));
        code = 1;
    }
    if (code == 2)
        err(QStringLiteral("usage: quillmar_sync_driver --data-dir DIR [--key HEX] [--server URL] "
                           "sign-in EMAIL | enqueue PLAN.json | flush [--until-empty] [--max-seconds S] "
                           "[--pause-ms M] | dump"));
    QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto options = parse(app.arguments());
    if (!options) {
        err(QStringLiteral("usage: quillmar_sync_driver --data-dir DIR [--key HEX] [--server URL] COMMAND ..."));
        return 2;
    }
    int code = 1;
    QTimer::singleShot(0, &app, [&] { runAndExit(*options, code); });
    const int loop = app.exec();
    return loop == 0 ? code : loop;
}
