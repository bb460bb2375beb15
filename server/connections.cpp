/*
 * Serves each accepted socket of the HTTP server on one thread. It caps the open connections per
 * client address, does the TLS handshake when given a context, and loops over keep-alive requests,
 * handing each one to httplib's request processing through a DeadlineStream. The stream's deadline
 * starts at the head limit and is moved to the request limit once the head is parsed, so a slow
 * sender is cut at either point. While the head is read its raw bytes are captured. Thread-locals
 * expose that capture (requestHead) and a close-after-answer flag to handlers running on the same
 * thread.
 */
#include "connections.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace quillmar::server {

namespace {

using Clock = std::chrono::steady_clock;

/// Set by closeAfterAnswer(): a connection is served by one thread from head to answer.
thread_local bool t_closeAfterAnswer = false;
/// The head of the request this thread is serving, as it was received.
thread_local const std::string* t_head = nullptr;

// On any failure ip and port are left untouched, so callers preset them; serveConnection starts
// from an empty address and port 0.
void addressOf(int sock, bool peer, std::string& ip, int& port)
{
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    const int r = peer ? ::getpeername(sock, reinterpret_cast<sockaddr*>(&addr), &len)
                       : ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
    if (r != 0)
        return;
    char host[NI_MAXHOST] = {};
    char serv[NI_MAXSERV] = {};
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&addr), len, host, sizeof host, serv, sizeof serv,
                      NI_NUMERICHOST | NI_NUMERICSERV)
        == 0) {
        ip = host;
        port = std::atoi(serv);
    }
}

/// A connection whose reads and writes give up at `deadline`.
class DeadlineStream : public httplib::Stream {
public:
    explicit DeadlineStream(int sock) : m_sock(sock) {}

    // Once this time has passed, is_readable and is_writable report false, so reads and writes
    // fail with -1; serveConnection sets it for each request.
    Clock::time_point deadline;
    SSL* ssl = nullptr;
    std::string head;        ///< bytes read while `readingHead`
    bool readingHead = false;

    // Records OpenSSL has already decrypted do not show on the socket, so SSL_pending is checked
    // before polling.
    bool is_readable() const override { return (ssl && SSL_pending(ssl) > 0) || wait(POLLIN); }
    bool is_writable() const override { return wait(POLLOUT); }

    ssize_t read(char* ptr, size_t size) override
    {
        const ssize_t n = receive(ptr, size);
        // A read that starts below the 64 KiB cap is appended whole, so the capture can exceed the
        // cap by up to one read.
        if (readingHead && n > 0 && head.size() < kHeadCapture)
            head.append(ptr, size_t(n));
        return n;
    }

    ssize_t write(const char* ptr, size_t size) override
    {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. A TLS write takes at most INT_MAX
        // bytes because SSL_write takes an int, and short counts go back to the caller.
        if (!is_writable())
            return -1;
        if (ssl) {
            const int n = SSL_write(ssl, ptr, int(std::min<size_t>(size, INT_MAX)));
            return n > 0 ? n : -1;
        }
        ssize_t n = 0;
        do
            n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(m_sock, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(m_sock, false, ip, port); }
    socket_t socket() const override { return m_sock; }

private:
    static constexpr size_t kHeadCapture = 64 * 1024;

    ssize_t receive(char* ptr, size_t size)
    {
        if (!is_readable())
            return -1;
        if (ssl) {
            const int n = SSL_read(ssl, ptr, int(std::min<size_t>(size, INT_MAX)));
            if (n > 0)
                return n;
            // A clean TLS close reads as 0, like a plain end of stream; every other TLS error is
            // -1.
            return SSL_get_error(ssl, n) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
        }
        ssize_t n = 0;
        do
            n = ::recv(m_sock, ptr, size, 0);
        while (n < 0 && errno == EINTR);
        return n;
    }

    bool wait(short events) const
    {
        // Polls only for the time that is left, e.g. 3.2 s before the deadline means a 3200 ms
        // timeout. POLLNVAL counts as not ready, while POLLHUP counts as ready so that the read
        // that follows sees the end.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{m_sock, events, 0};
        int r = 0;
        do
            r = ::poll(&p, 1, int(std::min<long long>(left, INT_MAX)));
        while (r < 0 && errno == EINTR);
        return r > 0 && (p.revents & POLLNVAL) == 0;
    }

    int m_sock;
};

/// Waits until the connection has something to read, at most until `until`
/// (in short slices, so that a stopping server is noticed).
bool waitForRequest(int sock, SSL* ssl, Clock::time_point until, const std::function<bool()>& running)
{
    // Polls in 100 ms slices, so a stopping server ends the wait within about a tenth of a second.
    while (running() && Clock::now() < until) {
        if (ssl && SSL_pending(ssl) > 0)
            return true;
        pollfd p{sock, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0)
            return (p.revents & POLLNVAL) == 0;
    }
    return false;
}

} // namespace

