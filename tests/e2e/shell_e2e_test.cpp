// The shell against the stand-in agency server in its own process: sign in,
// read a list, lose the server, queue a change, get the server back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/device.h"
#include "core/session.h"
#include "core/store.h"
#include "i18n.h"
#include "server_process.h"
#include "services.h"
#include "test_support.h"
#include "ui/form_dialog.h"
#include "ui/login_screen.h"
#include "ui/root.h"
#include "ui/screens/list/data_list.h"
#include "ui/shell.h"
#include "ui/widgets/pill.h"

using namespace quillmar;
using namespace quillmar::test;
using namespace std::chrono_literals;

namespace {

// Index of the shell page that SetUp swaps for customersPage and makes the process page; TearDown
// clears both again so other tests get the normal shell.
constexpr int kClientsPage = 5;

// Joins first and last name with one space and trims the ends, so {"Test", "HorsLigne"} gives
// "Test HorsLigne" and a record with only a last name gets no leading space; the Client column,
// the search text and rowsNamed's matching all use it.
QString fullName(const QJsonObject& r)
{
    return (r.value(QStringLiteral("first_name")).toString() + QLatin1Char(' ') + r.value(QStringLiteral("last_name")).toString())
        .trimmed();
}

QWidget* customersPage(Services& services, QWidget* parent)
{
    // Builds a customers list in place of the normal page, with two columns read from each JSON
    // row, search on the full name and provisional rows taken from the outbox.
    DataListConfig c;
    c.id = QStringLiteral("customers");
    c.path = QStringLiteral("/agency/customers.php");
    c.columns = {Col{QStringLiteral("Client"), 3, [](const QJsonObject& r) { return ListCell(strong(fullName(r))); }},
                 Col{QStringLiteral("CIN"), 2, [](const QJsonObject& r) { return ListCell(plain(r.value(QStringLiteral("cin")).toString())); }}};
    c.searchText = fullName;
    c.emptyText = QStringLiteral("Clients");
    c.emptyIcon = QStringLiteral("users");
    c.countNoun = QStringLiteral("clients");
    // Only queued customer.create items become provisional rows, each shown as its body; other
    // kinds in the outbox add nothing here, which is why the test queues that kind.
    c.pendingRows = [](const QList<OutboxItem>& ops) {
        QList<QJsonObject> rows;
        for (const OutboxItem& op : ops)
            if (op.kind == QLatin1String("customer.create"))
                rows.append(op.body);
        return rows;
    };
    return new DataListScreen(c, &services, parent);
}

// Each test gets its own server process and temporary data directory; services and root are raw
// pointers that TearDown deletes by hand.
struct ShellE2E : ::testing::Test {
    ServerProcess server;
    QTemporaryDir dir;
    Services* services = nullptr;
    QuillmarApp* root = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.errorText().toStdString();
        auto store = await(SqlStore::open(QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"),
                                          dir.path()));
        auto session = std::make_unique<Session>(*store, DeviceInfo::make(QStringLiteral("e2e"), QStringLiteral("PC-AGENCE"),
                                                                          QStringLiteral("Windows 11")));
        Settings settings;
        settings.server = server.url();
        settings.dataDir = dir.path();
        // Store and session are moved into Services, so from here on the fixture reaches them only
        // through services.
        services = new Services(std::move(store), std::move(session), settings);
        // Page override, process page and home factory are static settings, so TearDown resets
        // each of them.
        Shell::overridePage(kClientsPage, customersPage);
        Shell::setProcessPage(kClientsPage);
        // Signed out, the root shows the login screen, and signed in it shows the shell; the test
        // begins on the login screen.
        QuillmarApp::setHomeFactory([](bool signedIn, QWidget* parent) -> QWidget* {
            if (signedIn)
                return new Shell(parent);
            return makeLoginScreen(parent);
        });
        root = new QuillmarApp(*services);
        root->resize(1366, 820);
        root->show();
        // Waits until the window is exposed, so the simulated key presses and clicks reach live
        // widgets.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    }

    void TearDown() override
    {
        // The root goes first, and deferred deletions are flushed before services is deleted, so
        // no widget queued with deleteLater outlives the Services it was built on.
        delete root;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete services;
        QuillmarApp::setHomeFactory({});
        Shell::overridePage(kClientsPage, nullptr);
        Shell::setProcessPage(0);
    }

