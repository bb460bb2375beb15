#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>

#include "app_scope.h"
#include "core/device.h"
#include "core/store.h"
#include "i18n.h"
#include "main.h"
#include "services.h"
#include "test_support.h"
#include "ui/root.h"

using namespace quillmar;

namespace {

struct Startup : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();

    /// Prepares the store the way an earlier run would have left it.
    void seed(const std::function<void(SqlStore&)>& fill, const QString& key = {})
    {
        const QString k = key.isEmpty() ? test::await(DeviceInfo::load()).storageKey() : key;
        auto store = test::await(SqlStore::open(k, dir.path()));
        fill(*store);
    }

    /// Starts the application in `window` and waits for its first content.
    QWidget* start()
    {
        EXPECT_EQ(quillmar::main(window.get(), {QStringLiteral("--data-dir"), dir.path()}), -1);
        QWidget* content = nullptr;
        test::waitUntil([&] {
            content = window->findChild<QuillmarApp*>();
            if (!content)
                content = window->findChild<FatalScreen*>();
            return content != nullptr;
        });
        return content;
    }

    void TearDown() override
    {
        if (AppLang::current() != QLatin1String("fr"))
            AppLang::set(QStringLiteral("fr"));
    }
};

} // namespace

TEST_F(Startup, PreparesTheWindowAndOpensOnSignInWithoutTokens)
{
    auto* root = qobject_cast<QuillmarApp*>(start());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillmar Desktop"));
    EXPECT_EQ(window->size(), QSize(1366, 820));
    EXPECT_EQ(window->minimumSize(), QSize(1100, 700));
    EXPECT_EQ(root->home()->objectName(), QStringLiteral("loginScreen"));
    EXPECT_TRUE(QFile::exists(SqlStore::databasePath(dir.path())));
    EXPECT_EQ(&AppScope::of(root->home()), &root->services());
}

TEST_F(Startup, StoredTokensOpenOnTheShellAndTheSessionSwitchesTheHome)
{
    seed([](SqlStore& s) { s.kvSet(QStringLiteral("session.access"), QStringLiteral("tok")); });
    auto* root = qobject_cast<QuillmarApp*>(start());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->home()->objectName(), QStringLiteral("shell"));

    root->services().store().kvSet(QStringLiteral("session.access"), std::nullopt);
    root->services().session().notify();
    EXPECT_EQ(root->home()->objectName(), QStringLiteral("loginScreen"));
}

TEST_F(Startup, StoredArabicIsRightToLeftFromTheFirstFrame)
{
    seed([](SqlStore& s) { s.kvSet(QStringLiteral("device.lang"), QStringLiteral("ar")); });
    bool rtlAtFirstPaint = false;
    auto* root = qobject_cast<QuillmarApp*>(start());
    ASSERT_NE(root, nullptr);
    rtlAtFirstPaint = QGuiApplication::layoutDirection() == Qt::RightToLeft && root->isRightToLeft();
    EXPECT_TRUE(rtlAtFirstPaint);
    EXPECT_EQ(AppLang::current(), QStringLiteral("ar"));
}

TEST_F(Startup, AnUnknownStoredLanguageStartsInFrench)
{
    seed([](SqlStore& s) { s.kvSet(QStringLiteral("device.lang"), QStringLiteral("en")); });
    ASSERT_NE(qobject_cast<QuillmarApp*>(start()), nullptr);
    EXPECT_EQ(AppLang::current(), QStringLiteral("fr"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

TEST_F(Startup, ADatabaseWrittenWithAnotherKeyShowsTheFatalScreen)
{
    seed([](SqlStore& s) { s.kvSet(QStringLiteral("session.access"), QStringLiteral("tok")); },
         QStringLiteral("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"));
    auto* fatal = qobject_cast<FatalScreen*>(start());
    ASSERT_NE(fatal, nullptr);
    const QString text = fatal->findChild<QLabel*>(QStringLiteral("fatalMessage"))->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Impossible d'ouvrir la base de données locale chiffrée.\n"))) << text.toStdString();
    EXPECT_GT(text.size(), QStringLiteral("Impossible d'ouvrir la base de données locale chiffrée.\n").size());
    EXPECT_EQ(window->findChild<QuillmarApp*>(), nullptr);
}

TEST_F(Startup, ALanguageSwitchRebuildsBelowTheRootAndKeepsTheServices)
{
    auto* root = qobject_cast<QuillmarApp*>(start());
    ASSERT_NE(root, nullptr);
    Services* services = &root->services();
    Session* session = &services->session();
    QPointer<QWidget> before = root->home();

    AppLang::set(QStringLiteral("ar"));
    test::waitUntil([&] { return before.isNull(); });
    EXPECT_TRUE(before.isNull());
    EXPECT_NE(root->home(), nullptr);
    EXPECT_TRUE(root->home()->isRightToLeft());
    EXPECT_EQ(&root->services(), services);
    EXPECT_EQ(&root->services().session(), session);
    EXPECT_EQ(services->store().kvGet(QStringLiteral("device.lang")), QStringLiteral("ar"));
}
