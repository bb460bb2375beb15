#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace quillmar::server {

/// Limits that keep slow or greedy clients from holding the request threads.
struct ConnectionLimits {
    std::chrono::milliseconds head{10000};    ///< from the first byte of a request to the end of its head
    std::chrono::milliseconds request{60000}; ///< from the first byte of a request to the end of its answer
    std::chrono::milliseconds idle{5000};     ///< between two requests on one connection
    int perAddress = 8;                       ///< open connections of one client address
};

/// Open connections per client address.
class ConnectionCount {
public:
    /// Counts a new connection of `address`; false (nothing counted) past `max`.
    bool enter(const std::string& address, int max);
    void leave(const std::string& address);

private:
    std::mutex m_mutex;
    std::map<std::string, int> m_open;
};

/// Ends the connection of the request being handled once its answer is out
/// (its body was left unread, so what follows is not a request).
void closeAfterAnswer();

/// The head (request line and header lines) of the request being handled on
/// this thread, as received; empty outside a request.
const std::string& requestHead();

/// Serves one accepted connection (plain when `ssl` is null, else TLS over the
/// socket) under `limits`: each request is read and answered by
/// `processRequest` within its deadlines, otherwise the connection is cut.
using ProcessRequest = std::function<bool(httplib::Stream&, bool closeConnection, bool& connectionClosed,
                                          const std::function<void(httplib::Request&)>& headRead)>;
void serveConnection(int sock, SSL_CTX* ssl, const ConnectionLimits& limits, ConnectionCount& count,
                     size_t maxRequests, const std::function<bool()>& running, const ProcessRequest& processRequest);

/// httplib's server (plain or TLS) with its own connection loop: the head
/// deadline, the request deadline and the cap per address apply.
template <class Base>
class GuardedServer : public Base {
public:
    template <class... Args>
    GuardedServer(ConnectionLimits limits, Args&&... args) : Base(std::forward<Args>(args)...), m_limits(limits)
    {
    }

private:
    bool process_and_close_socket(socket_t sock) override
    {
        SSL_CTX* ssl = nullptr;
        if constexpr (std::is_same_v<Base, httplib::SSLServer>)
            ssl = this->ssl_context();
        serveConnection(
            sock, ssl, m_limits, m_count, this->keep_alive_max_count_, [this] { return this->is_running(); },
            [this](httplib::Stream& strm, bool closeConnection, bool& connectionClosed,
                   const std::function<void(httplib::Request&)>& headRead) {
                return this->process_request(strm, closeConnection, connectionClosed, headRead);
            });
        return true;
    }

    ConnectionLimits m_limits;
    ConnectionCount m_count;
};

} // namespace quillmar::server
