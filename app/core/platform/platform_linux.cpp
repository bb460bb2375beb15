// Linux implementation of the platform layer: the real equivalents of what the
// program asks of Windows.
#include "platform.h"

#include <QCoroProcess>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QWindow>

namespace quillmar {

namespace {

class LinuxPlatform final : public Platform {
public:
    LinuxPlatform()
    {
        // The desktop's colour scheme as Qt reports it through the platform
        // theme's palette, read before the program applies its own palette.
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            const QColor window = app->palette().color(QPalette::Window);
            m_dark = window.lightnessF() < 0.5;
        }
    }

    QCoro::Task<QString> machineIdQueryOutput() override
    {
        // The machine's own identifier stands in for the registry's MachineGuid;
        // it is written in reg's output shape so that one parser serves both.
        for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            QFile f(QString::fromLatin1(path));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString id = QString::fromUtf8(f.readAll()).trimmed();
            if (!id.isEmpty())
                co_return QStringLiteral("\n    MachineGuid    REG_SZ    %1\n\n").arg(id);
        }
        co_return QString();
    }

    QString hostName() override { return QSysInfo::machineHostName(); }
    QString osVersion() override { return QSysInfo::prettyProductName(); }

    QString userName() override
    {
        if (qEnvironmentVariableIsSet("USERNAME"))
            return qEnvironmentVariable("USERNAME");
        return qEnvironmentVariable("USER");
    }

    QString appSupportDir() override
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    }

    bool openWithSystem(const QString& pathOrUrl) override
    {
        return QProcess::startDetached(QStringLiteral("xdg-open"), {pathOrUrl});
    }

    std::optional<bool> prefersDarkTitleBar() override { return m_dark; }

    void applyTitleBarTheme(QWindow* window) override
    {
        // The window manager draws the title bar here; the scheme is recorded on
        // the window so that decorations that honour it (and tests) can read it.
        if (window && m_dark)
            window->setProperty("quillmarDarkTitleBar", *m_dark);
    }

    QByteArray foregroundGrant(qint64) override
    {
        // Focus-stealing prevention lets a window come forward with the token of
        // the user's action that started this program; the running one uses it.
        for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
            const QByteArray token = qgetenv(name);
            if (!token.isEmpty())
                return token;
        }
        return {};
    }

    void takeForeground(QWindow* window, const QByteArray& grant) override
    {
        if (!window)
            return;
        // The Wayland integration activates with the token it finds in the
        // environment (and clears it); on X11 the request carries the user's time.
        if (!grant.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", grant);
        window->requestActivate();
    }

    QString cipherLibraryFileName() const override { return QStringLiteral("libsqlite3mc.so"); }
    QString platformSqliteLibrary() const override { return QStringLiteral("libsqlite3.so.0"); }

private:
    std::optional<bool> m_dark;
};

} // namespace

Platform* makeSystemPlatform()
{
    return new LinuxPlatform;
}

} // namespace quillmar
