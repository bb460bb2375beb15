/*
 * Keeps the signed-in state in the store's "session." keys and talks to the server only to sign in
 * and to refresh tokens, both through `post`, which refuses an insecure server and turns each
 * answer into an object or a failure. `signIn` and `reconnect` call `login`, check the answer's
 * agency against local data, then store it with `applyLogin`. Token refreshes share one
 * `RefreshFlight`: the first caller starts `runFlight`, which runs `rotate`, and later callers
 * wait for its `done` signal and take the same result or exception. `erase` moves the epoch, drops
 * the flight, runs the wipe steps and wipes the store, so answers still under way are discarded.
 */
#include "session.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoro/QCoroSignal>

#include "failure.h"
#include "store.h"
#include "version.h"

namespace quillmar {

namespace detail {

/// The one token refresh in flight: its outcome, and a signal for the callers
/// that wait for it.
class RefreshFlight : public QObject {
    Q_OBJECT
public:
    // Set once `rotate` has ended and before `done` is emitted; a caller that finds it set reads
    // the outcome without waiting.
    bool finished = false;
    bool result = false;
    // The exception `rotate` raised, rethrown to every caller of this flight; `result` is then not
    // used.
    std::exception_ptr error;

signals:
    void done();
};

} // namespace detail

namespace {

const QString kAccess = QStringLiteral("session.access");
const QString kRefresh = QStringLiteral("session.refresh");
const QString kUser = QStringLiteral("session.user");
const QString kAgency = QStringLiteral("session.agency");
const QString kNeedsLogin = QStringLiteral("session.needs_login");
const QString kRefreshPath = QStringLiteral("/auth/refresh.php");
const QString kRefreshField = QStringLiteral("refresh_token");
const QString kAccessField = QStringLiteral("access_token");
const QString kOtherAgency = QStringLiteral("other_agency");
const QString kServerError = QStringLiteral("server_error");

} // namespace

Session::Session(SqlStore& store, DeviceInfo device, QObject* parent)
    : QObject(parent), m_store(store), m_device(std::move(device)), m_http(net::makeManager())
{
}

Session::~Session() = default;

bool Session::isSignedIn() const
{
    // Only the access token counts: a rejected session keeps its tokens, so it still reads as
    // signed in while `needsLogin` is true.
    return m_store.kvGet(kAccess).has_value();
}

std::optional<QString> Session::accessToken() const
{
    return m_store.kvGet(kAccess);
}

bool Session::needsLogin() const
{
    // An absent key compares unequal to "1", so a store without the flag reads as not needing a
    // sign-in.
    return m_store.kvGet(kNeedsLogin) == QStringLiteral("1");
}

std::optional<QJsonObject> Session::readJson(const QString& key) const
{
    const auto text = m_store.kvGet(key);
    if (!text)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
    // A stored value that is not valid JSON, or is an array, reads as absent rather than failing.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

std::optional<QJsonObject> Session::user() const
{
    return readJson(kUser);
}

std::optional<QJsonObject> Session::agency() const
{
    return readJson(kAgency);
}

QString Session::agencyName() const
{
    const auto a = agency();
    // A missing or null "name" gives ""; any other value goes through `jsonText`.
    if (!a || !a->contains(QStringLiteral("name")) || a->value(QStringLiteral("name")).isNull())
        return {};
    return jsonText(a->value(QStringLiteral("name")));
}

QString Session::userName() const
{
    const auto u = user();
    if (!u)
        return {};
    // A missing or null part becomes "", so with only a last name the leading space is trimmed
    // away, and with neither the result is "".
    auto part = [&](const QString& key) {
        const QJsonValue v = u->value(key);
        return v.isUndefined() || v.isNull() ? QString() : jsonText(v);
    };
    return (part(QStringLiteral("first_name")) + QLatin1Char(' ') + part(QStringLiteral("last_name"))).trimmed();
}

void Session::markOnline(bool online)
{
    // Listeners are told only on a real change, so repeated reports of the same state stay silent.
    if (online == m_online)
        return;
    m_online = online;
    notify();
}

QCoro::Task<QJsonObject> Session::post(QString path, QJsonObject body)
{
    // Checked before any request is made; status 0 marks a failure that had no answer.
    if (!m_server.secure())
        throw SessionFailure(QStringLiteral("insecure_server"), 0,
                             QStringLiteral("Adresse du serveur non sécurisée : HTTPS obligatoire."));
    QNetworkRequest request(m_server.endpoint(path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray payload = QJsonDocument(body).toJson(QJsonDocument::Compact);
    std::unique_ptr<QNetworkReply> reply(m_http->post(request, payload));
    const net::Answer answer = co_await net::finish(std::move(reply), m_postLimit, net::Limit::Whole);
    // No answer at all (as opposed to an error answer) is reported as unreachable, which callers
    // keep apart from a refusal.
    if (!answer.reached)
        throw OfflineFailure();

    // Used both for a body that is not a JSON object and for a success without a token; its
    // "server_error" code makes `rotate` treat it as unreachable, not as a refusal.
    const auto unreadable = [&answer] {
        const QString message = QCoreApplication::translate("quillmar", "Réponse inattendue du serveur ({0}).")
                                    .replace(QStringLiteral("{0}"), QString::number(answer.status));
        return SessionFailure(kServerError, answer.status, message);
    };
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw unreadable();
    const QJsonObject object = doc.object();
    if (answer.status >= 200 && answer.status <= 299) {
        // Both exchanges (sign-in, refresh) answer tokens: a success without an
        // access token cannot be used, and must not pass for a sign-out.
        const QJsonValue token = object.value(kAccessField);
        if (!token.isString() || token.toString().trimmed().isEmpty())
            throw unreadable();
        co_return object;
    }
    const QJsonValue code = object.value(QStringLiteral("error"));
    const QJsonValue message = object.value(QStringLiteral("message"));
    // An error answer without "error" gets the code "error", and without "message" the standard
    // text of its status.
    throw SessionFailure(code.isUndefined() || code.isNull() ? QStringLiteral("error") : jsonText(code), answer.status,
                         message.isUndefined() || message.isNull() ? ApiFailure::statusText(answer.status) : jsonText(message));
}

QCoro::Task<QJsonObject> Session::login(QString email, QString password)
{
    const QJsonObject body{
        {QStringLiteral("email"), email.trimmed()},
        {QStringLiteral("password"), password},
        {QStringLiteral("device_name"), m_device.deviceName()},
        {QStringLiteral("os_version"), m_device.osVersion()},
        {QStringLiteral("app_version"), appVersion()},
    };
    co_return co_await post(m_server.loginPath, body);
}

void Session::setOrRemove(const QString& key, const QJsonValue& value)
{
    // A missing or null value removes the key, so an answer without a refresh token clears the old
    // one instead of keeping it.
    if (value.isUndefined() || value.isNull())
        m_store.kvSet(key, std::nullopt);
    else
        m_store.kvSet(key, jsonText(value));
}

void Session::applyLogin(const QJsonObject& answer)
{
    setOrRemove(kAccess, answer.value(kAccessField));
    setOrRemove(kRefresh, answer.value(kRefreshField));
    setOrRemove(kUser, answer.value(QStringLiteral("user")));
    setOrRemove(kAgency, answer.value(QStringLiteral("agency")));
    m_store.kvSet(kNeedsLogin, std::nullopt);
    notify();
}

void Session::requireSameAgency(const QJsonObject& answer, const QString& message) const
{
    const QJsonValue newId = answer.value(QStringLiteral("agency")).toObject().value(QStringLiteral("id"));
    const auto stored = agency();
    const QJsonValue storedId = stored ? stored->value(QStringLiteral("id")) : QJsonValue();
    if (jsonText(newId) != jsonText(storedId))
        throw SessionFailure(kOtherAgency, 0, message);
}

QCoro::Task<> Session::signIn(QString email, QString password)
{
    const QJsonObject answer = co_await login(std::move(email), std::move(password));
    // With no local agency data any account is accepted; with data and a stored agency only that
    // agency; with data but no agency the leftovers are erased first.
    if (m_store.hasAgencyData()) {
        if (agency()) {
            // Queued operations would leave under this account, cached lists
            // would show under it: the previous agency signs out first.
            requireSameAgency(answer, QStringLiteral("Cet ordinateur contient encore les données d'une autre agence. "
                                                     "Connectez-vous avec un compte de cette agence, puis "
                                                     "déconnectez-vous pour changer d'agence."));
        } else {
            // Data no agency owns any more: the remains of a sign-out that did not finish.
            erase();
        }
    }
    // Moved before the answer is stored, so that waits begun under the previous session find
    // themselves stale.
    ++m_epoch;
    applyLogin(answer);
}

QCoro::Task<> Session::reconnect(QString email, QString password)
{
    // Taken before the wait; the epoch is not moved afterwards because the same session goes on
    // with its local data.
    const quint64 epoch = m_epoch;
    const QJsonObject answer = co_await login(std::move(email), std::move(password));
    if (!isCurrent(epoch))
        throw SessionEnded();
    requireSameAgency(answer, QStringLiteral("Ce compte appartient à une autre agence. Pour changer d'agence, "
                                             "déconnectez-vous d'abord."));
    applyLogin(answer);
}

QCoro::Task<bool> Session::refreshApiTokens()
{
    std::shared_ptr<detail::RefreshFlight> flight = m_refreshing;
    if (!flight) {
        flight = std::make_shared<detail::RefreshFlight>();
        m_refreshing = flight;
        runFlight(flight); // settles `flight`; may finish before returning
    }
    // A flight can settle before this point, and its `done` signal is then already gone, so
    // waiting for it would never resume.
    if (!flight->finished)
        co_await qCoro(flight.get(), &detail::RefreshFlight::done);
    if (flight->error)
        std::rethrow_exception(flight->error);
    co_return flight->result;
}

QCoro::Task<> Session::runFlight(std::shared_ptr<detail::RefreshFlight> flight)
{
    try {
        flight->result = co_await rotate();
    } catch (...) {
        flight->error = std::current_exception();
    }
    flight->finished = true;
    // `erase` may have dropped this flight and a newer one may have started since; only this
    // flight's own slot is cleared.
    if (m_refreshing == flight)
        m_refreshing.reset();
    // Emitted after the outcome is set, so each waiter resumes to a settled flight.
    emit flight->done();
}

QCoro::Task<bool> Session::rotate()
{
    if (!isSignedIn())
        co_return false; // nothing to refresh, and no flag to set on a signed-out store
    const auto refresh = m_store.kvGet(kRefresh);
    // Signed in without a refresh token: nothing can be exchanged, so the session is rejected.
    if (!refresh)
        co_return sessionRejected();
    const quint64 epoch = m_epoch;
    const QJsonObject body{{kRefreshField, *refresh}};
    QJsonObject answer;
    bool rejected = false;
    try {
        answer = co_await post(kRefreshPath, body);
    } catch (const SessionFailure& f) {
        // Only a readable 401 or 422 refusal rejects the session; an unreadable answer, any other
        // status, or an insecure server becomes `OfflineFailure`, and the stored tokens stay as
        // they were.
        if (f.code() != kServerError && (f.status() == 401 || f.status() == 422))
            rejected = true;
        else
            throw OfflineFailure();
    }
    if (!isCurrent(epoch))
        co_return false; // signed out meanwhile: this answer belongs to no session
    if (rejected)
        co_return sessionRejected();
    setOrRemove(kAccess, answer.value(kAccessField));
    // An answer without a new refresh token removes the stored one, so the next refresh rejects
    // the session.
    setOrRemove(kRefresh, answer.value(kRefreshField));
    co_return true;
}

bool Session::sessionRejected()
{
    // The tokens stay stored; returning false lets `rotate` hand this straight back as its result.
    m_store.kvSet(kNeedsLogin, QStringLiteral("1"));
    notify();
    return false;
}

void Session::erase()
{
    // Moved first, so that any answer still awaited is dropped; `erase` does not notify, its
    // callers do (`signOut`, or `applyLogin` after `signIn`).
    ++m_epoch;
    m_refreshing.reset(); // a refresh still in flight serves nobody after this
    for (const auto& step : m_wipeSteps)
        step();
    m_store.wipe();
}

void Session::signOut()
{
    erase();
    notify();
}

} // namespace quillmar

#include "session.moc"
