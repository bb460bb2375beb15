/*
 * Builds the sign-in screen: a painted brand panel on the left and, on the right, a form column
 * with email, password, an error box and a submit button that hosts a spinner. submit checks the
 * input, switches the screen to busy, clears the error and starts the signIn coroutine. That
 * coroutine awaits the session's sign-in, turns each failure kind into a message, then leaves busy
 * and shows the message, provided the screen still exists. Spinner animates with its own timer
 * only while it is visible, and the password's eye action switches echo mode through
 * setPasswordHidden.
 */
#include "ui/login_screen.h"

#include <QAction>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "app_scope.h"
#include "core/failure.h"
#include "core/session.h"
#include "core/version.h"
#include "i18n.h"
#include "ui/widgets/brand_logo.h"
#include "ui/widgets/lang_toggle.h"
#include "services.h"
#include "theme.h"

namespace quillmar {

namespace {

// Renders the named SVG resource, tinted with the colour, into a square icon of 18 pixels unless
// another size is given.
QIcon svgIcon(const QString& name, const QColor& color, int size = 18)
{
    return QIcon(svgPixmap(QStringLiteral(":/icons/%1.svg").arg(name), QSize(size, size), color));
}

// The muted colour shared by the field icons, the caption and the footer.
const QColor kMuted = AppTheme::mutedText;

/// The left half: the dark diagonal gradient behind the brand.
class BrandPanel : public QWidget {
public:
    explicit BrandPanel(QWidget* parent) : QWidget(parent) {}

protected:
    // The gradient runs corner to corner with stops at 0, 0.55 and 1. It is rebuilt from rect() on
    // every paint, so it follows resizes.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0.0, AppTheme::text);
        g.setColorAt(0.55, AppTheme::gradientMiddle);
        g.setColorAt(1.0, AppTheme::gradientEnd);
        p.fillRect(rect(), g);
    }
};

// One selling point: a 40-pixel translucent square with a 20-pixel white icon, then a wrapping
// label that takes the remaining width (stretch 1).
QWidget* brandPoint(const QString& icon, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    auto* square = new QLabel(row);
    square->setFixedSize(40, 40);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(svgPixmap(QStringLiteral(":/icons/%1.svg").arg(icon), QSize(20, 20), Qt::white));
    square->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.12); border-radius: 10px;"));
    auto* label = new QLabel(quillmar::tr(text), row);
    label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.92); font-weight: 600;"));
    label->setWordWrap(true);
    layout->addWidget(square);
    layout->addWidget(label, 1);
    return row;
}

// Stretch 1 above and 2 below places the content a third of the way down the free height rather
// than in the middle.
QWidget* brand(QWidget* parent)
{
    auto* panel = new BrandPanel(parent);
    panel->setObjectName(QStringLiteral("loginBrand"));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(64, 48, 64, 48);
    layout->setSpacing(0);
    layout->addStretch(1);

    auto* card = new QFrame(panel);
    card->setObjectName(QStringLiteral("loginLogoCard"));
    card->setStyleSheet(QStringLiteral("QFrame#loginLogoCard { background: white; border-radius: 16px; }"));
    auto* cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(18, 12, 22, 12);
    auto* logo = new QLabel(card);
    logo->setObjectName(QStringLiteral("loginLogo"));
    // The logo is drawn at 203 by 60 pixels inside a white rounded card.
    logo->setPixmap(brandLogo(QSize(203, 60)));
    logo->setAccessibleName(QStringLiteral("Quillmar"));
    cardLayout->addWidget(logo);
    // The trailing stretch keeps the card at its own width, pinned to the reading start, instead
    // of spanning the panel.
    auto* cardRow = new QHBoxLayout;
    cardRow->addWidget(card);
    cardRow->addStretch(1);
    layout->addLayout(cardRow);
    layout->addSpacing(40);

    auto* headline = new QLabel(quillmar::tr(QStringLiteral("Votre agence,\nmême sans Internet.")), panel);
    headline->setObjectName(QStringLiteral("loginHeadline"));
    QFont hf(AppTheme::headingFamily());
    hf.setPointSizeF(30);
    hf.setBold(true);
    headline->setFont(hf);
    headline->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(headline);
    layout->addSpacing(18);

    auto* text = new QLabel(quillmar::tr(QStringLiteral("Réservations, contrats, voitures et clients sur votre ordinateur. Tout reste "
                                              "consultable hors ligne et se met à jour dès que la connexion revient.")),
                            panel);
    text->setObjectName(QStringLiteral("loginPitch"));
    text->setWordWrap(true);
    // Capped at 520 pixels so the wrapped pitch keeps short lines on wide windows.
    text->setMaximumWidth(520);
    text->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.78); font-size: 12pt;"));
    layout->addWidget(text);
    layout->addSpacing(32);

    layout->addWidget(brandPoint(QStringLiteral("cloud-off"), QStringLiteral("Fonctionne en ligne et hors ligne"), panel));
    layout->addSpacing(14);
    layout->addWidget(brandPoint(QStringLiteral("lock"), QStringLiteral("Données chiffrées sur ce PC"), panel));
    layout->addStretch(2);
    return panel;
}

