#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillmar {

class Spinner;

/// The full-window sign-in screen shown while the session is signed out: the
/// brand panel on the left, the sign-in form on the right. A successful
/// sign-in makes the session notify and the root replaces this screen; the
/// screen itself never navigates. Reaches the session through `AppScope`.
class QUILLMAR_EXPORT LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(QWidget* parent = nullptr);

    /// With an empty (trimmed) email or an empty password shows "Saisissez
    /// votre email et votre mot de passe." and sends nothing; otherwise signs
    /// in, busy meanwhile, and shows the failure's text when it fails. No busy
    /// guard of its own: only the button is disabled while busy.
    void submit();

    bool busy() const { return m_busy; }
    /// The error shown in the red box ("" when none), as displayed.
    QString error() const { return m_error; }
    bool passwordHidden() const { return m_passwordHidden; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> signIn(QString email, QString password);
    void setBusy(bool busy);
    void setError(const QString& text);
    void setPasswordHidden(bool hidden);

    QLineEdit* m_email = nullptr;
    QLineEdit* m_password = nullptr;
    QAction* m_eye = nullptr;
    QFrame* m_errorBox = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_submit = nullptr;
    Spinner* m_spinner = nullptr;
    bool m_busy = false;
    bool m_passwordHidden = true;
    bool m_focused = false;
    QString m_error;
};

/// The page the root shows while the session is signed out.
QUILLMAR_EXPORT QWidget* makeLoginScreen(QWidget* parent);

/// A small white progress ring, turning while shown.
class QUILLMAR_EXPORT Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent = nullptr, QColor color = Qt::white);
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QColor m_color;
    int m_angle = 0;
    int m_timer = 0;
};

} // namespace quillmar
