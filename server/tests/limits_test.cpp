// Stand-in server, end to end: hostile and slow clients (body limits, stalled
// connections), spoken to over raw sockets where the test helpers would be too polite.
#include "server_fixture.h"

#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

namespace {

/// A raw TCP connection to the server, with send and receive timeouts.
class RawConnection {
public:
    explicit RawConnection(const QString& url, int timeoutSeconds = 10)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const timeval tv{timeoutSeconds, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(quint16(QUrl(url).port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawConnection() { ::close(m_fd); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return m_connected; }
    /// False once the server stopped taking bytes (closed, reset or stalled).
    bool write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    /// Everything the server sends until it closes or goes quiet.
    QByteArray readAll()
    {
        QByteArray out;
        char buf[4096];
        for (ssize_t n; (n = ::recv(m_fd, buf, sizeof buf, 0)) > 0;)
            out.append(buf, n);
        return out;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

/// Resident memory of a process in kB (VmRSS), -1 when unreadable.
qint64 residentKb(qint64 pid)
{
    QFile f(u"/proc/%1/status"_s.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

int statusOf(const QByteArray& answer)
{
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

} // namespace

TEST_F(ServerTest, ChunkedBodiesAreBoundedLikeTheOthers)
{
    // 70 MB sent in chunks, as JSON and as a multipart photo: refused once
    // past --max-body (1 MiB here) while the server stays small.
    const QString contractId = QString::number(freshOpenContract().value(u"id"_s).toInteger());
    const QByteArray boundary = "----quillmar-chunks";
    struct Case {
        const char* name;
        QByteArray target;
        QByteArray type;
        QByteArray opening;
    };
    const Case cases[] = {
        {"json", "/api/v1/agency/caisse.php", "application/json", "{\"description\": \""},
        {"multipart photo", "/api/v1/agency/contract_damage.php?id=" + contractId.toUtf8(),
         "multipart/form-data; boundary=" + boundary,
         "--" + boundary + "\r\nContent-Disposition: form-data; name=\"photos[]\"; filename=\"big.jpg\"\r\n\r\n"},
    };
    const qint64 reports = count("inspection_photos");
    const QByteArray chunk(64 * 1024, 'x');
    for (const Case& c : cases) {
        RawConnection conn(server().url());
        ASSERT_TRUE(conn.connected());
        QByteArray head = "POST " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + s_token.toUtf8()
            + "\r\nX-Idempotency-Key: " + newKey() + "\r\nContent-Type: " + c.type
            + "\r\nTransfer-Encoding: chunked\r\n\r\n";
        head += QByteArray::number(c.opening.size(), 16) + "\r\n" + c.opening + "\r\n";
        ASSERT_TRUE(conn.write(head)) << c.name;
        qint64 peakKb = residentKb(server().pid());
        for (int i = 0; i < 70 * 16; ++i) {
            if (!conn.write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n"))
                break;
            if (i % 16 == 0)
                peakKb = std::max(peakKb, residentKb(server().pid()));
        }
        const QByteArray answer = conn.readAll();
        EXPECT_EQ(statusOf(answer), 413) << c.name << ": " << answer.left(300).toStdString();
        EXPECT_TRUE(answer.contains("payload_too_large")) << c.name;
        EXPECT_GT(peakKb, 0);
        EXPECT_LT(peakKb, 100 * 1024) << c.name;
    }
    EXPECT_EQ(count("inspection_photos"), reports);
    EXPECT_EQ(get(u"/agency/cars.php"_s).status, 200);
}

TEST_F(ServerTest, FormBodiesReachTheSameLimitAsJson)
{
    // 20 KB of fields, beyond httplib's own form limit: a form is taken like the JSON.
    const QByteArray padding(20 * 1024, 'p');
    const QByteArray auth = "Bearer " + s_token.toUtf8();
    const HttpAnswer json = httpRequest(
        server().url(), "POST", u"/api/v1/agency/caisse.php"_s,
        "{\"type\":\"sortie\",\"categorie\":\"depense\",\"montant\":\"12\",\"reference\":\"" + padding + "\"}",
        "application/json", {{"Authorization", auth}, {"X-Idempotency-Key", newKey()}});
    const HttpAnswer form = httpRequest(server().url(), "POST", u"/api/v1/agency/caisse.php"_s,
                                        "type=sortie&categorie=depense&montant=12&reference=" + padding,
                                        "application/x-www-form-urlencoded",
                                        {{"Authorization", auth}, {"X-Idempotency-Key", newKey()}});
    EXPECT_EQ(json.status, 201) << json.body.toStdString();
    EXPECT_EQ(form.status, 201) << form.body.toStdString();
}

} // namespace quillmar::server_tests
