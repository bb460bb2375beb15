/*
 * Runs the agency's HTTP or HTTPS service. The constructor opens the database, applies the
 * schemas, prepares the upload and update folders and fills two routers: the API table and the
 * control table. It also wires httplib so that bodies of writing methods are read under a byte
 * limit before handle() sees them. handle() sends /control/ paths to handleControl and every other
 * path to handleApi, and turns an HttpError into its JSON error and any other exception into a
 * 500. handleApi answers tiles, downloads and per-agency uploads directly, then applies injected
 * faults, bearer checks and body parsing before runRoute. runRoute wraps each write in a
 * transaction with an op_log row and the idempotency store. The update offer is read and replaced
 * under m_updateMutex.
 */
#include "server.h"

#include "admin.h"
#include "auth.h"
#include "connections.h"
#include "crypto.h"
#include "demo_seed.h"
#include "downloads.h"
#include "fines.h"
#include "gps.h"
#include "idempotency.h"
#include "jwt.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrlQuery>

#include <httplib.h>

#include <openssl/crypto.h>

#include <chrono>
#include <thread>

namespace quillmar::server {

namespace {

// An API path must continue with '/' after this prefix, so "/api/v1" alone or "/api/v1x" is
// answered 404. Routes are matched on what follows the prefix.
const QString kApiPrefix = QStringLiteral("/api/v1");

// With plusIsSpace, '+' becomes %20 before decoding, so the form body "q=a+b" gives "a b". An
// encoded %2B still decodes to '+'. A repeated name keeps its last value, because QMap::insert
// replaces the earlier one.
QMap<QString, QString> parseQuery(const QString& raw, bool plusIsSpace)
{
    QString text = raw;
    if (plusIsSpace)
        text.replace(QLatin1Char('+'), QStringLiteral("%20"));
    QMap<QString, QString> out;
    const QUrlQuery q(text);
    for (const auto& [k, v] : q.queryItems(QUrl::FullyDecoded))
        out.insert(k, v);
    return out;
}

// Only these three exact spellings count as local, so another 127.x address is refused by
// handleControl.
bool loopback(const std::string& addr)
{
    return addr == "127.0.0.1" || addr == "::1" || addr == "::ffff:127.0.0.1";
}

/// Refuses upload names that try to say where the file goes.
bool safeFileName(const QString& name)
{
    if (name.isEmpty() || name.size() > 200 || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Path separators, a drive colon and control characters below 0x20 are all refused, so the
    // name can only point at a file inside the target folder.
    for (const QChar ch : name)
        if (ch == QLatin1Char('/') || ch == QLatin1Char('\\') || ch == QLatin1Char(':') || ch.unicode() < 0x20)
            return false;
    // Any ".." anywhere is refused, even inside a name such as "a..b.jpg".
    return !name.contains(QLatin1String(".."));
}

/// Fills the body of the request: JSON object, URL-encoded form or multipart.
void parseBody(const httplib::Request& req, const RequestBody& received, Call& call)
{
    const std::string type = req.get_header_value("Content-Type");
    if (req.is_multipart_form_data()) {
        for (const httplib::MultipartFormData& part : received.parts) {
            const QString field = QString::fromStdString(part.name);
            // A part without a file name becomes a text field of the body, decoded as UTF-8. A
            // repeated field name replaces the earlier value.
            if (part.filename.empty()) {
                call.body.insert(field, QString::fromUtf8(part.content.data(), qsizetype(part.content.size())));
                continue;
            }
            const QString fileName = QString::fromStdString(part.filename);
            // One refused file name answers the whole request with 400.
            if (!safeFileName(fileName))
                fail(400, QStringLiteral("invalid_file_name"),
                     QStringLiteral("Nom de fichier refusé : il ne doit contenir ni dossier ni « .. »."));
            call.files.push_back(UploadedFile{field, fileName, QByteArray::fromStdString(part.content)});
        }
        return;
    }
    const std::string& body = received.raw;
    // An empty body leaves call.body untouched, so a POST with no body reaches its route without a
    // JSON error.
    if (body.empty())
        return;
    // rfind(…, 0) == 0 is a prefix test, so "application/x-www-form-urlencoded; charset=utf-8"
    // also matches.
    if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
        const auto fields = parseQuery(QString::fromUtf8(body.data(), qsizetype(body.size())), true);
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            call.body.insert(it.key(), it.value());
        return;
    }
    // A missing Content-Type or text/plain is still parsed as JSON. Any other type, such as
    // application/xml, gets 415.
    if (!type.empty() && type.rfind("application/json", 0) != 0 && type.rfind("text/plain", 0) != 0)
        fail(415, QStringLiteral("unsupported_media_type"),
             QStringLiteral("Type de contenu non pris en charge : envoyez du JSON ou un formulaire."));
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(body), &err);
    if (err.error != QJsonParseError::NoError)
        fail(400, QStringLiteral("invalid_json"), QStringLiteral("Le corps de la requête n'est pas un JSON valide."));
    // Valid JSON that is an array or a scalar is still refused, because call.body holds an object.
    if (!doc.isObject())
        fail(400, QStringLiteral("invalid_json"), QStringLiteral("Le corps de la requête doit être un objet JSON."));
    call.body = doc.object();
}

/// Reads the body of a request, counting its bytes whatever its framing
/// (length, chunks or multipart): false past `limit`, or when it cannot be read.
bool readBody(const httplib::Request& req, const httplib::ContentReader& reader, size_t limit, RequestBody& out,
              bool* tooLarge)
{
    // Once the running count passes limit, tooLarge stays set and every later callback returns
    // false, which stops the reader. For example, with a limit of 10 and chunks of 6 and 5 bytes,
    // seen reaches 11 and the second chunk is refused.
    size_t seen = 0;
    const auto take = [&](size_t n) {
        seen += n;
        if (seen > limit)
            *tooLarge = true;
        return !*tooLarge;
    };
    if (req.is_multipart_form_data())
        return reader(
            [&](const httplib::MultipartFormData& part) {
                out.parts.push_back(part);
                // Header strings are counted too, so a flood of parts with empty content still
                // reaches the limit.
                return take(part.name.size() + part.filename.size() + part.content_type.size());
            },
            [&](const char* data, size_t n) {
                // Content that arrives before any part header has no part to go into, and it fails
                // the read.
                if (!take(n) || out.parts.empty())
                    return false;
                out.parts.back().content.append(data, n);
                return true;
            });
    return reader([&](const char* data, size_t n) {
        if (!take(n))
            return false;
        out.raw.append(data, n);
        return true;
    });
}

// Puts the original query back onto the prefix-free path: "/cars" with target
// "/api/v1/cars?page=2" gives "/cars?page=2". Fault matching and op_log both use this form.
QString targetOf(const QString& path, const std::string& target)
{
    const auto q = target.find('?');
    return q == std::string::npos ? path : path + QString::fromStdString(target.substr(q));
}

// Chosen by suffix, ignoring case, so "photo.JPG" is served as image/jpeg. Unknown suffixes are
// sent as application/octet-stream.
std::string contentTypeFor(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        return "image/jpeg";
    if (ext == QLatin1String("png"))
        return "image/png";
    if (ext == QLatin1String("webp"))
        return "image/webp";
    if (ext == QLatin1String("pdf"))
        return "application/pdf";
    if (ext == QLatin1String("zip"))
        return "application/zip";
    return "application/octet-stream";
}

} // namespace

