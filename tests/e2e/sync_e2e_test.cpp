// The sync engine against the stand-in agency server in its own process:
// every queued operation is applied exactly once, in queue order within each
// subject, through lost answers, refusals, outages and killed clients.

#include <gtest/gtest.h>

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include "api_fixture.h"
#include "core/sync.h"
#include "outbox_item.h"
#include "server_process.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;
using namespace std::chrono_literals;

namespace {

// One password for every account made here; the driver process gets it through its environment at
// sign-in.
const QString kPassword = QStringLiteral("e2e-Secret-42");

/// One queued operation of a plan, with the text that marks it in the
/// server's log of applied operations.
struct PlannedOp {
    QString kind;
    QString method;
    QString path;
    QJsonObject body;
    // Set only for creates; later operations name the created record as "local:" followed by this
    // value.
    std::optional<QString> localRef;
    // "op-N", where N is the operation's index in the plan; it is written into the body's notes or
    // address so markerOf can find it in the server's log.
    QString marker;

    OutboxItem asItem() const
    {
        // Used only to ask SyncService::subjectsOf which subjects the operation touches, for the
        // order check.
        return test::outboxItem(kind, path, body).method(method).localRef(localRef);
    }
    QJsonObject json() const
    {
        // The plan-file form that the driver's enqueue command reads; local_ref is JSON null when
        // the operation has none.
        return {{u"kind"_s, kind},   {u"label"_s, marker}, {u"method"_s, method}, {u"path"_s, path},
                {u"body"_s, body},   {u"form"_s, false},
                {u"local_ref"_s, localRef ? QJsonValue(*localRef) : QJsonValue()}};
    }
};

/// An agency of its own on the server with a few cars, customers and open
/// contracts that the plans work on.
struct Agency {
    QString email;
    QString token;
    // Returned by account creation; the checks use it to keep only this agency's entries from the
    // shared server log.
    qint64 id = 0;
    QList<qint64> cars;
    QList<qint64> customers;
    QList<qint64> contracts;
    int bookings = 0; ///< contracts made so far (each on its own dates)
};

/// Dates of the n-th contract of an agency: 30 days each, one after the other.
std::pair<QString, QString> bookingDates(int n)
{
    // Windows start 31 days apart and last 30 days, so they never overlap: n = 0 covers days 0–30
    // from the base date, n = 1 days 31–61, n = 2 days 62–92.
    const QDate start = QDate(2031, 1, 1).addDays(qint64(n) * 31);
    return {start.toString(Qt::ISODate), start.addDays(30).toString(Qt::ISODate)};
}

// Creates an account and signs in, then posts cars, customers and contracts directly through the
// API. The agency id goes into registration numbers and CINs so that agencies on one server never
// clash. Failures use EXPECT, so set-up carries on and the test fails later.
Agency makeAgency(const ServerProcess& server, const QString& email, int cars, int customers, int contracts)
{
    Agency a;
    a.email = email;
    const HttpAnswer account = server.createAccount(email, kPassword);
    EXPECT_EQ(account.status, 201) << account.body.toStdString();
    a.id = account.json.value(u"agency_id"_s).toInteger();
    a.token = server.signIn(email, kPassword).json.value(u"access_token"_s).toString();
    EXPECT_FALSE(a.token.isEmpty());
    for (int i = 0; i < cars; ++i) {
        const QJsonObject car{{u"brand"_s, u"Dacia"_s},
                              {u"model"_s, u"Logan"_s},
                              {u"registration_number"_s, QStringLiteral("%1-A-%2").arg(a.id).arg(i)},
                              {u"price_per_day"_s, 500}};
        a.cars << server.api("POST", u"/agency/cars.php"_s, a.token, &car).json.value(u"id"_s).toInteger();
    }
    for (int i = 0; i < customers; ++i) {
        const QJsonObject customer{{u"first_name"_s, u"Client"_s},
                                   {u"last_name"_s, QString::number(i)},
                                   {u"phone"_s, u"0600000000"_s},
                                   {u"cin"_s, QStringLiteral("EX%1-%2").arg(a.id).arg(i)}};
        a.customers << server.api("POST", u"/agency/customers.php"_s, a.token, &customer).json.value(u"id"_s).toInteger();
    }
    for (int i = 0; i < contracts; ++i) {
        const auto [start, end] = bookingDates(a.bookings);
        // The car is chosen by the running booking count and the customer by i, so with 8 cars and
        // 8 contracts each car gets one contract.
        const QJsonObject contract{{u"car_id"_s, a.cars[a.bookings % a.cars.size()]},
                                   {u"customer_id"_s, a.customers[i % a.customers.size()]},
                                   {u"start_date"_s, start},
                                   {u"end_date"_s, end}};
        // Advanced for every contract so the next one, here or in makePlan, takes the next date
        // window.
        ++a.bookings;
        const HttpAnswer made = server.api("POST", u"/agency/quick_contract.php"_s, a.token, &contract);
        EXPECT_EQ(made.status, 201) << made.body.toStdString();
        a.contracts << made.json.value(u"id"_s).toInteger();
    }
    return a;
}

/// `count` operations of mixed kinds: customers and contracts created offline
/// (later operations naming them by local reference), payments, contract
/// notes and customer changes on records the server already has.
QList<PlannedOp> makePlan(Agency& agency, int count, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<PlannedOp> plan;
    QStringList newCustomers; // local references
    QStringList newContracts;
    // Reads plan.size() before the push, so markers run from op-0 to op-(count−1) and match plan
    // indices.
    const auto marker = [&] { return QStringLiteral("op-%1").arg(plan.size()); };
    while (plan.size() < count) {
        PlannedOp op;
        op.marker = marker();
        const int pick = int(random.bounded(100));
        if (pick < 6 || newCustomers.isEmpty()) {
            op.kind = u"customer.create"_s;
            op.method = u"POST"_s;
            op.path = u"/agency/customers.php"_s;
            op.localRef = SyncService::newKey();
            op.body = {{u"first_name"_s, u"Nouveau"_s},
                       {u"last_name"_s, op.marker},
                       {u"phone"_s, u"0611111111"_s},
                       {u"cin"_s, QStringLiteral("N%1-%2").arg(agency.id).arg(plan.size())},
                       {u"address"_s, op.marker}};
            newCustomers << *op.localRef;
        } else if (pick < 12) {
            const auto [start, end] = bookingDates(agency.bookings);
            op.kind = u"contract.quick"_s;
            op.method = u"POST"_s;
            op.path = u"/agency/quick_contract.php"_s;
            op.localRef = SyncService::newKey();
            op.body = {{u"car_id"_s, agency.cars[agency.bookings % agency.cars.size()]},
                       {u"customer_mode"_s, u"existing"_s},
                       {u"customer_id"_s, u"local:"_s + newCustomers[int(random.bounded(newCustomers.size()))]},
                       {u"start_date"_s, start},
                       {u"end_date"_s, end},
                       {u"notes"_s, op.marker}};
            ++agency.bookings;
            newContracts << *op.localRef;
        } else if (pick < 40 && !newContracts.isEmpty()) {
            op.kind = u"payment.create"_s;
            op.method = u"POST"_s;
            op.path = u"/agency/payments.php"_s;
            op.body = {{u"contract_id"_s, u"local:"_s + newContracts[int(random.bounded(newContracts.size()))]},
                       {u"amount"_s, 10},
                       {u"notes"_s, op.marker}};
        } else if (pick < 65) {
            op.kind = u"payment.create"_s;
            op.method = u"POST"_s;
            op.path = u"/agency/payments.php"_s;
            op.body = {{u"contract_id"_s, agency.contracts[int(random.bounded(agency.contracts.size()))]},
                       {u"amount"_s, 10},
                       {u"notes"_s, op.marker}};
        } else if (pick < 85) {
            op.kind = u"contract.notes"_s;
            op.method = u"PATCH"_s;
            op.path = QStringLiteral("/agency/contract_notes.php?id=%1")
                          .arg(agency.contracts[int(random.bounded(agency.contracts.size()))]);
            op.body = {{u"notes"_s, op.marker}};
        } else {
            op.kind = u"customer.update"_s;
            op.method = u"PATCH"_s;
            op.path = QStringLiteral("/agency/customers.php?id=%1")
                          .arg(agency.customers[int(random.bounded(agency.customers.size()))]);
            op.body = {{u"address"_s, op.marker}};
        }
        plan << op;
    }
    return plan;
}

/// The marker of an applied operation, read back from its logged body.
QString markerOf(const QJsonObject& applied)
{
    // The log keeps each body as a JSON string, so it is parsed again, and notes is tried before
    // address. Set-up requests from makeAgency carry neither, so they yield an empty marker.
    const QJsonObject body = QJsonDocument::fromJson(applied.value(u"body"_s).toString().toUtf8()).object();
    for (const char* key : {"notes", "address"}) {
        const QString text = body.value(QString::fromUtf8(key)).toString();
        if (text.startsWith(u"op-"_s))
            return text;
    }
    return {};
}

/// Checks that the server applied every operation of `plan` exactly once,
/// and those on one subject in queue order.
void expectAppliedOnceInOrder(const ServerProcess& server, const Agency& agency, const QList<PlannedOp>& plan)
{
    // seqs maps each marker to the server sequence numbers it was applied under; keys gathers
    // idempotency keys, each of which must be non-empty and seen only once.
    QMap<QString, QList<qint64>> seqs;
    QSet<QString> keys;
    for (const QJsonValue v : server.appliedOps()) {
        const QJsonObject applied = v.toObject();
        if (applied.value(u"agency_id"_s).toInteger() != agency.id)
            continue;
        const QString marker = markerOf(applied);
        if (marker.isEmpty())
            continue; // set-up operations
        seqs[marker] << applied.value(u"seq"_s).toInteger();
        const QString key = applied.value(u"idem_key"_s).toString();
        EXPECT_FALSE(key.isEmpty()) << marker.toStdString();
        EXPECT_FALSE(keys.contains(key)) << "key applied twice: " << key.toStdString();
        keys.insert(key);
    }
    int missing = 0, doubled = 0;
    for (const PlannedOp& op : plan) {
        // n counts the server applications of one planned operation: 0 means missing, and 2 or
        // more means doubled.
        const int n = int(seqs.value(op.marker).size());
        missing += n == 0 ? 1 : 0;
        doubled += n > 1 ? 1 : 0;
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(doubled, 0);
    // With nothing missing, equal sizes mean no marker outside the plan was applied for this
    // agency.
    EXPECT_EQ(seqs.size(), plan.size());

    // Walks the plan in queue order; for each subject, a later operation's seq must not be below
    // the last one seen. For example, if op-3 and op-7 both touch customer S and are applied as
    // seq 40 and 35, op-7 is flagged.
    QMap<QString, qint64> lastSeq; // subject → seq of its latest operation so far
    int outOfOrder = 0;
    for (const PlannedOp& op : plan) {
        // A missing operation reads as −1 here; it is already counted in missing above.
        const qint64 seq = seqs.value(op.marker).value(0, -1);
        for (const QString& subject : SyncService::subjectsOf(op.asItem())) {
            if (lastSeq.contains(subject) && lastSeq.value(subject) > seq) {
                ++outOfOrder;
                ADD_FAILURE() << op.marker.toStdString() << " applied before an earlier operation on "
                              << subject.toStdString();
            }
            lastSeq[subject] = seq;
        }
    }
    EXPECT_EQ(outOfOrder, 0);
}

/// Flushes until the outbox is empty (or nothing but set-aside items are
/// left, or `limit` passes), pausing briefly after a pass that sent nothing.
QCoro::Task<> drain(SyncService& sync, std::chrono::milliseconds limit)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limit.count()) {
        // The generation, compared after the pass, tells whether the pass changed anything; only a
        // pass that changed nothing is followed by the 30 ms pause, so retries do not spin.
        const int before = sync.generation();
        co_await sync.flush();
        bool pending = false;
        // Only pending items keep the loop going; items with another status stay in the outbox but
        // end the drain.
        for (const OutboxItem& item : sync.items())
            pending = pending || item.status == OutboxStatus::pending;
        if (!pending)
            co_return;
        if (sync.generation() == before)
            co_await QCoro::sleepFor(30ms);
    }
}

