#pragma once

#include <QDialog>
#include <QString>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quillmar {

class Session;

/// The modal dialog that signs the same agency in again after the server
/// refused the stored tokens, without wiping anything. Deleted when closed
/// (its text inputs with it).
class QUILLMAR_EXPORT ReconnectDialog : public QDialog {
    Q_OBJECT
public:
    ReconnectDialog(Session& session, QWidget* parent);
    ~ReconnectDialog() override;

    /// Returns at once while busy. With an empty (trimmed) email or an empty
    /// password shows "Saisissez votre email et votre mot de passe.";
    /// otherwise reconnects, closing with true on success and showing the
    /// failure's text otherwise.
    void submit();

    bool busy() const { return m_busy; }
    /// The error shown under the fields ("" when none), as displayed.
    QString error() const { return m_error; }

signals:
    /// Emitted once: true when the user signed in again, false when the dialog
    /// was cancelled or destroyed.
    void closedWith(bool signedInAgain);

public slots:
    void done(int result) override;
    /// Cancels, except while busy.
    void reject() override;

private:
    QCoro::Task<> reconnect(QString email, QString password);
    void setBusy(bool busy);
    void setError(const QString& text);
    void report(bool signedInAgain);

    Session& m_session;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
    bool m_busy = false;
    bool m_reported = false;
    QString m_error;
};

/// Opens the reconnect dialog over `context`'s window (session found through
/// `AppScope`) and completes when it closes: true when the user signed in
/// again, false when cancelled.
QUILLMAR_EXPORT QCoro::Task<bool> showReconnectDialog(QWidget* context);

} // namespace quillmar
