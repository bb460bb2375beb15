#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

class QTcpServer;
class QSslConfiguration;

namespace quillmar::test {

/// One request as the scripted server received it.
struct ReceivedRequest {
    QByteArray method;
    QString path;  ///< as sent, without the query (percent-encoding kept)
    QString query; ///< the text after "?", "" when none (percent-encoding kept)
    QMap<QByteArray, QByteArray> headers; ///< names in lower case
    QByteArray body;

    /// The header's value ("" when absent); `name` in any case.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    /// The body as a JSON object (empty when it is not one).
    QJsonObject json() const;
    /// Decoded key/value pairs of the query, in order.
    QList<std::pair<QString, QString>> queryItems() const;
    /// Decoded key/value pairs of an "application/x-www-form-urlencoded" body, in order.
    QList<std::pair<QString, QString>> formItems() const;

    struct Part {
        QByteArray name;
        QByteArray fileName; ///< empty for a text part
        bool hasFileName = false;
        QMap<QByteArray, QByteArray> headers; ///< names in lower case
        QByteArray data;
    };
    /// The parts of a "multipart/form-data" body, in order.
    QList<Part> parts() const;
};

/// What the scripted server answers to one request.
struct ScriptedReply {
    enum class Fault {
        None,
        Hang,         ///< never answer; the connection stays open until the server closes
        Drop,         ///< close the connection without answering
        HangAfterHead ///< send the head (with the body's length) but never the body
    };

    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds delay{0}; ///< wait before answering (or before the fault)
    Fault fault = Fault::None;

    static ScriptedReply json(int status, const QJsonObject& body);
    static ScriptedReply json(const QJsonObject& body) { return json(200, body); }
    /// Any bytes, with the given content type ("" sends none).
    static ScriptedReply raw(int status, QByteArray body, QByteArray contentType = "application/octet-stream");
    /// A redirect (3xx) to `location`, carrying `body` as an answer would.
    static ScriptedReply redirect(int status, const QString& location, QByteArray body = {},
                                  QByteArray contentType = "application/json");
    static ScriptedReply hang();
    static ScriptedReply drop();
    static ScriptedReply hangAfterHead(int status, QByteArray body);

    /// The same answer, sent after `d`.
    ScriptedReply after(std::chrono::milliseconds d) const;
};

/// An HTTP/1.1 server on a real loopback socket (127.0.0.1, a free port) whose
/// answers the test scripts per path or in sequence, and which logs every
/// request it receives. It runs on the test's event loop.
///
/// Choosing the answer to a request, first match wins:
/// 1. the next answer queued with `queue(reply)` (any path), once;
/// 2. the next answer queued for the request's path with `queue(path, reply)`, once;
/// 3. the handler or standing answer set for the path with `on`;
/// 4. the fallback: 404 with {"error": "not_found", "message": "Introuvable"}.
class ScriptedServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<ScriptedReply(const ReceivedRequest&)>;

    explicit ScriptedServer(QObject* parent = nullptr);
    /// The same over TLS with the given certificate and key ("https" addresses).
    explicit ScriptedServer(const QSslConfiguration& tls, QObject* parent = nullptr);
    ~ScriptedServer() override;

    quint16 port() const { return m_port; }
    /// "http://127.0.0.1:<port>" ("https://..." over TLS)
    QString baseUrl() const;
    QString url(const QString& pathAndQuery) const { return baseUrl() + pathAndQuery; }

    void on(const QString& path, ScriptedReply reply);
    void on(const QString& path, Handler handler);
    void queue(const QString& path, ScriptedReply reply);
    void queue(ScriptedReply reply);
    void setFallback(Handler handler);

    /// Every request received so far, in order of arrival.
    const QList<ReceivedRequest>& requests() const { return m_log; }
    QList<ReceivedRequest> requestsTo(const QString& path) const;
    int count(const QString& path) const;
    void clearLog() { m_log.clear(); }

    /// Stops listening and closes every connection: the port then refuses.
    void close();
    /// Listens again on the same port (after `close`). False when it is taken.
    bool reopen();

private:
    class Connection;
    friend class Connection;

    ScriptedReply answerFor(const ReceivedRequest& request);
    void accept();
    void listen();

    std::unique_ptr<QTcpServer> m_server;
    quint16 m_port = 0;
    QString m_scheme = QStringLiteral("http");
    QMap<QString, Handler> m_handlers;
    QMap<QString, QList<ScriptedReply>> m_pathQueue;
    QList<ScriptedReply> m_queue;
    Handler m_fallback;
    QList<ReceivedRequest> m_log;
    QList<QPointer<QObject>> m_connections;
};

} // namespace quillmar::test
