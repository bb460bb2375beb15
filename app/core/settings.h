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
    QString webMap = QStringLiteral("https://www.google.com/maps"); ///< web map opened at a car's position ("?q=lat,lng")
    QString caFile;    ///< extra certificate authority to trust (PEM), for every request (see net::trustCaFile)
    QString dataDir;   ///< per-user application-support folder; the store lives in its "Quillmar" sub-folder
    QString updateKey; ///< PEM public key of the update manifest
    QString screenshot; ///< draw the first complete frame into this PNG and exit 0
    bool quitAfterFirstFrame = false;

    /// Parses `arguments` (without the program name). On a bad option returns
    /// std::nullopt and sets `error` to a message for the terminal; `--help`
    /// sets `helpText` instead. Refused: a server address that is not HTTPS
    /// (plain HTTP only for a loopback host) or carries more than scheme, host
    /// and port; a tile template without "{z}", "{x}" and "{y}" or not on
    /// http(s); a web map address not on https; a sign-in path not beginning with "/"; a CA file without any
    /// certificate. `server` is returned without a trailing "/".
    static std::optional<Settings> parse(const QStringList& arguments, QString* error = nullptr,
                                         QString* helpText = nullptr);
};

} // namespace quillmar
