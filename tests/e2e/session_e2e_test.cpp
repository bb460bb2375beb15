// Sign-in, token refresh and reconnect against the stand-in agency server in
// its own process, over HTTPS with a certificate authority given to the program.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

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

const QString kKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

/// One HTTPS stand-in server for the whole program, trusted through the
/// program's extra certificate authority; stopped when the tests end.
struct Env : ::testing::Environment {
    QTemporaryDir certs;
    ServerProcess server;
    bool ok = false;

    void SetUp() override
    {
        if (!makeTestCertificates(certs.path()))
            return;
        ServerProcess::Options o;
        o.tlsCert = certs.filePath(QStringLiteral("server.pem"));
        o.tlsKey = certs.filePath(QStringLiteral("server.key"));
        o.caFile = certs.filePath(QStringLiteral("ca.pem"));
        ok = server.start(o) && server.url().startsWith(QStringLiteral("https://"));
        if (ok)
            net::trustCaFile(o.caFile);
    }

    void TearDown() override { server.stop(); }
};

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
    env().server.expireTokens();
    const QJsonObject answer = await(api->get(QStringLiteral("/agency/cars.php")));
    EXPECT_TRUE(answer.contains(QStringLiteral("data")));
    EXPECT_NE(store->kvGet(QStringLiteral("session.access")), before);
    EXPECT_TRUE(session->online());
}

TEST_F(SessionE2e, RefusedRefreshNeedsASignInAndReconnectRestoresSendingWithTheStoreUntouched)
{
    signInDemo();
    OutboxItem queued;
    queued.opKey = QStringLiteral("0123456789abcdef0123456789abcdef");
    queued.kind = QStringLiteral("payment.create");
    queued.method = QStringLiteral("POST");
    queued.path = QStringLiteral("/agency/payments.php");
    queued.label = QStringLiteral("Paiement 300 DH");
    queued.createdAt = QDateTime::currentDateTimeUtc();
    store->outboxAdd(queued);
    store->cachePut(QStringLiteral("list:/agency/cars.php"), QStringLiteral("[]"));

    env().server.refuseRefresh(true);
    env().server.expireTokens();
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
    QuillmarApp::setHomeFactory([](bool, QWidget* parent) { return makeLoginScreen(parent); });
    auto* root = new QuillmarApp(*services);
    root->resize(1366, 820);
    root->show();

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
    env().server.comeUp();
    ASSERT_TRUE(shown);
    EXPECT_EQ(error->text(), QStringLiteral("Connexion à Internet requise pour la première connexion sur cet ordinateur."));
    EXPECT_FALSE(services->session().isSignedIn());
    delete root;
    delete services;
    QuillmarApp::setHomeFactory({});
}
