// The update dialog over real services, its install road against a scripted
// server, and the shell's update pill and automatic opening.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>

#include "app_env.h"
#include "core/platform/installer.h"
#include "core/update_service.h"
#include "ui/launch.h"
#include "ui/update_dialog.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;
using namespace quillmar;
using namespace quillmar::test;
using namespace std::chrono_literals;

namespace {

// Path of the version check; the fixture answers it with 500, and the shell test counts requests
// to it.
const QString kManifest = u"/api/v1/desktop/version.php"_s;
// Body the scripted server serves as the package. offer() carries its SHA-256 and its 20000-byte
// size, so only a reply with exactly these bytes passes verification.
const QByteArray kPackage(20000, 'p');

// Each test gets its own temporary download and install folders, which tests read back to find the
// saved package or to check that a refused one was removed.
struct UpdateDialogTest : UiEnv {
    QTemporaryDir updates, install;

    UpdateDialogTest()
    {
        // Checks fail: whatever state a test gives the service stays.
        server.on(kManifest, ScriptedReply::json(500, {}));
        updateService().setUpdateDir(updates.path());
        updateService().setInstallDir(install.path());
        // A system whose launcher runs the replacement script, unless a test says otherwise.
        InstallerLauncher launcher;
        // By default the launcher claims support, but startDetached reports failure without
        // running anything. Tests that expect an install set their own launcher that records its
        // arguments.
        launcher.supported = true;
        launcher.startDetached = [](const QString&, const QStringList&) { return false; };
        updateService().setLauncher(launcher);
    }
    // Tests install exit hooks that capture their locals by reference, so the hook is cleared
    // before those locals are gone.
    ~UpdateDialogTest() override { UpdateDialog::setProgramExit({}); }

    UpdateService& updateService() { return services->updateService(); }

    // Builds an offer whose URL points at the scripted server and whose hash and size describe
    // kPackage.
    UpdateInfo offer(const QString& version = u"0.6.0"_s, QStringList notes = {u"Contrats plus rapides"_s})
    {
        return {version, server.url(u"/pkg.zip"_s),
                QString::fromLatin1(QCryptographicHash::hash(kPackage, QCryptographicHash::Sha256).toHex()),
                kPackage.size(), notes};
    }

    /// Opens the dialog over a bare signed-in root.
    UpdateDialog* open()
    {
        // Only the first call signs in and shows the root; later calls reuse it.
        if (!root) {
            signedIn();
            // The page factory ignores its bool and returns an empty widget, so the dialog is the
            // only content under test.
            showRoot([](bool, QWidget* parent) { return new QWidget(parent); });
        }
        launch(root->home(), showUpdateDialog(root->home()));
        return waitForDialog<UpdateDialog>(u"updateDialog"_s);
    }

    template <typename T>
    static T* part(QDialog* d, const char* name)
    {
        // A missing child records a failure naming it; the pointer is returned as found.
        T* w = d->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QString text(QDialog* d, const char* name) { return part<Text>(d, name)->text(); }
    // isVisibleTo judges visibility relative to the dialog, so the result does not depend on
    // whether the dialog window itself is on screen.
    static bool shown(QDialog* d, const char* name) { return part<QWidget>(d, name)->isVisibleTo(d); }
};

} // namespace

TEST_F(UpdateDialogTest, WithoutAnUpdateOnlyTheUpToDateLineAndClose)
{
    UpdateDialog* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(part<QWidget>(d, "upToDateText")->isVisible());
    EXPECT_EQ(text(d, "upToDateText"), u"Vous utilisez déjà la dernière version."_s);
    // With no offer set, the fixture's failing checks leave the service without an update, so
    // install and later are hidden.
    EXPECT_FALSE(part<QWidget>(d, "updateInstall")->isVisible());
    EXPECT_FALSE(part<QWidget>(d, "updateLater")->isVisible());
    QTest::mouseClick(part<QPushButton>(d, "updateClose"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !d->isVisible(); }));
}

