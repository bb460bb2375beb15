// The administration without a connection, against the stand-in agency server
// in its own process: a salary paid, an employee account disabled and a season
// switched off while the server is down show at once (the salary as a
// provisional cash-out), then reach the server exactly once when it is back.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTest>
#include <QUuid>

#include "core/failure.h"
#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "i18n.h"
#include "server_process.h"
#include "services.h"
#include "test_support.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/pages.h"
#include "ui/root.h"
#include "ui/screens/admin/admin_rows.h"
#include "ui/screens/admin/admin_screen.h"
#include "ui/screens/cash/cash_register_screen.h"
#include "ui/screens/list/data_list.h"
#include "ui/screens/management/management_screen.h"
#include "ui/shell.h"
#include "ui/widgets/kpi.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;

namespace {

// Each test gets its own server process and a fresh local store in a temporary directory, and
// starts signed in; the window `root` is built only inside the test body, after the home factory
// is set.
struct AdminRoadTest : ::testing::Test {
    ServerProcess server;
    QString token;
    QTemporaryDir dir;
    Services* services = nullptr;
    QuillmarApp* root = nullptr;

    void SetUp() override
    {
        // The server must be running before anything reads its token or URL, because
        // Settings.server and the sign-in below both depend on it.
        ASSERT_TRUE(server.start()) << server.errorText().toStdString();
        token = server.demoToken();
        ASSERT_FALSE(token.isEmpty());
        auto store = await(SqlStore::open(u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_s, dir.path()));
        auto session = std::make_unique<Session>(*store, DeviceInfo::make(u"m"_s, u"PC-AGENCE"_s, u"Windows 11"_s));
        Settings settings;
        settings.server = server.url();
        settings.dataDir = dir.path();
        services = new Services(std::move(store), std::move(session), settings);
        // Awaiting the sign-in here means every screen built later already has a signed-in
        // session.
        awaitVoid(services->session().signIn(server.demoEmail(), server.demoPassword()));
    }

    // The window is deleted before services because it was built over them; waiting until sync is
    // no longer busy lets an in-flight flush finish before its services go away. The static home
    // factory and process page are reset so the next test starts from the defaults.
    void TearDown() override
    {
        delete root;
        if (services) {
            QTest::qWait(20);
            waitUntil([&] { return !services->syncService().busy(); }, std::chrono::seconds(10));
        }
        delete services;
        QuillmarApp::setHomeFactory({});
        Shell::setProcessPage(0);
    }

    // This is null while the home is not a Shell, as with the signed-out branch of the factory
    // used below.
    Shell* shell() { return qobject_cast<Shell*>(root->home()); }

    template <typename Page>
    Page* open(PageId id)
    {
        shell()->selectPage(pageIndex(id));
        Page* page = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (page = qobject_cast<Page*>(shell()->currentPage())) != nullptr; }));
        return page;
    }

    /// The list of tab `tab` of a tabbed page, once it shows rows.
    static DataListScreen* tabList(TabbedPage* page, int tab)
    {
        page->selectTab(tab);
        auto* list = qobject_cast<ListTab*>(page->tab())->list();
        // Rows load asynchronously, so the wait is needed; a tab that stays empty fails here
        // rather than later.
        EXPECT_TRUE(waitUntil([&] { return list->model()->rowCount() > 0; }));
        return list;
    }

    static QJsonObject rowOf(DataListScreen* list, const QJsonValue& id)
    {
        // Ids are compared as integers; an id missing from the list yields an empty object.
        for (const QJsonObject& r : list->model()->rows())
            if (r.value(u"id"_s).toInteger() == id.toInteger())
                return r;
        return {};
    }

    QString outText()
    {
        // Until the cash totals block exists this returns an empty string, so waits that compare
        // it keep polling instead of crashing.
        auto* block = root->findChild<CashTotalsBlock*>(u"cashTotals"_s);
        return block ? block->outFigure()->valueText()->text() : QString();
    }

    QJsonArray list(const QString& target)
    {
        // Reads straight from the server with the demo token, bypassing the app, so the assertions
        // see the server's own state.
        const HttpAnswer a = server.api("GET", target, token);
        EXPECT_EQ(a.status, 200) << a.body.toStdString();
        return a.json.value(u"data"_s).toArray();
    }
};

} // namespace

