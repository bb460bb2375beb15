#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "core/failure.h"
#include "core/http.h"
#include "core/platform/installer.h"
#include "quillmar_export.h"

class QNetworkAccessManager;

namespace quillmar {

/// A newer version offered by a verified manifest.
struct QUILLMAR_EXPORT UpdateInfo {
    QString version;
    QString url;
    QString sha256;  ///< 64 lower-case hexadecimal digits
    qint64 size = 0; ///< bytes; 0 when the manifest gives none
    QStringList notes;

    bool operator==(const UpdateInfo&) const = default;
};

namespace update {

/// The audience every manifest token must name.
inline constexpr char kAudience[] = "quillmar-desktop-update";

/// `other` against `current` on their first three numeric parts ("." between
/// them; a part that is not a number, or is missing, counts as 0): -1 when
/// `other` is lower, 0 when equal, 1 when higher.
QUILLMAR_EXPORT int compareVersions(const QString& current, const QString& other);

/// True when the text is numbers separated by single points ("0.5.11").
QUILLMAR_EXPORT bool isVersionText(const QString& version);

/// True when `pem` is an EC P-256 public key (SubjectPublicKeyInfo, PEM).
QUILLMAR_EXPORT bool isUpdateKey(const QByteArray& pem);

/// True when `signature` (r‖s, 64 bytes) is an ECDSA P-256 / SHA-256
/// signature of `input` under the public key `pem`.
QUILLMAR_EXPORT bool verifyEs256(const QByteArray& input, const QByteArray& signature, const QByteArray& pem);

/// The update a compact manifest token describes, or nothing when the token is
/// refused: a header other than {"typ": "JWT", "alg": "ES256"} (the algorithm
/// is pinned, never taken from the token), a signature that does not verify
/// with `pem`, "exp" / "nbf" that are not numbers or do not allow `now`
/// (seconds since 1970), an audience other than `kAudience` (a text or a list
/// of one text), or a claim of the wrong type (a version that is not numbers
/// and points, a digest that is not 64 hexadecimal digits, a size that is not
/// a whole number from 0).
QUILLMAR_EXPORT std::optional<UpdateInfo> readManifestToken(const QByteArray& token, const QByteArray& pem, qint64 now);

/// The PowerShell script that replaces the program's files (parameters
/// AppPid, Zip, Dest, Exe), written as UTF-8 beside the package.
QUILLMAR_EXPORT QString replacementScript();

/// The arguments of "powershell.exe" that run `script` for the running
/// program `pid` (executable `exe` in `installDir`) with the package `zip`.
QUILLMAR_EXPORT QStringList installerArguments(const QString& script, qint64 pid, const QString& zip,
                                               const QString& installDir, const QString& exe);

} // namespace update

/// Time limits and sizes of the update service (tests shorten them).
struct QUILLMAR_EXPORT UpdateLimits {
    std::chrono::milliseconds interval = std::chrono::seconds(3600); ///< between two checks
    std::chrono::milliseconds check = std::chrono::seconds(15);      ///< the whole manifest exchange
    /// A download fails when no byte arrives for this long: before the head,
    /// and between two pieces of the body.
    std::chrono::milliseconds idle = std::chrono::seconds(30);
    /// Largest package written when neither the manifest nor the answer gives a size.
    qint64 maxPackageBytes = qint64(2) << 30;
};

/// Keeps the program up to date: checks the agency server's signed manifest
/// at `start` and every hour, downloads the package with progress and checks
/// its size and SHA-256, and hands it to the replacement script. Notifies
/// `changed` whenever `info`, `checking` or `progress` move.
class QUILLMAR_EXPORT UpdateService : public QObject {
    Q_OBJECT
public:
    /// `keyPem`: the public key that signs manifests.
    UpdateService(ServerConfig server, QByteArray keyPem, QObject* parent = nullptr);
    ~UpdateService() override;

    /// The newer version found by the last successful check.
    const std::optional<UpdateInfo>& info() const { return m_info; }
    bool checking() const { return m_checking; }
    /// Download progress from 0 to 1; nothing when no download runs.
    std::optional<double> progress() const { return m_progress; }

    /// The running program's version ("0.5.10"); tests may change it.
    QString currentVersion() const { return m_current; }
    void setCurrentVersion(const QString& version) { m_current = version; }
    /// `other` against the current version (see update::compareVersions).
    int compareVersions(const QString& other) const { return update::compareVersions(m_current, other); }

    /// Replaces any running timer with one of `UpdateLimits::interval` that
    /// checks at every tick, and checks once at once (on the next turn of the
    /// event loop).
    void start();
    /// Stops the timer; no notification follows.
    void dispose();

    /// Asks the server for its manifest. Never raises: a failed check keeps
    /// `info` as it was; an answer with no update, or with a version that is
    /// not newer, clears it. A check already running makes this return at once.
    QCoro::Task<> check();

    /// Downloads `info`'s package into `updateDir()` as
    /// "Quillmar-Desktop-<version>.zip" and returns its path once its size and
    /// digest match the manifest. Raises `UpdateFailure` with the text the
    /// user is shown; nothing is left on disk after a failure.
    QCoro::Task<QString> download(UpdateInfo info);

    /// The folder that holds the running executable.
    QString installDir() const;
    /// The folder packages and the script are written to: "quillmar_update"
    /// in the system's temporary folder.
    QString updateDir() const;
    /// True when a file can be written to and deleted from `installDir()`.
    bool canWriteInstallDir() const;
    /// Whether the package can be installed here by itself (the platform's
    /// launcher runs the replacement script); otherwise `installUnavailable`
    /// says why and the package is only downloaded and shown (`reveal`).
    bool canInstall() const { return m_launcher.supported; }
    const QString& installUnavailable() const { return m_launcher.unsupportedReason; }
    /// Shows a downloaded package in the system's file manager.
    void reveal(const QString& file) const;
    /// Starts the replacement script for the package `file` (the caller then
    /// ends the program), or raises `UpdateFailure`: when the install folder
    /// cannot be written (the package is then shown in the file manager), and
    /// where the script cannot run.
    QCoro::Task<> launchInstaller(QString file);

    /// Replaces `info` and `progress` as a check or a download would, and
    /// notifies (tests and the screenshot tool).
    void setState(std::optional<UpdateInfo> info, std::optional<double> progress);

    // Tests.
    void setLimits(const UpdateLimits& limits) { m_limits = limits; }
    void setInstallDir(const QString& dir) { m_installDir = dir; }
    void setUpdateDir(const QString& dir) { m_updateDir = dir; }
    void setLauncher(InstallerLauncher launcher) { m_launcher = std::move(launcher); }
    /// Seconds since 1970 used for "exp" and "nbf" (default: the system clock).
    void setClock(std::function<qint64()> now) { m_now = std::move(now); }

signals:
    void changed();

private:
    void notify();
    void setProgress(std::optional<double> progress);
    QCoro::Task<> checkDetached();

    ServerConfig m_server;
    QByteArray m_key;
    std::unique_ptr<QNetworkAccessManager> m_http;
    QString m_current;
    UpdateLimits m_limits;
    QTimer m_timer;
    std::optional<UpdateInfo> m_info;
    bool m_checking = false;
    std::optional<double> m_progress;
    bool m_disposed = false;
    QString m_installDir;
    QString m_updateDir;
    InstallerLauncher m_launcher;
    std::function<qint64()> m_now;
};

} // namespace quillmar