void closeAfterAnswer()
{
    // serveConnection reads and clears this after processRequest returns on this same thread.
    t_closeAfterAnswer = true;
}

const std::string& requestHead()
{
    // Outside a request this returns a static empty string. Inside one it refers to the stream's
    // capture, which is valid only until that request ends.
    static const std::string none;
    return t_head ? *t_head : none;
}

bool ConnectionCount::enter(const std::string& address, int max)
{
    // The check and the increment happen under one lock, so two connections cannot both pass at
    // max − 1. E.g. with max 8 and 8 open, the answer is false and the count stays 8.
    std::lock_guard g(m_mutex);
    int& open = m_open[address];
    if (open >= max)
        return false;
    ++open;
    return true;
}

void ConnectionCount::leave(const std::string& address)
{
    // The entry is erased at zero, so the map only holds addresses that have connections open.
    // Must only follow a successful enter.
    std::lock_guard g(m_mutex);
    if (--m_open[address] <= 0)
        m_open.erase(address);
}

void serveConnection(int sock, SSL_CTX* sslContext, const ConnectionLimits& limits, ConnectionCount& count,
                     size_t maxRequests, const std::function<bool()>& running, const ProcessRequest& processRequest)
{
    std::string address;
    int port = 0;
    addressOf(sock, true, address, port);
    const auto finish = [sock] {
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
    };
    if (!count.enter(address, limits.perAddress)) {
        // Only plain connections get the JSON 503; a TLS socket has had no handshake, so it is
        // just closed.
        if (!sslContext) {
            static const std::string body =
                R"({"error":"too_many_connections","message":"Trop de connexions ouvertes depuis cette adresse."})";
            const std::string answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; "
                                       "charset=utf-8\r\nConnection: close\r\nContent-Length: "
                + std::to_string(body.size()) + "\r\n\r\n" + body;
            (void)::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            // The request is still unread: closing now would reset the
            // connection and the client could lose the answer with it. The
            // answer's end is told first, then what the client sent is read
            // away for a moment before the socket closes.
            ::shutdown(sock, SHUT_WR);
            // Reads away what the client sent for at most 250 ms, in 50 ms polls.
            const auto until = Clock::now() + std::chrono::milliseconds(250);
            char sink[4096];
            while (Clock::now() < until) {
                pollfd p{sock, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                if (::recv(sock, sink, sizeof sink, 0) <= 0)
                    break; // the client closed its side too
            }
        }
        finish();
        return;
    }

    DeadlineStream strm(sock);
    bool ok = true;
    if (sslContext) {
        // The handshake, and then every TLS record, must come within the head deadline.
        const auto ms = limits.head.count();
        // E.g. 2500 ms becomes 2 s and 500000 µs.
        const timeval tv{time_t(ms / 1000), suseconds_t((ms % 1000) * 1000)};
        ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        strm.ssl = SSL_new(sslContext);
        // If allocation, fd binding or the handshake fails, ok is false: the loop is skipped and
        // the connection is only freed and closed.
        ok = strm.ssl && SSL_set_fd(strm.ssl, sock) == 1 && SSL_accept(strm.ssl) == 1;
    }
    // Allows at most maxRequests requests per connection. The first may take the head limit to
    // arrive and later ones only the idle limit: with the defaults, 10 s before the first request
    // and 5 s between later ones.
    for (size_t left = maxRequests; ok && left > 0; --left) {
        const auto wait = left == maxRequests ? limits.head : limits.idle;
        if (!waitForRequest(sock, strm.ssl, Clock::now() + wait, running))
            break;
        const auto start = Clock::now();
        // The head limit is counted from when the request's first bytes are ready, not from when
        // the connection was accepted.
        strm.deadline = start + limits.head;
        strm.head.clear();
        strm.readingHead = true;
        t_head = &strm.head;
        bool closed = false;
        // closeConnection is true on the last allowed request. The callback fires once the head is
        // parsed: the deadline then becomes the request limit from the same start, and the capture
        // stops.
        ok = processRequest(strm, left == 1, closed, [&](httplib::Request&) {
            strm.deadline = start + limits.request;
            strm.readingHead = false;
        });
        // Cleared so that requestHead() never refers to this stream's buffer outside the request.
        t_head = nullptr;
        // std::exchange reads and resets the flag in one step, so it cannot carry over to the next
        // connection this thread serves.
        if (closed || std::exchange(t_closeAfterAnswer, false))
            break;
    }
    if (strm.ssl) {
        // Sends the TLS close notice without waiting for the peer's reply.
        SSL_shutdown(strm.ssl);
        SSL_free(strm.ssl);
    }
    // Reached only after a successful enter, which keeps the per-address count balanced.
    count.leave(address);
    finish();
}

} // namespace quillmar::server
