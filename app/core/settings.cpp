/*
 * Builds the program's settings from command-line options, falling back to environment variables
 * and then to the built-in defaults, and checks them before they are used. Parsing runs in order:
 * declare the options, parse, answer `--help`, refuse positional arguments, pick each value, then
 * check the server, tile template, web map, sign-in path, CA file and update key. The first
 * problem stops the parse with a message in `error`; the data folder default is filled in only
 * when every check has passed.
 */
#include "settings.h"

#include <QCommandLineParser>
#include <QFile>
#include <QUrl>

#include "http.h"
#include "platform/platform.h"
#include "update_service.h"

namespace quillmar {

std::optional<Settings> Settings::parse(const QStringList& arguments, QString* error, QString* helpText)
{
    Settings s;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quillmar Desktop"));
    // Declared as an ordinary option and handled below, so that `--help` returns its text to the
    // caller instead of being printed here.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Agency server base address (https://host[:port]; plain http only for a loopback host)."), QStringLiteral("url"));
    const QCommandLineOption loginPath(QStringLiteral("login-path"), QStringLiteral("Path of the desktop sign-in endpoint."), QStringLiteral("path"));
    const QCommandLineOption tiles(QStringLiteral("tiles"), QStringLiteral("Map tile address template."), QStringLiteral("url"));
    const QCommandLineOption webMap(QStringLiteral("web-map"), QStringLiteral("Web map opened at a car's position."), QStringLiteral("url"));
    const QCommandLineOption caFile(QStringLiteral("ca-file"), QStringLiteral("Extra certificate authority to trust (PEM)."), QStringLiteral("file"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"), QStringLiteral("Folder that holds the Quillmar data folder."), QStringLiteral("dir"));
    const QCommandLineOption updateKey(QStringLiteral("update-key"), QStringLiteral("Public key (PEM) of the update manifest."), QStringLiteral("file"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save the first complete frame to a PNG file and exit."), QStringLiteral("file"));
    const QCommandLineOption quitAfter(QStringLiteral("quit-after-first-frame"), QStringLiteral("Exit once the first complete frame is drawn."));
    parser.addOptions({help, server, loginPath, tiles, webMap, caFile, dataDir, updateKey, screenshot, quitAfter});

    QStringList argv = arguments;
    // `QCommandLineParser` takes the first element as the program name, and callers pass only the
    // arguments.
    argv.prepend(QStringLiteral("quillmar_desktop"));
    // Unknown options and options missing their value fail here, before `--help` is looked at.
    if (!parser.parse(argv)) {
        if (error)
            *error = parser.errorText();
        return std::nullopt;
    }
    if (parser.isSet(help)) {
        if (helpText)
            *helpText = parser.helpText();
        return std::nullopt;
    }
    // The program takes options only; the first stray word is named in the message.
    if (!parser.positionalArguments().isEmpty()) {
        if (error)
            *error = QStringLiteral("Unexpected argument: %1").arg(parser.positionalArguments().first());
        return std::nullopt;
    }

    // An option given on the command line wins even when empty; otherwise a set environment
    // variable wins, even when empty; otherwise the default stays. With both `--server` and
    // QUILLMAR_SERVER set, `--server` is used.
    auto pick = [&](const QCommandLineOption& option, const char* env, QString& target) {
        if (parser.isSet(option))
            target = parser.value(option);
        else if (qEnvironmentVariableIsSet(env))
            target = qEnvironmentVariable(env);
    };
    pick(server, "QUILLMAR_SERVER", s.server);
    pick(loginPath, "QUILLMAR_LOGIN_PATH", s.loginPath);
    pick(tiles, "QUILLMAR_TILES", s.tiles);
    pick(webMap, "QUILLMAR_WEB_MAP", s.webMap);
    pick(caFile, "QUILLMAR_CA_FILE", s.caFile);
    pick(dataDir, "QUILLMAR_DATA_DIR", s.dataDir);
    pick(updateKey, "QUILLMAR_UPDATE_KEY", s.updateKey);
    pick(screenshot, "QUILLMAR_SCREENSHOT", s.screenshot);
    // The variable only needs to be set: its value, even "0", is not read.
    s.quitAfterFirstFrame = parser.isSet(quitAfter) || qEnvironmentVariableIsSet("QUILLMAR_QUIT_AFTER_FIRST_FRAME");
    // The server receives passwords and bearer tokens: HTTPS, or plain HTTP on loopback only.
    s.server = s.server.trimmed();
    if (const QString problem = serverAddressProblem(QUrl(s.server, QUrl::StrictMode)); !problem.isEmpty()) {
        if (error)
            *error = QStringLiteral("--server %1: %2").arg(s.server, problem);
        return std::nullopt;
    }
    // Slashes are removed only after the check, so endpoints can append paths starting with "/".
    while (s.server.endsWith(QLatin1Char('/')))
        s.server.chop(1);
    const QUrl tileUrl(QString(s.tiles).replace(QLatin1Char('{'), QLatin1Char('_')).replace(QLatin1Char('}'), QLatin1Char('_')));
    if (!s.tiles.contains(QLatin1String("{z}")) || !s.tiles.contains(QLatin1String("{x}")) || !s.tiles.contains(QLatin1String("{y}"))
        || !tileUrl.isValid() || tileUrl.host().isEmpty()
        || (tileUrl.scheme() != QLatin1String("https") && tileUrl.scheme() != QLatin1String("http"))) {
        if (error)
            *error = QStringLiteral("--tiles %1: an http(s) address with {z}, {x} and {y} is expected").arg(s.tiles);
        return std::nullopt;
    }
    if (const QUrl web(s.webMap); !web.isValid() || web.scheme() != QLatin1String("https") || web.host().isEmpty()) {
        if (error)
            *error = QStringLiteral("--web-map %1: an https address is expected").arg(s.webMap);
        return std::nullopt;
    }
    // An empty path, from an empty option or variable, fails here too.
    if (!s.loginPath.startsWith(QLatin1Char('/'))) {
        if (error)
            *error = QStringLiteral("--login-path %1: the path must begin with \"/\"").arg(s.loginPath);
        return std::nullopt;
    }
    // An empty CA setting means no extra authority; a given file must yield at least one
    // certificate.
    if (!s.caFile.isEmpty() && net::readCaFile(s.caFile).isEmpty()) {
        if (error)
            *error = QStringLiteral("--ca-file %1: no certificate authority could be read from this file").arg(s.caFile);
        return std::nullopt;
    }
    if (!s.updateKey.isEmpty()) {
        QFile key(s.updateKey);
        // A file that cannot be opened fails with the same message as one holding another kind of
        // key.
        if (!key.open(QIODevice::ReadOnly) || !update::isUpdateKey(key.readAll())) {
            if (error)
                *error = QStringLiteral("--update-key %1: not an EC P-256 public key in PEM form").arg(s.updateKey);
            return std::nullopt;
        }
    }
    // Filled in last, so an empty value from the option or the environment also falls back to the
    // platform folder.
    if (s.dataDir.isEmpty())
        s.dataDir = Platform::current().appSupportDir();
    return s;
}

} // namespace quillmar
