#pragma once

#include <QJsonObject>
#include <QString>

#include <mutex>
#include <optional>
#include <random>
#include <vector>

namespace httplib {
struct Request;
}

namespace quillmar::server {

/// The injected faults, set through the control API and consulted for every
/// API request. A rule's `path` is an endpoint path below "/api/v1" (with or
/// without that prefix; with a query it must match the query too) or "*" for
/// every path. `remaining` counts the requests still to be hit; -1 means until
/// cleared. Thread-safe.
class Faults {
public:
    enum class When { Before, After };

    struct StatusRule {
        QString path;
        int status = 503;
        QString code;
        QString message;
        int remaining = 1;
    };
    struct DelayRule {
        QString path;
        int ms = 0;
        int remaining = -1;
    };
    struct DropRule {
        QString path;
        When when = When::After;
        double fraction = 1.0;
        int remaining = 1;
    };

    /// How the body of a download goes wrong: after `after` bytes the answer
    /// stalls for `ms` (or until the rules are reset) and is then cut, or is
    /// cut at once; or the whole body is sent without a Content-Length.
    struct BodyRule {
        enum class Mode { Stall, Cut, NoLength };
        QString path;
        Mode mode = Mode::Cut;
        qint64 after = 0;
        int ms = 60000;
        int remaining = 1;
    };

    void setDown(bool down);
    bool down() const;
    void setRefuseRefresh(bool on);
    bool refuseRefresh() const;

    void addStatus(StatusRule r);
    void addDelay(DelayRule r);
    void addDrop(DropRule r, quint64 seed);
    void addBody(BodyRule r);
    /// Clears every rule, comes back up and accepts refreshes again.
    void reset();

    // Each take… uses one hit of the first matching rule.
    std::optional<StatusRule> takeStatus(const QString& path, const QString& target);
    int takeDelay(const QString& path, const QString& target);
    bool takeDrop(const QString& path, const QString& target, When when);
    std::optional<BodyRule> takeBody(const QString& path, const QString& target);
    /// Moves at every reset: a stalled answer ends when it changes.
    quint64 generation() const;

    void countRequest();
    void countDropped();
    QJsonObject state() const;

    /// Normalises a rule path: strips "/api/v1".
    static QString normalise(const QString& path);

private:
    static bool matches(const QString& rule, const QString& path, const QString& target);

    mutable std::mutex m_mutex;
    bool m_down = false;
    bool m_refuseRefresh = false;
    std::vector<StatusRule> m_status;
    std::vector<DelayRule> m_delays;
    std::vector<DropRule> m_drops;
    std::vector<BodyRule> m_bodies;
    quint64 m_generation = 0;
    std::mt19937_64 m_random{1};
    qint64 m_requests = 0;
    qint64 m_dropped = 0;
};

/// Cuts the TCP connection that carries `req` (both directions), so the
/// client sees the connection end without an answer.
void dropConnection(const httplib::Request& req);

} // namespace quillmar::server
