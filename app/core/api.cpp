/*
 * Sends every request to the agency server along one path. Each public call builds a Request, and
 * authorized adds the stored bearer token and resends once after a token refresh on 401. exchange
 * performs the network send under a time limit. JSON answers then pass through parse, which marks
 * the session online and turns 401, redirects, non-object bodies and error statuses into
 * ApiFailure; byte and file-URL answers get lighter checks of their own. An unreachable server
 * raises OfflineFailure and, except for file URLs, marks the session offline.
 */
#include "api.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "failure.h"
#include "session.h"
#include "store.h"

namespace quillmar {

namespace {

const QString kUnauthorized = QStringLiteral("Session expirée. Reconnectez-vous.");
const QString kUnexpected = QStringLiteral("Réponse inattendue du serveur.");
const QString kMissingFile = QStringLiteral("Une photo enregistrée sur cet ordinateur est introuvable.");
const QString kForeignUrl = QStringLiteral("Adresse de fichier non reconnue.");
const QString kInsecure = QStringLiteral("Adresse du serveur non sécurisée : HTTPS obligatoire.");
const QString kRedirected =
    QStringLiteral("Le serveur renvoie vers une autre adresse. Vérifiez l'adresse du serveur et la connexion.");

/// Redirects are never followed (the token stays with the agency server), so
/// an answer in the 3xx range is no result, whatever its body: not an accepted
/// operation, not a record, not a file.
void refuseRedirect(int status)
{
    // The check ignores the body, so a 3xx answer whose body happens to be valid JSON still fails.
    if (status >= 300 && status < 400)
        throw ApiFailure(status, kRedirected);
}

/// The entry's text, or none when it is absent, null or empty.
std::optional<QString> entryText(const QJsonObject& object, const QString& key)
{
    // Undefined and JSON null both count as no text; other values go through jsonText, and an
    // empty result is also treated as absent, so callers can fall back to another entry.
    const QJsonValue v = object.value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    const QString text = jsonText(v);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

/// A quoted parameter of a Content-Disposition header (form-data rules:
/// quotes and line breaks percent-encoded, the rest as UTF-8).
QByteArray quoted(const QString& text)
{
    // Example: the name a"b becomes "a%22b" with its surrounding quotes, so a name can neither
    // close the parameter early nor split the header onto a new line.
    QByteArray out = text.toUtf8();
    out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + out + '"';
}

} // namespace

// Everything exchange needs to send one request, kept whole so authorized can send it twice. kind
// selects the sending branch and the time-limit mode, body goes out with contentType, and files
// and fields are used only by Multipart.
struct Api::Request {
    enum Kind { Json, Multipart, FileUrl };
    Kind kind = Json;
    QByteArray method = "GET";
    QUrl url;
    std::optional<QByteArray> body;
    QByteArray contentType;
    std::optional<QString> idemKey;
    Files files;
    Query fields;
    std::chrono::milliseconds limit{0};
};

Api::Api(Session& session, ServerConfig server, QObject* parent)
    : QObject(parent), m_session(session), m_server(std::move(server)), m_http(net::makeManager())
{
}

Api::~Api() = default;

// Read anew on every call, so authorized can compare the token it sent with the one stored after
// the answer.
std::optional<QString> Api::storedToken() const
{
    return m_session.accessToken();
}

void Api::requireSecure() const
{
    if (!m_server.secure())
        throw ApiFailure(400, kInsecure, QStringLiteral("insecure_server"));
}

QCoro::Task<net::Answer> Api::exchange(const Request& r, QString token)
{
    QNetworkRequest request(r.url);
    // An absent token arrives as an empty string, so the header is then just "Bearer ".
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    // File URL downloads send no Accept header; every other request asks for JSON.
    if (r.kind != Request::FileUrl)
        request.setRawHeader("Accept", "application/json");
    if (r.idemKey)
        request.setRawHeader("X-Idempotency-Key", r.idemKey->toUtf8());

    QNetworkReply* reply = nullptr;
    if (r.kind == Request::Multipart) {
        // Built anew for every send: a retry after a refresh needs fresh file devices.
        auto multipart = std::make_unique<QHttpMultiPart>(QHttpMultiPart::FormDataType);
        for (auto it = r.fields.cbegin(); it != r.fields.cend(); ++it) {
            QHttpPart part;
            part.setRawHeader("Content-Disposition", "form-data; name=" + quoted(it.key()));
            part.setBody(it.value().toUtf8());
            multipart->append(part);
        }
        for (const auto& [key, path] : r.files) {
            // Each QFile is parented to the multipart, so it dies with it. A file that fails to
            // open here aborts with 422 before anything is posted, and the unique_ptr then frees
            // the parts already built.
            auto* file = new QFile(path, multipart.get());
            if (!file->open(QIODevice::ReadOnly))
                throw ApiFailure(422, kMissingFile);
            // Example: the key "photos[]#0" yields the field "photos[]", and a key without "#" is
            // used whole, so several files can share one part name while keeping distinct keys.
            const int hash = key.indexOf(QLatin1Char('#'));
            const QString field = hash < 0 ? key : key.left(hash);
            QHttpPart part;
            part.setRawHeader("Content-Disposition", "form-data; name=" + quoted(field)
                                                         + "; filename=" + quoted(QFileInfo(path).fileName()));
            part.setBodyDevice(file);
            multipart->append(part);
        }
        reply = m_http->post(request, multipart.get());
        // The multipart must outlive the transfer, so ownership passes to the reply, which deletes
        // it and its file devices along with itself.
        multipart.release()->setParent(reply);
    } else if (r.body) {
        request.setRawHeader("Content-Type", r.contentType);
        reply = m_http->sendCustomRequest(request, r.method, *r.body);
    } else if (r.method == "GET") {
        reply = m_http->get(request);
    } else if (r.method == "DELETE") {
        reply = m_http->deleteResource(request);
    } else {
        reply = m_http->sendCustomRequest(request, r.method, QByteArray());
    }
    // File URL downloads limit the whole transfer; other requests limit only the wait for the
    // answer's head.
    const net::Limit kind = r.kind == Request::FileUrl ? net::Limit::Whole : net::Limit::Head;
    std::unique_ptr<QNetworkReply> owned(reply);
    net::Answer answer = co_await net::finish(std::move(owned), r.limit, kind);
    // reached is false when no answer arrived at all. The online flag is lowered only for API
    // requests, so a failed file download leaves it unchanged.
    if (!answer.reached) {
        if (r.kind != Request::FileUrl)
            m_session.markOnline(false);
        throw OfflineFailure();
    }
    co_return answer;
}

// Sends once with the token stored now. A 401 leads to at most one resend, and a second 401 is
// returned as is, for the caller to report.
QCoro::Task<net::Answer> Api::authorized(Request r)
{
    // GCC 12 mishandles temporaries inside a co_await expression: arguments are named locals.
    const std::optional<QString> before = storedToken();
    QString token = before.value_or(QString());
    net::Answer answer = co_await exchange(r, std::move(token));
    if (answer.status != 401)
        co_return answer;
    // If the stored token is still the one sent, a refresh is tried, and a failed refresh returns
    // the 401 answer. If the token changed while the request was in flight, no refresh is made and
    // the request is simply resent with the newer token.
    if (storedToken() == before) {
        const bool refreshed = co_await m_session.refreshApiTokens();
        if (!refreshed)
            co_return answer;
    }
    QString renewed = storedToken().value_or(QString());
    co_return co_await exchange(r, std::move(renewed));
}

QJsonObject Api::parse(const net::Answer& answer)
{
    // Any answer reaching parse came from the server, so the session is marked online before any
    // check can throw.
    m_session.markOnline(true);
    // A 401 that is still there after authorized's resend ends here, whatever its body.
    if (answer.status == 401)
        throw ApiFailure(401, kUnauthorized, QStringLiteral("unauthorized"));
    refuseRedirect(answer.status);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &error);
    // Even an error status needs a JSON object body. An HTML page, an array or an empty body
    // raises the generic unexpected-answer failure, carrying the real status.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw ApiFailure(answer.status, kUnexpected);
    const QJsonObject object = doc.object();
    // Any status below 400 that passed the redirect check returns the object.
    if (answer.status < 400)
        return object;
    const auto message = entryText(object, QStringLiteral("message"));
    const auto code = entryText(object, QStringLiteral("error"));
    // The message is the body's "message", else its "error", else the status's standard text.
    // Example: 404 with {"error":"not_found"} gives message and code "not_found".
    throw ApiFailure(answer.status, message ? *message : code ? *code : ApiFailure::statusText(answer.status), code.value_or(QString()));
}

QCoro::Task<QJsonObject> Api::call(QString method, QString path, Options options)
{
    requireSecure();
    Request r;
    // The method is upper-cased, so "patch" and "PATCH" behave alike, and exchange's comparisons
    // with "GET" and "DELETE" match either spelling.
    r.method = method.toUpper().toLatin1();
    r.url = m_server.endpoint(path);
    if (options.query) {
        QList<std::pair<QString, QString>> entries;
        for (auto it = options.query->cbegin(); it != options.query->cend(); ++it)
            entries.append({it.key(), it.value()});
        r.url.setQuery(QString::fromLatin1(formEncode(entries)), QUrl::StrictMode);
    }
    if (options.body) {
        if (options.form) {
            QList<std::pair<QString, QString>> entries;
            for (auto it = options.body->constBegin(); it != options.body->constEnd(); ++it)
                entries.append({it.key(), jsonText(it.value())});
            r.body = formEncode(entries);
            r.contentType = "application/x-www-form-urlencoded; charset=utf-8";
        } else {
            r.body = QJsonDocument(*options.body).toJson(QJsonDocument::Compact);
            r.contentType = "application/json; charset=utf-8";
        }
    }
    r.idemKey = std::move(options.idemKey);
    // call uses the JSON limit, which bounds only the wait for the answer's head.
    r.limit = m_limits.json;
    const net::Answer answer = co_await authorized(std::move(r));
    co_return parse(answer);
}

QCoro::Task<QJsonObject> Api::send(QString method, QString path, std::optional<QJsonObject> body, bool form,
                                   std::optional<QString> idemKey)
{
    Options options;
    options.body = std::move(body);
    options.form = form;
    options.idemKey = std::move(idemKey);
    co_return co_await call(std::move(method), std::move(path), std::move(options));
}

QCoro::Task<QJsonObject> Api::get(QString path, std::optional<Query> query)
{
    Options options;
    options.query = std::move(query);
    QString method = QStringLiteral("GET");
    co_return co_await call(std::move(method), std::move(path), std::move(options));
}

QCoro::Task<QByteArray> Api::getJsonText(QString path)
{
    requireSecure();
    Request r;
    r.method = "GET";
    r.url = m_server.endpoint(path);
    r.limit = m_limits.json;
    const net::Answer answer = co_await authorized(std::move(r));
    // The decoded object is discarded, and the server's text is returned unchanged.
    parse(answer); // the same checks and failures as any JSON answer
    co_return answer.body;
}

QCoro::Task<QJsonObject> Api::upload(QString path, Files files, Query fields, std::optional<QString> idemKey)
{
    // Checked before the secure-server check and before any network use, so a missing file fails
    // with 422 and nothing is sent. exchange checks again when it opens each file.
    for (const auto& entry : files) {
        if (!QFileInfo(entry.second).isFile())
            throw ApiFailure(422, kMissingFile);
    }
    requireSecure();
    Request r;
    r.kind = Request::Multipart;
    r.method = "POST";
    r.url = m_server.endpoint(path);
    r.files = std::move(files);
    r.fields = std::move(fields);
    r.idemKey = std::move(idemKey);
    // Uploads get the longer multipart limit.
    r.limit = m_limits.multipart;
    const net::Answer answer = co_await authorized(std::move(r));
    co_return parse(answer);
}

// A successful body is returned raw. Only on an error status is the body read as JSON, and only
// its "message" is used, falling back to the status text. A 401 that remains after the resend is
// reported here as an ordinary error rather than the session-expired failure.
QCoro::Task<QByteArray> Api::getBytes(QString path, Query query)
{
    requireSecure();
    Request r;
    r.url = m_server.endpoint(path);
    if (!query.isEmpty()) {
        QList<std::pair<QString, QString>> entries;
        for (auto it = query.cbegin(); it != query.cend(); ++it)
            entries.append({it.key(), it.value()});
        r.url.setQuery(QString::fromLatin1(formEncode(entries)), QUrl::StrictMode);
    }
    r.limit = m_limits.json;
    const net::Answer answer = co_await authorized(std::move(r));
    // Reaching this line means the server answered, so online is set before the status checks.
    m_session.markOnline(true);
    refuseRedirect(answer.status);
    if (answer.status < 400)
        co_return answer.body;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
    const auto message = doc.isObject() ? entryText(doc.object(), QStringLiteral("message")) : std::nullopt;
    throw ApiFailure(answer.status, message.value_or(ApiFailure::statusText(answer.status)));
}

// The origin check runs first, so a foreign address is refused with 400 without any request, and
// the bearer token only ever goes to the server's own origin.
QCoro::Task<QByteArray> Api::getUrlBytes(QString url)
{
    const QUrl target(url, QUrl::TolerantMode);
    if (!m_server.sameOrigin(target))
        throw ApiFailure(400, kForeignUrl);
    requireSecure();
    Request r;
    r.kind = Request::FileUrl;
    r.url = target;
    r.limit = m_limits.fileUrl;
    const net::Answer answer = co_await authorized(std::move(r));
    // Unlike the other calls, this path never sets the online flag, and it ignores the body of an
    // error answer.
    refuseRedirect(answer.status);
    if (answer.status < 400)
        co_return answer.body;
    throw ApiFailure(answer.status, ApiFailure::statusText(answer.status));
}

} // namespace quillmar
