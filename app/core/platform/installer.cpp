#include "installer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "platform.h"

namespace quillmar {

InstallerLauncher InstallerLauncher::system()
{
    InstallerLauncher l;
    l.startDetached = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
#ifdef Q_OS_WIN
    l.supported = true;
    l.reveal = [](const QString& file) {
        QProcess::startDetached(QStringLiteral("explorer.exe"),
                                {QStringLiteral("/select,"), QDir::toNativeSeparators(file)});
    };
#else
    // The package is a Windows program: there is nothing to run here. The
    // file manager still shows where it was saved.
    l.supported = false;
    l.unsupportedReason =
        QStringLiteral("L'installation automatique n'existe que sous Windows. Téléchargez le paquet : "
                       "son dossier s'ouvrira ensuite, pour l'installer à la main.");
    l.reveal = [](const QString& file) { Platform::current().openWithSystem(QFileInfo(file).absolutePath()); };
#endif
    return l;
}

} // namespace quillmar
