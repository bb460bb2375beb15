/*
 * Implements a loopback HTTP/1.1 server for tests: a QTcpServer (or QSslServer) accepts sockets,
 * and each socket is wrapped in a Connection. A Connection buffers incoming bytes, parses one
 * request at a time with either a Content-Length or a chunked body, logs the request on the server
 * and asks answerFor for a reply. answerFor draws on the one-shot queues, the per-path handlers
 * and then the fallback. Replies can be delayed or faulted: hang, drop, or head without body.
 * ReceivedRequest helpers decode query strings, form bodies and multipart parts after the fact,
 * from the logged bytes.
 */
#include "scripted_server.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QPointer>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace quillmar::test {

namespace {

// Splits on '&', then on the first '=', turns '+' into a space and only then percent-decodes, so a
// literal "%2B" still ends up as '+'. For example "a=1+2&b&&c=%41" yields ("a","1 2"), ("b",""),
// ("c","A"): an item without '=' gets an empty value and the empty item from "&&" is dropped.
QList<std::pair<QString, QString>> decodePairs(const QByteArray& text)
{
    QList<std::pair<QString, QString>> out;
    if (text.isEmpty())
        return out;
    for (const QByteArray& item : text.split('&')) {
        if (item.isEmpty())
            continue;
        const int eq = item.indexOf('=');
        QByteArray key = eq < 0 ? item : item.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : item.mid(eq + 1);
        key.replace('+', ' ');
        value.replace('+', ' ');
        out.append({QString::fromUtf8(QByteArray::fromPercentEncoding(key)),
                    QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return out;
}

/// The value of a `name="..."` parameter in a Content-Disposition header.
std::optional<QByteArray> dispositionParam(const QByteArray& header, const QByteArray& name)
{
    // Only quoted values are found, because the needle includes the opening quote.
    const QByteArray needle = name + "=\"";
    int from = 0;
    while (true) {
        const int at = header.indexOf(needle, from);
        if (at < 0)
            return std::nullopt;
        // A whole parameter name: preceded by ';' or a space.
        if (at == 0 || header.at(at - 1) == ';' || header.at(at - 1) == ' ') {
            const int start = at + needle.size();
            const int end = header.indexOf('"', start);
            // A value with no closing quote runs to the end of the header (mid with -1).
            return header.mid(start, end < 0 ? -1 : end - start);
        }
        // A hit that is not a whole name, such as "name=\"" inside "filename=\"", is skipped by
        // searching again one byte further on.
        from = at + 1;
    }
}

// Reason phrases exist only for the listed codes; any other status is sent with the word "Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

QByteArray ReceivedRequest::header(const QByteArray& name) const
{
    // Names are lower-cased when headers are parsed, so lowering the lookup name makes the match
    // case-insensitive. An absent header gives an empty array.
    return headers.value(name.toLower());
}

bool ReceivedRequest::hasHeader(const QByteArray& name) const
{
    return headers.contains(name.toLower());
}

QJsonObject ReceivedRequest::json() const
{
    // A body that is not JSON, or is a JSON array, yields an empty object.
    return QJsonDocument::fromJson(body).object();
}

QList<std::pair<QString, QString>> ReceivedRequest::queryItems() const
{
    return decodePairs(query.toUtf8());
}

QList<std::pair<QString, QString>> ReceivedRequest::formItems() const
{
    return decodePairs(body);
}

// For "multipart/form-data; boundary=XY" the delimiter is "--XY". Each part's headers end at the
// first blank line, its data ends just before "\r\nXY"-style "\r\n--XY", and "--XY--" ends the
// walk. A malformed part stops parsing and returns the parts found so far; no boundary parameter
// gives an empty list.
QList<ReceivedRequest::Part> ReceivedRequest::parts() const
{
    QList<Part> out;
    const QByteArray type = header("content-type");
    const int b = type.indexOf("boundary=");
    if (b < 0)
        return out;
    // 9 is the length of "boundary=". Later parameters and surrounding quotes are stripped next.
    QByteArray boundary = type.mid(b + 9);
    if (const int semi = boundary.indexOf(';'); semi >= 0)
        boundary.truncate(semi);
    if (boundary.startsWith('"') && boundary.endsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    int pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // "--" right after a delimiter marks the closing delimiter.
        if (body.mid(pos, 2) == "--")
            break;
        // Assumes the line ending after a delimiter is CRLF.
        pos += 2; // CRLF after the delimiter
        const int headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            break;
        Part part;
        for (const QByteArray& line : body.mid(pos, headEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            const int colon = l.indexOf(':');
            if (colon > 0)
                part.headers.insert(l.left(colon).trimmed().toLower(), l.mid(colon + 1).trimmed());
        }
        // The part's data stops before the CRLF that precedes the next delimiter.
        const int next = body.indexOf("\r\n" + delimiter, headEnd + 4);
        if (next < 0)
            break;
        part.data = body.mid(headEnd + 4, next - headEnd - 4);
        const QByteArray disposition = part.headers.value("content-disposition");
        // A part without a name parameter gets an empty name. filename="" still sets hasFileName,
        // with an empty fileName.
        part.name = dispositionParam(disposition, "name").value_or(QByteArray());
        if (const auto file = dispositionParam(disposition, "filename")) {
            part.fileName = *file;
            part.hasFileName = true;
        }
        out.append(part);
        // Lands pos on the next delimiter itself, past its leading CRLF, so that the loop can add
        // the delimiter's length again.
        pos = next + 2;
    }
    return out;
}

ScriptedReply ScriptedReply::json(int status, const QJsonObject& body)
{
    ScriptedReply r;
    r.status = status;
    // Replaces any headers, so the JSON content type is the only header.
    r.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return r;
}

ScriptedReply ScriptedReply::raw(int status, QByteArray body, QByteArray contentType)
{
    ScriptedReply r;
    r.status = status;
    // An empty content type sends no Content-Type header at all.
    if (!contentType.isEmpty())
        r.headers = {{"Content-Type", contentType}};
    r.body = std::move(body);
    return r;
}

ScriptedReply ScriptedReply::redirect(int status, const QString& location, QByteArray body, QByteArray contentType)
{
    ScriptedReply r = raw(status, std::move(body), std::move(contentType));
    // Location is appended after the Content-Type chosen by raw.
    r.headers.append({"Location", location.toUtf8()});
    return r;
}

ScriptedReply ScriptedReply::hang()
{
    ScriptedReply r;
    r.fault = Fault::Hang;
    return r;
}

ScriptedReply ScriptedReply::drop()
{
    ScriptedReply r;
    r.fault = Fault::Drop;
    return r;
}

ScriptedReply ScriptedReply::hangAfterHead(int status, QByteArray body)
{
    // Uses raw's default octet-stream content type. The head announces this body's full length.
    ScriptedReply r = raw(status, std::move(body));
    r.fault = Fault::HangAfterHead;
    return r;
}

ScriptedReply ScriptedReply::after(std::chrono::milliseconds d) const
{
    // Returns a modified copy, leaving this reply unchanged. The delay also applies before a
    // fault.
    ScriptedReply r = *this;
    r.delay = d;
    return r;
}

/// One client connection: reads requests one at a time and answers each.
class ScriptedServer::Connection : public QObject {
public:
    // The connection is a child of the server and the socket a child of the connection, so
    // deleting the connection also destroys its socket. Each readyRead appends to the buffer and
    // re-runs the parser.
    Connection(ScriptedServer& server, QTcpSocket* socket) : QObject(&server), m_server(server), m_socket(socket)
    {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] {
            m_buffer += m_socket->readAll();
            process();
        });
        // A client disconnect schedules deletion, and with it the socket's.
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

private:
    // Extracts complete requests from the front of the buffer while not busy. Whenever the head or
    // body is still incomplete it returns with the buffer untouched, and the next readyRead
    // reparses from the start.
    void process()
    {
        while (!m_busy) {
            const int headEnd = m_buffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
            // For "GET /a?b=1 HTTP/1.1" this gives method "GET", path "/a" and query "b=1".
            // Neither part is percent-decoded.
            const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
            ReceivedRequest request;
            request.method = requestLine.value(0);
            const QByteArray target = requestLine.value(1);
            const int q = target.indexOf('?');
            request.path = QString::fromUtf8(q < 0 ? target : target.left(q));
            request.query = q < 0 ? QString() : QString::fromUtf8(target.mid(q + 1));
            for (int i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const int colon = line.indexOf(':');
                if (colon > 0)
                    request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
            }
            // Counts the head plus its blank line; the body's bytes are added once known.
            int consumed = headEnd + 4;
            if (request.header("transfer-encoding").toLower().contains("chunked")) {
                QByteArray body;
                int pos = consumed;
                bool complete = false;
                while (true) {
                    const int lineEnd = m_buffer.indexOf("\r\n", pos);
                    if (lineEnd < 0)
                        break;
                    bool ok = false;
                    // Chunk sizes are hex and any ";extension" is dropped, so "1a;x=y" gives 26. A
                    // size that does not parse leaves the request incomplete.
                    const int size = m_buffer.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toInt(&ok, 16);
                    if (!ok)
                        break;
                    if (size == 0) {
                        // After the zero-size chunk, waits for the blank line that ends any
                        // trailers. Searching from lineEnd finds "0\r\n\r\n" at once when there
                        // are none.
                        const int end = m_buffer.indexOf("\r\n\r\n", lineEnd);
                        if (end < 0)
                            break;
                        consumed = end + 4;
                        complete = true;
                        break;
                    }
                    // The chunk's data and the CRLF after it must both be buffered before it is
                    // taken.
                    if (m_buffer.size() < lineEnd + 2 + size + 2)
                        break;
                    body += m_buffer.mid(lineEnd + 2, size);
                    pos = lineEnd + 2 + size + 2;
                }
                if (!complete)
                    return;
                request.body = body;
            } else {
                // A missing Content-Length converts to 0, so the request has an empty body.
                const int length = request.header("content-length").toInt();
                if (m_buffer.size() < consumed + length)
                    return;
                request.body = m_buffer.mid(consumed, length);
                consumed += length;
            }
            m_buffer.remove(0, consumed);
            // Remembered per request: the answer to this request then closes the connection.
            m_closeAfter = request.header("connection").toLower() == "close";
            // Logged before the reply is chosen, so a request is recorded even when its reply
            // later hangs or drops.
            m_server.m_log.append(request);
            const ScriptedReply reply = m_server.answerFor(request);
            // Busy stops the loop while a delayed reply is pending, so pipelined requests wait in
            // the buffer and are answered strictly in order.
            m_busy = true;
            if (reply.delay.count() > 0)
                QTimer::singleShot(reply.delay, this, [this, reply] { answer(reply); });
            else
                answer(reply);
        }
    }

    void answer(const ScriptedReply& reply)
    {
        switch (reply.fault) {
        case ScriptedReply::Fault::Hang:
            // Keeping the busy flag set means later buffered requests are never parsed either.
            return; // stays busy: nothing more is read or written on this connection
        case ScriptedReply::Fault::Drop:
            m_socket->abort();
            deleteLater();
            return;
        case ScriptedReply::Fault::None:
        case ScriptedReply::Fault::HangAfterHead:
            break;
        }
        // 204, 304 and 1xx replies get neither a body nor a Content-Length header.
        const bool noBody = reply.status == 204 || reply.status == 304 || (reply.status >= 100 && reply.status < 200);
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
        for (const auto& [name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        if (!noBody)
            out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        out += m_closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
        out += "\r\n";
        // The head promises Content-Length bytes that never come, and the connection stays busy.
        if (reply.fault == ScriptedReply::Fault::HangAfterHead) {
            m_socket->write(out);
            return; // stays busy
        }
        if (!noBody)
            out += reply.body;
        m_socket->write(out);
        m_socket->flush();
        if (m_closeAfter) {
            // The disconnected signal that follows deletes the connection.
            m_socket->disconnectFromHost();
            return;
        }
        m_busy = false;
        // The next request is picked up from the event loop instead of recursing. The QPointer
        // skips the call if the connection was deleted in the meantime.
        QPointer<Connection> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->process();
        });
    }

    ScriptedServer& m_server;
    QTcpSocket* m_socket;
    QByteArray m_buffer;
    bool m_busy = false;
    bool m_closeAfter = false;
};

ScriptedServer::ScriptedServer(QObject* parent) : QObject(parent), m_server(std::make_unique<QTcpServer>())
{
    listen();
}

ScriptedServer::ScriptedServer(const QSslConfiguration& tls, QObject* parent) : QObject(parent)
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    m_server = std::move(server);
    m_scheme = QStringLiteral("https");
    listen();
}

void ScriptedServer::listen()
{
    // Over TLS a connection is pending once its handshake has succeeded.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &ScriptedServer::accept);
    // Port 0 lets the system choose a free port; failing to listen aborts the test run through
    // qFatal.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("scripted server: cannot listen on 127.0.0.1: %s", qPrintable(m_server->errorString()));
    // Remembered so that reopen can listen on the same port again.
    m_port = m_server->serverPort();
}

ScriptedServer::~ScriptedServer()
{
    close();
}

QString ScriptedServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_scheme).arg(m_port);
}

void ScriptedServer::on(const QString& path, ScriptedReply reply)
{
    // Every request to the path gets a copy of the same reply; a later on() for the same path
    // replaces it.
    m_handlers.insert(path, [reply](const ReceivedRequest&) { return reply; });
}

void ScriptedServer::on(const QString& path, Handler handler)
{
    m_handlers.insert(path, std::move(handler));
}

void ScriptedServer::queue(const QString& path, ScriptedReply reply)
{
    // Per-path FIFO, each reply used once.
    m_pathQueue[path].append(std::move(reply));
}

void ScriptedServer::queue(ScriptedReply reply)
{
    m_queue.append(std::move(reply));
}

void ScriptedServer::setFallback(Handler handler)
{
    m_fallback = std::move(handler);
}

QList<ReceivedRequest> ScriptedServer::requestsTo(const QString& path) const
{
    QList<ReceivedRequest> out;
    for (const ReceivedRequest& r : m_log) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

int ScriptedServer::count(const QString& path) const
{
    return int(requestsTo(path).size());
}

// With queue(A), queue("/x", B) and on("/x", C), three requests to /x get A, then B, then C, and C
// again for each later one.
ScriptedReply ScriptedServer::answerFor(const ReceivedRequest& request)
{
    if (!m_queue.isEmpty())
        return m_queue.takeFirst();
    if (auto it = m_pathQueue.find(request.path); it != m_pathQueue.end() && !it->isEmpty())
        return it->takeFirst();
    if (auto it = m_handlers.find(request.path); it != m_handlers.end())
        return (*it)(request);
    if (m_fallback)
        return m_fallback(request);
    return ScriptedReply::json(404, QJsonObject{{QStringLiteral("error"), QStringLiteral("not_found")},
                                                {QStringLiteral("message"), QStringLiteral("Introuvable")}});
}

void ScriptedServer::accept()
{
    // Drains every pending socket. Connections are held through QPointer, so entries of
    // connections that deleted themselves become null.
    while (QTcpSocket* socket = m_server->nextPendingConnection())
        m_connections.append(new Connection(*this, socket));
}

void ScriptedServer::close()
{
    m_server->close();
    for (const QPointer<QObject>& c : std::as_const(m_connections))
        delete c.data(); // closes its socket at once
    m_connections.clear();
}

bool ScriptedServer::reopen()
{
    // Already listening counts as success.
    if (m_server->isListening())
        return true;
    // Fails when another socket took the port meanwhile.
    return m_server->listen(QHostAddress::LocalHost, m_port);
}

} // namespace quillmar::test