// PLACEHOLDER — replace with the shared `LangToggle` from app/ui/widgets once it
// lands (`new LangToggle(parent)`). Two segments, "FR" then "عربية", not translated.

QLabel* fieldLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    // The buddy ties the label to its input field.
    auto* label = new QLabel(quillmar::tr(text), parent);
    label->setBuddy(buddy);
    label->setStyleSheet(QStringLiteral("font-weight: 600;"));
    return label;
}

} // namespace

// Fixed at 18 by 18 pixels and transparent to the mouse, so clicks over it reach the submit button
// it sits on.
Spinner::Spinner(QWidget* parent, QColor color) : QWidget(parent), m_color(color)
{
    setFixedSize(18, 18);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Draws 270 degrees of arc in Qt's sixteenth-of-a-degree units, starting at minus the current
// angle, so the gap turns as the angle grows. The 2-pixel inset keeps the 2.4-wide pen from being
// clipped.
void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, 2.4);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.drawArc(r, -m_angle * 16, 270 * 16);
}

// A timer is started only if none is running, one tick every 40 ms, about 25 frames a second.
void Spinner::showEvent(QShowEvent*)
{
    if (!m_timer)
        m_timer = startTimer(40);
}

// The timer is stopped and its id reset to 0, so the next show starts a new one.
void Spinner::hideEvent(QHideEvent*)
{
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
}

void Spinner::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer)
        return;
    // Each tick turns the arc 24 degrees, so a full turn takes 15 ticks, 600 ms.
    m_angle = (m_angle + 24) % 360;
    update();
}

