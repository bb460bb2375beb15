/*
 * Holds the injected fault rules and counters behind one mutex and hands them out one hit at a
 * time. Each kind of rule is kept in the order it was added; a take… call finds the first rule
 * whose path matches, copies what the caller needs and spends one hit, erasing the rule when its
 * count reaches zero, so an earlier rule shadows later ones on the same path until it runs out.
 * Rule paths are normalised when added, while lookups compare them with the request path and
 * target exactly as passed in. reset bumps the generation that stalled downloads watch, and
 * dropConnection finds a request's socket among the process's descriptors.
 */
#include "faults.h"

#include <QDir>
#include <QJsonArray>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace quillmar::server {

namespace {

// Rules with `remaining` 0 are skipped, so only positive counts and negative ones (until cleared)
// can match.
template <typename Rule>
Rule* firstMatch(std::vector<Rule>& rules, const QString& path, const QString& target,
                 bool (*matches)(const QString&, const QString&, const QString&))
{
    for (Rule& r : rules)
        if (r.remaining != 0 && matches(r.path, path, target))
            return &r;
    return nullptr;
}

template <typename Rule>
void use(std::vector<Rule>& rules, Rule* r)
{
    // A negative count is never decremented and so never erased; a positive one drops by one and
    // the rule is removed at zero, so `remaining` 2 serves two hits and then disappears. The erase
    // invalidates `r` and any other pointer into `rules`.
    if (r->remaining > 0)
        --r->remaining;
    if (r->remaining == 0)
        rules.erase(rules.begin() + (r - rules.data()));
}

/// Uses one hit of the first rule matching the request; a copy of it, or nothing.
template <typename Rule>
std::optional<Rule> takeFirst(std::vector<Rule>& rules, const QString& path, const QString& target,
                              bool (*matches)(const QString&, const QString&, const QString&))
{
    Rule* r = firstMatch(rules, path, target, matches);
    if (!r)
        return std::nullopt;
    // The copy has to come before `use`, because the erase would leave `r` dangling.
    Rule copy = *r;
    use(rules, r);
    return copy;
}

// The port in host byte order for IPv4 or IPv6 addresses; -1 for any other family.
int portOf(const sockaddr_storage& sa)
{
    if (sa.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(sa).sin_port);
    if (sa.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(sa).sin6_port);
    return -1;
}

} // namespace

QString Faults::normalise(const QString& path)
{
    // mid(7) drops the seven characters "/api/v1" and keeps the slash, so "/api/v1/cars.php"
    // becomes "/cars.php". "/api/v1" with no trailing slash is left unchanged.
    QString p = path.trimmed();
    if (p.startsWith(QLatin1String("/api/v1/")))
        p = p.mid(7);
    return p;
}

bool Faults::matches(const QString& rule, const QString& path, const QString& target)
{
    if (rule == QLatin1String("*"))
        return true;
    // A rule with a query is compared with the whole target, so "/cars.php?id=4" hits only that
    // exact request. A rule without one is compared with the path alone, so "/cars.php" hits it
    // whatever the query.
    return rule.contains(QLatin1Char('?')) ? rule == target : rule == path;
}

void Faults::setDown(bool down)
{
    std::lock_guard g(m_mutex);
    m_down = down;
}

bool Faults::down() const
{
    std::lock_guard g(m_mutex);
    return m_down;
}

void Faults::setRefuseRefresh(bool on)
{
    std::lock_guard g(m_mutex);
    m_refuseRefresh = on;
}

bool Faults::refuseRefresh() const
{
    std::lock_guard g(m_mutex);
    return m_refuseRefresh;
}

void Faults::addStatus(StatusRule r)
{
    std::lock_guard g(m_mutex);
    r.path = normalise(r.path);
    m_status.push_back(std::move(r));
}

void Faults::addDelay(DelayRule r)
{
    std::lock_guard g(m_mutex);
    r.path = normalise(r.path);
    m_delays.push_back(std::move(r));
}

void Faults::addDrop(DropRule r, quint64 seed)
{
    std::lock_guard g(m_mutex);
    r.path = normalise(r.path);
    // Reseeding makes the sequence of random drops repeatable for a given seed. It restarts the
    // one generator that every drop rule shares, not only the new rule's draws.
    m_random.seed(seed);
    m_drops.push_back(std::move(r));
}

void Faults::addBody(BodyRule r)
{
    std::lock_guard g(m_mutex);
    r.path = normalise(r.path);
    m_bodies.push_back(std::move(r));
}

std::optional<Faults::BodyRule> Faults::takeBody(const QString& path, const QString& target)
{
    std::lock_guard g(m_mutex);
    return takeFirst(m_bodies, path, target, &Faults::matches);
}

quint64 Faults::generation() const
{
    std::lock_guard g(m_mutex);
    return m_generation;
}

