/*
 * Turns a re-sign-in dialog into one boolean that a coroutine can wait for. submit checks the
 * input, marks the dialog busy and starts the reconnect coroutine, which either accepts the dialog
 * or shows the failure and clears busy. done and the destructor both go through report, so
 * closedWith fires once. showReconnectDialog hands that signal to a DialogOutcome it owns and
 * suspends until the outcome is settled.
 */
#include "ui/reconnect_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

#include "app_scope.h"
#include "core/failure.h"
#include "core/session.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"

namespace quillmar {

namespace detail {

/// Outlives the dialog: holds its outcome for the coroutine that waits.
class DialogOutcome : public QObject {
    Q_OBJECT
public:
    // Set when closedWith has arrived, so a result reported before the wait starts is not lost.
    bool settled = false;
    bool value = false;

signals:
    void done();
};

} // namespace detail

ReconnectDialog::ReconnectDialog(Session& session, QWidget* parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("reconnectDialog"));
    setWindowTitle(quillmar::tr(QStringLiteral("Se reconnecter")));
    setModal(true);
    // With WA_DeleteOnClose the dialog frees itself when closed, which is why the outcome is kept
    // in a separate object owned by the waiting coroutine.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(0);

    auto* title = new QLabel(quillmar::tr(QStringLiteral("Se reconnecter")), this);
    title->setObjectName(QStringLiteral("reconnectTitle"));
    title->setProperty("role", QStringLiteral("heading"));
    QFont tf(AppTheme::headingFamily());
    tf.setPointSizeF(15);
    tf.setBold(true);
    title->setFont(tf);
    layout->addWidget(title);
    layout->addSpacing(16);

    auto* content = new QWidget(this);
    content->setFixedWidth(380);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_email = new QLineEdit(content);
    m_email->setObjectName(QStringLiteral("reconnectEmail"));
    m_email->setAccessibleName(quillmar::tr(QStringLiteral("Email")));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    auto* emailLabel = new QLabel(quillmar::tr(QStringLiteral("Email")), content);
    emailLabel->setBuddy(m_email);
    column->addWidget(emailLabel);
    column->addWidget(m_email);
    column->addSpacing(8);

    m_password = new QLineEdit(content);
    m_password->setObjectName(QStringLiteral("reconnectPassword"));
    m_password->setAccessibleName(quillmar::tr(QStringLiteral("Mot de passe")));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_password->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;")); // "•"
    auto* passwordLabel = new QLabel(quillmar::tr(QStringLiteral("Mot de passe")), content);
    passwordLabel->setBuddy(m_password);
    column->addWidget(passwordLabel);
    column->addWidget(m_password);

    m_errorText = new QLabel(content);
    m_errorText->setObjectName(QStringLiteral("reconnectError"));
    m_errorText->setProperty("role", QStringLiteral("error"));
    // Server messages are shown as written, never interpreted as markup.
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setStyleSheet(QStringLiteral("color: %1; font-size: 9pt;").arg(AppTheme::error.name()));
    m_errorText->hide();
    column->addSpacing(6);
    column->addWidget(m_errorText);
    layout->addWidget(content);
    layout->addSpacing(20);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(quillmar::tr(QStringLiteral("Annuler")), this);
    m_cancel->setObjectName(QStringLiteral("reconnectCancel"));
    m_cancel->setProperty("role", QStringLiteral("secondary"));
    m_submit = new QPushButton(quillmar::tr(QStringLiteral("Se connecter")), this);
    m_submit->setObjectName(QStringLiteral("reconnectSubmit"));
    for (QPushButton* b : {m_cancel, m_submit}) {
        b->setAccessibleName(b->text());
        b->setAutoDefault(false); // Enter is handled by the fields, once
        b->setDefault(false);
    }
    actions->addWidget(m_cancel);
    actions->addWidget(m_submit);
    layout->addLayout(actions);