// The brand panel and the form side share the width 5 to 4, so the brand gets five ninths.
LoginScreen::LoginScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loginScreen"));
    setAttribute(Qt::WA_StyledBackground);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(brand(this), 5);

    // Right half: the language toggle at the reading end of the top edge, the
    // form centred in a column at most 400 pixels wide.
    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("loginFormSide"));
    side->setAttribute(Qt::WA_StyledBackground);
    side->setStyleSheet(QStringLiteral("QWidget#loginFormSide { background: %1; }").arg(AppTheme::background.name()));
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(32, 24, 32, 24);
    auto* top = new QHBoxLayout;
    // The stretch pushes the language toggle to the far end of the top row, the right in
    // left-to-right layouts.
    top->addStretch(1);
    top->addWidget(new LangToggle(side));
    sideLayout->addLayout(top);
    sideLayout->addStretch(1);

    auto* column = new QWidget(side);
    column->setObjectName(QStringLiteral("loginForm"));
    column->setMaximumWidth(400);
    auto* form = new QVBoxLayout(column);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);

    auto* title = new QLabel(quillmar::tr(QStringLiteral("Connexion")), column);
    title->setObjectName(QStringLiteral("loginTitle"));
    title->setProperty("role", QStringLiteral("heading"));
    QFont tf(AppTheme::headingFamily());
    tf.setPointSizeF(22);
    tf.setBold(true);
    title->setFont(tf);
    form->addWidget(title);
    form->addSpacing(6);
    auto* caption = new QLabel(quillmar::tr(QStringLiteral("Utilisez le compte administrateur de votre agence.")), column);
    caption->setObjectName(QStringLiteral("loginCaption"));
    caption->setWordWrap(true);
    caption->setStyleSheet(QStringLiteral("color: %1;").arg(kMuted.name()));
    form->addWidget(caption);
    form->addSpacing(28);

    // The input hints ask on-screen keyboards for email characters without automatic capitals.
    m_email = new QLineEdit(column);
    m_email->setObjectName(QStringLiteral("loginEmail"));
    m_email->setAccessibleName(quillmar::tr(QStringLiteral("Email")));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    QAction* mail = m_email->addAction(svgIcon(QStringLiteral("mail"), kMuted), QLineEdit::LeadingPosition);
    mail->setObjectName(QStringLiteral("loginEmailIcon"));
    mail->setText(quillmar::tr(QStringLiteral("Email")));
    m_email->setMinimumHeight(42);
    form->addWidget(fieldLabel(QStringLiteral("Email"), m_email, column));
    form->addSpacing(6);
    form->addWidget(m_email);
    form->addSpacing(16);

    m_password = new QLineEdit(column);
    m_password->setObjectName(QStringLiteral("loginPassword"));
    m_password->setAccessibleName(quillmar::tr(QStringLiteral("Mot de passe")));
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // Character 8226 is the bullet used to mask each password character.
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;")); // "•"
    QAction* lock = m_password->addAction(svgIcon(QStringLiteral("lock"), kMuted), QLineEdit::LeadingPosition);
    lock->setObjectName(QStringLiteral("loginPasswordIcon"));
    lock->setText(quillmar::tr(QStringLiteral("Mot de passe")));
    // The eye starts with an empty icon; setPasswordHidden fills in its icon and text below.
    m_eye = m_password->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_eye->setObjectName(QStringLiteral("loginPasswordToggle"));
    m_password->setMinimumHeight(42);
    form->addWidget(fieldLabel(QStringLiteral("Mot de passe"), m_password, column));
    form->addSpacing(6);
    form->addWidget(m_password);
    form->addSpacing(16);
    connect(m_eye, &QAction::triggered, this, [this] { setPasswordHidden(!m_passwordHidden); });
    // Must run after m_eye exists, since it sets the eye's icon and text; the password starts
    // hidden.
    setPasswordHidden(true);

    m_errorBox = new QFrame(column);
    m_errorBox->setObjectName(QStringLiteral("loginError"));
    // The error colour is put into the sheet with arg, so labels in the box take it and drop their
    // own background and border.
    m_errorBox->setStyleSheet(AppTheme::sheet(QStringLiteral(
        "QFrame#loginError { background: @errorBoxFill; border: 1px solid @errorBoxBorder; border-radius: 12px; }"
        "QFrame#loginError QLabel { color: %1; background: transparent; border: none; }")
                                  .arg(AppTheme::error.name())));
    auto* errorLayout = new QHBoxLayout(m_errorBox);
    errorLayout->setContentsMargins(12, 10, 12, 10);
    errorLayout->setSpacing(10);
    auto* errorIcon = new QLabel(m_errorBox);
    errorIcon->setPixmap(svgPixmap(QStringLiteral(":/icons/circle-alert.svg"), QSize(18, 18), AppTheme::error));
    errorIcon->setAlignment(Qt::AlignTop);
    m_errorText = new QLabel(m_errorBox);
    m_errorText->setObjectName(QStringLiteral("loginErrorText"));
    // Server messages are shown as written, never interpreted as markup.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    // Selectable so a server message can be copied.
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorLayout->addWidget(errorIcon);
    errorLayout->addWidget(m_errorText, 1);
    // The box stays hidden until setError gets a non-empty text.
    m_errorBox->hide();
    form->addWidget(m_errorBox);
    form->addSpacing(16);

    m_submit = new QPushButton(quillmar::tr(QStringLiteral("Se connecter")), column);
    m_submit->setObjectName(QStringLiteral("loginSubmit"));
    m_submit->setAccessibleName(quillmar::tr(QStringLiteral("Se connecter")));
    m_submit->setMinimumHeight(46);
    m_submit->setCursor(Qt::PointingHandCursor);
    // A layout inside the button centres the spinner between two stretches.
    auto* buttonLayout = new QHBoxLayout(m_submit);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(m_submit);
    m_spinner->setObjectName(QStringLiteral("loginSpinner"));
    buttonLayout->addStretch(1);
    buttonLayout->addWidget(m_spinner);
    buttonLayout->addStretch(1);
    // The spinner shows only while a sign-in is running.
    m_spinner->hide();
    form->addWidget(m_submit);
    form->addSpacing(28);

    auto* footer = new QLabel(trf(QStringLiteral("Quillmar Desktop · version {0}"), {bidi(appVersion())}), column);
    footer->setObjectName(QStringLiteral("loginFooter"));
    footer->setAlignment(Qt::AlignCenter);
    footer->setStyleSheet(QStringLiteral("color: %1; font-size: 9pt;").arg(kMuted.name()));
    form->addWidget(footer);

    // Stretches of 1 around a column of 100 give the column nearly all the width up to its
    // 400-pixel cap; past that the stretches take the rest, centring it.
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(column, 100);
    centre->addStretch(1);
    sideLayout->addLayout(centre);
    sideLayout->addStretch(1);
    root->addWidget(side, 4);

    // Return in either field and a click on the button all lead to submit.
    connect(m_email, &QLineEdit::returnPressed, this, &LoginScreen::submit);
    connect(m_password, &QLineEdit::returnPressed, this, &LoginScreen::submit);
    connect(m_submit, &QPushButton::clicked, this, &LoginScreen::submit);
    setTabOrder(m_email, m_password);
    setTabOrder(m_password, m_submit);
}

