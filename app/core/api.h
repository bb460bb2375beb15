#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>

#include "http.h"
#include "quillmar_export.h"

class QNetworkAccessManager;
class QNetworkRequest;

namespace quillmar {

class Session;

/// Time limits of the API's exchanges (tests shorten them).
struct ApiLimits {
    std::chrono::milliseconds json{25000};      ///< JSON exchange: until the answer's head
    std::chrono::milliseconds multipart{120000}; ///< upload: until the answer's head
    std::chrono::milliseconds fileUrl{40000};    ///< file URL: the whole download
};

using ApiQuery = QMap<QString, QString>;

/// Options of `Api::call` (all optional).
struct ApiOptions {
    std::optional<QJsonObject> body;
    bool form = false;              ///< URL-encoded form instead of JSON
    std::optional<QString> idemKey; ///< "X-Idempotency-Key"
    std::optional<ApiQuery> query;  ///< replaces the path's own query when given
};

/// The one road to the agency server's JSON API under "/api/v1". Adds the
/// bearer token (read from the store for every request), refreshes the tokens
/// once on a 401 and repeats the request, decodes answers, raises `ApiFailure`
/// for an answer that is not a success (a redirect included: none is followed)
/// and `OfflineFailure` when the server cannot be reached, and keeps
/// `Session::online` up to date.
class QUILLMAR_EXPORT Api : public QObject {
    Q_OBJECT
public:
    using Query = ApiQuery;
    /// File key → local file path, in sending order. A key "photos[]#0" sends a
    /// part named "photos[]" (the key up to its first "#").
    using Files = QList<std::pair<QString, QString>>;

    using Options = ApiOptions;

    Api(Session& session, ServerConfig server, QObject* parent = nullptr);
    ~Api() override;

    void setLimits(ApiLimits limits) { m_limits = limits; }
    const ApiLimits& limits() const { return m_limits; }
    const ServerConfig& server() const { return m_server; }
    /// The session whose tokens the requests carry.
    Session& session() const { return m_session; }

    /// The core JSON request: `method` is "GET", "POST", "PATCH" or "DELETE";
    /// `path` begins with "/". Returns the answer's object.
    QCoro::Task<QJsonObject> call(QString method, QString path, Options options = {});
    QCoro::Task<QJsonObject> send(QString method, QString path, std::optional<QJsonObject> body = std::nullopt,
                                  bool form = false, std::optional<QString> idemKey = std::nullopt);
    QCoro::Task<QJsonObject> get(QString path, std::optional<Query> query = std::nullopt);
    /// `get` of a JSON object, answered as the text the server wrote (for
    /// readers that keep its key order); raises what `get` raises.
    QCoro::Task<QByteArray> getJsonText(QString path);
    /// Multipart POST of text `fields` and `files`. Every file must exist:
    /// otherwise `ApiFailure`(422) is raised and nothing is sent.
    QCoro::Task<QJsonObject> upload(QString path, Files files, Query fields = {},
                                    std::optional<QString> idemKey = std::nullopt);
    /// The raw bytes of an endpoint's answer (PDF documents).
    QCoro::Task<QByteArray> getBytes(QString path, Query query = {});
    /// The bytes of a file the server stored, at an absolute `url` that must
    /// lie on the agency server's scheme, host and port; any other address
    /// raises `ApiFailure`(400) and nothing is sent. Leaves the online flag alone.
    QCoro::Task<QByteArray> getUrlBytes(QString url);

private:
    struct Request;

    QCoro::Task<net::Answer> authorized(Request request);
    QCoro::Task<net::Answer> exchange(const Request& request, QString token);
    QJsonObject parse(const net::Answer& answer);
    std::optional<QString> storedToken() const;
    void requireSecure() const;

    Session& m_session;
    ServerConfig m_server;
    std::unique_ptr<QNetworkAccessManager> m_http;
    ApiLimits m_limits;
};

} // namespace quillmar
