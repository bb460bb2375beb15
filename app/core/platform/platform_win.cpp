// Windows implementation of the platform layer.
#include "platform.h"

#ifdef Q_OS_WIN
#include <QCoroProcess>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QWindow>

#include <windows.h>
#include <dwmapi.h>

namespace quillmar {

namespace {

// The attribute number passed to DwmSetWindowAttribute in applyTitleBarTheme, with a BOOL that
// asks for a dark or a light caption.
constexpr DWORD kUseImmersiveDarkMode = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE

class WindowsPlatform final : public Platform {
public:
    QCoro::Task<QString> machineIdQueryOutput() override
    {
        QProcess reg;
        reg.setProgram(QStringLiteral("reg"));
        reg.setArguments({QStringLiteral("query"), QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Cryptography"),
                          QStringLiteral("/v"), QStringLiteral("MachineGuid")});
        // A null standard input, so that reg cannot block waiting to read input.
        reg.setStandardInputFile(QProcess::nullDevice());
        reg.start();
        // Each failure (not started, not done within 30 seconds, abnormal exit or non-zero code)
        // yields the empty string that the interface defines as nothing read.
        if (!co_await qCoro(reg).waitForStarted())
            co_return QString();
        if (!co_await qCoro(reg).waitForFinished(std::chrono::seconds(30)))
            co_return QString();
        if (reg.exitStatus() != QProcess::NormalExit || reg.exitCode() != 0)
            co_return QString();
        // The whole output, header lines included, is left to the parser shared with Linux.
        co_return QString::fromLocal8Bit(reg.readAllStandardOutput());
    }

    QString hostName() override { return QSysInfo::machineHostName(); }
    QString osVersion() override { return QSysInfo::prettyProductName(); }
    QString userName() override { return qEnvironmentVariable("USERNAME"); }

    QString appSupportDir() override
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }

    bool openWithSystem(const QString& pathOrUrl) override
    {
        return QProcess::startDetached(QStringLiteral("explorer.exe"), {pathOrUrl});
    }

    std::optional<bool> prefersDarkTitleBar() override
    {
        QSettings personalize(
            QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
            QSettings::NativeFormat);
        // An absent value gives nullopt, and applyTitleBarTheme then leaves the window as it is.
        const QVariant v = personalize.value(QStringLiteral("AppsUseLightTheme"));
        if (!v.isValid())
            return std::nullopt;
        // Only 0 means dark; any other number means light, and text that is not a number converts
        // to 0 and so to dark.
        return v.toInt() == 0;
    }

    void applyTitleBarTheme(QWindow* window) override
    {
        // Read from the registry on each call, so windows themed after a change of setting follow
        // the new setting.
        const auto dark = prefersDarkTitleBar();
        if (!window || !dark)
            return;
        const BOOL value = *dark ? TRUE : FALSE;
        // winId creates the native window when it has none yet, so this can run before the window
        // is shown.
        DwmSetWindowAttribute(reinterpret_cast<HWND>(window->winId()), kUseImmersiveDarkMode, &value, sizeof value);
    }

    QByteArray foregroundGrant(qint64 pid) override
    {
        // Only the foreground process (this one: the user just started it) may
        // hand the foreground to another.
        AllowSetForegroundWindow(static_cast<DWORD>(pid));
        // Windows needs nothing handed over, and takeForeground here ignores its grant.
        return {};
    }

    void takeForeground(QWindow* window, const QByteArray&) override
    {
        if (!window)
            return;
        // SetForegroundWindow can succeed once the other program's foregroundGrant has allowed
        // this process; a minimised window is restored first so that it is shown.
        window->requestActivate();
        const HWND hwnd = reinterpret_cast<HWND>(window->winId());
        if (IsIconic(hwnd))
            ShowWindow(hwnd, SW_RESTORE);
        SetForegroundWindow(hwnd);
    }

    QString cipherLibraryFileName() const override { return QStringLiteral("sqlite3mc_icu_x64.dll"); }
    QString platformSqliteLibrary() const override { return QStringLiteral("winsqlite3.dll"); }
};

} // namespace

// Called by Platform::current in platform.cpp on its first use without an override.
Platform* makeSystemPlatform()
{
    return new WindowsPlatform;
}

} // namespace quillmar
#endif