TEST_F(UpdateDialogTest, TheOfferNamesTheVersionTheNotesTheQueuedWorkAndTheProgress)
{
    // The second argument is the download progress; nullopt means none is running, so the bar
    // stays hidden.
    updateService().setState(offer(u"0.6.0"_s, {u"Contrats plus rapides"_s, u"Corrections"_s}), std::nullopt);
    UpdateDialog* d = open();
    ASSERT_NE(d, nullptr);
    EXPECT_LE(d->width(), 520);
    EXPECT_EQ(text(d, "updateTitle"), u"Version 0.6.0 disponible"_s);
    EXPECT_EQ(text(d, "updateCurrent"), u"Vous utilisez la version 0.5.10."_s);
    EXPECT_EQ(d->findChildren<QWidget*>(u"updateNote"_s).size(), 2);
    EXPECT_EQ(text(d, "updateConsequence"),
              u"L'application va se fermer puis se rouvrir. Vos données restent sur cet ordinateur."_s);
    EXPECT_FALSE(shown(d, "updateProgressBar"));
    EXPECT_FALSE(shown(d, "updateErrorBox"));

    // Three queued items change the consequence sentence so that it names their count.
    for (int i = 0; i < 3; ++i)
        addItem(u"Dépense %1"_s.arg(i));
    updateService().setState(offer(), 0.456);
    EXPECT_EQ(text(d, "updateConsequence"), u"L'application va se fermer puis se rouvrir. Vos 3 opérations en attente "
                                            "sont conservées et seront envoyées ensuite."_s);
    EXPECT_TRUE(shown(d, "updateProgressBar"));
    // A fraction of 0.456 shows as 456 on the bar, and as 46 % in the text because 45.6 rounds up.
    EXPECT_EQ(part<QProgressBar>(d, "updateProgressBar")->value(), 456);
    EXPECT_EQ(text(d, "updateProgressText"), u"Téléchargement… 46 %"_s);

    // Without notes, no "NOUVEAUTÉS".
    updateService().setState(offer(u"0.6.0"_s, {}), std::nullopt);
    EXPECT_TRUE(d->findChildren<QWidget*>(u"updateNote"_s).isEmpty());
    EXPECT_FALSE(shown(d, "updateProgressBar"));
}

TEST_F(UpdateDialogTest, AFailedInstallIsShownAndCanBeTriedAgainButNothingClosesTheDialogMeanwhile)
{
    const struct {
        const char* what;
        ScriptedReply reply;
        QString message;
    } cases[] = {
        {"another file", ScriptedReply::raw(200, QByteArray(20000, 'x')).after(400ms),
         u"Le fichier téléchargé ne correspond pas à l'empreinte signée par Quillmar. Il a été supprimé."_s},
        {"refused", ScriptedReply::raw(404, "no").after(400ms), u"Téléchargement impossible (404)."_s},
    };
    updateService().setState(offer(), std::nullopt);
    UpdateDialog* d = open();
    ASSERT_NE(d, nullptr);
    auto* install = part<Button>(d, "updateInstall");
    auto* later = part<Button>(d, "updateLater");
    for (const auto& c : cases) {
        // One reply is queued per round; the second round runs on the same dialog, which proves a
        // failed install can be retried.
        server.queue(u"/pkg.zip"_s, c.reply);
        install->setFocus();
        QTest::keyClick(install, Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return d->installing(); })) << c.what;
        EXPECT_FALSE(install->isEnabled()) << c.what;
        EXPECT_FALSE(later->isEnabled()) << c.what;
        EXPECT_EQ(install->text(), u"Installation…"_s) << c.what;
        // Reject, Escape and close are all tried during the install, and none of them may hide the
        // dialog.
        d->reject();
        QTest::keyClick(d, Qt::Key_Escape);
        d->close();
        EXPECT_TRUE(d->isVisible()) << c.what;

        ASSERT_TRUE(waitUntil([&] { return !d->installing(); })) << c.what;
        EXPECT_EQ(d->errorText(), c.message) << c.what;
        EXPECT_TRUE(shown(d, "updateErrorBox")) << c.what;
        EXPECT_EQ(text(d, "updateError"), c.message) << c.what;
        EXPECT_TRUE(install->isEnabled()) << c.what;
        EXPECT_EQ(install->text(), u"Installer maintenant"_s) << c.what;
        // Whether mismatched or refused, the download leaves nothing in the download folder.
        EXPECT_TRUE(QDir(updates.path()).isEmpty()) << c.what;
        EXPECT_TRUE(d->isVisible()) << c.what;
    }
    // Once the install has ended, Later is enabled again and does close the dialog.
    QTest::mouseClick(later, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !d->isVisible(); }));
}