/// The store, session, API client and sync engine of one computer, signed in
/// as `email`.
struct Client {
    // Members are initialised in declaration order: dir before the store opened in it, store
    // before session, and session before api and sync. The constructor then points the session at
    // the server and signs in, waiting until that is done.
    QTemporaryDir dir;
    std::unique_ptr<SqlStore> store = await(SqlStore::open(kTestStoreKey, dir.path()));
    Session session{*store, DeviceInfo::make(u"machine-e2e"_s, u"PC-E2E"_s, u"test"_s)};
    Api api;
    SyncService sync{*store, api, session};

    Client(const ServerProcess& server, const QString& email) : api(session, ServerConfig::at(server.url()))
    {
        session.setServer(ServerConfig::at(server.url()));
        awaitVoid(session.signIn(email, kPassword));
    }
};

struct SyncE2E : ::testing::Test {
    ServerProcess server;

    void SetUp() override
    {
        ServerProcess::Options options;
        // Started with demo off; each test then creates its own agency with makeAgency.
        options.demo = false;
        ASSERT_TRUE(server.start(options)) << server.errorText().toStdString();
    }
};

} // namespace

TEST_F(SyncE2E, EveryOperationIsAppliedOnceThroughLostAnswersRefusalsAndOutages)
{
    Agency agency = makeAgency(server, u"faults@example.test"_s, 8, 6, 8);
    const QList<PlannedOp> plan = makePlan(agency, 200, 20240601);
    // Table counts before syncing; the end compares their growth with the creates in the plan.
    const QJsonObject before = server.counts();

    Client client(server, agency.email);
    SqlStore* store = client.store.get();
    Session& session = client.session;
    SyncService& sync = client.sync;

    // Queued in one go; the passes that enqueue schedules wait for the drain below.
    for (const PlannedOp& op : plan)
        sync.enqueue({.kind = op.kind, .label = op.marker, .method = op.method, .path = op.path, .body = op.body, .localRef = op.localRef});

    // Faults: a fifth of the answers lost after the operation was applied, a
    // tenth of the requests refused with 503, and two outages mid-drain.
    ASSERT_EQ(server.dropFraction(u"*"_s, 0.2, 7).status, 200);
    QRandomGenerator random(99);
    // plan.size() / 10 = 20 refusals, each aimed at the path of a random planned operation; a path
    // may be drawn more than once.
    for (int i = 0; i < plan.size() / 10; ++i)
        ASSERT_EQ(server.failNext(plan[int(random.bounded(plan.size()))].path, 503).status, 200);
    int wentOffline = 0;
    // Counts the Session::changed signals seen while the session is offline.
    QObject::connect(&session, &Session::changed, [&] { wentOffline += session.online() ? 0 : 1; });
    int outages = 0;
    bool down = false;
    QTimer watcher;
    watcher.setInterval(5);
    // Polls the outbox every 5 ms. The first outage starts once 140 or fewer of the 200 operations
    // are left, and the second at 60 or fewer. down blocks a new outage while one lasts, and each
    // outage ends after 250 ms.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        const int left = int(store->outboxAll().size());
        if (!down && ((outages == 0 && left <= 140) || (outages == 1 && left <= 60))) {
            server.goDown();
            down = true;
            ++outages;
            QTimer::singleShot(250, [&] {
                server.comeUp();
                down = false;
            });
        }
    });
    watcher.start();

    // drain stops itself after 40 s; the outer 50 s leaves room for the pass already running.
    awaitVoid(drain(sync, 40s), 50s);
    watcher.stop();
    // Lets a pending comeUp run, so the server is up for the checks that follow.
    waitUntil([&] { return !down; }, 1s);

    EXPECT_EQ(outages, 2);
    EXPECT_GE(wentOffline, 2) << "the outages ended passes as network trouble";
    EXPECT_TRUE(sync.items().isEmpty()) << sync.items().size() << " left, first error: "
                                        << sync.items().value(0).error.value_or(QString()).toStdString();
    const QJsonObject faults = server.faultState();
    EXPECT_GT(faults.value(u"dropped"_s).toInteger(), 20) << QJsonDocument(faults).toJson().toStdString();
    EXPECT_TRUE(faults.value(u"status"_s).toArray().isEmpty()) << "every injected 503 was answered";
    // More requests than operations plus 40, because dropped answers and refusals force resends.
    EXPECT_GT(faults.value(u"requests"_s).toInteger(), plan.size() + 40);
    expectAppliedOnceInOrder(server, agency, plan);

    // Only creates add rows: each payment adds one, while notes changes and address updates leave
    // the counts alone.
    int newCustomers = 0, newContracts = 0, payments = 0;
    for (const PlannedOp& op : plan) {
        newCustomers += op.kind == u"customer.create"_s ? 1 : 0;
        newContracts += op.kind == u"contract.quick"_s ? 1 : 0;
        payments += op.kind == u"payment.create"_s ? 1 : 0;
    }
    const QJsonObject after = server.counts();
    const auto grew = [&](const char* table) {
        return after.value(QString::fromUtf8(table)).toInteger() - before.value(QString::fromUtf8(table)).toInteger();
    };
    EXPECT_EQ(grew("customers"), newCustomers);
    EXPECT_EQ(grew("contracts"), newContracts);
    EXPECT_EQ(grew("payments"), payments);
}

