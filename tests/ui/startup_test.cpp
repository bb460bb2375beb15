/*
 * Runs the application's main function inside a test-owned window over a temporary data folder and
 * checks how startup turns out: the home chosen from stored tokens, the language and layout
 * direction restored from the store, the fatal screen when the local database cannot be opened, a
 * language switch that keeps the services, and the handling of a data folder already held by
 * another instance. seed prepares the store the way an earlier run would have left it, with the
 * device's storage key unless another key is given, and start then calls main and waits for either
 * the root application widget or a FatalScreen to appear under the window. The language setting is
 * application-wide, so TearDown puts it back to French for the tests that follow.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLockFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "app_scope.h"
#include "core/device.h"
#include "core/single_instance.h"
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
        // An empty key means the device's own storage key, the one main opens the store with; any
        // other key makes the file unreadable at start.
        const QString k = key.isEmpty() ? test::await(DeviceInfo::load()).storageKey() : key;
        auto store = test::await(SqlStore::open(k, dir.path()));
        fill(*store);
    }

    /// Starts the application in `window` and waits for its first content.
    QWidget* start()
    {
        // A normal start is expected to return -1, unlike the kExit codes checked in the
        // single-instance tests.
        EXPECT_EQ(quillmar::main(window.get(), {QStringLiteral("--data-dir"), dir.path()}), -1);
        QWidget* content = nullptr;
        // The content can appear after main returns, so it is polled for; content stays null if
        // neither widget shows up.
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
        // The language is set back only when a test changed it.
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
    // The database file exists right after start, before anyone has signed in.
    EXPECT_TRUE(QFile::exists(SqlStore::databasePath(dir.path())));
    // AppScope, looked up from the home widget, resolves to the root's own services.
    EXPECT_EQ(&AppScope::of(root->home()), &root->services());
}

TEST_F(Startup, StoredTokensOpenOnTheShellAndTheSessionSwitchesTheHome)
{
    seed([](SqlStore& s) { s.kvSet(QStringLiteral("session.access"), QStringLiteral("tok")); });
    auto* root = qobject_cast<QuillmarApp*>(start());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->home()->objectName(), QStringLiteral("shell"));

    // Clearing the token and notifying switches the home at once, without waiting.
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
    // Read immediately after start, before any further event processing, so the direction must
    // already be set when the first content exists.
    rtlAtFirstPaint = QGuiApplication::layoutDirection() == Qt::RightToLeft && root->isRightToLeft();
    EXPECT_TRUE(rtlAtFirstPaint);
    EXPECT_EQ(AppLang::current(), QStringLiteral("ar"));
}

TEST_F(Startup, AnUnknownStoredLanguageStartsInFrench)
{
    // "en" is not a supported language, so startup falls back to French and left-to-right.
    seed([](SqlStore& s) { s.kvSet(QStringLiteral("device.lang"), QStringLiteral("en")); });
    ASSERT_NE(qobject_cast<QuillmarApp*>(start()), nullptr);
    EXPECT_EQ(AppLang::current(), QStringLiteral("fr"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

TEST_F(Startup, ADatabaseWrittenWithAnotherKeyShowsTheFatalScreen)
{
    // The store is written with a key that is not the device's, so main cannot open it.
    seed([](SqlStore& s) { s.kvSet(QStringLiteral("session.access"), QStringLiteral("tok")); },
         QStringLiteral("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"));
    auto* fatal = qobject_cast<FatalScreen*>(start());
    ASSERT_NE(fatal, nullptr);
    // Icon, title in both languages (the language is stored in the unreadable file), the error.
    EXPECT_FALSE(fatal->findChild<QLabel*>(QStringLiteral("fatalIcon"))->pixmap().isNull());
    EXPECT_EQ(fatal->findChild<QLabel*>(QStringLiteral("fatalTitle"))->text(),
              QStringLiteral("Impossible d'ouvrir la base de données locale chiffrée."));
    // The Arabic title must be the Arabic form of the French one and differ from it, since the
    // stored language cannot be read.
    EXPECT_EQ(fatal->findChild<QLabel*>(QStringLiteral("fatalTitleAr"))->text(),
              arabicOf(QStringLiteral("Impossible d'ouvrir la base de données locale chiffrée.")));
    EXPECT_NE(fatal->findChild<QLabel*>(QStringLiteral("fatalTitleAr"))->text(),
              fatal->findChild<QLabel*>(QStringLiteral("fatalTitle"))->text());
    EXPECT_FALSE(fatal->findChild<QLabel*>(QStringLiteral("fatalMessage"))->text().isEmpty());
    // On this path no root application widget is created at all.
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
    // The old home is destroyed while a new one is built under the same root.
    test::waitUntil([&] { return before.isNull(); });
    EXPECT_TRUE(before.isNull());
    EXPECT_NE(root->home(), nullptr);
    EXPECT_TRUE(root->home()->isRightToLeft());
    // The same Services and Session objects survive the switch; only the widgets below the root
    // are rebuilt.
    EXPECT_EQ(&root->services(), services);
    EXPECT_EQ(&root->services().session(), session);
    // The chosen language is written to the store as device.lang.
    EXPECT_EQ(services->store().kvGet(QStringLiteral("device.lang")), QStringLiteral("ar"));
}

TEST_F(Startup, ASecondStartOnTheSameFolderBringsThisWindowForwardAndLeaves)
{
    ASSERT_NE(qobject_cast<QuillmarApp*>(start()), nullptr);
    // The window minimised, and another window active.
    QWidget other;
    other.show();
    other.activateWindow();
    // Minimising this window while another one is active makes the bring-forward visible in the
    // checks at the end.
    window->showMinimized();
    ASSERT_TRUE(test::waitUntil([&] { return window->isMinimized() && other.isActiveWindow(); }));

    // The real program on the same folder; this one answers while it waits.
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the second process start without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    second.start(QDir(test::binDir()).filePath(QStringLiteral("quillmar_desktop")), {QStringLiteral("--data-dir"), dir.path()});
    // The 20-second limit only bounds the wait; the real expectation is the under-5-second check
    // below.
    ASSERT_TRUE(test::waitUntil([&] { return second.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    // Prints the second process's error output if the exit code is not the expected one.
    EXPECT_EQ(second.exitCode(), kExitAlreadyRunning) << second.readAllStandardError().toStdString();
    EXPECT_LT(clock.elapsed(), 5000);

    // The running instance restores and activates its window once the second start has reached it.
    EXPECT_TRUE(test::waitUntil([&] { return !window->isMinimized() && window->isActiveWindow(); }));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(Startup, AFolderHeldByAProgramThatDoesNotAnswerIsExplainedAndLeftAlone)
{
    // The lock of a program that runs (this one) but listens to nobody.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Quillmar"))));
    // The lock is taken by the test process itself, which runs no instance listener, so the new
    // start finds the folder held with nobody to answer.
    QLockFile held(SingleInstance::lockPath(dir.path()));
    ASSERT_TRUE(held.tryLock(0));

    QString shown;
    QTimer watch;
    // main blocks while its message box is open, so a timer polls for the modal box, records its
    // text and accepts it to let main return.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    watch.start(50);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(quillmar::main(window.get(), {QStringLiteral("--data-dir"), dir.path()}), kExitNotAnswering);
    // main waits at least 2.5 seconds for the lock's owner to answer before giving up.
    EXPECT_GE(clock.elapsed(), 2500) << "the owner is given time to answer";

    const QString fr = QStringLiteral("Quillmar Desktop est déjà ouvert sur ce dossier de données, mais ne répond pas. "
                                      "Fermez l'autre fenêtre Quillmar Desktop ou redémarrez l'ordinateur, puis réessayez.");
    const QString ar = QStringLiteral("Quillmar Desktop مفتوح بالفعل على مجلد البيانات هذا، لكنه لا يستجيب. أغلق نافذة "
                                      "Quillmar Desktop الأخرى أو أعد تشغيل الحاسوب، ثم أعد المحاولة.");
    // The message shows the French text, a blank line, then the Arabic text.
    EXPECT_EQ(shown, fr + QStringLiteral("\n\n") + ar);
    EXPECT_FALSE(window->isVisible());
    // No database file means the store was never opened for this folder.
    EXPECT_FALSE(QFile::exists(SqlStore::databasePath(dir.path()))) << "the store was opened";
}