TEST_F(UpdateDialogTest, AVerifiedPackageIsHandedToTheScriptAndTheProgramEnds)
{
    QList<QStringList> started;
    InstallerLauncher launcher;
    launcher.supported = true;
    // Records each start and reports success, which lets the dialog go on to end the program.
    launcher.startDetached = [&](const QString&, const QStringList& arguments) {
        started << arguments;
        return true;
    };
    updateService().setLauncher(launcher);
    std::optional<int> exitCode;
    // Catches the exit code instead of quitting the test process.
    UpdateDialog::setProgramExit([&](int code) { exitCode = code; });
    server.queue(u"/pkg.zip"_s, ScriptedReply::raw(200, kPackage));
    updateService().setState(offer(), std::nullopt);

    UpdateDialog* d = open();
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(part<QPushButton>(d, "updateInstall"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return exitCode.has_value(); }));
    EXPECT_EQ(*exitCode, 0);
    ASSERT_EQ(started.size(), 1);
    const QString zip = QDir(updates.path()).filePath(u"Quillmar-Desktop-0.6.0.zip"_s);
    // The arguments at positions 9 and 10 must be -Zip followed by the package path in native
    // separators. The package is saved in the download folder under a name that carries the
    // version.
    EXPECT_EQ(started[0].mid(9, 2), (QStringList{u"-Zip"_s, QDir::toNativeSeparators(zip)}));
    QFile f(zip);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kPackage);
}

TEST_F(UpdateDialogTest, TheShellShowsThePillAndOpensTheDialogByItselfOncePerVersion)
{
    signedIn();
    showRoot();
    // The shell has started the update service: its first check went out.
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo(kManifest).isEmpty(); }));
    // Still hidden, because the fixture's manifest reply is 500 and no update is known yet.
    auto* pill = find<ClickablePill>(u"updatePill"_s);
    EXPECT_FALSE(pill->isVisible());

    // Scans the top-level widgets for a visible update dialog, since the shell opens it without
    // handing it to the test.
    const auto dialogShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"updateDialog"_s && w->isVisible())
                return qobject_cast<UpdateDialog*>(w);
        return static_cast<UpdateDialog*>(nullptr);
    };
    // Closes through Later and waits until no update dialog is visible, so each step starts with
    // none open.
    const auto closeDialog = [&] {
        UpdateDialog* d = dialogShown();
        ASSERT_NE(d, nullptr);
        QTest::mouseClick(d->findChild<QPushButton*>(u"updateLater"_s), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !dialogShown(); }));
    };

    updateService().setState(offer(u"0.6.0"_s), std::nullopt);
    EXPECT_TRUE(pill->isVisible());
    EXPECT_EQ(pill->shownText(), u"Mise à jour 0.6.0"_s);
    EXPECT_EQ(pill->tone(), Tone::info);
    // The first offer of a version opens the dialog without any click.
    ASSERT_TRUE(waitUntil([&] { return dialogShown() != nullptr; }));
    closeDialog();

    // The same version again: not by itself, but from the pill (keyboard too).
    updateService().setState(offer(u"0.6.0"_s), std::nullopt);
    // The 200 ms wait leaves time for an automatic open that must not come.
    QTest::qWait(200);
    EXPECT_FALSE(dialogShown());
    pill->setFocus();
    QTest::keyClick(pill, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialogShown() != nullptr; }));
    closeDialog();

    // A new version while a download runs: not now; once it has ended, yes.
    updateService().setState(offer(u"0.6.1"_s), 0.3);
    QTest::qWait(200);
    EXPECT_FALSE(dialogShown());
    updateService().setState(offer(u"0.6.1"_s), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return dialogShown() != nullptr; }));
    closeDialog();

    // Never over another dialog: it waits until that one is closed.
    auto* other = new QDialog(root);
    other->setObjectName(u"otherDialog"_s);
    // open() makes the other dialog window modal; the update dialog waits until it is rejected,
    // which can take up to five seconds to be noticed.
    other->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other));
    updateService().setState(offer(u"0.7.0"_s), std::nullopt);
    QTest::qWait(300);
    EXPECT_FALSE(dialogShown());
    other->reject();
    ASSERT_TRUE(waitUntil([&] { return dialogShown() != nullptr; }, 5s));
    EXPECT_EQ(dialogShown()->findChild<Text*>(u"updateTitle"_s)->text(), u"Version 0.7.0 disponible"_s);
    closeDialog();

    // No update any more: no pill.
    updateService().setState(std::nullopt, std::nullopt);
    EXPECT_FALSE(pill->isVisible());
}