    template <typename T>
    T* find(const QString& name)
    {
        return root->findChild<T*>(name);
    }
    // Null while the login screen is home; list() is also null until the shell's current page is a
    // DataListScreen.
    Shell* shell() { return qobject_cast<Shell*>(root->home()); }
    DataListScreen* list() { return shell() ? qobject_cast<DataListScreen*>(shell()->currentPage()) : nullptr; }
    bool visible(const char* name)
    {
        // A widget that does not exist counts as not visible, so the waits below keep polling
        // until it appears.
        auto* w = find<QWidget>(QString::fromLatin1(name));
        return w && w->isVisible();
    }
    /// The shown rows whose name is `name`: "*" marks a provisional one.
    QStringList rowsNamed(const QString& name)
    {
        QStringList out;
        for (const QJsonObject& r : list()->model()->rows())
            if (fullName(r) == name)
                out << (r.value(QStringLiteral("_pending")).toBool() ? QStringLiteral("*") : QStringLiteral("server"));
        return out;
    }
};

} // namespace

TEST_F(ShellE2E, AChangeMadeOfflineWaitsInTheQueueAndReachesTheServerWhenItComesBack)
{
    // Sign in on the sign-in screen.
    ASSERT_EQ(root->home()->objectName(), QStringLiteral("loginScreen"));
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("loginEmail")), server.demoEmail());
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("loginPassword")), server.demoPassword());
    QTest::mouseClick(find<QPushButton>(QStringLiteral("loginSubmit")), Qt::LeftButton);
    // The wait ends once the shell shows the list and it holds a first result.
    ASSERT_TRUE(waitUntil([&] { return list() && list()->hasResult(); }, 30s));

    // The list as the server has it.
    ASSERT_TRUE(waitUntil([&] { return visible("freshness") && list()->model()->rowCount() > 0; }, 30s));
    // Row count as the server has it, kept to check that the offline copy matches and that exactly
    // one row is added at the end.
    const int before = list()->model()->rowCount();
    EXPECT_FALSE(visible("offlineBanner"));

    // The server goes away: the list shows its cached copy, the shell its offline state.
    ASSERT_EQ(server.goDown().status, 200);
    // Refreshing with the server down makes the list's fetch fail, which brings up the cached copy
    // and the offline banner.
    QTest::mouseClick(find<QToolButton>(QStringLiteral("refreshButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return visible("cachedCopy") && visible("offlineBanner"); }, 30s));
    EXPECT_TRUE(find<Pill>(QStringLiteral("cachedCopy"))->fr().startsWith(QStringLiteral("Copie du ")));
    EXPECT_EQ(find<Pill>(QStringLiteral("connectionPill"))->fr(), QStringLiteral("Hors ligne"));
    EXPECT_EQ(list()->model()->rowCount(), before);

    // A change made now is kept and shown at once.
    const QString name = QStringLiteral("Test HorsLigne");
    // Queued as customer.create, so customersPage's pendingRows shows it as a provisional row at
    // once.
    queueOp(list(), {.kind = QStringLiteral("customer.create"),
                     .label = QStringLiteral("Nouveau client ") + name,
                     .path = QStringLiteral("/agency/customers.php"),
                     .body = {{QStringLiteral("first_name"), QStringLiteral("Test")},
                              {QStringLiteral("last_name"), QStringLiteral("HorsLigne")},
                              {QStringLiteral("phone"), QStringLiteral("0600000001")},
                              {QStringLiteral("cin"), QStringLiteral("ZZ999001")}}});
    EXPECT_EQ(rowsNamed(name), QStringList{QStringLiteral("*")});
    // Also waits for the sync service to go idle, so its attempt against the downed server has
    // ended before the pill text and outbox size are read.
    ASSERT_TRUE(waitUntil([&] { return visible("pendingPill") && !services->syncService().busy(); }, 30s));
    EXPECT_EQ(find<Pill>(QStringLiteral("pendingPill"))->fr(), QStringLiteral("1 en attente d'envoi"));
    EXPECT_EQ(services->store().outboxAll().size(), 1);

    // The server is back: the refresh routine sends the queue and the list reads itself again.
    ASSERT_EQ(server.comeUp().status, 200);
    QTest::mouseClick(find<QToolButton>(QStringLiteral("refreshAll")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !visible("pendingPill") && services->store().outboxAll().isEmpty(); }, 30s));
    // Exactly one server row and no provisional one means the queued row was replaced, not shown
    // beside its server copy.
    ASSERT_TRUE(waitUntil([&] { return rowsNamed(name) == QStringList{QStringLiteral("server")}; }, 30s));
    EXPECT_TRUE(visible("freshness"));
    EXPECT_FALSE(visible("offlineBanner"));
    EXPECT_EQ(list()->model()->rowCount(), before + 1);

    int created = 0;
    // Counts applied operations on the customers endpoint across the whole server log; exactly one
    // means the queued create was sent once and not resent after the outage.
    for (const QJsonValue& op : server.appliedOps())
        if (op.toObject().value(QStringLiteral("path")).toString().contains(QStringLiteral("customers.php")))
            ++created;
    EXPECT_EQ(created, 1);
}
