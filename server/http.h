#pragma once

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
struct Request;
}

namespace quillmar::server {

class Db;
class AgencyServer;

/// A refusal answered as {"error": code, "message": text, …extra}: the text is
/// French, for the user; the code is for programs.
struct HttpError : std::exception {
    int status;
    QString code;
    QString message;
    QJsonObject extra;
    HttpError(int s, QString c, QString m, QJsonObject e = {})
        : status(s), code(std::move(c)), message(std::move(m)), extra(std::move(e))
    {
    }
    const char* what() const noexcept override { return "http error"; }
};

[[noreturn]] void fail(int status, const QString& code, const QString& message, const QJsonObject& extra = {});
/// 422 "validation_error" naming the field.
[[noreturn]] void invalid(const QString& field, const QString& message = {});
/// 404 "not_found" with a message naming what was not found.
[[noreturn]] void notFound(const QString& message);

/// One answer: status, bytes, content type and extra headers.
struct Reply {
    int status = 200;
    QByteArray body;
    std::string contentType = "application/json; charset=utf-8";
    std::map<std::string, std::string> headers;
};
Reply jsonReply(const QJsonObject& obj, int status = 200);
Reply errorReply(int status, const QString& code, const QString& message, const QJsonObject& extra = {});

/// A file part of a multipart request (its name already checked).
struct UploadedFile {
    QString field;
    QString fileName;
    QByteArray content;
};

/// Everything a handler needs about one request.
struct Call {
    Call(const httplib::Request& r, AgencyServer& s, Db& d) : req(r), server(s), db(d) {}

    const httplib::Request& req;
    AgencyServer& server;
    Db& db;
    QString path;                 ///< endpoint path below "/api/v1", without query
    QString target;               ///< path and query below "/api/v1"
    QMap<QString, QString> query; ///< decoded query parameters
    QJsonObject body;             ///< JSON body, or the text fields of a form / multipart body
    std::vector<UploadedFile> files;
    qint64 agencyId = 0;
    qint64 userId = 0;
    QString baseUrl; ///< the configured address clients use (never the request's Host header)
    QString idemKey;
    mutable QSet<QString> asked; ///< body keys read through `arg`

    /// Body entry (undefined when absent). The keys asked for are noted: they
    /// are what the applied-operation log keeps of the body.
    QJsonValue arg(const QString& key) const
    {
        asked.insert(key);
        return body.value(key);
    }
    /// The body entries the route asked for, each text cut to `kLoggedTextMax`
    /// characters (routes refuse longer texts; this only bounds the log).
    QJsonObject askedBody() const;
    static constexpr qsizetype kLoggedTextMax = 4000;
    /// Required positive integer query parameter (default "id").
    /// Ids are decimal digits only: a sign, a space or anything after the
    /// digits is a 400 "invalid_parameter".
    qint64 queryId(const QString& key = QStringLiteral("id")) const;
    /// Optional query id, read like queryId.
    std::optional<qint64> queryOptionalId(const QString& key) const;
    /// Optional query date, exactly YYYY-MM-DD and a real day (else 400).
    std::optional<QDate> queryDate(const QString& key) const;
    /// Query parameter text, "" when absent.
    QString q(const QString& key) const { return query.value(key); }
};

using Handler = std::function<Reply(Call&)>;

/// Endpoint table: exact paths below "/api/v1" per method.
class Router {
public:
    enum class Access { Public, Bearer };
    struct Route {
        std::string method;
        QString path;
        Handler handler;
        Access access;
    };
    void add(const std::string& method, const QString& path, Handler handler, Access access = Access::Bearer);
    void get(const QString& path, Handler h) { add("GET", path, std::move(h)); }
    void post(const QString& path, Handler h) { add("POST", path, std::move(h)); }
    void patch(const QString& path, Handler h) { add("PATCH", path, std::move(h)); }
    void del(const QString& path, Handler h) { add("DELETE", path, std::move(h)); }
    /// The route of (method, path), or null; `pathKnown` tells whether another
    /// method serves the path.
    const Route* find(const std::string& method, const QString& path, bool* pathKnown) const;
    QStringList describe() const;

private:
    std::vector<Route> m_routes;
};

// Reading body values. Each accepts the value as the client may send it
// (JSON number or text of a number; form bodies carry only texts), refuses
// other types with 422, and treats an empty text as absent.
namespace field {
/// Whether a text may hold line breaks and tabs. No text holds any other
/// control character (U+0000–U+001F, U+007F): such a text is a 422.
enum class Lines { One, Many };
/// Trimmed text; numbers are turned into text; none when absent or empty.
std::optional<QString> text(const QJsonValue& v, const QString& name, int maxLength = 2000, Lines lines = Lines::One);
QString requiredText(const QJsonValue& v, const QString& name, int maxLength = 2000, Lines lines = Lines::One);
/// Positive integer id: a JSON whole number or decimal digits only.
std::optional<qint64> id(const QJsonValue& v, const QString& name);
qint64 requiredId(const QJsonValue& v, const QString& name);
/// Integer within [min, max].
std::optional<qint64> integer(const QJsonValue& v, const QString& name, qint64 min, qint64 max);
/// Amount in dirhams ("," accepted as decimal point) → centimes, at least 0.
std::optional<qint64> money(const QJsonValue& v, const QString& name);
qint64 requiredMoney(const QJsonValue& v, const QString& name, bool positive = true);
/// A real date written exactly YYYY-MM-DD.
std::optional<QDate> date(const QJsonValue& v, const QString& name);
QDate requiredDate(const QJsonValue& v, const QString& name);
/// Time written H:MM or HH:MM → "HH:MM".
std::optional<QString> time(const QJsonValue& v, const QString& name);
/// One of `allowed`; `fallback` when absent.
QString choice(const QJsonValue& v, const QString& name, const QStringList& allowed, const QString& fallback = {});
} // namespace field

/// Centimes → dirhams as a JSON number.
inline double dh(qint64 cents) { return double(cents) / 100.0; }
/// Now as ISO 8601 UTC text; today's local date as YYYY-MM-DD.
QString nowIso();
QString todayText();
qint64 nowMs();

} // namespace quillmar::server
