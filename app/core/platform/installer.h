#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "quillmar_export.h"

namespace quillmar {

/// How the update service hands a downloaded package to the system.
struct QUILLMAR_EXPORT InstallerLauncher {
    /// True where the replacement script can run (Windows).
    bool supported = false;
    /// Where it cannot: why, in the user's words (French), so that the
    /// update dialog offers the package to download instead.
    QString unsupportedReason;
    /// Starts `program` with `arguments` as a process that outlives this one;
    /// false when it could not be started.
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
    /// Shows `file` selected in the system's file manager (Windows: Explorer
    /// with "/select,"; Linux: the folder that holds it).
    std::function<void(const QString& file)> reveal;

    /// The running system's launcher.
    static InstallerLauncher system();
};

} // namespace quillmar
