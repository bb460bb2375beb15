#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace quillmar {

struct Settings;

/// Where the agency server is: its base address (scheme, host, port) and the
/// path of the desktop sign-in endpoint under "/api/v1". Shared by `Api` and
/// `Session`.
struct QUILLMAR_EXPORT ServerConfig {
    QUrl base;
    QString loginPath = QStringLiteral("/auth/desktop_login.php");

    static ServerConfig fromSettings(const Settings& settings);
    static ServerConfig at(const QString& base, const QString& loginPath = QStringLiteral("/auth/desktop_login.php"));

    /// base + "/api/v1" + `path`; `path` begins with "/" and may carry its own query.
    QUrl endpoint(const QString& path) const;
    /// True when a bearer token may be sent to `base`: HTTPS, or plain HTTP to a
    /// loopback host only.
    bool secure() const;
    /// True when `url` has the scheme, host and port of `base`.
    bool sameOrigin(const QUrl& url) const;
};

/// Why `url` cannot be the agency server's base address, or "" when it can:
/// an absolute "https" address with a host (and optional port) and nothing
/// after it; a plain "http" address only when its host is loopback, so that
/// bearer tokens never cross a network in clear.
QUILLMAR_EXPORT QString serverAddressProblem(const QUrl& url);

/// The text form of a JSON value as it travels in forms and id comparisons:
/// strings as they are, whole numbers as digits, other numbers in their
/// shortest exact form, true/false as "true"/"false", a missing or null value
/// as "null", objects and arrays as compact JSON.
QUILLMAR_EXPORT QString jsonText(const QJsonValue& value);

/// "k=v&k2=v2" with every key and value percent-encoded as UTF-8 (only
/// letters, digits and "-._~" stay as they are), in the given order.
QUILLMAR_EXPORT QByteArray formEncode(const QList<std::pair<QString, QString>>& entries);

namespace net {

/// Makes the HTTP client of one service. Every network manager of the program
/// is made here: TLS is verified, redirects are not followed (a token never
/// leaves for another address), and the extra certificate authority (see
/// `trustCaFile`) applies to all of them.
QUILLMAR_EXPORT std::unique_ptr<QNetworkAccessManager> makeManager();

using ManagerFactory = std::function<std::unique_ptr<QNetworkAccessManager>()>;
/// Replaces how managers are made (tests); an empty factory restores the default.
QUILLMAR_EXPORT void setManagerFactory(ManagerFactory factory);

/// Adds the certificate authorities of the PEM (or DER) file at `path` to the
/// TLS configuration of every later request of the process, beside the
/// system's own. Returns false and sets `error` when the file holds none.
QUILLMAR_EXPORT bool trustCaFile(const QString& path, QString* error = nullptr);
/// The certificates `trustCaFile` would add (empty when none can be read).
QUILLMAR_EXPORT QList<QSslCertificate> readCaFile(const QString& path);

/// How a time limit applies to an exchange.
enum class Limit {
    Head,  ///< until the answer's head has arrived; the body is then read in full
    Whole, ///< until the whole answer has been read
};

/// The end of one HTTP exchange.
struct Answer {
    bool reached = false; ///< an answer was read; false: socket error, time limit or client error
    int status = 0;
    QByteArray body;
};

/// Waits for `reply` to end, aborting it when `limit` passes first (see
/// `Limit`). After the head, a body that stalls for `limit` is aborted too, so
/// every exchange ends. The reply is released to `deleteLater` on return (it
/// may still be emitting the signal that ended the wait).
QUILLMAR_EXPORT QCoro::Task<Answer> finish(std::unique_ptr<QNetworkReply> reply, std::chrono::milliseconds limit,
                                           Limit kind);

} // namespace net

} // namespace quillmar