TEST_F(SyncE2E, AClientKilledAtAnyMomentLosesAndDoublesNothing)
{
    // QUILLMAR_SOAK=1 raises the kills from 10 to 50 and the plan from 200 to 400 operations.
    const bool soak = qEnvironmentVariable("QUILLMAR_SOAK") == QLatin1String("1");
    const int kills = soak ? 50 : 10;
    Agency agency = makeAgency(server, u"crash@example.test"_s, 8, 6, 8);
    const QList<PlannedOp> plan = makePlan(agency, soak ? 400 : 200, 777);

    QTemporaryDir dir;
    const QString driver = binDir() + u"/quillmar_sync_driver"_s;
    const QStringList common{u"--data-dir"_s, dir.path(), u"--key"_s, kTestStoreKey, u"--server"_s, server.url()};
    // The password goes in through the environment rather than the argument list.
    const ProcessResult signedIn = runProcess(driver, common + QStringList{u"sign-in"_s, agency.email}, {},
                                              {u"QUILLMAR_PASSWORD="_s + kPassword});
    ASSERT_EQ(signedIn.exitCode, 0) << signedIn.err.toStdString();
    QJsonArray planJson;
    for (const PlannedOp& op : plan)
        planJson.append(op.json());
    const QString planFile = dir.filePath(u"plan.json"_s);
    {
        QFile f(planFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(planJson).toJson(QJsonDocument::Compact));
    }
    // Queued by the driver into the store under dir, which every later driver run opens again.
    const ProcessResult queued = runProcess(driver, common + QStringList{u"enqueue"_s, planFile});
    ASSERT_EQ(queued.exitCode, 0) << queued.err.toStdString();

    // Every write takes a little while, so that kills land inside passes,
    // also while the server still processes a request the client sent. A
    // killed run sends for at most 150 ms, so the queue outlasts the kills
    // (10 × 150 / 12 < 200, 50 × 150 / 20 < 400).
    ASSERT_EQ(server.delay(u"*"_s, soak ? 20 : 12).status, 200);

    QRandomGenerator random(4242);
    int killed = 0;
    bool drained = false;
    // Stops on reaching the kill count, on a run that exits normally (which means the queue
    // drained), or after kills × 3 runs.
    for (int run = 0; run < kills * 3 && killed < kills && !drained; ++run) {
        QProcess p;
        p.start(driver, common + QStringList{u"flush"_s, u"--until-empty"_s, u"--pause-ms"_s, u"20"_s});
        ASSERT_TRUE(p.waitForStarted(10000));
        // Wait until the pass has begun, then kill at a random moment in it.
        ASSERT_TRUE(waitUntil([&] { return p.canReadLine() || p.state() == QProcess::NotRunning; }, 20s));
        const QByteArray first = p.readLine();
        if (first.startsWith("start")) {
            // Sleeps 10 to 149 ms, then kills only if the run is still going, so each counted kill
            // hit a live process.
            QThread::msleep(random.bounded(10, 150));
            if (p.state() == QProcess::Running) {
                p.kill(); // SIGKILL
                ++killed;
            }
        }
        ASSERT_TRUE(p.waitForFinished(20000));
        // A killed run ends as a crash; a normal exit must have code 0 and means the driver
        // emptied the queue.
        if (p.exitStatus() == QProcess::NormalExit) {
            ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
            drained = true;
        }
    }
    EXPECT_EQ(killed, kills) << "the queue drained before every kill";

    // Faults and delay are cleared so the final flush runs at full speed and empties the queue.
    ASSERT_EQ(server.resetFaults().status, 200);
    const ProcessResult last = runProcess(driver, common + QStringList{u"flush"_s, u"--until-empty"_s}, {}, {}, 60s);
    ASSERT_EQ(last.exitCode, 0) << last.err.toStdString();
    const ProcessResult dump = runProcess(driver, common + QStringList{u"dump"_s});
    ASSERT_EQ(dump.exitCode, 0);
    // dump prints the outbox as a JSON array; an empty array means the store holds nothing left to
    // send.
    EXPECT_EQ(QJsonDocument::fromJson(dump.out).array().size(), 0) << dump.out.toStdString();
    expectAppliedOnceInOrder(server, agency, plan);
}