AgencyServer::AgencyServer(Options options) : m_options(std::move(options))
{
    // The database is opened and every schema applied before any route is registered or any
    // listener exists, so no request can meet a missing table.
    m_db = std::make_unique<Db>(m_options.dbPath);
    applySchema(*m_db);
    applyBookingSchema(*m_db);
    applyAdminSchema(*m_db);
    applyFinesSchema(*m_db);
    // By default uploads go beside the database, for example "agency.db" gives "agency.db.files".
    // mkpath also creates missing parent folders and does nothing if the folder already exists.
    m_filesDir = m_options.filesDir.isEmpty() ? m_options.dbPath + QStringLiteral(".files") : m_options.filesDir;
    QDir().mkpath(m_filesDir);

    // Without a signing key, signer() stays null.
    if (!m_options.updateSigningKey.isEmpty())
        m_signer = std::make_unique<Es256Signer>(m_options.updateSigningKey);
    // Packages are served from one folder: the offered package's, else one beside the database.
    m_updateDir = m_options.updatePackage.isEmpty() ? m_options.dbPath + QStringLiteral(".updates")
                                                    : QFileInfo(m_options.updatePackage).absolutePath();
    QDir().mkpath(m_updateDir);
    // The package is read whole to compute the SHA-256 hex digest and the size that the offer
    // advertises. Its URL is relative to this server, and its folder becomes m_updateDir. A
    // package that cannot be opened makes the constructor throw.
    if (!m_options.updatePackage.isEmpty()) {
        QFile f(m_options.updatePackage);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read update package " + m_options.updatePackage.toStdString());
        const QByteArray bytes = f.readAll();
        m_update.packagePath = QFileInfo(m_options.updatePackage).absoluteFilePath();
        m_update.url = QStringLiteral("/downloads/") + QFileInfo(m_options.updatePackage).fileName();
        m_update.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        m_update.size = bytes.size();
    }
    // Version and notes are copied even when no package is given.
    m_update.version = m_options.updateVersion;
    m_update.notes = m_options.updateNotes;

    addAuthRoutes(m_router);
    addListRoutes(m_router);
    addContractRoutes(m_router);
    addCashRoutes(m_router);
    addFleetRoutes(m_router);
    addBookingRoutes(m_router);
    addUpdateRoutes(m_router);
    addReportRoutes(m_router);
    addFinanceRoutes(m_router);
    addCarRoutes(m_router);
    addGpsRoutes(m_router);
    // Control routes live only in m_control, which handleControl alone consults, so no /api/v1
    // path can reach them.
    addControlRoutes(m_control);
    addScanRoutes(m_router, m_control);
    addGpsControlRoutes(m_control);
    addAdminRoutes(m_router);
    addManagementRoutes(m_router);
    addFineRoutes(m_router);
    addAdminControlRoutes(m_control);

    ConnectionLimits limits;
    limits.head = std::chrono::milliseconds(m_options.headTimeoutMs);
    limits.request = std::chrono::milliseconds(m_options.requestTimeoutMs);
    // Example: with 16 threads and no explicit limit, one address may hold 12 connections. With 4
    // threads, max(1, 0) still allows one.
    limits.perAddress = m_options.connectionsPerAddress > 0 ? m_options.connectionsPerAddress
                                                            : std::max(1, m_options.threads - 4);
    // HTTPS is chosen whenever a certificate path is set. A certificate or key that fails to load
    // stops start-up with an exception.
    if (tls()) {
        auto ssl = std::make_unique<GuardedServer<httplib::SSLServer>>(
            limits, m_options.tlsCert.toLocal8Bit().constData(), m_options.tlsKey.toLocal8Bit().constData());
        if (!ssl->is_valid())
            throw std::runtime_error("cannot load the TLS certificate or key");
        m_http = std::move(ssl);
    } else {
        m_http = std::make_unique<GuardedServer<httplib::Server>>(limits);
    }
    const int threads = m_options.threads;
    // Each listener's task queue is a pool of exactly m_options.threads workers.
    m_http->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    m_http->set_payload_max_length(size_t(m_options.maxBody));
    m_http->set_keep_alive_max_count(1000);
    m_http->set_tcp_nodelay(true);

    // Bodies are read here rather than by httplib, which neither bounds chunked
    // bodies nor lets form bodies reach the payload limit.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, RequestBody{}, res); };
    // Used for the methods that may carry a body. A body over maxBody, whether counted here or
    // already flagged 413 by httplib, gets 413. Any other read failure gets 400. In both cases the
    // connection is closed, because unread bytes would otherwise be taken as the next request.
    auto reading = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
        RequestBody body;
        bool tooLarge = false;
        if (readBody(req, reader, size_t(m_options.maxBody), body, &tooLarge)) {
            handle(req, body, res);
            return;
        }
        // The rest of the body is still on the wire: answer, then close.
        if (tooLarge || res.status == 413)
            send(res, errorReply(413, QStringLiteral("payload_too_large"), QStringLiteral("Requête trop volumineuse.")));
        else
            send(res, errorReply(400, QStringLiteral("bad_request"), QStringLiteral("Requête invalide.")));
        res.set_header("Connection", "close");
        closeAfterAnswer();
    };
    // GET and OPTIONS take no body, so they reach handle() with an empty RequestBody.
    m_http->Get(".*", handler);
    m_http->Post(".*", reading);
    m_http->Patch(".*", reading);
    m_http->Delete(".*", reading);
    m_http->Put(".*", reading);
    m_http->Options(".*", handler);
    // Errors raised by httplib itself (body too large, unreadable request) still answer JSON.
    m_http->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // A response that already has a body is left as it is. Statuses not listed below keep
        // their number but get the bad_request code, for example 416.
        if (!res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        QString code = QStringLiteral("bad_request"), message = QStringLiteral("Requête invalide.");
        if (res.status == 413) {
            code = QStringLiteral("payload_too_large");
            message = QStringLiteral("Requête trop volumineuse.");
        } else if (res.status == 414) {
            code = QStringLiteral("uri_too_long");
            message = QStringLiteral("Adresse trop longue.");
        } else if (res.status == 404) {
            code = QStringLiteral("not_found");
            message = QStringLiteral("Ressource introuvable.");
        } else if (res.status >= 500) {
            code = QStringLiteral("server_error");
            message = QStringLiteral("Erreur interne du serveur.");
        }
        const Reply r = errorReply(res.status, code, message);
        res.set_content(r.body.toStdString(), r.contentType.c_str());
        return httplib::Server::HandlerResponse::Handled;
    }));
    // Any exception that escapes becomes a generic 500 JSON answer. The exception itself is not
    // examined.
    m_http->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        const Reply r = errorReply(500, QStringLiteral("server_error"), QStringLiteral("Erreur interne du serveur."));
        res.set_content(r.body.toStdString(), r.contentType.c_str());
    });
}