void Faults::reset()
{
    std::lock_guard g(m_mutex);
    // Stalled downloads compare this value with the one they captured and stop at their next 20 ms
    // poll once it moves.
    ++m_generation;
    m_bodies.clear();
    m_down = false;
    m_refuseRefresh = false;
    m_status.clear();
    m_delays.clear();
    m_drops.clear();
}

std::optional<Faults::StatusRule> Faults::takeStatus(const QString& path, const QString& target)
{
    std::lock_guard g(m_mutex);
    return takeFirst(m_status, path, target, &Faults::matches);
}

int Faults::takeDelay(const QString& path, const QString& target)
{
    std::lock_guard g(m_mutex);
    // Only the delay is needed, so nothing is copied; 0 means no rule matched.
    DelayRule* r = firstMatch(m_delays, path, target, &Faults::matches);
    if (!r)
        return 0;
    const int ms = r->ms;
    use(m_delays, r);
    return ms;
}

bool Faults::takeDrop(const QString& path, const QString& target, When when)
{
    std::lock_guard g(m_mutex);
    for (DropRule& r : m_drops) {
        // A drop rule must also be for the same phase, before or after the answer is built.
        if (r.remaining == 0 || r.when != when || !matches(r.path, path, target))
            continue;
        // Only the first matching rule is drawn for. A miss returns false without trying later
        // rules and without spending a hit, so with fraction 0.25 about one matching request in
        // four is dropped, and `remaining` counts actual drops only.
        if (r.fraction < 1.0 && std::uniform_real_distribution<double>(0.0, 1.0)(m_random) >= r.fraction)
            return false;
        // Returning right after `use` keeps the loop from touching the vector after the erase.
        use(m_drops, &r);
        return true;
    }
    return false;
}

void Faults::countRequest()
{
    std::lock_guard g(m_mutex);
    ++m_requests;
}

void Faults::countDropped()
{
    std::lock_guard g(m_mutex);
    ++m_dropped;
}

QJsonObject Faults::state() const
{
    std::lock_guard g(m_mutex);
    QJsonArray status, delays, drops, bodies;
    // Each list comes out in matching order, so for any path its first matching entry is the rule
    // the next request uses.
    for (const BodyRule& r : m_bodies)
        bodies.append(QJsonObject{{QStringLiteral("path"), r.path},
                                  {QStringLiteral("mode"), r.mode == BodyRule::Mode::Stall ? QStringLiteral("stall")
                                                           : r.mode == BodyRule::Mode::Cut ? QStringLiteral("cut")
                                                                                           : QStringLiteral("no_length")},
                                  {QStringLiteral("after"), r.after},
                                  {QStringLiteral("remaining"), r.remaining}});
    for (const StatusRule& r : m_status)
        status.append(QJsonObject{{QStringLiteral("path"), r.path},
                                  {QStringLiteral("status"), r.status},
                                  {QStringLiteral("remaining"), r.remaining}});
    for (const DelayRule& r : m_delays)
        delays.append(QJsonObject{
            {QStringLiteral("path"), r.path}, {QStringLiteral("ms"), r.ms}, {QStringLiteral("remaining"), r.remaining}});
    for (const DropRule& r : m_drops)
        drops.append(QJsonObject{{QStringLiteral("path"), r.path},
                                 {QStringLiteral("when"), r.when == When::Before ? QStringLiteral("before")
                                                                                 : QStringLiteral("after")},
                                 {QStringLiteral("fraction"), r.fraction},
                                 {QStringLiteral("remaining"), r.remaining}});
    return QJsonObject{{QStringLiteral("down"), m_down},
                       {QStringLiteral("refuse_refresh"), m_refuseRefresh},
                       {QStringLiteral("status"), status},
                       {QStringLiteral("delays"), delays},
                       {QStringLiteral("drops"), drops},
                       {QStringLiteral("bodies"), bodies},
                       {QStringLiteral("requests"), m_requests},
                       {QStringLiteral("dropped"), m_dropped}};
}

void dropConnection(const httplib::Request& req)
{
    // httplib does not hand the socket to handlers: find it among the open
    // descriptors by the two ends of the connection. shutdown() leaves the
    // descriptor to httplib, which closes it after its next failed write.
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    // Descriptors that are not connected sockets fail getsockname or getpeername and are skipped.
    for (const QString& name : fds) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        if (!ok)
            continue;
        sockaddr_storage local{}, peer{};
        socklen_t ll = sizeof local, pl = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0
            || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0)
            continue;
        // Only ports are compared. The local port is the server's listening port for every
        // connection, so the peer's port is what picks this connection out.
        if (portOf(local) == req.local_port && portOf(peer) == req.remote_port) {
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

} // namespace quillmar::server