TEST_F(UpdateDialogTest, WhereNothingInstallsByItselfThePackageIsDownloadedAndShownInItsFolder)
{
    QStringList revealed;
    InstallerLauncher launcher;
    launcher.supported = false;
    // The reason is copied from the system launcher and checked to be non-empty, so the dialog has
    // real text to show.
    launcher.unsupportedReason = InstallerLauncher::system().unsupportedReason;
    launcher.startDetached = [](const QString&, const QStringList&) {
        // Fails the test if anything tries to run the replacement where it is unsupported.
        ADD_FAILURE() << "nothing is run where the script cannot run";
        return false;
    };
    launcher.reveal = [&](const QString& file) { revealed << file; };
    updateService().setLauncher(launcher);
    std::optional<int> exitCode;
    UpdateDialog::setProgramExit([&](int code) { exitCode = code; });
    updateService().setState(offer(), std::nullopt);

    UpdateDialog* d = open();
    ASSERT_NE(d, nullptr);
    auto* button = part<Button>(d, "updateInstall");
    // No "Installer maintenant": the reason, and the package to download.
    EXPECT_EQ(button->text(), u"Télécharger le paquet"_s);
    EXPECT_FALSE(launcher.unsupportedReason.isEmpty());
    EXPECT_EQ(text(d, "updateConsequence"), launcher.unsupportedReason);

    // The 300 ms delay keeps the download visible as the running state.
    server.queue(u"/pkg.zip"_s, ScriptedReply::raw(200, kPackage).after(300ms));
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return d->installing(); }));
    EXPECT_EQ(button->text(), u"Téléchargement…"_s);
    ASSERT_TRUE(waitUntil([&] { return !d->installing(); }));
    const QString zip = QDir(updates.path()).filePath(u"Quillmar-Desktop-0.6.0.zip"_s);
    // After download, the path is exposed, the folder is revealed once, and the program keeps
    // running. The sentence names the native path, and the button turns into a reveal action.
    EXPECT_EQ(d->packagePath(), zip);
    EXPECT_EQ(revealed, QStringList{zip});
    EXPECT_FALSE(exitCode.has_value()) << "the program goes on";
    EXPECT_FALSE(shown(d, "updateErrorBox"));
    EXPECT_TRUE(text(d, "updateConsequence").contains(QDir::toNativeSeparators(zip)));
    EXPECT_EQ(button->text(), u"Afficher dans le dossier"_s);
    QFile f(zip);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), kPackage);

    // Again: shown once more, not downloaded twice.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return revealed.size() == 2; }));
    EXPECT_EQ(server.requestsTo(u"/pkg.zip"_s).size(), 1);
}
