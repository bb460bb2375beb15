// Sign-in, token refresh and reconnect against the stand-in agency server in
// its own process, over HTTPS with a certificate authority given to the program.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "api_fixture.h"
#include "core/api.h"
#include "core/failure.h"
#include "core/http.h"
#include "core/session.h"
#include "core/store.h"
#include "i18n.h"
#include "server_process.h"
#include "services.h"
#include "test_support.h"
#include "ui/login_screen.h"
#include "ui/root.h"

using namespace quillmar;
using namespace quillmar::test;

namespace {

// A fixed store key is shared by every test in this file.
const QString kKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

/// One HTTPS stand-in server for the whole program, trusted through the
/// program's extra certificate authority; stopped when the tests end.
struct Env : ::testing::Environment {
    // The certificate folder lives as long as the environment, so the files the server and the
    // program read stay on disk.
    QTemporaryDir certs;
    ServerProcess server;
    bool ok = false;

    void SetUp() override
    {
        // If certificates cannot be made, `ok` stays false and every test in this file skips.
        if (!makeTestCertificates(certs.path()))
            return;
        ServerProcess::Options o;
        o.tlsCert = certs.filePath(QStringLiteral("server.pem"));
        o.tlsKey = certs.filePath(QStringLiteral("server.key"));
        o.caFile = certs.filePath(QStringLiteral("ca.pem"));
        // Success requires the server both to start and to be served over HTTPS. Only then is the
        // test authority added to the program's trust.
        ok = server.start(o) && server.url().startsWith(QStringLiteral("https://"));
        if (ok)
            net::trustCaFile(o.caFile);
    }

    void TearDown() override { server.stop(); }
};

// gtest takes ownership of the environment and runs its `SetUp` before any test. The single server
// is therefore shared by every test here.
Env* const g_env = static_cast<Env*>(::testing::AddGlobalTestEnvironment(new Env));

Env& env()
{
    return *g_env;
}

struct SessionE2e : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<SqlStore> store;
    std::unique_ptr<Session> session;
    std::unique_ptr<Api> api;

    // Because the server is shared, anything a previous test set on it (refused refreshes, expired
    // tokens) is cleared first. Each test then gets its own store in a fresh folder, plus a
    // session and an `Api` aimed at the same server.
    void SetUp() override
    {
        if (!env().ok)
            GTEST_SKIP() << "stand-in server could not start over HTTPS: " << env().server.errorText().toStdString();
        env().server.resetFaults();
        store = await(SqlStore::open(kKey, dir.path()));
        session = std::make_unique<Session>(*store, DeviceInfo::make(QStringLiteral("m-1"), QStringLiteral("PC-AGENCE"),
                                                                     QStringLiteral("Windows 11")));
        const ServerConfig server = ServerConfig::at(env().server.url());
        session->setServer(server);
        api = std::make_unique<Api>(*session, server);
    }

    void signInDemo() { awaitVoid(session->signIn(env().server.demoEmail(), env().server.demoPassword())); }
};

} // namespace

TEST_F(SessionE2e, SignsInWithTheDemoAccountAndRefreshesAnExpiredToken)
{
    signInDemo();
    ASSERT_TRUE(session->isSignedIn());
    EXPECT_FALSE(session->agencyName().isEmpty());
    EXPECT_FALSE(session->userName().isEmpty());
    EXPECT_GT(await(api->get(QStringLiteral("/agency/contracts.php"))).value(QStringLiteral("data")).toArray().size(), 0);

    const auto before = store->kvGet(QStringLiteral("session.access"));
    // After the server expires the tokens, the next call must still succeed: the stored access
    // token changes, which shows a refresh took place behind the request.
    env().server.expireTokens();
    const QJsonObject answer = await(api->get(QStringLiteral("/agency/cars.php")));
    EXPECT_TRUE(answer.contains(QStringLiteral("data")));
    EXPECT_NE(store->kvGet(QStringLiteral("session.access")), before);
    EXPECT_TRUE(session->online());
}

