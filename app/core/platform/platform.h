#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"

class QWindow;

namespace quillmar {

/// What the program needs from the operating system, behind one interface.
/// `Platform::current()` is the implementation for the running system (Windows
/// or Linux); tests may install their own with `Platform::setCurrent`.
class QUILLMAR_EXPORT Platform {
public:
    virtual ~Platform() = default;

    /// Raw text from which the machine identifier is parsed: on Windows the
    /// standard output of `reg query HKLM\SOFTWARE\Microsoft\Cryptography /v MachineGuid`;
    /// on Linux a line in the same shape built from the machine-id file.
    /// Empty when nothing could be read.
    virtual QCoro::Task<QString> machineIdQueryOutput() = 0;
    virtual QString hostName() = 0;
    virtual QString osVersion() = 0;
    /// The signed-in account name ("USERNAME"; on Linux "USER" when that is absent).
    virtual QString userName() = 0;
    /// The per-user application-support folder (without the program's sub-folder).
    virtual QString appSupportDir() = 0;
    /// Opens a file or an address with the system's viewer; false when that could not start.
    virtual bool openWithSystem(const QString& pathOrUrl) = 0;
    /// True when the desktop asks for dark application windows; empty when unknown.
    virtual std::optional<bool> prefersDarkTitleBar() = 0;
    /// Applies the title-bar theme to a top-level window (see prefersDarkTitleBar).
    virtual void applyTitleBarTheme(QWindow* window) = 0;
    /// In a program that finds its data folder owned by the running program
    /// `pid`: lets that program take the foreground, and returns what it needs
    /// for that, to be handed over with the request (see takeForeground).
    /// Windows: AllowSetForegroundWindow(pid), nothing to hand over. Linux: the
    /// activation token the launcher gave this program (XDG_ACTIVATION_TOKEN,
    /// else DESKTOP_STARTUP_ID), which the compositor requires.
    virtual QByteArray foregroundGrant(qint64 pid) = 0;
    /// In the running program: asks for `window` to become the active window,
    /// with `grant` from the other program's foregroundGrant (may be empty).
    virtual void takeForeground(QWindow* window, const QByteArray& grant) = 0;
    /// File name of the encrypting SQLite library on this platform.
    virtual QString cipherLibraryFileName() const = 0;
    /// The platform's own SQLite library, used when the encrypting one is absent.
    virtual QString platformSqliteLibrary() const = 0;

    static Platform& current();
    /// Replaces the current platform (tests); pass nullptr to restore the real one.
    static void setCurrent(Platform* platform);
};

} // namespace quillmar
