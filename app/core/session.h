#pragma once

#include <QJsonObject>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "device.h"
#include "http.h"
#include "quillmar_export.h"

class QNetworkAccessManager;

namespace quillmar {

class SqlStore;
namespace detail {
class RefreshFlight;
}

/// The signed-in state. Tokens, user and agency live in the store ("session."
/// keys) so that they survive restarts; the online flag lives here and starts
/// true. `changed()` fires whenever anything a screen may show about the
/// session may have changed (signed in or out, must sign in again, online flag,
/// a sync pass that sent something).
///
/// Besides reading the store, the session talks to the server for two
/// exchanges only, sign-in and token refresh, through its own HTTP client.
class QUILLMAR_EXPORT Session : public QObject {
    Q_OBJECT
public:
    Session(SqlStore& store, DeviceInfo device, QObject* parent = nullptr);
    ~Session() override;

    /// The agency server used by `signIn`, `reconnect` and the token refresh.
    void setServer(ServerConfig server) { m_server = std::move(server); }
    const ServerConfig& server() const { return m_server; }
    /// Time limit of the session's POST (20 s; tests shorten it).
    void setPostLimit(std::chrono::milliseconds limit) { m_postLimit = limit; }

    const DeviceInfo& device() const { return m_device; }
    SqlStore& store() const { return m_store; }

    // Queries: each reads the store afresh.

    /// True while an access token is stored.
    bool isSignedIn() const;
    std::optional<QString> accessToken() const;
    /// True while "session.needs_login" is "1": the server refused the tokens.
    bool needsLogin() const;
    /// The stored user / agency object; none when absent or not a JSON object.
    std::optional<QJsonObject> user() const;
    std::optional<QJsonObject> agency() const;
    /// The agency's "name", "" when none.
    QString agencyName() const;
    /// "first_name last_name", trimmed; "" when neither is known.
    QString userName() const;
    /// Whether the last contact with the server succeeded (starts true).
    bool online() const { return m_online; }

    /// Moves at every sign-in and sign-out. Whatever waits on the server takes
    /// it before the wait and keeps the answer (in the store, the PDF folder…)
    /// only while it is still current: an answer of an ended session must not
    /// land in the data of the next one, nor in a wiped store.
    quint64 epoch() const { return m_epoch; }
    bool isCurrent(quint64 epoch) const { return epoch == m_epoch; }

    // Commands.

    /// Stores the flag and notifies when it differs from the current one.
    void markOnline(bool online);
    /// Notifies the listeners: a sync pass sent at least one operation.
    void touchSync() { notify(); }
    /// Tells the observers that the session's state may have changed.
    void notify() { emit changed(); }

    /// Signs in; afterwards the tokens, user and agency are stored, the
    /// must-sign-in-again flag is gone and listeners were notified. Raises
    /// `SessionFailure` (refused, or a success without an access token) or
    /// `OfflineFailure` (unreachable). While data of another agency is still
    /// stored (queue, cache, "map." keys…) the account is refused with
    /// "other_agency" and nothing is stored; data whose agency is unknown
    /// (a sign-out that did not finish) is erased first.
    QCoro::Task<> signIn(QString email, QString password);
    /// Signs the same agency in again, keeping every local data. An account of
    /// another agency raises `SessionFailure` "other_agency" and stores nothing;
    /// a sign-out meanwhile raises `SessionEnded`.
    QCoro::Task<> reconnect(QString email, QString password);
    /// Exchanges the refresh token for a new pair. True when new tokens were
    /// stored; false when the session has been rejected ("session.needs_login"
    /// set, listeners notified), and false with nothing written when signed
    /// out or when a sign-out came meanwhile. Raises `OfflineFailure` when the
    /// server gave no usable answer (the tokens are kept). Concurrent callers
    /// share one exchange.
    QCoro::Task<bool> refreshApiTokens();

    /// A step of the sign-out erase run before the store is wiped (the PDF
    /// folder, then the photo folder: add them in that order).
    void addWipeStep(std::function<void()> step) { m_wipeSteps.push_back(std::move(step)); }
    /// Runs the wipe steps in the order added, wipes the store (all but the
    /// "device." keys) and notifies: `isSignedIn` is then false.
    void signOut();

signals:
    void changed();

private:
    QCoro::Task<QJsonObject> post(QString path, QJsonObject body);
    QCoro::Task<QJsonObject> login(QString email, QString password);
    void applyLogin(const QJsonObject& answer);
    QCoro::Task<bool> rotate();
    QCoro::Task<> runFlight(std::shared_ptr<detail::RefreshFlight> flight);
    bool sessionRejected();
    /// Raises "other_agency" with `message` unless the answer's agency is the stored one.
    void requireSameAgency(const QJsonObject& answer, const QString& message) const;
    /// Starts a new epoch, runs the wipe steps and wipes the store.
    void erase();
    std::optional<QJsonObject> readJson(const QString& key) const;
    void setOrRemove(const QString& key, const QJsonValue& value);

    SqlStore& m_store;
    DeviceInfo m_device;
    ServerConfig m_server;
    std::unique_ptr<QNetworkAccessManager> m_http;
    std::chrono::milliseconds m_postLimit{20000};
    bool m_online = true;
    quint64 m_epoch = 0;
    std::shared_ptr<detail::RefreshFlight> m_refreshing;
    std::vector<std::function<void()>> m_wipeSteps;
};

} // namespace quillmar
