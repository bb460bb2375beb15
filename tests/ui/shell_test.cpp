/*
 * Tests the signed-in shell: sidebar tiles and badges, the header's pending and connection pills,
 * the expired and offline banners, the sign-out confirmation, page switching and rebuilding,
 * height-driven compaction, and keyboard and accessibility behaviour. ShellTest builds on UiEnv's
 * helpers (signedIn, showRoot, find, waitForDialog, the store, session, sync service and scripted
 * server) and reaches every widget by object name, so these tests depend on those names.
 * Shell::overridePage swaps a page's factory for the whole process, so the tests that override a
 * page set it back to nullptr at their end. Sync passes and network replies finish asynchronously,
 * which is why most checks go through waitUntil.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include "core/pdf_service.h"
#include "ui/pages.h"
#include "ui/screens/list/data_list.h"
#include "ui/screens/sync_screen.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/text.h"
#include "app_env.h"

using namespace quillmar;
using namespace quillmar::test;
using namespace std::chrono_literals;

namespace {

// Indices come from pageIndex, so the tests follow the page table's order instead of hard-coded
// positions.
constexpr int kCustomers = pageIndex(PageId::customers);
constexpr int kGps = pageIndex(PageId::gps);
constexpr int kSync = pageIndex(PageId::sync);

// Server path that an operation queued by addItem with its default arguments is expected to reach;
// the flush and reconnect tests count requests here.
const QString kExpenses = QStringLiteral("/api/v1/agency/expenses.php");

struct ShellTest : UiEnv {
    // Null whenever the root's home is not a Shell, for example while the sign-in screen is shown;
    // tests wait on this to see the shell appear or be replaced.
    Shell* shell() { return qobject_cast<Shell*>(root->home()); }
    ClickablePill* pending() { return find<ClickablePill>(QStringLiteral("pendingPill")); }
    Pill* connection() { return find<Pill>(QStringLiteral("connectionPill")); }
    // Tiles are named nav_<index>, one per entry of pages(), so a tile's index is also its page
    // index.
    NavTile* tile(int i) { return find<NavTile>(QStringLiteral("nav_%1").arg(i)); }

    void showShell(QSize size = QSize(1366, 820))
    {
        // The session must exist before the root is shown, otherwise the root opens on the sign-in
        // screen instead of the shell.
        signedIn();
        showRoot({}, size);
        ASSERT_NE(shell(), nullptr);
    }

    /// Opens the sign-out confirmation and returns its dialog.
    QDialog* askSignOut()
    {
        QTest::mouseClick(find<QToolButton>(QStringLiteral("signOutButton")), Qt::LeftButton);
        // Returns null if no dialog with that name appears, which is why callers assert on the
        // result.
        return waitForDialog(QStringLiteral("confirmDialog"));
    }

    // The tests compare the confirmation's message word for word, since its wording depends on the
    // outbox's contents.
    static QString dialogText(QDialog* d) { return d->findChild<QLabel*>(QStringLiteral("confirmMessage"))->text(); }
};

/// A list page used where the shell's page must hold state.
QWidget* customersPage(Services& services, QWidget* parent)
{
    DataListConfig c;
    c.id = QStringLiteral("customers");
    c.path = QStringLiteral("/agency/customers.php");
    // The single column shows the row's name as plain text and search matches the same field, so
    // typed text filters the rows by name.
    c.columns = {Col{QStringLiteral("Nom"), 2, [](const QJsonObject& r) { return ListCell(plain(r.value(QStringLiteral("name")).toString())); }}};
    c.searchText = [](const QJsonObject& r) { return r.value(QStringLiteral("name")).toString(); };
    c.emptyText = QStringLiteral("Aucun client");
    c.emptyIcon = QStringLiteral("users");
    c.countNoun = QStringLiteral("clients");
    // The screen is parented to the widget the shell hands over, so when the shell drops the page
    // the screen goes with it; the APageLeft test relies on that.
    return new DataListScreen(c, &services, parent);
}

} // namespace

TEST_F(ShellTest, EmptyOutboxShowsNoPendingPillNoBadgeAndTheDataWarningOnSignOut)
{
    showShell();
    // The page table holds 17 entries; adding or removing a page means updating this count.
    EXPECT_EQ(pages().size(), 17);
    EXPECT_EQ(find<Text>(QStringLiteral("agencyName"))->text(), QStringLiteral("Atlas Cars"));
    EXPECT_EQ(find<Text>(QStringLiteral("userName"))->text(), QStringLiteral("Samira Bennani"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("avatar"))->text(), QStringLiteral("S"));
    EXPECT_EQ(find<Text>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Tableau de bord"));
    EXPECT_FALSE(pending()->isVisible());
    EXPECT_EQ(tile(kSync)->badge(), 0);
    // The scripted server answers, so the first pass leaves the session online and the pill shows
    // the success tone.
    EXPECT_EQ(connection()->fr(), QStringLiteral("En ligne"));
    EXPECT_EQ(connection()->tone(), Tone::success);
    EXPECT_FALSE(find<Banner>(QStringLiteral("expiredBanner"))->isVisible());
    EXPECT_FALSE(find<Banner>(QStringLiteral("offlineBanner"))->isVisible());
    // A page that is not built yet says only what it is.
    const auto unbuilt = std::find_if(pages().begin(), pages().end(), [](const PageEntry& p) { return !p.make; });
    // Runs only while some entry has no factory; once every page is built this block is skipped
    // and the placeholder is not checked.
    if (unbuilt != pages().end()) {
        shell()->selectPage(int(unbuilt - pages().begin()));
        // An unbuilt page is shown as an EmptyState whose title is the entry's label.
        auto* placeholder = qobject_cast<EmptyState*>(shell()->currentPage());
        ASSERT_NE(placeholder, nullptr);
        EXPECT_EQ(placeholder->title()->text(), unbuilt->label);
    }

    // Nameless agency and user.
    store().kvSet(QStringLiteral("session.agency"), QStringLiteral(R"({"id":"7","name":""})"));
    // An empty user object and an agency with an empty name exercise the fallbacks checked below.
    store().kvSet(QStringLiteral("session.user"), QStringLiteral("{}"));
    // The shell updates its header only when the session notifies; without this call the old names
    // would stay.
    session().notify();
    // An empty agency name falls back to "Mon agence" and a missing user name gives "?" as the
    // avatar.
    EXPECT_EQ(find<Text>(QStringLiteral("agencyName"))->text(), QStringLiteral("Mon agence"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("avatar"))->text(), QStringLiteral("?"));

    // Sign-out: the data warning, then the erase (kept PDFs included); the root shows the sign-in screen.
    const QString keptPdf = services->pdfService().fileFor(QStringLiteral("contrat_12.pdf"));
    // A file is written into the PDF service's folder so the test can show that sign-out removes
    // the whole folder, kept documents included.
    QFile kept(keptPdf);
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("%PDF-1.4");
    kept.close();
    QDialog* dialog = askSignOut();
    ASSERT_NE(dialog, nullptr);
    // With an empty outbox the dialog gives the data-erase warning, not the loss warning of the
    // next test.
    EXPECT_EQ(dialogText(dialog),
              QStringLiteral("Les données de l'agence enregistrées sur cet ordinateur seront effacées. Vous pourrez "
                             "vous reconnecter avec Internet."));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("confirmButton")), Qt::LeftButton);
    // Confirming signs out and the root replaces the shell with the sign-in screen, which happens
    // after the click returns.
    ASSERT_TRUE(waitUntil([&] { return root->home() && root->home()->objectName() == QStringLiteral("loginScreen"); }));
    EXPECT_FALSE(session().isSignedIn());
    EXPECT_FALSE(store().kvGet(QStringLiteral("session.agency")).has_value());
    // The folder itself is gone, not only the file written above.
    EXPECT_FALSE(QFileInfo::exists(services->pdfService().folder()));
}

TEST_F(ShellTest, ThreeQueuedWithOneBlockedShowDangerPillBadgeAndTheLossWarning)
{
    // Two pending operations and one needing resolution: three queued in all, one of them blocked.
    addItem(QStringLiteral("Dépense 250 DH"));
    addItem(QStringLiteral("Dépense 80 DH"));
    addItem(QStringLiteral("Client Amine"), QStringLiteral("/agency/customers.php"), OutboxStatus::needsResolution, 0,
            QStringLiteral("Ce CIN existe déjà."));
    // With the server closed, the pass started by the shell fails and the outbox stays at three;
    // the wait below makes sure that pass has ended before the pill is read.
    server.close(); // the shell's first pass cannot reach the server: nothing changes in the outbox
    showShell();
    ASSERT_TRUE(waitUntil([&] { return !session().online() && !sync().busy(); }));

    EXPECT_TRUE(pending()->isVisible());
    EXPECT_EQ(pending()->fr(), QStringLiteral("3 en attente d'envoi"));
    // One blocked operation among the queued ones makes the pill's tone danger.
    EXPECT_EQ(pending()->tone(), Tone::danger);
    EXPECT_EQ(tile(kSync)->badge(), 3);
    // Only the first fifteen tiles are checked for an empty badge here; the count belongs to the
    // sync tile alone.
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(tile(i)->badge(), 0) << i;
    EXPECT_EQ(connection()->fr(), QStringLiteral("Hors ligne"));
    EXPECT_EQ(connection()->tone(), Tone::warning);

    QDialog* dialog = askSignOut();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialogText(dialog),
              QStringLiteral("ATTENTION : 3 opérations n'ont pas encore été envoyées au serveur. Si vous vous "
                             "déconnectez maintenant, elles seront perdues. Connectez-vous à Internet et attendez la "
                             "synchronisation."));
    // Escape dismisses the dialog; the session and all three operations must survive it.
    QTest::keyClick(dialog, Qt::Key_Escape); // dismissing answers no
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    // Lets any reaction queued by the dismissal run before the session and outbox are checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(session().isSignedIn());
    EXPECT_EQ(store().outboxAll().size(), 3);

    // The pill leads to the sync screen, from the mouse and from the keyboard.
    QTest::mouseClick(pending(), Qt::LeftButton);
    EXPECT_EQ(shell()->page(), kSync);
    EXPECT_NE(qobject_cast<SyncScreen*>(shell()->currentPage()), nullptr);
    // Going back to page 0 first makes the Return press below a real page change.
    shell()->selectPage(0);
    pending()->setFocus();
    QTest::keyClick(pending(), Qt::Key_Return);
    EXPECT_EQ(shell()->page(), kSync);

    // With nothing blocked the pill is amber.
    sync().discard(store().outboxAll().last());
    EXPECT_EQ(pending()->fr(), QStringLiteral("2 en attente d'envoi"));
    EXPECT_EQ(pending()->tone(), Tone::warning);
    EXPECT_EQ(tile(kSync)->badge(), 2);
}

TEST_F(ShellTest, AFlushShowsSynchronisationAndOnlyAPassThatSentReloadsTheLists)
{
    // The 600 ms delay keeps the pass running long enough for the "Synchronisation…" text to be
    // observed.
    server.on(kExpenses, ScriptedReply::json(201, {{QStringLiteral("id"), 41}}).after(600ms));
    addItem(QStringLiteral("Dépense 250 DH"));
    showShell();

    ASSERT_TRUE(waitUntil([&] { return pending()->isVisible() && pending()->fr() == QStringLiteral("Synchronisation…"); }));
    // Revision read while the pass is still running, so any raise caused by the pass comes after
    // this value.
    const int during = services->revision();
    ASSERT_TRUE(waitUntil([&] { return !pending()->isVisible(); }));
    EXPECT_EQ(server.count(kExpenses), 1);
    // The pass sent one operation: the shell raised the revision for it.
    ASSERT_TRUE(waitUntil([&] { return services->revision() > during; }));

    // A pass that sent nothing leaves the revision alone.
    ASSERT_TRUE(waitUntil([&] { return !sync().busy(); }, 5s));
    const int before = services->revision();
    // The outbox is empty now, so this pass sends nothing and must leave the revision alone.
    awaitVoid(sync().flush());
    // Gives any queued revision change the chance to happen before the value is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(services->revision(), before);

    // The refresh routine (button, F5, the periodic timer) raises it while online.
    QTest::mouseClick(find<QToolButton>(QStringLiteral("refreshAll")), Qt::LeftButton);
    // The refresh button raises the revision by exactly one.
    ASSERT_TRUE(waitUntil([&] { return services->revision() == before + 1; }));
    tile(3)->setFocus();
    // F5 pressed while a sidebar tile has focus runs the same routine, raising the revision to
    // before + 2.
    QTest::keyClick(tile(3), Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return services->revision() == before + 2; }));
    shell()->setRefreshInterval(30ms);
    // A 30 ms interval lets the periodic timer add at least two more raises beyond the button and
    // F5.
    ASSERT_TRUE(waitUntil([&] { return services->revision() >= before + 4; }));
}

TEST_F(ShellTest, ExpiredAndOfflineShowBothBannersAndReconnectingSendsTheQueue)
{
    addItem(QStringLiteral("Dépense 250 DH"));
    // A stored needs_login flag makes the session count as expired at start, which shows the
    // expired banner and holds back sync passes.
    store().kvSet(QStringLiteral("session.needs_login"), QStringLiteral("1"));
    server.on(kExpenses, ScriptedReply::json(201, {{QStringLiteral("id"), 41}}));
    showShell();
    // Forces the offline state so both banners are shown at once.
    session().markOnline(false);

    auto* expired = find<Banner>(QStringLiteral("expiredBanner"));
    auto* offline = find<Banner>(QStringLiteral("offlineBanner"));
    ASSERT_TRUE(expired->isVisible());
    ASSERT_TRUE(offline->isVisible());
    // When both banners are visible, the expired one is placed above the offline one.
    EXPECT_LT(expired->y(), offline->y());
    EXPECT_EQ(expired->findChild<Text*>(QStringLiteral("bannerText"))->text(),
              QStringLiteral("Session expirée : reconnectez-vous pour envoyer vos opérations. Rien n'est effacé."));
    EXPECT_EQ(offline->findChild<Text*>(QStringLiteral("bannerText"))->text(),
              QStringLiteral("Hors ligne : vous voyez la dernière copie de vos données. Tout se met à jour au retour de "
                             "la connexion."));
    // The offline banner has no button, while the expired banner's button opens the reconnect
    // dialog below.
    EXPECT_EQ(offline->button(), nullptr);
    EXPECT_EQ(connection()->fr(), QStringLiteral("Hors ligne"));
    // The server is scripted to accept the expense, yet nothing is sent while a new sign-in is
    // needed.
    EXPECT_EQ(server.count(kExpenses), 0); // no pass while a new sign-in is needed

    // Scripted sign-in answer giving new access and refresh tokens plus the user and agency
    // objects the session stores.
    server.on(QStringLiteral("/api/v1/auth/desktop_login.php"),
              ScriptedReply::json({{QStringLiteral("access_token"), QStringLiteral("A9")},
                                   {QStringLiteral("refresh_token"), QStringLiteral("R9")},
                                   {QStringLiteral("user"), QJsonObject{{QStringLiteral("first_name"), QStringLiteral("Samira")}}},
                                   {QStringLiteral("agency"), QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("Atlas Cars")}}}}));
    QTest::mouseClick(expired->button(), Qt::LeftButton);
    auto* dialog = waitForDialog(QStringLiteral("reconnectDialog"));
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("reconnectEmail")), QStringLiteral("gerant@atlas.ma"));
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("reconnectPassword")), QStringLiteral("secret"));
    // Return in the password field submits the reconnect dialog.
    QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("reconnectPassword")), Qt::Key_Return);

    // Signed in again: the refresh routine sends the queue; nothing was erased on the way.
    ASSERT_TRUE(waitUntil([&] { return server.count(kExpenses) == 1 && store().outboxAll().isEmpty(); }));
    EXPECT_FALSE(expired->isVisible());
    EXPECT_FALSE(offline->isVisible());
    // The access token from the reconnect answer replaces the stored one.
    EXPECT_EQ(store().kvGet(QStringLiteral("session.access")), QStringLiteral("A9"));
}

TEST_F(ShellTest, TheSidebarTightensBelow800PixelsOfHeight)
{
    // At exactly 800 pixels of height the sidebar is not yet compact.
    showShell(QSize(1366, 800));
    EXPECT_FALSE(shell()->compact());
    const int tall = tile(0)->sizeHint().height();
    root->resize(1366, 799);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shell()->compact());
    EXPECT_LT(tile(0)->sizeHint().height(), tall);
    // In compact mode each tile's size hint is 6 pixels shorter.
    EXPECT_EQ(tall - tile(0)->sizeHint().height(), 6);
    // All the entries and the user row fit at the smallest window height.
    root->resize(1100, 700);
    QCoreApplication::processEvents();
    auto* signOut = find<QToolButton>(QStringLiteral("signOutButton"));
    // The bottom edge of the sign-out button, mapped into the root, must lie inside the 700-pixel
    // window.
    EXPECT_LE(signOut->mapTo(root, QPoint(0, signOut->height())).y(), 700);
    // The sync tile still gets at least its hinted height, so entries are not squeezed to fit.
    EXPECT_GE(tile(kSync)->height(), tile(kSync)->sizeHint().height());
    root->resize(1366, 800);
    QCoreApplication::processEvents();
    // Growing back to 800 pixels leaves compact mode again.
    EXPECT_FALSE(shell()->compact());
}

TEST_F(ShellTest, APageLeftAndEnteredAgainStartsFreshAndTheChoiceOutlivesTheShell)
{
    Shell::overridePage(kCustomers, customersPage);
    // A factory that returns nullptr makes the shell show its EmptyState placeholder for that
    // page.
    Shell::overridePage(kGps, [](Services&, QWidget*) -> QWidget* { return nullptr; }); // not built
    showShell();

    QTest::mouseClick(tile(kCustomers), Qt::LeftButton);
    // QPointer becomes null when the screen is destroyed, which is how the test sees the page
    // being thrown away.
    QPointer<DataListScreen> first = qobject_cast<DataListScreen*>(shell()->currentPage());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(tile(kCustomers)->isChecked());
    EXPECT_EQ(find<Text>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Clients"));
    // Typing waits for the list's first result, so the search text is real page state.
    ASSERT_TRUE(waitUntil([&] { return first->hasResult(); }));
    QTest::keyClicks(first->searchBox(), QStringLiteral("amine"));

    QTest::mouseClick(tile(kGps), Qt::LeftButton);
    EXPECT_NE(qobject_cast<EmptyState*>(shell()->currentPage()), nullptr);
    QTest::mouseClick(tile(kCustomers), Qt::LeftButton);
    // Entering the page again destroys the old screen, possibly later through the event loop,
    // hence the wait, and builds a new one with an empty search box.
    ASSERT_TRUE(waitUntil([&] { return first.isNull(); }));
    auto* again = qobject_cast<DataListScreen*>(shell()->currentPage());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->searchBox()->text().isEmpty());
    // The chosen page is kept by Shell itself, outside any instance, so a new shell can reopen it.
    EXPECT_EQ(Shell::processPage(), kCustomers);

    // A new shell (here after switching to Arabic) opens on the page chosen last, mirrored.
    QPointer<Shell> before = shell();
    // Switching the language rebuilds the shell; the wait ends once the old one is gone and a new
    // one exists.
    AppLang::set(QStringLiteral("ar"));
    ASSERT_TRUE(waitUntil([&] { return before.isNull() && shell(); }));
    EXPECT_EQ(shell()->page(), kCustomers);
    EXPECT_TRUE(shell()->isRightToLeft());
    auto* sidebar = find<QWidget>(QStringLiteral("sidebar"));
    // Right to left puts the sidebar to the right of the page content.
    EXPECT_GT(sidebar->x(), shell()->currentPage()->mapTo(shell(), QPoint(0, 0)).x());
    EXPECT_EQ(find<Text>(QStringLiteral("pageTitle"))->text(), QStringLiteral("الزبناء"));
    // Resets both factories so later tests see the normal pages.
    Shell::overridePage(kCustomers, nullptr);
    Shell::overridePage(kGps, nullptr);
}

TEST_F(ShellTest, KeyboardAndAccessibility)
{
    Shell::overridePage(kCustomers, customersPage);
    showShell();
    QTest::mouseClick(tile(kCustomers), Qt::LeftButton);
    auto* list = qobject_cast<DataListScreen*>(shell()->currentPage());
    ASSERT_NE(list, nullptr);
    // The first refresh routine has run to its end (its prefetch reads the contracts last).
    ASSERT_TRUE(waitUntil([&] { return list->hasResult() && server.count(QStringLiteral("/api/v1/agency/contracts.php")) > 0; }));
    // A short pause lets the last replies of that routine settle.
    QTest::qWait(100);

    // Ctrl+F from the sidebar goes to the search box.
    tile(kCustomers)->setFocus();
    // Ctrl+F works while focus is on a sidebar tile and moves focus into the list's search box.
    QTest::keyClick(tile(kCustomers), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), list->searchBox());

    // F5 inside the list reads the list again, without a refresh of everything.
    const int gets = server.count(QStringLiteral("/api/v1/agency/customers.php"));
    const int revision = services->revision();
    QTest::keyClick(list->searchBox(), Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return server.count(QStringLiteral("/api/v1/agency/customers.php")) == gets + 1; }));
    // An unchanged revision shows that F5 inside the list reloaded only the list, not every
    // screen.
    EXPECT_EQ(services->revision(), revision);

    // Icon buttons carry their tooltip and accessible name; tiles their label.
    for (const auto& [name, text] : {std::pair{"signOutButton", "Se déconnecter"}, std::pair{"refreshAll", "Actualiser"}}) {
        auto* b = find<QToolButton>(QString::fromLatin1(name));
        EXPECT_EQ(b->toolTip(), QString::fromUtf8(text));
        EXPECT_EQ(b->accessibleName(), QString::fromUtf8(text));
    }
    for (int i = 0; i < int(pages().size()); ++i)
        EXPECT_EQ(tile(i)->accessibleName(), pages()[i].label);
    // Tab goes through the entries in order.
    tile(0)->setFocus();
    // Tab from the first tile goes to the second, so the entries are in tab order.
    QTest::keyClick(tile(0), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tile(1));
    Shell::overridePage(kCustomers, nullptr);
}

TEST_F(ShellTest, SidebarEntriesArePageTabsThatOpenTheirPageHoweverActivated)
{
    Shell::overridePage(kCustomers, customersPage);
    showShell();
    QAccessibleInterface* entry = QAccessible::queryAccessibleInterface(tile(kCustomers));
    ASSERT_NE(entry, nullptr);
    // Tiles expose themselves to assistive technology as page tabs whose name is the page label.
    EXPECT_EQ(entry->role(), QAccessible::PageTab);
    EXPECT_EQ(entry->text(QAccessible::Name), pages()[kCustomers].label);
    ASSERT_NE(entry->actionInterface(), nullptr);
    const QStringList actions = entry->actionInterface()->actionNames();
    ASSERT_FALSE(actions.isEmpty());
    // Press must be the first accessible action, the one assistive technology uses by default.
    EXPECT_EQ(actions.first(), QAccessibleActionInterface::pressAction());

    // Through the accessible action, as assistive technology does it.
    entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(shell()->page(), kCustomers);
    // The selected state follows the current page: the activated tile becomes selected and tile 0
    // is no longer selected.
    EXPECT_TRUE(entry->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(tile(0))->state().selected);
    // From the keyboard: Enter and Space.
    for (const auto& [key, index] : {std::pair{Qt::Key_Return, 2}, std::pair{Qt::Key_Space, 4}}) {
        tile(index)->setFocus();
        QTest::keyClick(tile(index), key);
        EXPECT_EQ(shell()->page(), index) << key;
    }
    // Selecting the page again from the keyboard does not take the focus away from the sidebar.
    EXPECT_EQ(QApplication::focusWidget(), tile(4));
    Shell::overridePage(kCustomers, nullptr);
}

TEST_F(ShellTest, AfterSignInTheKeyboardIsOnThePage)
{
    // Page 0 becomes a customer list so that, after sign-in, the page opened by the new shell has
    // a search box to receive focus.
    Shell::overridePage(0, customersPage);
    // No signedIn call, so the root opens on the sign-in screen.
    showRoot();
    server.on(QStringLiteral("/api/v1/auth/desktop_login.php"),
              ScriptedReply::json({{QStringLiteral("access_token"), QStringLiteral("A9")},
                                   {QStringLiteral("refresh_token"), QStringLiteral("R9")},
                                   {QStringLiteral("user"), QJsonObject{{QStringLiteral("first_name"), QStringLiteral("Samira")}}},
                                   {QStringLiteral("agency"), QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("name"), QStringLiteral("Atlas Cars")}}}}));
    auto* email = find<QLineEdit>(QStringLiteral("loginEmail"));
    QTest::keyClicks(email, QStringLiteral("gerant@atlas.ma"));
    QTest::keyClicks(find<QLineEdit>(QStringLiteral("loginPassword")), QStringLiteral("secret"));
    QTest::keyClick(find<QLineEdit>(QStringLiteral("loginPassword")), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return shell() != nullptr; }));
    auto* list = qobject_cast<DataListScreen*>(shell()->currentPage());
    ASSERT_NE(list, nullptr);
    // After the shell appears, keyboard focus is expected to land in the page's search box.
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == list->searchBox(); }));
    Shell::overridePage(0, nullptr);
}