TEST_F(AdminRoadTest, ASalaryAnAccountAndASeasonChangedOfflineReachTheServerOnceAndTheCashAgrees)
{
    // An employee account that can sign in, made online.
    const QString email = u"agent.route@atlas-location.ma"_s;
    // The account is created online so that only its disabling happens offline.
    const QJsonObject account{{u"first_name"_s, u"Salma"_s}, {u"last_name"_s, u"Naciri"_s}, {u"email"_s, email},
                              {u"password"_s, u"secret6"_s}};
    const HttpAnswer made = server.api("POST", u"/agency/agency_users.php"_s, token, &account,
                                       QUuid::createUuid().toString(QUuid::Id128).toLatin1());
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    const qint64 accountId = made.json.value(u"id"_s).toInteger();
    // Proving that the new account can sign in now means the 403 at the end can only come from the
    // disabling.
    ASSERT_EQ(server.signIn(email, u"secret6"_s).status, 200);
    const QJsonObject member = list(u"/agency/salaries.php"_s).first().toObject();
    QJsonObject season;
    // If several seasons are active, the last one in the list is used.
    for (const QJsonValue v : list(u"/agency/seasonal_pricing.php"_s))
        if (v.toObject().value(u"is_active"_s).toBool())
            season = v.toObject();
    ASSERT_FALSE(season.isEmpty());
    // The baseline cash-out total; every later check adds exactly the 4500 paid below.
    const double outBefore =
        server.api("GET", u"/agency/caisse.php"_s, token).json.value(u"summary"_s).toObject().value(u"total_sortie"_s).toDouble();

    // The factory must be set before QuillmarApp is built: signed in gives a Shell, otherwise a
    // plain widget.
    QuillmarApp::setHomeFactory([](bool signedIn, QWidget* parent) -> QWidget* {
        return signedIn ? new Shell(parent) : new QWidget(parent);
    });
    // The shell opens on the cash register, so outText can be read as soon as the window shows.
    Shell::setProcessPage(pageIndex(PageId::cashRegister));
    root = new QuillmarApp(*services);
    root->resize(1500, 900);
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    ASSERT_TRUE(waitUntil([&] { return outText() == dh(outBefore); })) << outText().toStdString();

    // Every list read once online, then the server goes down.
    auto* management = open<ManagementScreen>(PageId::management);
    // Tabs are loaded once while online so that reopening them offline still finds rows; otherwise
    // tabList's wait would fail.
    DataListScreen* salaries = tabList(management, 0);
    auto* admin = open<AdminScreen>(PageId::administration);
    tabList(admin, 1);
    tabList(admin, 3);
    ASSERT_EQ(server.goDown().status, 200);
    const QJsonArray before = server.appliedOps();
    // Zero when nothing has been applied yet; appliedOps(seqBefore) later returns only this test's
    // operations.
    const qint64 seqBefore = before.isEmpty() ? 0 : before.last().toObject().value(u"seq"_s).toInteger();

    management = open<ManagementScreen>(PageId::management);
    salaries = tabList(management, 0);
    // The amount typed next (4500) is the figure the cash checks expect.
    launch(salaries, paySalary(salaries, rowOf(salaries, member.value(u"id"_s))));
    FormDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = root->findChild<FormDialog*>(u"formDialog"_s)) != nullptr; }));
    dialog->setText(u"montant"_s, u"4500"_s);
    dialog->submit();
    // Offline, the row is only marked as queued; the server is untouched until it comes back.
    ASSERT_TRUE(waitUntil([&] { return isQueued(rowOf(salaries, member.value(u"id"_s))); }));

    admin = open<AdminScreen>(PageId::administration);
    DataListScreen* accounts = tabList(admin, 1);
    auto* accountsView = qobject_cast<AccountsView*>(admin->tab());
    // The entry is found by its label; if it is missing nothing is tapped and the following wait
    // fails.
    for (const MenuAction& a : accountsView->menuActions(rowOf(accounts, accountId)))
        if (a.label == u"Désactiver"_s)
            a.onTap();
    ASSERT_TRUE(waitUntil([&] { return isQueued(rowOf(accounts, accountId)); }));
    // A second look at the row offers nothing that would undo the first click.
    EXPECT_EQ(accounts->model()->cellAt(accounts->model()->index(int(accounts->model()->rows().indexOf(rowOf(accounts, accountId))), 4)).kind,
              ListCell::Kind::buttons);

    DataListScreen* seasons = tabList(admin, 3);
    auto* seasonsView = qobject_cast<SeasonsView*>(admin->tab());
    for (const MenuAction& a : seasonsView->menuActions(rowOf(seasons, season.value(u"id"_s))))
        if (a.label == u"Désactiver"_s)
            a.onTap();
    ASSERT_TRUE(waitUntil([&] { return isQueued(rowOf(seasons, season.value(u"id"_s))); }));
    // Three queued operations: the salary, the account and the season.
    EXPECT_EQ(services->store().outboxAll().size(), 3);

    // The cash register counts the salary already.
    open<CashRegisterScreen>(PageId::cashRegister);
    // The cash register already counts the queued salary before the server knows about it.
    ASSERT_TRUE(waitUntil([&] { return outText() == dh(outBefore + 4500); })) << outText().toStdString();

    // Back up: each operation is applied once, in order; the totals are the server's own.
    ASSERT_EQ(server.comeUp().status, 200);
    // A sync may start on its own once the server is up; waiting for it first avoids overlapping
    // it with the explicit sync below.
    waitUntil([&] { return !services->syncService().busy(); });
    awaitVoid(shell()->sync(), std::chrono::seconds(30));
    EXPECT_TRUE(services->store().outboxAll().isEmpty());
    QStringList applied;
    for (const QJsonValue v : server.appliedOps(seqBefore))
        applied << v.toObject().value(u"method"_s).toString() + u" "_s + v.toObject().value(u"path"_s).toString();
    // An exact three-entry list, in this order, shows that each operation was sent once and in
    // queue order.
    EXPECT_EQ(applied, (QStringList{u"POST /agency/salaries.php"_s,
                                    u"PATCH /agency/agency_users.php?id=%1&action=toggle_active"_s.arg(accountId),
                                    u"POST /agency/seasonal_pricing.php?action=toggle&id=%1"_s.arg(
                                        season.value(u"id"_s).toInteger())}));
    const double outAfter =
        server.api("GET", u"/agency/caisse.php"_s, token).json.value(u"summary"_s).toObject().value(u"total_sortie"_s).toDouble();
    // The server's own cash-out rose by exactly the salary, so the provisional line did not count
    // twice.
    EXPECT_DOUBLE_EQ(outAfter, outBefore + 4500);
    // Passes only when the screen shows the server's total and no row still carries _pending,
    // meaning the provisional cash-out was replaced by server data.
    ASSERT_TRUE(waitUntil([&] {
        auto* cash = qobject_cast<CashRegisterScreen*>(shell()->currentPage());
        if (!cash || outText() != dh(outBefore + 4500))
            return false;
        for (const QJsonObject& r : cash->list()->model()->rows())
            if (r.value(u"_pending"_s).toBool())
                return false;
        return true;
    })) << outText().toStdString();

    for (const QJsonValue v : list(u"/agency/seasonal_pricing.php"_s))
        if (v.toObject().value(u"id"_s) == season.value(u"id"_s))
            EXPECT_EQ(v.toObject().value(u"is_active"_s), QJsonValue(false));
    // The disabled employee signing in on another computer is told why.
    QTemporaryDir otherDir;
    // A separate store, directory and device name, so this sign-in shares nothing with the first
    // session.
    auto otherStore = await(SqlStore::open(u"fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210"_s, otherDir.path()));
    Session other(*otherStore, DeviceInfo::make(u"n"_s, u"PC-COMPTOIR"_s, u"Windows 11"_s));
    other.setServer(services->session().server());
    // Sign-in must throw; reaching ADD_FAILURE means the disabled account was let in.
    try {
        awaitVoid(other.signIn(email, u"secret6"_s));
        ADD_FAILURE() << "a disabled account signed in";
    } catch (const SessionFailure& f) {
        EXPECT_EQ(f.status(), 403);
        EXPECT_EQ(f.message(), u"Ce compte est désactivé. Contactez l'administrateur de l'agence."_s);
    }
    EXPECT_FALSE(other.isSignedIn());
}
