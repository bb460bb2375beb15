#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

class QProcess;

namespace quillmar::test {

/// The answer of one blocking HTTP exchange made by the test helpers.
struct HttpAnswer {
    int status = 0;          ///< 0 when no answer came (refused, dropped, timed out)
    QByteArray body;
    QJsonObject json;        ///< the body when it is a JSON object
    QList<QPair<QByteArray, QByteArray>> headers;
    QString failure;         ///< what went wrong when status is 0

    bool reached() const { return status != 0; }
    QByteArray header(const QByteArray& name) const;
};

/// One blocking HTTP request (loopback tests only). `target` is path and
/// query; `caFile` is trusted for https. Bounded by `timeout`.
HttpAnswer httpRequest(const QString& baseUrl, const QByteArray& method, const QString& target,
                       const QByteArray& body = {}, const QByteArray& contentType = {},
                       const QList<QPair<QByteArray, QByteArray>>& headers = {}, const QString& caFile = {},
                       std::chrono::milliseconds timeout = std::chrono::seconds(20));

/// The stand-in agency server (quillmar_agency_server) run in its own process
/// for end-to-end tests: started on a free port, stopped with SIGTERM, with
/// helpers for its control API and its JSON API.
class ServerProcess {
public:
    struct Options {
        bool demo = true;
        QString dataDir;          ///< folder of the database; a fresh temporary folder when empty
        QStringList extraArgs;    ///< e.g. {"--token-ttl", "2"}
        QString tlsCert, tlsKey;  ///< https when both are set
        QString caFile;           ///< trusted by the helpers for https
        QString controlToken;     ///< a random one when empty
        std::chrono::milliseconds startTimeout = std::chrono::seconds(20);
    };

    ServerProcess();
    ~ServerProcess(); ///< stops the server when it runs
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    /// Starts the server and waits for its "listening on URL" line (and the
    /// "demo sign-in:" line with `demo`). False on failure, see `errorText`.
    bool start(const Options& options);
    bool start() { return start(Options{}); }
    /// SIGTERM, then waits up to 10 s. Returns the exit code (-1 when it had
    /// to be killed or was not running).
    int stop();
    bool running() const;
    /// The server's process id (0 when it does not run).
    qint64 pid() const;

    QString url() const { return m_url; } ///< "http://127.0.0.1:PORT"
    QString apiUrl() const { return m_url + QStringLiteral("/api/v1"); }
    QString demoEmail() const { return m_demoEmail; }
    QString demoPassword() const { return m_demoPassword; }
    QString controlToken() const { return m_options.controlToken; }
    QString dbPath() const { return m_dbPath; }
    QString dataDir() const { return m_dataDir; }
    QString errorText() const { return m_error; }
    /// Everything the server wrote to stderr so far.
    QByteArray stderrText() const;

    // Control API (see docs/server.md). Each returns the answer.
    HttpAnswer control(const QByteArray& method, const QString& path, const QJsonObject& body = {}) const;
    HttpAnswer goDown() const { return control("POST", QStringLiteral("/control/down")); }
    HttpAnswer comeUp() const { return control("POST", QStringLiteral("/control/up")); }
    /// The next `count` requests on `path` (below /api/v1, or "*") answer `status`.
    HttpAnswer failNext(const QString& path, int status, int count = 1, const QString& code = {}) const;
    /// Requests on `path` wait `ms` before being handled (`count` -1: until reset).
    HttpAnswer delay(const QString& path, int ms, int count = -1) const;
    /// The next `count` requests on `path` are applied, then their connection is cut.
    HttpAnswer dropAfterApply(const QString& path, int count = 1) const;
    /// A fraction of requests on `path` (drawn with `seed`) are applied, then cut.
    HttpAnswer dropFraction(const QString& path, double fraction, quint64 seed = 1) const;
    HttpAnswer expireTokens() const { return control("POST", QStringLiteral("/control/expire_tokens")); }
    HttpAnswer refuseRefresh(bool on = true) const;
    HttpAnswer resetFaults() const { return control("POST", QStringLiteral("/control/reset")); }
    QJsonObject faultState() const;
    /// Applied write operations in order (seq, idem_key, method, path, status, record_id, body).
    QJsonArray appliedOps(qint64 since = 0) const;
    /// Row counts of the server's tables.
    QJsonObject counts() const;
    /// One stored row (table among the server's, e.g. "contracts").
    QJsonObject record(const QString& table, qint64 id) const;
    /// Creates a user (and a new agency unless `agencyId` > 0); returns the answer.
    HttpAnswer createAccount(const QString& email, const QString& password, qint64 agencyId = 0) const;

    // JSON API below /api/v1.
    HttpAnswer signIn(const QString& email, const QString& password) const;
    /// Signs in with the demo account; returns the access token ("" on failure).
    QString demoToken() const;
    HttpAnswer api(const QByteArray& method, const QString& target, const QString& token,
                   const QJsonObject* body = nullptr, const QByteArray& idemKey = {}) const;

private:
    bool readLines(std::chrono::milliseconds timeout);

    Options m_options;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTemporaryDir> m_tempDir;
    QString m_dataDir;
    QString m_dbPath;
    QString m_url;
    QString m_demoEmail;
    QString m_demoPassword;
    QString m_error;
    QByteArray m_stdout;
};

} // namespace quillmar::test
