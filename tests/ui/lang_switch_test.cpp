/*
 * Checks the language toggle against the application root, built over real services and a store in
 * a temporary folder. The fixture opens the store, loads the saved language from it, then moves
 * store and session into Services the way start-up does. TearDown resets the home factory and the
 * language so later tests see the defaults. The tests install home factories whose pages hold the
 * toggle, then watch pages being destroyed and rebuilt after each switch. They check direction,
 * translated text, the stored choice, and that the services objects stay the same.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <ostream>

#include "core/device.h"
#include "core/session.h"
#include "core/store.h"
#include "i18n.h"
#include "services.h"
#include "test_support.h"
#include "theme.h"
#include "ui/root.h"
#include "ui/widgets/lang_toggle.h"
#include "ui/widgets/text.h"

using namespace quillmar;

namespace {

/// The real services over a real store in a temporary folder, as at start-up.
struct RootFixture : ::testing::Test {
    // Removed with the fixture, taking the store's files with it.
    QTemporaryDir dir;
    // Created in SetUp and deleted in TearDown; the store and session are moved into it.
    Services* services = nullptr;

    void SetUp() override
    {
        const DeviceInfo device = DeviceInfo::make(QStringLiteral("lang-test"), QStringLiteral("pc"), QStringLiteral("os"));
        // test::await blocks until the asynchronous open finishes; the device's storage key and
        // the temporary folder decide which store is opened.
        auto store = test::await(SqlStore::open(device.storageKey(), dir.path()));
        // The saved language is loaded before any widget is built, as at start-up.
        AppLang::load(*store);
        // The reference is taken before the store's pointer is moved into Services, because the
        // session needs the store and the pointer is empty after the move.
        SqlStore& storeRef = *store;
        auto session = std::make_unique<Session>(storeRef, device);
        services = new Services(std::move(store), std::move(session), Settings{});
    }
    void TearDown() override
    {
        // The factory and the store link are cleared and the language is put back to French before
        // the services are deleted, so the next test starts from the defaults.
        QuillmarApp::setHomeFactory({});
        AppLang::forgetStore();
        AppLang::set(QStringLiteral("fr"));
        delete services;
    }
};

} // namespace

TEST_F(RootFixture, TheToggleRebuildsEveryScreenInTheNewDirection)
{
    // A home page with the switch and a text, standing in for the screens.
    QList<QPointer<QWidget>> built;
    // Each page the root builds is recorded through a QPointer, which becomes null when the page
    // is destroyed; the bool argument is ignored here.
    QuillmarApp::setHomeFactory([&built](bool, QWidget* parent) {
        auto* page = new QWidget(parent);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(new LangToggle(page));
        auto* title = new Text(QStringLiteral("Tableau de bord"), page);
        title->setObjectName(QStringLiteral("title"));
        layout->addWidget(title);
        built.append(page);
        return page;
    });

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* root = new QuillmarApp(*services, &window);
    layout->addWidget(root);
    window.resize(800, 600);
    window.show();
    // Showing the root builds exactly one home page.
    ASSERT_EQ(built.size(), 1);
    Session* session = &services->session();
    SqlStore* store = &services->store();

    QWidget* first = root->home();
    auto* toggle = first->findChild<LangToggle*>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->segment(QStringLiteral("fr"))->isChecked());
    EXPECT_EQ(toggle->segment(QStringLiteral("ar"))->accessibleName(), QStringLiteral("عربية"));
    // The rebuild may not be finished when the click returns, so the test waits for it below.
    QTest::mouseClick(toggle->segment(QStringLiteral("ar")), Qt::LeftButton);

    // A new page, in Arabic and right to left; the old one is gone.
    ASSERT_TRUE(test::waitUntil([&] { return built.size() == 2 && built.first().isNull(); }, std::chrono::seconds(5)));
    QWidget* second = root->home();
    EXPECT_EQ(second, built.last().data());
    EXPECT_EQ(AppLang::current(), QStringLiteral("ar"));
    EXPECT_EQ(window.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(second->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(second->findChild<Text*>(QStringLiteral("title"))->text(), QStringLiteral("لوحة القيادة"));
    auto* arToggle = second->findChild<LangToggle*>();
    EXPECT_TRUE(arToggle->segment(QStringLiteral("ar"))->isChecked());
    EXPECT_FALSE(arToggle->segment(QStringLiteral("fr"))->isChecked());
    // The "FR" segment comes first, so at the right edge in right-to-left.
    EXPECT_GT(arToggle->segment(QStringLiteral("fr"))->x(), arToggle->segment(QStringLiteral("ar"))->x());

    // The choice is kept on the machine; the services are untouched.
    EXPECT_EQ(services->store().kvGet(QStringLiteral("device.lang")), QStringLiteral("ar"));
    // The root, session and store are the same objects as before: only the screens were rebuilt.
    EXPECT_EQ(&root->services(), services);
    EXPECT_EQ(&services->session(), session);
    EXPECT_EQ(&services->store(), store);

    // Clicking the current language again changes nothing.
    QTest::mouseClick(arToggle->segment(QStringLiteral("ar")), Qt::LeftButton);
    QCoreApplication::processEvents();
    // No third page was built, and the checked segment did not flip off.
    EXPECT_EQ(built.size(), 2);
    EXPECT_TRUE(arToggle->segment(QStringLiteral("ar"))->isChecked());

    // And back to French, left to right.
    QTest::mouseClick(arToggle->segment(QStringLiteral("fr")), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return built.size() == 3 && built.at(1).isNull(); }, std::chrono::seconds(5)));
    EXPECT_EQ(root->home()->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(root->home()->findChild<Text*>(QStringLiteral("title"))->text(), QStringLiteral("Tableau de bord"));
    EXPECT_EQ(services->store().kvGet(QStringLiteral("device.lang")), QStringLiteral("fr"));
}

TEST_F(RootFixture, TheStoredLanguageIsRestoredBeforeTheFirstScreen)
{
    // Starts in French, as the previous test's TearDown leaves it.
    ASSERT_FALSE(isAr());
    services->store().kvSet(QStringLiteral("device.lang"), QStringLiteral("ar"));
    // Writing the key and then loading again stands for a previous run that chose Arabic; the root
    // built afterwards must pick it up.
    AppLang::load(services->store());
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* root = new QuillmarApp(*services, &window);
    layout->addWidget(root);
    window.show();
    // The root's own sign-in page, drawn in Arabic from the start.
    EXPECT_EQ(root->home()->layoutDirection(), Qt::RightToLeft);
    // The application font is switched along with the language.
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("Cairo"));
    auto* label = root->home()->findChild<QLabel*>(QStringLiteral("loginTitle"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("تسجيل الدخول"));
}

TEST_F(RootFixture, EveryWayOfChoosingTheOtherHalfSwitchesAndOneHalfStaysSelected)
{
    // The same toggle in the root's rebuilt homes: each way is tried on a fresh one.
    QuillmarApp::setHomeFactory([](bool, QWidget* parent) {
        auto* page = new QWidget(parent);
        (new QVBoxLayout(page))->addWidget(new LangToggle(page));
        return page;
    });
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* root = new QuillmarApp(*services, &window);
    layout->addWidget(root);
    window.show();

    // Looked up each time because every switch replaces the home page and its toggle.
    const auto toggle = [root] { return root->home()->findChild<LangToggle*>(); };
    const auto other = [] { return isAr() ? QStringLiteral("fr") : QStringLiteral("ar"); };
    // True when exactly one segment is checked and that segment belongs to the current language.
    const auto oneSelected = [&] {
        auto* t = toggle();
        return t->segment(QStringLiteral("fr"))->isChecked() != t->segment(QStringLiteral("ar"))->isChecked()
               && t->segment(AppLang::current())->isChecked();
    };
    // Runs the button's first accessible action, as assistive technology would. The ASSERTs are
    // allowed because the lambda returns void.
    const auto accessibleToggle = [](QAbstractButton* b) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(b);
        ASSERT_NE(iface, nullptr);
        ASSERT_NE(iface->actionInterface(), nullptr);
        QStringList actions = iface->actionInterface()->actionNames();
        ASSERT_FALSE(actions.isEmpty());
        iface->actionInterface()->doAction(actions.first());
    };
    // Starting from French, the ways alternate halves: to Arabic, back to French, then Arabic,
    // French and Arabic again, so each way is tried on a fresh page.
    const std::vector<std::pair<const char*, std::function<void(QAbstractButton*)>>> ways = {
        {"accessible action", accessibleToggle},
        {"accessible action back", accessibleToggle},
        {"click", [](QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }},
        {"space",
         [](QAbstractButton* b) {
             b->setFocus();
             QTest::keyClick(b, Qt::Key_Space);
         }},
        {"enter",
         [](QAbstractButton* b) {
             b->setFocus();
             QTest::keyClick(b, Qt::Key_Return);
         }},
    };
    for (const auto& [name, act] : ways) {
        SCOPED_TRACE(name);
        const QString wanted = other();
        ASSERT_TRUE(oneSelected());
        act(toggle()->segment(wanted));
        // Each way must change the language within five seconds; the following processEvents lets
        // the new page settle before its toggle is checked.
        ASSERT_TRUE(test::waitUntil([&] { return AppLang::current() == wanted; }, std::chrono::seconds(5)));
        QCoreApplication::processEvents();
        EXPECT_TRUE(oneSelected());
        EXPECT_EQ(services->store().kvGet(QStringLiteral("device.lang")), wanted);
    }

    // The accessible action on the half already selected keeps it selected.
    const QString current = AppLang::current();
    // Acting on the half already checked must neither uncheck it nor change the language.
    accessibleToggle(toggle()->segment(current));
    QCoreApplication::processEvents();
    EXPECT_EQ(AppLang::current(), current);
    EXPECT_TRUE(oneSelected());
}