TEST_F(SessionE2e, RefusedRefreshNeedsASignInAndReconnectRestoresSendingWithTheStoreUntouched)
{
    signInDemo();
    // A queued payment and a cached list are planted, and both must survive both the refused
    // refresh and the later reconnect.
    store->outboxAdd(queuedPayment(QStringLiteral("Paiement 300 DH")));
    store->cachePut(QStringLiteral("list:/agency/cars.php"), QStringLiteral("[]"));

    env().server.refuseRefresh(true);
    env().server.expireTokens();
    // With refreshes refused, the expired token ends in a 401. The session records that a sign-in
    // is needed, both in memory and under `session.needs_login`.
    try {
        await(api->get(QStringLiteral("/agency/contracts.php")));
        FAIL() << "the request went through";
    } catch (const ApiFailure& f) {
        EXPECT_EQ(f.status(), 401);
    }
    EXPECT_EQ(store->kvGet(QStringLiteral("session.needs_login")), QStringLiteral("1"));
    EXPECT_TRUE(session->needsLogin());

    env().server.refuseRefresh(false);
    awaitVoid(session->reconnect(env().server.demoEmail(), env().server.demoPassword()));
    EXPECT_FALSE(session->needsLogin());
    EXPECT_TRUE(await(api->get(QStringLiteral("/agency/contracts.php"))).contains(QStringLiteral("data")));
    EXPECT_EQ(store->outboxAll().size(), 1);
    EXPECT_TRUE(store->cacheGet(QStringLiteral("list:/agency/cars.php")).has_value());
}

TEST_F(SessionE2e, ReconnectWithAnotherAgencysAccountIsRefusedAndWipesNothing)
{
    signInDemo();
    const auto agency = store->kvGet(QStringLiteral("session.agency"));
    const auto access = store->kvGet(QStringLiteral("session.access"));
    store->cachePut(QStringLiteral("list:/agency/customers.php"), QStringLiteral("[{\"id\":1}]"));
    // A second account is created on the server, status 201. Reconnecting with it must fail with
    // the message shown and leave the stored agency, token and cache exactly as they were.
    ASSERT_EQ(env().server.createAccount(QStringLiteral("gerant@autre-agence.ma"), QStringLiteral("Autre-Agence-2026!")).status, 201);
    try {
        awaitVoid(session->reconnect(QStringLiteral("gerant@autre-agence.ma"), QStringLiteral("Autre-Agence-2026!")));
        FAIL() << "another agency's account was accepted";
    } catch (const SessionFailure& f) {
        EXPECT_EQ(f.message(),
                  QStringLiteral("Ce compte appartient à une autre agence. Pour changer d'agence, déconnectez-vous d'abord."));
    }
    EXPECT_EQ(store->kvGet(QStringLiteral("session.agency")), agency);
    EXPECT_EQ(store->kvGet(QStringLiteral("session.access")), access);
    EXPECT_TRUE(store->cacheGet(QStringLiteral("list:/agency/customers.php")).has_value());
}

