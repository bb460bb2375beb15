/*
 * Tests the sign-in screen and the reconnect dialog against a scripted local server provided by
 * the UiEnv fixture. LoginTest shows the root with a factory that gives the sign-in screen when
 * signed out and a bare stub page when signed in, so success shows up as the home page becoming
 * the stub. ReconnectTest seeds a stored session for agency 7 that needs login, then opens the
 * dialog over the root. The dialog's asynchronous outcome goes into a Pending<bool> that must
 * finish before the fixture goes. Delayed replies keep requests pending so the busy state can be
 * observed.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAbstractButton>
#include <QAction>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "api_fixture.h"
#include "i18n.h"
#include "services.h"
#include "ui/login_screen.h"
#include "ui/reconnect_dialog.h"
#include "ui/root.h"
#include "app_env.h"

using namespace quillmar;
using namespace quillmar::test;
using namespace std::chrono_literals;

namespace {

// The sign-in endpoint that every scripted reply is attached to and every request count is taken
// for.
const QString kLogin = QStringLiteral("/api/v1/auth/desktop_login.php");
// The local message for a blank field, shown with no request sent, on the screen and in the dialog
// alike.
const QString kMissing = QStringLiteral("Saisissez votre email et votre mot de passe.");

// A successful sign-in reply; its agency id decides whether a reconnect matches the stored
// session, which belongs to agency 7.
QJsonObject loginAnswer(int agencyId)
{
    return {{QStringLiteral("access_token"), QStringLiteral("A5")},
            {QStringLiteral("refresh_token"), QStringLiteral("R5")},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("first_name"), QStringLiteral("Samira")}}},
            {QStringLiteral("agency"), QJsonObject{{QStringLiteral("id"), agencyId}, {QStringLiteral("name"), QStringLiteral("Atlas Cars")}}}};
}

/// A server message with markup whose image, were it read as rich text, is a
/// large picture on disk.
QString markupMessage(const QTemporaryDir& dir)
{
    // The 300 by 300 picture is written into the fixture's temporary folder so the img tag names a
    // real file.
    const QString picture = dir.filePath(QStringLiteral("big.png"));
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::red);
    EXPECT_TRUE(image.save(picture));
    // Read as rich text, the bold tag would vanish and the picture would make the label taller
    // than 100 pixels.
    return QStringLiteral("<b>x</b><img src=\"%1\">").arg(picture);
}

/// `label` shows `text` as written: assistive technology reads it whole, and
/// no picture named in it is drawn.
void expectShownAsWritten(QLabel* label, const QString& text)
{
    ASSERT_NE(label, nullptr);
    // The text is kept exactly, tags included, and the accessible name carries the same whole
    // string.
    EXPECT_EQ(label->text(), text);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), text);
    // The size hint shows whether anything was rendered: plain text of this length stays well
    // under 100 pixels, while a drawn 300-pixel picture would not.
    EXPECT_LT(label->sizeHint().height(), 100) << "the picture named in the message was drawn";
}

/// The sign-in screen when signed out, a stand-in page for the shell.
QWidget* loginOrShellStub(bool signedIn, QWidget* parent)
{
    // Called with whether the session is signed in when the root builds its home page.
    if (!signedIn)
        return makeLoginScreen(parent);
    auto* shell = new QWidget(parent);
    shell->setObjectName(QStringLiteral("shellStub"));
    return shell;
}

struct LoginTest : UiEnv {
    // Set in SetUp from the root's home page by object name; SetUp fails the test if any of them
    // is missing.
    LoginScreen* screen = nullptr;
    QLineEdit* email = nullptr;
    QLineEdit* password = nullptr;
    QPushButton* button = nullptr;

    void SetUp() override
    {
        showRoot(loginOrShellStub);
        screen = qobject_cast<LoginScreen*>(root->home());
        ASSERT_NE(screen, nullptr);
        email = screen->findChild<QLineEdit*>(QStringLiteral("loginEmail"));
        password = screen->findChild<QLineEdit*>(QStringLiteral("loginPassword"));
        button = screen->findChild<QPushButton*>(QStringLiteral("loginSubmit"));
        ASSERT_TRUE(email && password && button);
    }

    QString shownError() const
    {
        const auto* box = screen->findChild<QFrame*>(QStringLiteral("loginError"));
        // An empty string means no error is shown: the box is absent or hidden, even if its label
        // still holds an old message.
        return box && box->isVisible() ? screen->findChild<QLabel*>(QStringLiteral("loginErrorText"))->text() : QString();
    }

    void type(const QString& e, const QString& p)
    {
        // Clearing first lets a test type several cases into the same fields.
        email->clear();
        password->clear();
        QTest::keyClicks(email, e);
        QTest::keyClicks(password, p);
    }
};

} // namespace

TEST_F(LoginTest, OpensOnTheSignInScreenWithTheEmailFocused)
{
    // Focus may arrive after the screen is shown, so it is awaited rather than checked at once.
    EXPECT_TRUE(waitUntil([&] { return email->hasFocus(); }, 5s));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("loginTitle"))->text(), QStringLiteral("Connexion"));
    EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("loginFooter"))->text(), QStringLiteral("Quillmar Desktop · version 0.5.10"));
    EXPECT_EQ(shownError(), QString());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // Every control can be found and named by assistive technology.
    int controls = 0;
    for (QWidget* w : screen->findChildren<QWidget*>()) {
        if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractButton*>(w))
            continue;
        ++controls;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << w->metaObject()->className() << " " << w->objectName().toStdString();
        // The icon buttons inside the fields are named by their actions.
        if (!qobject_cast<QLineEdit*>(w->parentWidget())) {
            EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
        }
    }
    // At least eight controls, counted as the inline comment lists; extra controls do not fail the
    // test.
    EXPECT_GE(controls, 8); // 2 fields, 3 icons in them, the button, 2 language segments
}

TEST_F(LoginTest, MissingFieldsAreRefusedWithoutARequest)
{
    // An email of only spaces counts as missing, as does an empty password or both; the screen
    // never becomes busy for these cases.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("   "), QStringLiteral("secret")},
        {QStringLiteral("gerant@atlas.ma"), QString()},
        {QString(), QString()},
    };
    for (const auto& [e, p] : cases) {
        SCOPED_TRACE(e.toStdString());
        type(e, p);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(shownError(), kMissing);
        EXPECT_FALSE(screen->busy());
    }
    // Return in the email field runs the same check.
    QTest::keyClick(email, Qt::Key_Return);
    EXPECT_EQ(shownError(), kMissing);
    // None of the four attempts reached the server.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(LoginTest, RefusedCredentialsShowTheServersMessageAndKeepTheFields)
{
    // The 300 ms delay keeps the request pending long enough to check the busy state right after
    // Return.
    server.on(kLogin, ScriptedReply::json(401, {{QStringLiteral("error"), QStringLiteral("invalid_credentials")},
                                                {QStringLiteral("message"), QStringLiteral("Email ou mot de passe incorrect.")}})
                          .after(300ms));
    // The spaces around the email are trimmed in the request but left in the field.
    type(QStringLiteral(" gerant@atlas.ma "), QStringLiteral("mauvais"));
    QTest::keyClick(password, Qt::Key_Return);

    // Busy: the button is disabled and shows the spinner instead of its label.
    EXPECT_TRUE(screen->busy());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("loginSpinner"))->isVisible());

    // When the refusal arrives the busy state ends, the server's message is shown and the button
    // gets its label back.
    ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));
    EXPECT_EQ(shownError(), QStringLiteral("Email ou mot de passe incorrect."));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Se connecter"));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("loginSpinner"))->isVisible());
    EXPECT_EQ(email->text(), QStringLiteral(" gerant@atlas.ma "));
    EXPECT_EQ(password->text(), QStringLiteral("mauvais"));
    ASSERT_EQ(server.count(kLogin), 1);
    // Exactly one request was sent, and its JSON email is the trimmed address.
    EXPECT_EQ(server.requests().first().json().value(QStringLiteral("email")).toString(), QStringLiteral("gerant@atlas.ma"));
    EXPECT_FALSE(session().isSignedIn());
}

TEST_F(LoginTest, FailuresOtherThanARefusal)
{
    // An unreadable answer: the session's own message.
    server.queue(kLogin, ScriptedReply::raw(502, "<html/>", "text/html"));
    type(QStringLiteral("gerant@atlas.ma"), QStringLiteral("x"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));
    EXPECT_EQ(shownError(), QStringLiteral("Réponse inattendue du serveur (502)."));

    // Server unreachable at the first sign-in on this computer.
    server.close();
    QTest::mouseClick(button, Qt::LeftButton);
    // Checked right after the click, while the request is in flight: the old 502 message must
    // already be gone.
    EXPECT_EQ(shownError(), QString()) << "the error is cleared while signing in";
    ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));
    EXPECT_EQ(shownError(), QStringLiteral("Connexion à Internet requise pour la première connexion sur cet ordinateur."));
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(LoginTest, TheServersMessageIsShownAsWrittenNotAsMarkup)
{
    // A refusal whose message is markup naming the large picture.
    const QString message = markupMessage(dir);
    server.on(kLogin, ScriptedReply::json(401, {{QStringLiteral("error"), QStringLiteral("invalid_credentials")},
                                                {QStringLiteral("message"), message}}));
    type(QStringLiteral("gerant@atlas.ma"), QStringLiteral("x"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !screen->busy(); }));
    EXPECT_EQ(shownError(), message);
    expectShownAsWritten(screen->findChild<QLabel*>(QStringLiteral("loginErrorText")), message);
}

TEST_F(LoginTest, SuccessfulSignInReplacesTheScreenByTheShell)
{
    server.on(kLogin, ScriptedReply::json(loginAnswer(7)));
    type(QStringLiteral("gerant@atlas.ma"), QStringLiteral("bon"));
    QTest::keyClick(email, Qt::Key_Return);
    // Success shows up as the root rebuilding its home with the signed-in page, the stub.
    ASSERT_TRUE(waitUntil([&] { return root->home() && root->home()->objectName() == QLatin1String("shellStub"); }));
    EXPECT_TRUE(session().isSignedIn());
    EXPECT_EQ(session().agencyName(), QStringLiteral("Atlas Cars"));
}

TEST_F(LoginTest, EnterWhileBusyStartsAnotherSignIn)
{
    // Delayed 300 ms so the second Return comes while the first request is still pending.
    server.on(kLogin, ScriptedReply::json(401, {{QStringLiteral("message"), QStringLiteral("Non.")}}).after(300ms));
    type(QStringLiteral("gerant@atlas.ma"), QStringLiteral("x"));
    QTest::keyClick(password, Qt::Key_Return);
    QTest::keyClick(password, Qt::Key_Return);
    // Two requests arrive: on this screen Return while busy is not ignored, unlike in the
    // reconnect dialog below.
    ASSERT_TRUE(waitUntil([&] { return server.count(kLogin) == 2; }));
    ASSERT_TRUE(waitUntil([&] { return !screen->busy() && !shownError().isEmpty(); }));
}

TEST_F(LoginTest, EyeButtonFlipsThePasswordVisibility)
{
    // The eye is a QAction found by object name; its icon is kept in a property named iconName.
    auto* eye = screen->findChild<QAction*>(QStringLiteral("loginPasswordToggle"));
    ASSERT_NE(eye, nullptr);
    EXPECT_TRUE(screen->passwordHidden());
    EXPECT_EQ(eye->property("iconName").toString(), QStringLiteral("eye"));
    EXPECT_EQ(eye->toolTip(), QStringLiteral("Afficher le mot de passe"));

    // Each trigger flips the echo mode, icon and tooltip together.
    eye->trigger();
    EXPECT_FALSE(screen->passwordHidden());
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->property("iconName").toString(), QStringLiteral("eye-off"));
    EXPECT_EQ(eye->toolTip(), QStringLiteral("Masquer le mot de passe"));

    eye->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(eye->property("iconName").toString(), QStringLiteral("eye"));
}

TEST_F(LoginTest, LanguageToggleRebuildsTheScreenInArabic)
{
    auto* ar = screen->findChild<QAbstractButton*>(QStringLiteral("langAr"));
    ASSERT_NE(ar, nullptr);
    QTest::mouseClick(ar, Qt::LeftButton);
    // Clicking the Arabic segment rebuilds the home with a new sign-in screen, so the test waits
    // for a LoginScreen that differs from the old one.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<LoginScreen*>(root->home()) && root->home() != screen; }));
    auto* again = qobject_cast<LoginScreen*>(root->home());
    EXPECT_EQ(AppLang::current(), QStringLiteral("ar"));
    EXPECT_EQ(again->findChild<QLabel*>(QStringLiteral("loginTitle"))->text(), QStringLiteral("تسجيل الدخول"));
    EXPECT_EQ(again->layoutDirection(), Qt::RightToLeft);
    // The rebuilt screen's own toggle shows Arabic as checked.
    EXPECT_TRUE(again->findChild<QAbstractButton*>(QStringLiteral("langAr"))->isChecked());
}

namespace {

struct ReconnectTest : UiEnv {
    // Filled when the dialog's wait ends: true after a matching sign-in, false after cancel or
    // close.
    Pending<bool> result;
    ReconnectDialog* dialog = nullptr;

    void SetUp() override
    {
        // A stored session for agency 7 that needs login, written before the root is shown.
        store().kvSet(QStringLiteral("session.access"), QStringLiteral("A1"));
        store().kvSet(QStringLiteral("session.refresh"), QStringLiteral("R1"));
        store().kvSet(QStringLiteral("session.agency"), QStringLiteral(R"({"id":7,"name":"Atlas Cars"})"));
        store().kvSet(QStringLiteral("session.needs_login"), QStringLiteral("1"));
        showRoot(loginOrShellStub);
        // start runs the dialog's asynchronous wait and records its outcome into result.
        start(showReconnectDialog(root->home()), result);
        dialog = root->findChild<ReconnectDialog*>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isModal());
    }

    void TearDown() override
    {
        // Closing the window ends a dialog still open; its wait must end before `result` goes.
        delete root;
        root = nullptr;
        EXPECT_TRUE(waitUntil([&] { return result.done; }));
    }

    // Both helpers look controls up by object name inside the dialog.
    QLineEdit* field(const char* name) { return dialog->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    QPushButton* action(const char* name) { return dialog->findChild<QPushButton*>(QString::fromLatin1(name)); }

    void type(const QString& e, const QString& p)
    {
        QTest::keyClicks(field("reconnectEmail"), e);
        QTest::keyClicks(field("reconnectPassword"), p);
    }

    QString shownError() { return dialog->findChild<QLabel*>(QStringLiteral("reconnectError"))->text(); }
};

} // namespace

TEST_F(ReconnectTest, SignsTheSameAgencyInAgain)
{
    // The email starts empty even though a session is stored.
    EXPECT_EQ(field("reconnectEmail")->text(), QString());
    EXPECT_EQ(field("reconnectPassword")->echoMode(), QLineEdit::Password);
    server.on(kLogin, ScriptedReply::json(loginAnswer(7)));
    type(QStringLiteral("gerant@atlas.ma"), QStringLiteral("bon"));
    // A guarded pointer that becomes null once the dialog has deleted the field, which the last
    // check waits for.
    QPointer<QLineEdit> password = field("reconnectPassword");
    QTest::keyClick(password, Qt::Key_Return);

    ASSERT_TRUE(waitUntil([&] { return result.done; }));
    EXPECT_EQ(result.value, true);
    // The stored access token is replaced by the one in the answer, and the needs-login flag
    // clears.
    EXPECT_EQ(session().accessToken(), QStringLiteral("A5"));
    EXPECT_FALSE(session().needsLogin());
    EXPECT_TRUE(waitUntil([&] { return password.isNull(); })) << "the text inputs are released on close";
}

TEST_F(ReconnectTest, RefusalsKeepTheDialogOpenWithTheirMessage)
{
    struct Case {
        ScriptedReply reply;
        QString message;
    };
    // Agency 8 differs from the stored 7, so even a successful answer is refused with the agency
    // message; a plain 401 and a markup 401 follow.
    const QList<Case> cases{
        {ScriptedReply::json(loginAnswer(8)),
         QStringLiteral("Ce compte appartient à une autre agence. Pour changer d'agence, déconnectez-vous d'abord.")},
        {ScriptedReply::json(401, {{QStringLiteral("message"), QStringLiteral("Email ou mot de passe incorrect.")}}),
         QStringLiteral("Email ou mot de passe incorrect.")},
        {ScriptedReply::json(401, {{QStringLiteral("message"), markupMessage(dir)}}), markupMessage(dir)},
    };
    type(QStringLiteral("autre@agence.ma"), QStringLiteral("x"));
    // Each case is queued for one click. Afterwards the dialog stays open and ready, and the
    // stored session is neither replaced nor wiped.
    for (const Case& c : cases) {
        server.queue(kLogin, c.reply);
        QTest::mouseClick(action("reconnectSubmit"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
        EXPECT_EQ(shownError(), c.message);
        expectShownAsWritten(dialog->findChild<QLabel*>(QStringLiteral("reconnectError")), c.message);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(action("reconnectSubmit")->isEnabled());
        EXPECT_EQ(session().accessToken(), QStringLiteral("A1")) << "nothing is stored or wiped";
        EXPECT_TRUE(session().needsLogin());
    }
    // With the server closed, the dialog shows its own shorter network message, and the wait still
    // does not end.
    server.close();
    QTest::mouseClick(action("reconnectSubmit"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
    EXPECT_EQ(shownError(), QStringLiteral("Connexion à Internet requise."));
    EXPECT_FALSE(result.done);
}

TEST_F(ReconnectTest, MissingFieldsAndCancel)
{
    // Only spaces in the email and no password, so the attempt is refused locally.
    QTest::keyClicks(field("reconnectEmail"), QStringLiteral("  "));
    QTest::mouseClick(action("reconnectSubmit"), Qt::LeftButton);
    EXPECT_EQ(shownError(), kMissing);
    EXPECT_TRUE(server.requests().isEmpty());

    // Cancel ends the wait with false and keeps the stored tokens.
    QTest::mouseClick(action("reconnectCancel"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result.done; }));
    EXPECT_EQ(result.value, false);
    EXPECT_EQ(session().accessToken(), QStringLiteral("A1"));
}

TEST_F(ReconnectTest, WhileBusyNothingElseHappens)
{
    // The 400 ms delay keeps the dialog busy while a second Return and an Escape are tried.
    server.on(kLogin, ScriptedReply::json(loginAnswer(7)).after(400ms));
    type(QStringLiteral("gerant@atlas.ma"), QStringLiteral("bon"));
    QTest::keyClick(field("reconnectPassword"), Qt::Key_Return);
    EXPECT_TRUE(dialog->busy());
    EXPECT_FALSE(action("reconnectCancel")->isEnabled());
    EXPECT_FALSE(action("reconnectSubmit")->isEnabled());
    QTest::keyClick(field("reconnectPassword"), Qt::Key_Return); // returns at once
    QTest::keyClick(dialog, Qt::Key_Escape);                     // cannot cancel now
    EXPECT_TRUE(dialog->isVisible());

    ASSERT_TRUE(waitUntil([&] { return result.done; }));
    EXPECT_EQ(result.value, true);
    // Only one sign-in request went out.
    EXPECT_EQ(server.count(kLogin), 1);
}

TEST_F(ReconnectTest, ClosingTheWindowUnderTheDialogEndsTheWait)
{
    // With no answer given, deleting the root ends the dialog's wait with false.
    delete root;
    root = nullptr;
    ASSERT_TRUE(waitUntil([&] { return result.done; }));
    EXPECT_EQ(result.value, false);
}
