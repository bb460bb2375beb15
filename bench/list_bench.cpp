// The list page with a contracts-like configuration over the real store:
// cached server rows, 500 queued operations (provisional rows, merged
// payments and status changes, a row filter, search). Measures one full
// rebuild (outbox read, rows, model, repaint of the visible rows) and one
// search keystroke (filter, model, repaint), for 1000 to 5000 server rows.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <cstdio>
#include <vector>

#include "core/device.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/root.h"
#include "ui/screens/list/data_list.h"
#include "ui/screens/list/data_list_rows.h"

using namespace quillmar;

namespace {

// The store key: 64 hexadecimal characters passed to SqlStore::open.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
const QString kPath = QStringLiteral("/agency/contracts.php");
constexpr int kQueued = 500;

// Names come from id % 10 for the first name and (id / 10) % 10 for the last: id 11 gives "Salma
// Bennani", and the search "benn" below matches only the ids whose tens digit is 1, a tenth of the
// rows.
const char* kFirst[] = {"Amine", "Salma", "Youssef", "Nadia", "Karim", "Imane", "Omar", "Hajar", "Mehdi", "Sara"};
const char* kLast[] = {"Alaoui", "Bennani", "Idrissi", "Tazi", "El Fassi", "Chraibi", "Berrada", "Ouazzani", "Kettani", "Lahlou"};
const char* kCars[] = {"Dacia Logan", "Renault Clio", "Peugeot 208", "Hyundai Accent", "Toyota Yaris", "Kia Picanto"};
// id % 5 == 3 gives "annulee", so the row filter hides a fifth of the server rows.
const char* kStatus[] = {"active", "terminee", "terminee", "annulee", "active"};

QJsonObject contract(int id)
{
    // Start and end dates are built the same way, so each contract starts and ends on the same
    // day.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("contract_number"), QStringLiteral("CT-%1").arg(id, 5, 10, QLatin1Char('0'))},
            {QStringLiteral("customer_name"), QStringLiteral("%1 %2").arg(QLatin1String(kFirst[id % 10]), QLatin1String(kLast[(id / 10) % 10]))},
            {QStringLiteral("customer_phone"), QStringLiteral("06%1").arg(10000000 + id * 37 % 89999999)},
            {QStringLiteral("car"), QLatin1String(kCars[id % 6])},
            {QStringLiteral("registration_number"), QStringLiteral("%1-A-%2").arg(10000 + id).arg(id % 90 + 1)},
            {QStringLiteral("start_date"), QStringLiteral("2025-%1-%2").arg(id % 12 + 1, 2, 10, QLatin1Char('0')).arg(id % 28 + 1, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("end_date"), QStringLiteral("2025-%1-%2").arg(id % 12 + 1, 2, 10, QLatin1Char('0')).arg(id % 28 + 1, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("total"), 300.0 * (id % 9 + 1)},
            {QStringLiteral("paid"), 150.0 * (id % 9 + 1)},
            {QStringLiteral("rest"), 150.0 * (id % 9 + 1)},
            {QStringLiteral("status"), QLatin1String(kStatus[id % 5])}};
}

/// 500 queued operations: 100 creations, 300 payments and 100 status
/// changes on existing contracts, every tenth set aside.
void queue(SqlStore& store, int rows)
{
    // Empties the outbox first, so each row count starts from exactly 500 queued items and not
    // from what earlier rounds left behind.
    for (const OutboxItem& it : store.outboxAll())
        store.outboxDelete(it.id);
    for (int i = 0; i < kQueued; ++i) {
        OutboxItem it;
        it.opKey = SyncService::newKey();
        it.method = QStringLiteral("POST");
        it.createdAt = QDateTime::currentDateTimeUtc();
        // Every tenth item waits for resolution. Since i % 10 == 9 implies i % 5 == 4, all 50 of
        // them are status changes.
        it.status = i % 10 == 9 ? OutboxStatus::needsResolution : OutboxStatus::pending;
        // The target spreads the operations over the existing rows: for example, i = 1 with 1000
        // rows gives 7919 % 1000 = 919, so contract 920.
        const int target = 1 + (i * 7919) % rows;
        if (i % 5 == 0) {
            it.kind = QStringLiteral("contract.create");
            it.path = QStringLiteral("/agency/quick_contract.php");
            // The body of a creation is a whole contract with no id, numbered from 100000 so it
            // cannot clash with server rows.
            QJsonObject body = contract(100000 + i);
            body.remove(QStringLiteral("id"));
            it.body = body;
            it.label = QStringLiteral("Nouveau contrat %1").arg(i);
        } else if (i % 5 == 4) {
            it.kind = QStringLiteral("contract.status");
            // The contract id sits at the end of the path after "=", which is where mergePending
            // reads it back.
            it.path = QStringLiteral("/agency/contract_status.php?id=%1").arg(target);
            it.body = {{QStringLiteral("status"), QStringLiteral("terminee")}};
            it.label = QStringLiteral("Clôture contrat %1").arg(target);
        } else {
            it.kind = QStringLiteral("payment.create");
            it.path = QStringLiteral("/agency/payments.php");
            it.body = {{QStringLiteral("contract_id"), target}, {QStringLiteral("amount"), 100}, {QStringLiteral("method"), QStringLiteral("especes")}};
            it.label = QStringLiteral("Paiement 100 DH contrat %1").arg(target);
        }
        store.outboxAdd(it);
    }
}

QString money(const QJsonObject& r, const char* key)
{
    // Formats the amount with plainAmount and adds the currency suffix.
    return plainAmount(r.value(QLatin1String(key)).toDouble()) + QStringLiteral(" DH");
}

DataListConfig contractsConfig()
{
    DataListConfig c;
    c.id = QStringLiteral("contracts");
    c.path = kPath;
    c.columns = {
        Col{QStringLiteral("Contrat"), 2, [](const QJsonObject& r) { return ListCell(strong(r.value(QStringLiteral("contract_number")).toString(), r.value(QStringLiteral("start_date")).toString())); }},
        Col{QStringLiteral("Client"), 3, [](const QJsonObject& r) { return ListCell(strong(r.value(QStringLiteral("customer_name")).toString(), r.value(QStringLiteral("customer_phone")).toString())); }},
        Col{QStringLiteral("Voiture"), 3, [](const QJsonObject& r) { return ListCell(strong(r.value(QStringLiteral("car")).toString(), r.value(QStringLiteral("registration_number")).toString())); }},
        Col{QStringLiteral("Fin"), 2, [](const QJsonObject& r) { return ListCell(plain(frDate(r.value(QStringLiteral("end_date")).toString()))); }},
        Col{QStringLiteral("Total"), 2, [](const QJsonObject& r) { return ListCell(plain(money(r, "total"))); }},
        Col{QStringLiteral("Payé"), 2, [](const QJsonObject& r) { return ListCell(plain(money(r, "paid"))); }},
        Col{QStringLiteral("Reste"), 2, [](const QJsonObject& r) { return ListCell(strong(money(r, "rest"))); }},
        Col{QStringLiteral("Statut"), 2, [](const QJsonObject& r) { return statusPill(r.value(QStringLiteral("status")).toString()); }},
        Col{QString(), 1, [](const QJsonObject&) {
                // The menu actions do nothing; the column exists so that each row builds its menu
                // cell like a real list.
                return rowMenu({MenuAction{QStringLiteral("Enregistrer un paiement"), QStringLiteral("wallet"), [] {}},
                                MenuAction{QStringLiteral("Supprimer"), QStringLiteral("trash-2"), [] {}, true}});
            }},
    };
    // Search text joins five fields with spaces; a row matches on any of them.
    c.searchText = [](const QJsonObject& r) {
        return r.value(QStringLiteral("contract_number")).toString() + QLatin1Char(' ') + r.value(QStringLiteral("customer_name")).toString()
               + QLatin1Char(' ') + r.value(QStringLiteral("customer_phone")).toString() + QLatin1Char(' ')
               + r.value(QStringLiteral("car")).toString() + QLatin1Char(' ') + r.value(QStringLiteral("registration_number")).toString();
    };
    c.emptyText = QStringLiteral("Contrats");
    c.emptyIcon = QStringLiteral("file-text");
    c.countNoun = QStringLiteral("contrats");
    // Each queued creation becomes a provisional row built from its body, which has no id.
    c.pendingRows = [](const QList<OutboxItem>& ops) {
        QList<QJsonObject> rows;
        for (const OutboxItem& op : ops)
            if (op.kind == QLatin1String("contract.create"))
                rows.append(op.body);
        return rows;
    };
    // Queued payments counted as paid, queued status changes applied.
    c.mergePending = [](const QList<QJsonObject>& rows, const QList<OutboxItem>& ops) {
        // Payments are summed per contract id, so two payments on one contract add up.
        QHash<qint64, double> paid;
        QHash<qint64, QString> status;
        for (const OutboxItem& op : ops) {
            if (op.kind == QLatin1String("payment.create"))
                paid[op.body.value(QStringLiteral("contract_id")).toInteger()] += op.body.value(QStringLiteral("amount")).toDouble();
            else if (op.kind == QLatin1String("contract.status"))
                status[op.path.section(QLatin1Char('='), -1).toLongLong()] = op.body.value(QStringLiteral("status")).toString();
        }
        // With nothing to apply, the rows come back as they came, without a copy.
        if (paid.isEmpty() && status.isEmpty())
            return rows;
        QList<QJsonObject> out = rows;
        const QString idKey = QStringLiteral("id");
        // Rows touched by neither a payment nor a status change are skipped and keep their values.
        for (QJsonObject& row : out) {
            const qint64 id = row.value(idKey).toInteger();
            const auto p = paid.constFind(id);
            const auto s = status.constFind(id);
            if (p == paid.constEnd() && s == status.constEnd())
                continue;
            if (p != paid.constEnd()) {
                row.insert(QStringLiteral("paid"), row.value(QStringLiteral("paid")).toDouble() + *p);
                row.insert(QStringLiteral("rest"), row.value(QStringLiteral("rest")).toDouble() - *p);
                // Only rows with a queued payment are marked; a status change alone leaves no
                // mark.
                row.insert(QStringLiteral("_queued"), true);
            }
            if (s != status.constEnd())
                row.insert(QStringLiteral("status"), *s);
        }
        return out;
    };
    // Hides cancelled contracts; because the queued status changes set "terminee", they never hide
    // a row.
    c.rowFilter = [](const QJsonObject& r) { return r.value(QStringLiteral("status")).toString() != QLatin1String("annulee"); };
    return c;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Several rounds of event processing, so work posted by earlier events also runs.
void pump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

struct Figures {
    double rebuild = 0, rebuildBest = 0;
    double changed = 0; ///< a rebuild after the queue changed
    double keystroke = 0, keystrokeBest = 0;
    double result = 0, firstKey = 0;
    int shown = 0;
};

double best(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

Figures measure(Services& services, int rows, bool breakdown)
{
    SqlStore& store = services.store();
    QJsonArray data;
    for (int i = 1; i <= rows; ++i)
        data.append(contract(i));
    const QString key = Repo::listKey(kPath, std::nullopt);
    // The rows are cached under the list's key with the total beside it, which is what the list
    // reads when the server cannot be reached.
    store.cachePut(key, QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)));
    store.kvSet(QStringLiteral("total.") + key, QString::number(rows));
    queue(store, rows);
    // The store was written directly, so the sync service reloads to see the new queue.
    services.syncService().reload(); // written straight to the table

    DataListScreen* list = nullptr;
    // The factory records the screen it builds, so the measurements below can reach it.
    QuillmarApp::setHomeFactory([&](bool, QWidget* parent) -> QWidget* { return list = new DataListScreen(contractsConfig(), &services, parent); });
    QuillmarApp root(services);
    root.resize(1366, 820);
    root.show();
    QElapsedTimer wait;
    wait.start();
    // Waits up to 20 seconds for the first result from the cache; without one the process exits
    // with code 1.
    while (!list->hasResult() && wait.elapsed() < 20000)
        pump();
    if (!list->hasResult()) {
        std::fprintf(stderr, "the list did not load\n");
        std::exit(1);
    }
    pump();

    Figures f;
    std::vector<double> samples;
    QWidget* viewport = list->table()->viewport();
    for (int i = 0; i < 25; ++i) {
        QElapsedTimer t;
        t.start();
        list->rebuild();
        // The repaint is synchronous, so drawing the visible rows is part of each sample.
        viewport->repaint();
        samples.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    f.rebuild = median(samples);
    f.rebuildBest = best(samples);

    // The rebuild that follows a change of the queue: a payment queued, then
    // taken back, each followed by a rebuild (the store write not counted).
    samples.clear();
    for (int i = 0; i < 12; ++i) {
        OutboxItem it;
        it.opKey = SyncService::newKey();
        it.method = QStringLiteral("POST");
        it.createdAt = QDateTime::currentDateTimeUtc();
        it.kind = QStringLiteral("payment.create");
        it.path = QStringLiteral("/agency/payments.php");
        it.body = {{QStringLiteral("contract_id"), 1 + (i * 613) % rows}, {QStringLiteral("amount"), 50}};
        it.label = QStringLiteral("Paiement 50 DH");
        // outboxAdd returns the stored item with its id, which the delete below needs.
        it = store.outboxAdd(it);
        // One sample after the payment is queued and one after it is removed: 24 samples from 12
        // payments.
        for (bool queued : {true, false}) {
            if (!queued)
                store.outboxDelete(it.id);
            services.syncService().reload();
            QElapsedTimer t;
            t.start();
            list->rebuild();
            viewport->repaint();
            samples.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    f.changed = median(samples);

    // A new answer of the server (rows not shared with the last ones), as after a reload.
    samples.clear();
    // Serialised once; each round parses its own copy, so none of the rows are shared with those
    // shown before.
    const QByteArray json = QJsonDocument(data).toJson(QJsonDocument::Compact);
    for (int i = 0; i < 7; ++i) {
        QList<QJsonObject> fresh;
        for (const QJsonValue& v : QJsonDocument::fromJson(json).array())
            fresh.append(v.toObject());
        QElapsedTimer t;
        t.start();
        // The parsing above happens before the timer starts, so only showing the result and
        // repainting are timed.
        list->showResult(std::move(fresh), true, QDateTime::currentDateTime(), rows, std::nullopt);
        viewport->repaint();
        samples.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    f.result = median(samples);
    f.shown = list->model()->rowCount();

    // Typing "benn" then clearing it, letter by letter: each step filters all rows.
    samples.clear();
    const QString word = QStringLiteral("benn");
    // Five rounds of four letters typed and four removed: 40 samples, the keystrokes named in the
    // header.
    for (int round = 0; round < 5; ++round) {
        for (int n = 1; n <= word.size(); ++n) {
            QElapsedTimer t;
            t.start();
            list->searchBox()->setText(word.left(n));
            viewport->repaint();
            samples.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        for (int n = word.size() - 1; n >= 0; --n) {
            QElapsedTimer t;
            t.start();
            list->searchBox()->setText(word.left(n));
            viewport->repaint();
            samples.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    f.keystroke = median(samples);
    f.keystrokeBest = best(samples);
    // The first sample is typing "b", the first search after the new answer.
    f.firstKey = samples.front(); // makes every row's search text

    if (breakdown) {
        // Where a rebuild's time goes.
        const DataListConfig c = contractsConfig();
        // The same rules the screen uses, run without any widget so each stage can be timed on its
        // own.
        RowRules rules{c.pendingRows, c.mergePending, c.rowFilter, c.searchText};
        auto timeIt = [](const std::function<void()>& op) {
            std::vector<double> v;
            for (int i = 0; i < 15; ++i) {
                QElapsedTimer t;
                t.start();
                op();
                v.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            return median(v);
        };
        QList<OutboxItem> outbox;
        const double read = timeIt([&] { outbox = store.outboxAll(); });
        QList<QJsonObject> serverRows;
        for (const QJsonValue& v : data)
            serverRows.append(v.toObject());
        QList<OutboxItem> queued;
        // Items awaiting resolution are left out of the merge timed here, while the full rebuild
        // below is given the whole outbox.
        for (const OutboxItem& it : outbox)
            if (it.status != OutboxStatus::needsResolution)
                queued.append(it);
        const double merge = timeIt([&] { (void)c.mergePending(serverRows, queued); });
        ListRows rowsOnly;
        // Queue merge, filter and search text for all rows, timed without the model or the view.
        const double all = timeIt([&] { rowsOnly.rebuild(rules, serverRows, outbox); });
        QList<QJsonObject> matched;
        const double match = timeIt([&] { matched = rowsOnly.matching(QStringLiteral("benn")); });
        const double model = timeIt([&] { list->model()->setRows(rowsOnly.all()); });
        const double paint = timeIt([&] { viewport->repaint(); });
        std::printf("  breakdown at %d rows: outbox read %.2f, merge %.2f, rows (merge+filter+search text) %.2f, "
                    "search %.2f, model %.2f, repaint %.2f ms\n",
                    rows, read, merge, all, match, model, paint);
    }
    // Cleared so that no factory keeps referring to this call's list after it returns.
    QuillmarApp::setHomeFactory({});
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);

    QTemporaryDir dir;
    std::unique_ptr<SqlStore> store;
    bool opened = false;
    // A coroutine lambda called at once; the loop below processes events until it sets done. The
    // path is taken by value, while the store pointer and the flag are references to locals that
    // outlive the wait.
    [](QString path, std::unique_ptr<SqlStore>& out, bool& done) -> QCoro::Task<> {
        out = co_await SqlStore::open(kKey, path);
        done = true;
    }(dir.path(), store, opened);
    while (!opened)
        QCoreApplication::processEvents();
    store->kvSet(QStringLiteral("session.access"), QStringLiteral("bench"));
    SqlStore& storeRef = *store;
    auto session = std::make_unique<Session>(storeRef, DeviceInfo::make(QStringLiteral("bench"), QStringLiteral("bench"), QStringLiteral("bench")));
    // A loopback port nobody listens on: every read answers from the cache at once.
    Settings settings;
    {
        // The probe takes a free loopback port and releases it when the block ends, leaving an
        // address where nothing listens, so requests fail and the list answers from the cache.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        settings.server = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    }
    Services services(std::move(store), std::move(session), settings);

    std::printf("median (best) of 25 rebuilds and 40 keystrokes, in ms; rebuilds with 500 queued operations\n");
    std::printf("%-6s %8s %18s %18s %10s %11s %14s\n", "rows", "shown", "rebuild", "keystroke", "first key", "new answer",
                "queue changed");
    Figures first, last;
    // Five sizes, 1000 to 5000 rows, over the same services; each measure call replaces the cached
    // list and the queue.
    for (int rows = 1000; rows <= 5000; rows += 1000) {
        // The breakdown is printed for the largest size only.
        const Figures f = measure(services, rows, rows == 5000);
        std::printf("%-6d %8d %9.2f (%6.2f) %9.2f (%6.2f) %10.2f %11.2f %14.2f\n", rows, f.shown, f.rebuild,
                    f.rebuildBest, f.keystroke, f.keystrokeBest, f.firstKey, f.result, f.changed);
        // Flushing prints each size's line as soon as it is measured.
        std::fflush(stdout);
        if (rows == 1000)
            first = f;
        last = f;
    }
    // Growth ratios between 1000 and 5000 rows; a ratio near 5 means time grows in proportion to
    // the rows.
    std::printf("growth 1000 -> 5000 rows (x5): rebuild x%.2f, keystroke x%.2f (best: x%.2f, x%.2f)\n",
                last.rebuild / first.rebuild, last.keystroke / first.keystroke, last.rebuildBest / first.rebuildBest,
                last.keystrokeBest / first.keystrokeBest);
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average during the run: %s", load.readAll().constData());
    std::printf("list: rebuild=%.1fms keystroke=%.1fms queue-changed=%.1fms\n", last.rebuild, last.keystroke,
                last.changed);
    return 0;
}
