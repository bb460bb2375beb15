#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"

class QProgressBar;
class QVBoxLayout;
class QWidget;

namespace quillmar {

class Button;
class Services;
class Text;

/// The update dialog: the version the update service found, its notes and
/// what happens to the unsent work, with "Installer maintenant" (download,
/// hand-over to the replacement script, end of the program) and "Plus tard".
/// Where the platform cannot install by itself, it says why and offers
/// "Télécharger le paquet" instead, which shows the package in its folder.
/// Follows the service's `info` and `progress` while open. Cannot be closed
/// while installing.
class QUILLMAR_EXPORT UpdateDialog : public QDialog {
    Q_OBJECT
public:
    UpdateDialog(Services& services, QWidget* parent);

    bool installing() const { return m_installing; }
    /// The last failure shown in the red box ("" when none).
    QString errorText() const { return m_error.value_or(QString()); }

    /// Downloads the update known at the time of the call and starts its
    /// installation; on success the program ends with exit code 0, otherwise
    /// the failure is shown and the dialog can be used again.
    QCoro::Task<> install();
    /// Where the package cannot be installed by itself: downloads it (with
    /// its progress) and shows it in its folder; again, shows it once more.
    QCoro::Task<> downloadPackage();
    /// The package downloaded by `downloadPackage` ("" before).
    QString packagePath() const { return m_package; }

    /// How the program ends once the replacement script runs (default:
    /// QCoreApplication::exit); tests replace it, an empty function restores it.
    static void setProgramExit(std::function<void(int code)> exit);

public slots:
    /// Closes, except while installing.
    void reject() override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    /// Downloads the package, then installs it or (`installAfter` false) shows it in its folder.
    QCoro::Task<> proceed(bool installAfter);
    void refresh();
    void fitHeight();
    void rebuildNotes(const QStringList& notes);

    Services& m_services;
    bool m_installing = false; ///< or downloading the package
    std::optional<QString> m_error;
    QStringList m_shownNotes;
    QString m_package;

    QWidget* m_upToDate = nullptr;
    QWidget* m_offer = nullptr;
    Text* m_title = nullptr;
    Text* m_current = nullptr;
    QWidget* m_notesBox = nullptr;
    QVBoxLayout* m_notesList = nullptr;
    Text* m_consequence = nullptr;
    QWidget* m_progressBox = nullptr;
    QProgressBar* m_progressBar = nullptr;
    Text* m_progressText = nullptr;
    QWidget* m_errorBox = nullptr;
    Text* m_errorLabel = nullptr;
    Button* m_later = nullptr;
    Button* m_install = nullptr;
};

/// Opens the update dialog over `context` (its services found through
/// `AppScope`) as a modal window and completes when it is closed.
QUILLMAR_EXPORT QCoro::Task<> showUpdateDialog(QWidget* context);

} // namespace quillmar