AgencyServer::~AgencyServer() = default;

// Port 0 asks the system for any free port, and m_port records the one chosen. A failed bind on a
// fixed port leaves m_port at -1, which url() then shows.
int AgencyServer::bind()
{
    const std::string host = m_options.host.toStdString();
    if (m_options.port == 0)
        m_port = m_http->bind_to_any_port(host);
    else
        m_port = m_http->bind_to_port(host, m_options.port) ? m_options.port : -1;
    return m_port;
}

QString AgencyServer::baseUrl() const
{
    return m_options.publicUrl.isEmpty() ? url() : m_options.publicUrl;
}

QString AgencyServer::url() const
{
    QString host = m_options.host;
    // The wildcard address cannot be dialled, so the URL points at the local machine instead.
    if (host == QLatin1String("0.0.0.0"))
        host = QStringLiteral("127.0.0.1");
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("%1://%2:%3").arg(tls() ? QStringLiteral("https") : QStringLiteral("http"), host).arg(m_port);
}

bool AgencyServer::run()
{
    // Needs a successful bind() first, and blocks until stop().
    return m_http->listen_after_bind();
}

void AgencyServer::stop()
{
    m_http->stop();
}

std::pair<QString, QString> AgencyServer::prepareDemo()
{
    // An invalid demoDate means the demo is built around today's date.
    const QDate today = m_options.demoDate.isValid() ? m_options.demoDate : QDate::currentDate();
    return demo::prepare(*m_db, m_options.seed, today, demo::Scale::of(m_options.demoYears, m_options.demoContracts));
}

