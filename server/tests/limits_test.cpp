// Stand-in server, end to end: hostile and slow clients (body limits, stalled
// connections), spoken to over raw sockets where the test helpers would be too polite.
#include "server_fixture.h"

#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

namespace {

/// A raw TCP connection to the server, with send and receive timeouts.
class RawConnection {
public:
    /// `from`: the local address to connect from (another loopback address
    /// stands for another client).
    explicit RawConnection(const QString& url, int timeoutSeconds = 10, const char* from = nullptr)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const timeval tv{timeoutSeconds, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        if (from) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from, &local.sin_addr);
            ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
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
    /// What has arrived so far, without waiting.
    QByteArray available()
    {
        char buf[4096];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
        return n > 0 ? QByteArray(buf, n) : QByteArray();
    }
    /// Whether the server ended the connection (nothing left to read).
    bool closedByServer()
    {
        char byte = 0;
        const ssize_t n = ::recv(m_fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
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

const QByteArray kHalfHead = "GET /api/v1/agency/cars.php HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthor";

/// One whole request on its own connection; the status, 0 without an answer.
int wholeRequest(const QString& url, const QString& token, const char* from = nullptr)
{
    RawConnection conn(url, 5, from);
    if (!conn.connected()
        || !conn.write("GET /api/v1/agency/cars.php?per_page=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer "
                       + token.toUtf8() + "\r\nConnection: close\r\n\r\n"))
        return 0;
    return statusOf(conn.readAll());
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

TEST_F(ServerTest, IdempotencyKeysAreCheckedAsSent)
{
    // Keys that a header parser would quietly mend: each is refused before
    // anything is applied, and a padded resend does not pass for the original.
    const QByteArray key = newKey();
    const QByteArray body = R"({"type":"entree","categorie":"autre","montant":"10"})";
    const auto post = [&](const QByteArray& keyLines) {
        RawConnection conn(server().url());
        conn.write("POST /api/v1/agency/caisse.php HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer "
                   + s_token.toUtf8() + "\r\nContent-Type: application/json\r\nContent-Length: "
                   + QByteArray::number(body.size()) + "\r\n" + keyLines + "Connection: close\r\n\r\n" + body);
        return conn.readAll();
    };
    const QByteArray first = post("X-Idempotency-Key: " + key + "\r\n");
    ASSERT_EQ(statusOf(first), 201) << first.toStdString();

    const qint64 ops = server().appliedOps().size();
    const qint64 movements = count("cash_movements");
    struct Case {
        const char* name;
        QByteArray lines;
    };
    const Case cases[] = {
        {"empty", "X-Idempotency-Key: \r\n"},
        {"empty without space", "X-Idempotency-Key:\r\n"},
        {"twice", "X-Idempotency-Key: " + newKey() + "\r\nX-Idempotency-Key: " + newKey() + "\r\n"},
        {"twice, same key", "X-Idempotency-Key: " + key + "\r\nx-idempotency-key: " + key + "\r\n"},
        {"padded", "X-Idempotency-Key:  " + key + " \r\n"},
        {"trailing tab", "X-Idempotency-Key: " + key + "\t\r\n"},
        {"NUL inside", "X-Idempotency-Key: " + key + QByteArray("\0z", 2) + "\r\n"},
    };
    for (const Case& c : cases) {
        const QByteArray answer = post(c.lines);
        EXPECT_EQ(statusOf(answer), 400) << c.name << ": " << answer.toStdString();
        EXPECT_TRUE(answer.contains("invalid_idempotency_key")) << c.name;
        EXPECT_FALSE(answer.contains("X-Idempotent-Replay")) << c.name;
    }
    EXPECT_EQ(server().appliedOps().size(), ops);
    EXPECT_EQ(count("cash_movements"), movements);
}

TEST_F(ServerTest, StalledHeadsDoNotTakeEveryThread)
{
    // As many connections as request threads, each stopped halfway through its
    // head: one address gets no more than its share, the others are still served.
    std::vector<std::unique_ptr<RawConnection>> stalled;
    for (int i = 0; i < 16; ++i) {
        stalled.push_back(std::make_unique<RawConnection>(server().url()));
        ASSERT_TRUE(stalled.back()->connected());
        ASSERT_TRUE(stalled.back()->write(kHalfHead));
    }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(wholeRequest(server().url(), s_token, "127.0.0.2"), 200);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int refused = 0;
    for (const auto& conn : stalled) {
        const QByteArray answer = conn->available();
        if (statusOf(answer) == 503 && answer.contains("too_many_connections"))
            ++refused;
    }
    EXPECT_EQ(refused, 4); // the default share: all of the 16 threads but four
}

TEST_F(ServerTest, SlowClientsAreCutAtTheirDeadlines)
{
    ServerProcess p;
    ServerProcess::Options o;
    o.extraArgs = {u"--head-timeout"_s, u"800"_s, u"--request-timeout"_s, u"1500"_s, u"--connections-per-address"_s,
                   u"2"_s};
    ASSERT_TRUE(p.start(o)) << p.errorText().toStdString();
    const QString token = p.demoToken();
    // The sign-in's connection counts for this address until the server has
    // closed it, a moment after its answer: let it go before counting.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // A silent half head and a head dripping one byte at a time, both on the
    // same address as the later request: cut, which frees that address's share.
    RawConnection silent(p.url());
    RawConnection dripping(p.url());
    ASSERT_TRUE(silent.write(kHalfHead));
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&] { return std::chrono::steady_clock::now() - started; };
    while (!dripping.closedByServer() && elapsed() < std::chrono::seconds(5)) {
        dripping.write("X");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_LT(elapsed(), std::chrono::milliseconds(2500));
    EXPECT_TRUE(silent.closedByServer());
    EXPECT_EQ(wholeRequest(p.url(), token), 200);

    // A whole head, then a body dripping one byte at a time: cut at the request deadline.
    RawConnection slowBody(p.url());
    ASSERT_TRUE(slowBody.write("POST /api/v1/agency/caisse.php HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer "
                               + token.toUtf8() + "\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n{"));
    const auto bodyStarted = std::chrono::steady_clock::now();
    while (!slowBody.closedByServer() && std::chrono::steady_clock::now() - bodyStarted < std::chrono::seconds(6)) {
        slowBody.write(" ");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const auto took = std::chrono::steady_clock::now() - bodyStarted;
    EXPECT_GT(took, std::chrono::milliseconds(1000)); // the body is not held to the head's deadline
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    EXPECT_EQ(wholeRequest(p.url(), token), 200);
}

} // namespace quillmar::server_tests