    // Cancel goes through the overridden reject, so it is ignored while a request is in flight;
    // the submit button and Enter in either field share the one submit path.
    connect(m_cancel, &QPushButton::clicked, this, &ReconnectDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, &ReconnectDialog::submit);
    connect(m_email, &QLineEdit::returnPressed, this, &ReconnectDialog::submit);
    connect(m_password, &QLineEdit::returnPressed, this, &ReconnectDialog::submit);
    m_email->setFocus(Qt::OtherFocusReason);
}

ReconnectDialog::~ReconnectDialog()
{
    // Covers destruction without done, for example with the parent window, so the waiter still
    // receives false. After a normal close m_reported is already set and this does nothing.
    report(false);
}

void ReconnectDialog::report(bool signedInAgain)
{
    if (m_reported)
        return;
    m_reported = true;
    emit closedWith(signedInAgain);
}

void ReconnectDialog::done(int result)
{
    // The outcome is reported before the base class closes the dialog and, through
    // WA_DeleteOnClose, deletes it. Any result other than Accepted counts as false.
    report(result == QDialog::Accepted);
    QDialog::done(result);
}

void ReconnectDialog::reject()
{
    // Escape and the window's close button also end up in reject, so none of them can close the
    // dialog mid-request.
    if (m_busy)
        return;
    QDialog::reject();
}

void ReconnectDialog::setBusy(bool busy)
{
    // Only the buttons are disabled; the fields stay editable, and a returnPressed while busy is
    // dropped by the check at the top of submit.
    m_busy = busy;
    m_cancel->setEnabled(!busy);
    m_submit->setEnabled(!busy);
}

void ReconnectDialog::setError(const QString& text)
{
    m_error = text;
    m_errorText->setText(text);
    m_errorText->setVisible(!text.isEmpty());
}

void ReconnectDialog::submit()
{
    if (m_busy)
        return;
    const QString email = m_email->text();
    const QString password = m_password->text();
    // Only the email is trimmed: a password made of spaces is still sent as typed.
    if (email.trimmed().isEmpty() || password.isEmpty()) {
        setError(quillmar::tr(QStringLiteral("Saisissez votre email et votre mot de passe.")));
        return;
    }
    setBusy(true);
    setError({});
    // The returned task is not awaited: the coroutine runs on its own while the dialog stays
    // responsive.
    reconnect(email, password); // settles by itself; every failure is shown here
}

QCoro::Task<> ReconnectDialog::reconnect(QString email, QString password)
{
    // The dialog can be deleted while the request is pending; the QPointer tells afterwards
    // whether this may still be touched, and the session reference is taken before suspending for
    // the same reason.
    QPointer<ReconnectDialog> self(this);
    Session& session = m_session;
    QString error;
    try {
        co_await session.reconnect(std::move(email), std::move(password));
    } catch (const SessionFailure& f) {
        error = quillmar::tr(f.message());
    } catch (const OfflineFailure&) {
        error = quillmar::tr(QStringLiteral("Connexion à Internet requise."));
    } catch (const Failure& f) {
        error = quillmar::tr(f.message());
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // An empty error means the request completed: busy is cleared and accept reports true and
    // closes the dialog.
    if (error.isEmpty()) {
        m_busy = false;
        accept();
        co_return;
    }
    setError(error);
    setBusy(false);
}

QCoro::Task<bool> showReconnectDialog(QWidget* context)
{
    Session& session = AppScope::of(context).session();
    auto* dialog = new ReconnectDialog(session, context->window());
    // The outcome lives in the coroutine frame, not in the dialog, so it survives the dialog's
    // deletion; the connection is tied to it.
    auto outcome = std::make_shared<detail::DialogOutcome>();
    QObject::connect(dialog, &ReconnectDialog::closedWith, outcome.get(), [o = outcome.get()](bool value) {
        o->settled = true;
        o->value = value;
        emit o->done();
    });
    dialog->show();
    // If closedWith already fired, done was emitted before anyone listened and waiting on it would
    // never resume, so the flag is checked first.
    if (!outcome->settled)
        co_await qCoro(outcome.get(), &detail::DialogOutcome::done);
    co_return outcome->value;
}

} // namespace quillmar

#include "reconnect_dialog.moc"