UpdateOffer AgencyServer::updateOffer() const
{
    // The offer is copied under the lock, so a worker thread never sees one half-replaced by
    // setUpdateOffer.
    std::lock_guard g(m_updateMutex);
    return m_update;
}

void AgencyServer::setUpdateOffer(const UpdateOffer& offer)
{
    std::lock_guard g(m_updateMutex);
    m_update = offer;
}

void AgencyServer::send(httplib::Response& res, const Reply& reply)
{
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers)
        res.set_header(k.c_str(), v);
    // set_content also sets the Content-Type header from reply.contentType.
    res.set_content(reply.body.toStdString(), reply.contentType.c_str());
}

void AgencyServer::handle(const httplib::Request& req, const RequestBody& body, httplib::Response& res)
{
    try {
        // Prefix test: "/control" without a trailing slash goes to handleApi and gets 404.
        if (req.path.rfind("/control/", 0) == 0)
            handleControl(req, body, res);
        else
            handleApi(req, body, res);
    } catch (const HttpError& e) {
        send(res, errorReply(e.status, e.code, e.message, e.extra));
    } catch (const std::exception& e) {
        // The real message goes only to stderr with the method and path. The client sees the
        // generic 500 text.
        std::fprintf(stderr, "quillmar_agency_server: %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
        send(res, errorReply(500, QStringLiteral("server_error"), QStringLiteral("Erreur interne du serveur.")));
    }
}

void AgencyServer::handleApi(const httplib::Request& req, const RequestBody& body, httplib::Response& res)
{
    // Every API request is counted, including those dropped just below.
    m_faults.countRequest();
    if (m_faults.down()) {
        dropConnection(req);
        m_faults.countDropped();
        res.status = 503;
        return;
    }
    const QString fullPath = QString::fromStdString(req.path);

    // Tiles and downloads are answered before the query is parsed, before any token check and
    // before the /api/v1 test.
    if (isTilePath(fullPath) && req.method == "GET")
        return send(res, tileReply(fullPath));
    if (fullPath.startsWith(QLatin1String("/downloads/")) && req.method == "GET") {
        serveDownload(*this, req, res);
        return;
    }

    Call call{req, *this, *m_db};
    call.baseUrl = baseUrl();
    const auto q = req.target.find('?');
    // The query string keeps '+' literal, unlike form bodies.
    call.query = parseQuery(q == std::string::npos ? QString() : QString::fromStdString(req.target.substr(q + 1)), false);

    if (fullPath.startsWith(QLatin1String("/uploads/")) && req.method == "GET") {
        const auto who = auth::identify(*m_db, req.get_header_value("Authorization"));
        if (!who)
            fail(401, QStringLiteral("unauthorized"), QStringLiteral("Session expirée. Reconnectez-vous."));
        // mid(9) removes "/uploads/". For agency 7, "/uploads/7/a.jpg" gives ["7", "a.jpg"].
        // Another agency asking for it gets the same 404 as for a missing file.
        const QStringList parts = fullPath.mid(9).split(QLatin1Char('/'));
        if (parts.size() != 2 || parts[0] != QString::number(who->agencyId) || !safeFileName(parts[1]))
            notFound(QStringLiteral("Fichier introuvable."));
        QFile f(m_filesDir + QLatin1Char('/') + parts[0] + QLatin1Char('/') + parts[1]);
        if (!f.open(QIODevice::ReadOnly))
            notFound(QStringLiteral("Fichier introuvable."));
        Reply r;
        r.body = f.readAll();
        r.contentType = contentTypeFor(parts[1]);
        send(res, r);
        return;
    }

    if (!fullPath.startsWith(kApiPrefix + QLatin1Char('/')))
        notFound(QStringLiteral("Ressource introuvable."));
    call.path = fullPath.mid(kApiPrefix.size());
    call.target = targetOf(call.path, req.target);

    // Injected statuses are checked before route lookup and authentication, so they also apply to
    // unknown paths.
    if (auto injected = m_faults.takeStatus(call.path, call.target)) {
        send(res, errorReply(injected->status,
                             injected->code.isEmpty() ? QStringLiteral("injected_fault") : injected->code,
                             injected->message.isEmpty() ? QStringLiteral("Erreur simulée du serveur.")
                                                         : injected->message));
        return;
    }
    // A Before drop cuts the connection without the route running at all.
    if (m_faults.takeDrop(call.path, call.target, Faults::When::Before)) {
        dropConnection(req);
        m_faults.countDropped();
        res.status = 503;
        return;
    }

    bool known = false;
    // known is set when the path exists under another method, which gives 405 instead of 404.
    const Router::Route* route = m_router.find(req.method, call.path, &known);
    if (!route) {
        if (known)
            fail(405, QStringLiteral("method_not_allowed"), QStringLiteral("Méthode non autorisée pour cette adresse."));
        notFound(QStringLiteral("Ressource introuvable."));
    }
    // Public routes leave userId and agencyId at their defaults.
    if (route->access == Router::Access::Bearer) {
        const auto who = auth::identify(*m_db, req.get_header_value("Authorization"));
        if (!who)
            fail(401, QStringLiteral("unauthorized"), QStringLiteral("Session expirée. Reconnectez-vous."));
        call.userId = who->userId;
        call.agencyId = who->agencyId;
    }
    // The body is parsed only after authentication, so a request without a valid token gets 401
    // even when its body is malformed.
    parseBody(req, body, call);

    const Reply reply = runRoute(*route, call);
    // An After drop happens once the route has run, and for a write once its transaction has
    // committed. A retry with the same key then finds the stored reply.
    if (m_faults.takeDrop(call.path, call.target, Faults::When::After)) {
        dropConnection(req);
        m_faults.countDropped();
        res.status = 503;
        return;
    }
    send(res, reply);
}

Reply AgencyServer::runRoute(const Router::Route& route, Call& call)
{
    // Takes any injected delay. Writes pause only after their key is claimed, so a retry arriving
    // during the delay gets 409 request_in_progress.
    const auto pause = [&] {
        if (const int ms = m_faults.takeDelay(call.path, call.target); ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    // Reads and public routes bypass the idempotency store and op_log. A GET runs while holding
    // the database lock.
    if (route.method == "GET" || route.access == Router::Access::Public) {
        pause();
        if (route.method == "GET") {
            auto guard = m_db->lock(); // one consistent view for counts and pages
            return route.handler(call);
        }
        return route.handler(call);
    }

    // A write: applied at most once per idempotency key and agency.
    // Read from the head as received: httplib drops empty headers, keeps one of
    // several and cuts a value at a NUL byte, each of which would change the key.
    const QString key = idempotency::keyOf(requestHead()).value_or(QString());
    // The key is kept on the call for the route handler. An empty key means the write runs without
    // replay protection.
    call.idemKey = key;
    if (!key.isEmpty()) {
        Reply stored;
        // The same key with a different request hash gives 422. A finished key returns its stored
        // reply, marked with X-Idempotent-Replay.
        switch (idempotency::claim(*m_db, call.agencyId, key, idempotency::requestHash(call), &stored)) {
        case idempotency::Claim::New:
            break;
        case idempotency::Claim::InProgress:
            return errorReply(409, QStringLiteral("request_in_progress"),
                              QStringLiteral("Cette opération est déjà en cours de traitement. Réessayez dans un instant."));
        case idempotency::Claim::Mismatch:
            return errorReply(422, QStringLiteral("idempotency_key_reused"),
                              QStringLiteral("Cette clé d'idempotence a déjà servi pour une autre opération."));
        case idempotency::Claim::Replay:
            stored.headers["X-Idempotent-Replay"] = "true";
            return stored;
        }
    }
    pause();
    try {
        // The handler's changes, the op_log row and the idempotency completion share one
        // transaction, so if the handler throws none of them persist. Only answers below 400 are
        // logged. record_id comes from the answer's "id", stored as text whether it was a string
        // or an integer, and is null when absent.
        return m_db->transaction([&] {
            Reply reply = route.handler(call);
            if (reply.status < 400) {
                const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
                const QJsonValue id = answer.value(QStringLiteral("id"));
                m_db->run(QStringLiteral("INSERT INTO op_log(agency_id, idem_key, method, path, status, record_id, body, "
                                         "applied_at, user_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"),
                          {call.agencyId, key.isEmpty() ? Param(nullptr) : Param(key),
                           QString::fromStdString(route.method), call.target, reply.status,
                           id.isUndefined() || id.isNull() ? Param(nullptr)
                                                           : Param(id.isString() ? id.toString()
                                                                                 : QString::number(id.toInteger())),
                           QString::fromUtf8(QJsonDocument(call.askedBody()).toJson(QJsonDocument::Compact)), nowIso(),
                           call.userId});
            }
            if (!key.isEmpty())
                idempotency::complete(*m_db, call.agencyId, key, reply);
            return reply;
        });
    } catch (const HttpError& e) {
        const Reply reply = errorReply(e.status, e.code, e.message, e.extra);
        if (!key.isEmpty()) {
            if (e.status < 500)
                idempotency::complete(*m_db, call.agencyId, key, reply);
            else
                idempotency::release(*m_db, call.agencyId, key);
        }
        return reply;
    } catch (...) {
        // Any other exception releases the key, and handle() then turns it into a 500.
        if (!key.isEmpty())
            idempotency::release(*m_db, call.agencyId, key);
        throw;
    }
}

void AgencyServer::handleControl(const httplib::Request& req, const RequestBody& body, httplib::Response& res)
{
    // The caller must be on this machine and send the exact token. CRYPTO_memcmp compares the
    // token in constant time once the lengths match. An empty configured token refuses every call.
    if (!loopback(req.remote_addr))
        fail(403, QStringLiteral("forbidden"), QStringLiteral("Le contrôle n'est accessible que depuis cette machine."));
    const std::string given = req.get_header_value("X-Control-Token");
    const std::string expected = m_options.controlToken.toStdString();
    if (expected.empty() || given.size() != expected.size()
        || CRYPTO_memcmp(given.data(), expected.data(), expected.size()) != 0)
        fail(403, QStringLiteral("forbidden"), QStringLiteral("Jeton de contrôle manquant ou invalide."));

    Call call{req, *this, *m_db};
    call.path = QString::fromStdString(req.path);
    call.target = targetOf(call.path, req.target);
    call.baseUrl = baseUrl();
    const auto q = req.target.find('?');
    call.query = parseQuery(q == std::string::npos ? QString() : QString::fromStdString(req.target.substr(q + 1)), false);
    bool known = false;
    // Control calls skip bearer checks, faults, idempotency and transactions. A wrong method on a
    // known path also gets 404 here, because known is not consulted.
    const Router::Route* route = m_control.find(req.method, call.path, &known);
    if (!route)
        notFound(QStringLiteral("Commande de contrôle inconnue."));
    parseBody(req, body, call);
    send(res, route->handler(call));
}

} // namespace quillmar::server