TEST_F(SyncE2E, AnOperationDiscardedDuringThePassIsNeverSent)
{
    // Two cars, one customer and two contracts are enough for three operations on three different
    // subjects.
    Agency agency = makeAgency(server, u"discard@example.test"_s, 2, 1, 2);
    Client client(server, agency.email);
    SyncService& sync = client.sync;
    sync.enqueue({.kind = u"contract.notes"_s,
                  .label = u"op-0"_s,
                  .method = u"PATCH"_s,
                  .path = QStringLiteral("/agency/contract_notes.php?id=%1").arg(agency.contracts[0]),
                  .body = {{u"notes"_s, u"op-0"_s}}});
    const OutboxItem second = sync.enqueue({.kind = u"payment.create"_s,
                                            .label = u"op-1"_s,
                                            .path = u"/agency/payments.php"_s,
                                            .body = {{u"contract_id"_s, agency.contracts[1]}, {u"amount"_s, 10}, {u"notes"_s, u"op-1"_s}}});
    const OutboxItem third = sync.enqueue({.kind = u"customer.update"_s,
                                           .label = u"op-2"_s,
                                           .method = u"PATCH"_s,
                                           .path = QStringLiteral("/agency/customers.php?id=%1").arg(agency.customers[0]),
                                           .body = {{u"address"_s, u"op-2"_s}}});
    // Only payments are slowed, so the second item stays in flight long enough for the discards
    // below.
    ASSERT_EQ(server.delay(u"/agency/payments.php"_s, 800).status, 200);

    // The pass starts without blocking, and pass.done becomes true when it ends.
    PendingVoid pass;
    start(sync.flush(), pass);
    ASSERT_TRUE(waitUntil([&] { return sync.sendingId() == second.id; }));
    // Discard refuses the item being sent but removes one still waiting behind it.
    EXPECT_FALSE(sync.discard(second)) << "the one on its way stays";
    EXPECT_TRUE(sync.discard(third));
    ASSERT_TRUE(waitUntil([&] { return pass.done; }, 20s));

    QStringList applied;
    for (const QJsonValue v : server.appliedOps()) {
        const QString marker = markerOf(v.toObject());
        if (v.toObject().value(u"agency_id"_s).toInteger() == agency.id && !marker.isEmpty())
            applied << marker;
    }
    // op-2 never reached the server, while op-0 and op-1 were applied in queue order.
    EXPECT_EQ(applied, (QStringList{u"op-0"_s, u"op-1"_s}));
    // The sent payment also leaves the outbox once answered, so nothing is left.
    EXPECT_TRUE(sync.items().isEmpty());
}
