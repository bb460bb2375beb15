/*
 * Runs the agency server binary as a child process for tests and talks to it over HTTP. start
 * builds its command line (database in a data directory, port 0, a control token, optional demo
 * and TLS), then reads its stdout until the server prints the URL it listens on. That URL and the
 * demo credentials captured before it are what every later call uses. httpRequest is a blocking
 * cpp-httplib client shared by control calls, sent with the X-Control-Token header to the
 * /control/ fault-injection and inspection endpoints, and by api and signIn calls under /api/v1.
 * stop sends SIGTERM first and then escalates to a kill.
 */
#include "server_process.h"

#include "test_support.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QUrl>
#include <QUuid>

#include <httplib.h>

#include <csignal>

namespace quillmar::test {

QByteArray HttpAnswer::header(const QByteArray& name) const
{
    // Linear and case-insensitive; the first matching header wins, and an absent one gives an
    // empty array.
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

// Each timeout is truncated to whole seconds with a floor of 1 s: 2500 ms becomes 2 s, and 300 ms
// becomes 1 s. Keep-alive is off, so each call opens a fresh connection.
HttpAnswer httpRequest(const QString& baseUrl, const QByteArray& method, const QString& target, const QByteArray& body,
                       const QByteArray& contentType, const QList<QPair<QByteArray, QByteArray>>& headers,
                       const QString& caFile, std::chrono::milliseconds timeout)
{
    httplib::Client client(baseUrl.toStdString());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    client.set_connection_timeout(std::max<time_t>(1, seconds), 0);
    client.set_read_timeout(std::max<time_t>(1, seconds), 0);
    client.set_write_timeout(std::max<time_t>(1, seconds), 0);
    client.set_keep_alive(false);
    client.set_tcp_nodelay(true);
    // The CA file is only set when given, for https servers with their own certificate.
    if (!caFile.isEmpty())
        client.set_ca_cert_path(caFile.toStdString());
    httplib::Headers h;
    for (const auto& [k, v] : headers)
        h.emplace(k.toStdString(), v.toStdString());
    const std::string path = target.toStdString();
    const std::string data = body.toStdString();
    // An empty content type falls back to JSON.
    const std::string type = contentType.isEmpty() ? std::string("application/json") : contentType.toStdString();

    httplib::Result result = [&] {
        if (method == "GET")
            return client.Get(path, h);
        if (method == "POST")
            return client.Post(path, h, data, type);
        if (method == "PATCH")
            return client.Patch(path, h, data, type);
        if (method == "PUT")
            return client.Put(path, h, data, type);
        // Any method other than the four above is sent as DELETE.
        return client.Delete(path, h, data, type);
    }();

    HttpAnswer answer;
    // Only transport failures (refused, timed out, TLS) land here: failure holds httplib's error
    // text and status keeps its default. An HTTP error status is still a normal answer.
    if (!result) {
        answer.failure = QString::fromStdString(httplib::to_string(result.error()));
        return answer;
    }
    answer.status = result->status;
    answer.body = QByteArray::fromStdString(result->body);
    for (const auto& [k, v] : result->headers)
        answer.headers.append({QByteArray::fromStdString(k), QByteArray::fromStdString(v)});
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body);
    // json is filled only when the body is a JSON object.
    if (doc.isObject())
        answer.json = doc.object();
    return answer;
}

ServerProcess::ServerProcess() = default;

ServerProcess::~ServerProcess()
{
    stop();
}

bool ServerProcess::start(const Options& options)
{
    // Stops any earlier process first, so start can be called again on the same object.
    stop();
    m_options = options;
    // A random token is generated when the caller gives none; control calls read it back from
    // m_options.
    if (m_options.controlToken.isEmpty())
        m_options.controlToken = QUuid::createUuid().toString(QUuid::Id128);
    m_dataDir = options.dataDir;
    // Without a given directory, a temporary one is made and kept alive by m_tempDir.
    if (m_dataDir.isEmpty()) {
        m_tempDir = std::make_unique<QTemporaryDir>();
        m_dataDir = m_tempDir->path();
    }
    m_dbPath = m_dataDir + QStringLiteral("/agency.db");
    // Clears what the previous run captured, so stale URLs or credentials are never reused.
    m_url.clear();
    m_demoEmail.clear();
    m_demoPassword.clear();
    m_stdout.clear();
    m_error.clear();

    // Port 0 makes the server choose its own port; the real URL is only known from its "listening
    // on" line.
    QStringList args{QStringLiteral("--db"), m_dbPath, QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--control-token"), m_options.controlToken};
    if (options.demo)
        args << QStringLiteral("--demo");
    if (!options.tlsCert.isEmpty())
        args << QStringLiteral("--tls-cert") << options.tlsCert << QStringLiteral("--tls-key") << options.tlsKey;
    args << options.extraArgs;

    m_process = std::make_unique<QProcess>();
    m_process->setReadChannel(QProcess::StandardOutput);
    m_process->start(binDir() + QStringLiteral("/quillmar_agency_server"), args);
    // Allows 10 s for the process to launch at all.
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start the server: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    if (!readLines(options.startTimeout)) {
        // Appends the server's stderr to the error to explain the failure, then stops the process.
        m_error += QStringLiteral(" — stderr: ") + QString::fromUtf8(m_process->readAllStandardError());
        stop();
        return false;
    }
    return true;
}

bool ServerProcess::readLines(std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (true) {
        while (m_process->canReadLine()) {
            const QString line = QString::fromUtf8(m_process->readLine()).trimmed();
            m_stdout += line.toUtf8() + '\n';
            if (line.startsWith(QLatin1String("demo sign-in: "))) {
                const QStringList parts = line.mid(14).split(QLatin1Char(' '));
                if (parts.size() == 2) {
                    m_demoEmail = parts[0];
                    m_demoPassword = parts[1];
                }
            } else if (line.startsWith(QLatin1String("listening on "))) {
                // 13 is the length of "listening on ".
                m_url = line.mid(13);
                if (m_options.demo && m_demoPassword.isEmpty()) {
                    m_error = QStringLiteral("no demo sign-in line before the listening line");
                    return false;
                }
                return true;
            }
        }
        // Checked only after the lines already buffered are drained, so a process that printed and
        // then exited is still read first.
        if (m_process->state() != QProcess::Running) {
            m_error = QStringLiteral("the server ended before listening");
            return false;
        }
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("the server did not start in time");
            return false;
        }
        // Waits at most 50 ms for more output, then checks the state and the deadline again.
        m_process->waitForReadyRead(50);
    }
}

// Returns the exit code only for a normal exit, and -1 when there is no process or it had to be
// killed. The data directory stays.
int ServerProcess::stop()
{
    if (!m_process)
        return -1;
    int code = -1;
    if (m_process->state() != QProcess::NotRunning) {
        ::kill(pid_t(m_process->processId()), SIGTERM);
        // SIGTERM gives the server up to 10 s to shut down on its own before it is killed, with a
        // further 5 s wait.
        if (m_process->waitForFinished(10000)) {
            if (m_process->exitStatus() == QProcess::NormalExit)
                code = m_process->exitCode();
        } else {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    } else if (m_process->exitStatus() == QProcess::NormalExit) {
        code = m_process->exitCode();
    }
    m_process.reset();
    return code;
}

qint64 ServerProcess::pid() const
{
    // 0 when no process is running.
    return running() ? m_process->processId() : 0;
}

bool ServerProcess::running() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QByteArray ServerProcess::stderrText() const
{
    // Reading drains QProcess's stderr buffer, so a second call returns only newer output.
    return m_process ? m_process->readAllStandardError() : QByteArray();
}

HttpAnswer ServerProcess::control(const QByteArray& method, const QString& path, const QJsonObject& body) const
{
    // GET sends no body; other methods send the body as compact JSON. Every control call carries
    // the token given to the server at start.
    return httpRequest(m_url, method, path, method == "GET" ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact),
                       "application/json", {{"X-Control-Token", m_options.controlToken.toUtf8()}}, m_options.caFile);
}

HttpAnswer ServerProcess::failNext(const QString& path, int status, int count, const QString& code) const
{
    QJsonObject body{{QStringLiteral("path"), path}, {QStringLiteral("status"), status}, {QStringLiteral("count"), count}};
    // The error code is sent only when one is given.
    if (!code.isEmpty())
        body.insert(QStringLiteral("error"), code);
    return control("POST", QStringLiteral("/control/status"), body);
}

HttpAnswer ServerProcess::delay(const QString& path, int ms, int count) const
{
    return control("POST", QStringLiteral("/control/delay"),
                   {{QStringLiteral("path"), path}, {QStringLiteral("ms"), ms}, {QStringLiteral("count"), count}});
}

HttpAnswer ServerProcess::dropAfterApply(const QString& path, int count) const
{
    return control("POST", QStringLiteral("/control/drop"),
                   {{QStringLiteral("path"), path}, {QStringLiteral("when"), QStringLiteral("after")},
                    {QStringLiteral("count"), count}});
}

HttpAnswer ServerProcess::dropFraction(const QString& path, double fraction, quint64 seed) const
{
    // The seed is sent as qint64 because JSON values hold signed 64-bit integers.
    return control("POST", QStringLiteral("/control/drop"),
                   {{QStringLiteral("path"), path}, {QStringLiteral("when"), QStringLiteral("after")},
                    {QStringLiteral("fraction"), fraction}, {QStringLiteral("seed"), qint64(seed)}});
}

HttpAnswer ServerProcess::refuseRefresh(bool on) const
{
    return control("POST", QStringLiteral("/control/refuse_refresh"), {{QStringLiteral("on"), on}});
}

QJsonObject ServerProcess::faultState() const
{
    // An empty object when the call fails or the answer is not an object.
    return control("GET", QStringLiteral("/control/state")).json;
}

QJsonArray ServerProcess::appliedOps(qint64 since) const
{
    // The array under "data", or an empty array when it is missing.
    return control("GET", QStringLiteral("/control/ops?since=%1").arg(since)).json.value(QStringLiteral("data")).toArray();
}

QJsonObject ServerProcess::counts() const
{
    return control("GET", QStringLiteral("/control/counts")).json;
}

QJsonObject ServerProcess::record(const QString& table, qint64 id) const
{
    return control("GET", QStringLiteral("/control/record?table=%1&id=%2").arg(table).arg(id)).json;
}

HttpAnswer ServerProcess::createAccount(const QString& email, const QString& password, qint64 agencyId) const
{
    QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    // agency_id is sent only when positive.
    if (agencyId > 0)
        body.insert(QStringLiteral("agency_id"), agencyId);
    return control("POST", QStringLiteral("/control/accounts"), body);
}

HttpAnswer ServerProcess::signIn(const QString& email, const QString& password) const
{
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("device_name"), QStringLiteral("test")},
                           {QStringLiteral("os_version"), QStringLiteral("test")},
                           {QStringLiteral("app_version"), QStringLiteral("0.5.10")}};
    // Signs in like a desktop client, with fixed device fields and no authorization header.
    return httpRequest(m_url, "POST", QStringLiteral("/api/v1/auth/desktop_login.php"),
                       QJsonDocument(body).toJson(QJsonDocument::Compact), "application/json", {}, m_options.caFile);
}

QString ServerProcess::demoToken() const
{
    // Empty when sign-in fails, for example when the server was not started in demo mode.
    return signIn(m_demoEmail, m_demoPassword).json.value(QStringLiteral("access_token")).toString();
}

HttpAnswer ServerProcess::api(const QByteArray& method, const QString& target, const QString& token,
                              const QJsonObject* body, const QByteArray& idemKey) const
{
    // The Bearer header is always sent, even for an empty token.
    QList<QPair<QByteArray, QByteArray>> headers{{"Authorization", "Bearer " + token.toUtf8()}};
    if (!idemKey.isEmpty())
        headers.append({"X-Idempotency-Key", idemKey});
    // target is relative to /api/v1; a null body sends an empty body.
    return httpRequest(m_url, method, QStringLiteral("/api/v1") + target,
                       body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray(), "application/json",
                       headers, m_options.caFile);
}

} // namespace quillmar::test