TEST(SignOutE2e, AnswersArrivingAfterASignOutLeaveNothingBehind)
{
    if (!env().ok)
        GTEST_SKIP() << "stand-in server could not start over HTTPS";
    const ServerProcess& server = env().server;
    // This test skips the fixture, so it clears the shared server's settings itself.
    server.resetFaults();
    QTemporaryDir dir;
    auto store = await(SqlStore::open(kKey, dir.path()));
    auto session = std::make_unique<Session>(*store, DeviceInfo::make(QStringLiteral("m-3"), QStringLiteral("PC"), QStringLiteral("W")));
    Settings settings;
    settings.server = server.url();
    settings.dataDir = dir.path();
    Services services(std::move(store), std::move(session), settings);
    awaitVoid(services.session().signIn(server.demoEmail(), server.demoPassword()));
    // `device.lang` is planted to show that sign-out keeps this device setting while clearing
    // everything else in `kv`.
    services.store().kvSet(QStringLiteral("device.lang"), QStringLiteral("ar"));
    const Rows contracts = await(services.repo().list(QStringLiteral("/agency/contracts.php"))).data;
    QString openId;
    for (const QJsonObject& row : contracts)
        if (openId.isEmpty() && row.value(QStringLiteral("status")).toString() == QLatin1String("active"))
            openId = QString::number(row.value(QStringLiteral("id")).toInteger());
    ASSERT_FALSE(openId.isEmpty());

    // Every answer is held back by the server until after the sign-out: a
    // list read, the PDF prefetch and a PDF opened by hand, and a sync pass
    // whose accepted creation would store its id under "map.".
    for (const auto& [path, count] : {std::pair{"/agency/cars.php", 1}, std::pair{"/agency/contract_pdf.php", 2},
                                      std::pair{"/agency/customers.php", 1}})
        ASSERT_EQ(server.delay(QString::fromLatin1(path), 1500, count).status, 200);
    // The creation carries a unique identity number and a local reference. If accepted, it would
    // store its server id under "map.".
    services.syncService().enqueue({.kind = QStringLiteral("customer.create"),
                                    .label = QStringLiteral("Client Nadia Alami"),
                                    .path = QStringLiteral("/agency/customers.php"),
                                    .body = {{QStringLiteral("first_name"), QStringLiteral("Nadia")},
                                             {QStringLiteral("last_name"), QStringLiteral("Alami")},
                                             {QStringLiteral("phone"), QStringLiteral("0611111111")},
                                             {QStringLiteral("cin"), QStringLiteral("SO-") + SyncService::newKey().left(8)}},
                                    .localRef = SyncService::newKey()});
    PendingVoid pass, prefetch;
    Pending<LoadedRows> list;
    Pending<QString> opened;
    start(services.syncService().flush(), pass);
    start(services.repo().list(QStringLiteral("/agency/cars.php")), list);
    start(services.pdfService().prefetchContracts(contracts, services.store()), prefetch);
    start(services.pdfService().contract(openId), opened);
    // The delay list empties once all four held requests have arrived at the server. Sign-out
    // therefore happens while every answer is still outstanding.
    ASSERT_TRUE(waitUntil([&] { return server.faultState().value(QStringLiteral("delays")).toArray().isEmpty(); }))
        << "the four requests reached the server";

    // Every task must finish within 20 seconds of the sign-out, whether it succeeds or fails.
    services.session().signOut();
    ASSERT_TRUE(waitUntil([&] { return pass.done && prefetch.done && list.done && opened.done; }, std::chrono::seconds(20)));

    // Afterwards only the device language remains in `kv`. The cache, the outbox and the PDF
    // folder are empty. The list read and the opened PDF end with `SessionEnded` rather than
    // handing on data from the ended session.
    QStringList keys;
    for (const QVariantMap& row : services.store().query(QStringLiteral("SELECT k FROM kv")))
        keys << row.value(QStringLiteral("k")).toString();
    EXPECT_EQ(keys, QStringList{QStringLiteral("device.lang")});
    EXPECT_TRUE(services.store().query(QStringLiteral("SELECT k FROM cache")).isEmpty());
    EXPECT_TRUE(services.store().outboxAll().isEmpty());
    EXPECT_TRUE(QDir(services.pdfService().folder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    for (const std::exception_ptr& error : {list.error, opened.error}) {
        ASSERT_TRUE(error) << "an answer of the ended session was handed on";
        EXPECT_THROW(std::rethrow_exception(error), SessionEnded);
    }
}

TEST(SignInScreenE2e, ServerDownAsksForInternetOnTheFirstSignIn)
{
    if (!env().ok)
        GTEST_SKIP() << "stand-in server could not start over HTTPS";
    QTemporaryDir dir;
    auto store = await(SqlStore::open(kKey, dir.path()));
    auto session = std::make_unique<Session>(*store, DeviceInfo::make(QStringLiteral("m-2"), QStringLiteral("PC"), QStringLiteral("W")));
    Settings settings;
    settings.server = env().server.url();
    settings.dataDir = dir.path();
    auto* services = new Services(std::move(store), std::move(session), settings);
    // The home is the login screen, whatever the sign-in state.
    QuillmarApp::setHomeFactory([](bool, QWidget* parent) { return makeLoginScreen(parent); });
    auto* root = new QuillmarApp(*services);
    root->resize(1366, 820);
    root->show();

    // The server goes down before the first sign-in, so the store has no earlier session to fall
    // back on.
    env().server.goDown();
    root->findChild<QLineEdit*>(QStringLiteral("loginEmail"))->setText(env().server.demoEmail());
    root->findChild<QLineEdit*>(QStringLiteral("loginPassword"))->setText(env().server.demoPassword());
    root->findChild<QPushButton*>(QStringLiteral("loginSubmit"))->click();
    QLabel* error = nullptr;
    const bool shown = waitUntil(
        [&] {
            error = root->findChild<QLabel*>(QStringLiteral("loginErrorText"));
            return error && error->isVisible() && !error->text().isEmpty();
        },
        std::chrono::seconds(30));
    // The server is brought back before the `ASSERT`. A failing check then cannot leave the shared
    // server down for the tests that follow.
    env().server.comeUp();
    ASSERT_TRUE(shown);
    EXPECT_EQ(error->text(), QStringLiteral("Connexion à Internet requise pour la première connexion sur cet ordinateur."));
    EXPECT_FALSE(services->session().isSignedIn());
    // The app is deleted before the services it was built on.
    delete root;
    delete services;
    QuillmarApp::setHomeFactory({});
}
