#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "quillmar_export.h"

namespace quillmar {

/// The program's settings: command-line options with built-in defaults, each
/// also readable from an environment variable of the same name
/// (`--ca-file` ↔ QUILLMAR_CA_FILE). The command line wins over the environment.
struct QUILLMAR_EXPORT Settings {
    QString server = QStringLiteral("https://localhost:8443"); ///< scheme and host of the agency server
    QString loginPath = QStringLiteral("/auth/desktop_login.php");
    QString tiles = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    QString caFile;    ///< extra certificate authority to trust (PEM)
    QString dataDir;   ///< per-user application-support folder; the store lives in its "Quillmar" sub-folder
    QString updateKey; ///< PEM public key of the update manifest
    QString screenshot; ///< draw the first complete frame into this PNG and exit 0
    bool quitAfterFirstFrame = false;

    /// Parses `arguments` (without the program name). On a bad option returns
    /// std::nullopt and sets `error` to a message for the terminal; `--help`
    /// sets `helpText` instead.
    static std::optional<Settings> parse(const QStringList& arguments, QString* error = nullptr,
                                         QString* helpText = nullptr);
};

} // namespace quillmar
