/*
 * Checks and builds the agency server's addresses, turns JSON values and key/value lists into the
 * text sent in forms, and holds the HTTP plumbing every service shares. `ServerConfig` joins its
 * base to "/api/v1" paths and, through `serverAddressProblem`, decides whether a token may go
 * there. `makeManager` hands out network managers that do not follow redirects, `trustCaFile`
 * widens the process-wide TLS trust, and `finish` turns one reply into an `Answer`, aborting it
 * when a time limit passes.
 */
#include "http.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>
#include <cmath>

#include <QCoro/QCoroNetworkReply>

#include "settings.h"

namespace quillmar {

namespace {

const QString kApiPrefix = QStringLiteral("/api/v1");

QString baseText(const QUrl& base)
{
    return base.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
}

} // namespace

ServerConfig ServerConfig::fromSettings(const Settings& settings)
{
    return at(settings.server, settings.loginPath);
}

ServerConfig ServerConfig::at(const QString& base, const QString& loginPath)
{
    ServerConfig c;
    // StrictMode leaves a malformed address invalid instead of correcting it, so
    // `serverAddressProblem` reports it.
    c.base = QUrl(base.trimmed(), QUrl::StrictMode);
    c.loginPath = loginPath;
    return c;
}

QUrl ServerConfig::endpoint(const QString& path) const
{
    // A query carried by `path` stays in the joined text and is parsed with it.
    return QUrl(baseText(base) + kApiPrefix + path, QUrl::TolerantMode);
}

bool ServerConfig::secure() const
{
    // Secure exactly when `serverAddressProblem` finds nothing, so a base with a path, query or
    // user info is refused too, not only plain http to a remote host.
    return serverAddressProblem(base).isEmpty();
}

bool ServerConfig::sameOrigin(const QUrl& url) const
{
    // A relative or host-less URL never matches, even when `base` itself is empty.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = base.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return url.scheme().toLower() == scheme && url.host().compare(base.host(), Qt::CaseInsensitive) == 0
        && url.port(defaultPort) == base.port(defaultPort);
}

QString serverAddressProblem(const QUrl& url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return QStringLiteral("the server address must be absolute, like https://agence.example.ma");
    const QString scheme = url.scheme().toLower();
    // Anything beyond scheme, host and port is refused, except a lone "/" path.
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()
        || (!url.path().isEmpty() && url.path() != QLatin1String("/")))
        return QStringLiteral("the server address is a scheme and a host (and port) only, like https://agence.example.ma");
    if (scheme == QLatin1String("https"))
        return {};
    if (scheme == QLatin1String("http")) {
        const QString host = url.host().toLower();
        const QHostAddress address(host);
        if (host == QLatin1String("localhost") || (!address.isNull() && address.isLoopback()))
            return {};
        return QStringLiteral("plain http is accepted only for a loopback host (localhost, 127.0.0.1, ::1); "
                              "use https for %1")
            .arg(url.host());
    }
    return QStringLiteral("unsupported scheme \"%1\": use https").arg(url.scheme());
}

QString jsonText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // 2^53 (9.007199254740992e15) is where doubles stop holding every whole number, so below
        // it the cast to qint64 is exact: 42.0 gives "42", while 0.5 or 1e20 take the shortest 'g'
        // form.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.007199254740992e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    // A missing key reads as Undefined and is written like null.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

QByteArray formEncode(const QList<std::pair<QString, QString>>& entries)
{
    QByteArray out;
    // Order is kept and repeated keys are all written: ("a b", "é") then ("a b", "") gives
    // "a%20b=%C3%A9&a%20b=".
    for (const auto& [key, value] : entries) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

namespace net {

namespace {

ManagerFactory& factory()
{
    // One factory per process, built on first use and empty until `setManagerFactory` fills it.
    static ManagerFactory f;
    return f;
}

} // namespace

std::unique_ptr<QNetworkAccessManager> makeManager()
{
    // A custom factory replaces this setup entirely, redirect policy included.
    if (factory())
        return factory()();
    auto manager = std::make_unique<QNetworkAccessManager>();
    // Redirects come back as plain answers, so a request carrying a token is never resent to
    // another address.
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return manager;
}

void setManagerFactory(ManagerFactory f)
{
    factory() = std::move(f);
}

QList<QSslCertificate> readCaFile(const QString& path)
{
    if (path.isEmpty())
        return {};
    // FixedString takes `path` as a literal file name, not a wildcard pattern; DER is tried only
    // when PEM yields nothing.
    QList<QSslCertificate> certs = QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    if (certs.isEmpty())
        certs = QSslCertificate::fromPath(path, QSsl::Der, QSslCertificate::PatternSyntax::FixedString);
    return certs;
}

bool trustCaFile(const QString& path, QString* error)
{
    const QList<QSslCertificate> certs = readCaFile(path);
    if (certs.isEmpty()) {
        if (error)
            *error = QStringLiteral("no certificate authority could be read from %1").arg(path);
        return false;
    }
    // The default configuration is copied, extended and put back, so only configurations taken
    // after this call see the added authorities; on failure above it is left untouched.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(certs);
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QSslConfiguration::setDefaultConfiguration(config);
    return true;
}

QCoro::Task<Answer> finish(std::unique_ptr<QNetworkReply> reply, std::chrono::milliseconds limit, Limit kind)
{
    // `timedOut` and `timer` live in the coroutine frame, so the lambdas holding references to
    // them stay valid until `finish` returns; the Head connections use `timer` as context and go
    // with it.
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QNetworkReply* r = reply.get();
    // Aborting makes the reply finish with an error, which resumes the wait below; `timedOut`
    // tells that case apart.
    QObject::connect(&timer, &QTimer::timeout, r, [r, &timedOut] {
        timedOut = true;
        r->abort();
    });
    if (kind == Limit::Head) {
        // Once the head is in, the limit only guards against a body that stalls.
        QObject::connect(r, &QNetworkReply::metaDataChanged, &timer, [&timer, limit] { timer.start(limit); });
        QObject::connect(r, &QNetworkReply::downloadProgress, &timer, [&timer, limit] { timer.start(limit); });
    }
    timer.start(limit);
    // Resumes on the reply's finished signal, whether it completed, failed or was aborted.
    co_await r;
    timer.stop();

    Answer answer;
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = r->error();
    // Errors 1–99 are the transport's (refused, reset, TLS, aborted...); with a
    // status, any other error code only restates the HTTP status the server sent.
    const bool transportError = error > QNetworkReply::NoError && error < 100;
    // A timeout always leaves `reached` false, even if a status had arrived before the body
    // stalled; a 404 or 500 is still an answer, with `reached` true.
    if (!timedOut && status.isValid() && !transportError) {
        answer.reached = true;
        answer.status = status.toInt();
        answer.body = r->readAll();
    }
    // The coroutine resumes inside the reply's own signal (finished, or abort()
    // from the timer): deleting it now would pull it from under its emitter.
    reply.release()->deleteLater();
    co_return answer;
}

} // namespace net

} // namespace quillmar