// Focus goes to the email field on the first show only; m_focused keeps later shows from moving
// it.
void LoginScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_focused) {
        m_focused = true;
        m_email->setFocus(Qt::OtherFocusReason);
    }
}

// The flag is kept beside the echo mode so the eye's click handler can invert it.
void LoginScreen::setPasswordHidden(bool hidden)
{
    m_passwordHidden = hidden;
    m_password->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // An open eye while the password is hidden (press to show), a struck eye while it shows.
    const QString icon = hidden ? QStringLiteral("eye") : QStringLiteral("eye-off");
    const QString text = quillmar::tr(hidden ? QStringLiteral("Afficher le mot de passe") : QStringLiteral("Masquer le mot de passe"));
    m_eye->setIcon(svgIcon(icon, kMuted));
    m_eye->setProperty("iconName", icon);
    m_eye->setText(text);
    m_eye->setToolTip(text);
}

// Disabling the button blocks repeated clicks; its text is emptied so the spinner shows alone on
// it.
void LoginScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_submit->setEnabled(!busy);
    m_submit->setText(busy ? QString() : quillmar::tr(QStringLiteral("Se connecter")));
    m_spinner->setVisible(busy);
}

// An empty text hides the whole box, so setError({}) clears a previous error.
void LoginScreen::setError(const QString& text)
{
    m_error = text;
    m_errorText->setText(text);
    m_errorBox->setVisible(!text.isEmpty());
}

// The email is checked trimmed but sent as typed; the password is not trimmed, so spaces alone
// count as a password. An email of only spaces stops here with an error.
void LoginScreen::submit()
{
    const QString email = m_email->text();
    const QString password = m_password->text();
    if (email.trimmed().isEmpty() || password.isEmpty()) {
        setError(quillmar::tr(QStringLiteral("Saisissez votre email et votre mot de passe.")));
        return;
    }
    setBusy(true);
    setError({});
    // The returned task is dropped; the coroutine runs on by itself and clears busy and shows any
    // error when it settles.
    signIn(email, password); // settles by itself; every failure is shown here
}

// Each failure kind becomes one message: a SessionFailure's own, a fixed text when offline, and
// other Failure or std::exception types wrapped as unexpected errors. On success the message stays
// empty and no error is shown.
QCoro::Task<> LoginScreen::signIn(QString email, QString password)
{
    QPointer<LoginScreen> self(this);
    Session& session = AppScope::of(this).session();
    QString error;
    try {
        co_await session.signIn(std::move(email), std::move(password));
    } catch (const SessionFailure& f) {
        error = quillmar::tr(f.message());
    } catch (const OfflineFailure&) {
        error = quillmar::tr(QStringLiteral("Connexion à Internet requise pour la première connexion sur cet ordinateur."));
    } catch (const Failure& f) {
        error = quillmar::tr(QStringLiteral("Erreur inattendue : {0}")).replace(QStringLiteral("{0}"), quillmar::tr(f.message()));
    } catch (const std::exception& e) {
        error = quillmar::tr(QStringLiteral("Erreur inattendue : {0}")).replace(QStringLiteral("{0}"), QString::fromUtf8(e.what()));
    }
    // The screen may have been destroyed during the sign-in; then no member is touched.
    if (!self)
        co_return;
    // Busy is cleared on both success and failure so the button works again.
    setBusy(false);
    if (!error.isEmpty())
        setError(error);
}

// Creates the login screen under the given parent.
QWidget* makeLoginScreen(QWidget* parent)
{
    return new LoginScreen(parent);
}

} // namespace quillmar
