/*
 * Handles sign-in and token renewal, and resolves a bearer header to the user and agency it
 * belongs to. login checks the credentials, refuses disabled accounts, records the sign-in and
 * issues an access and a refresh token. refresh trades an unused, unexpired refresh token for a
 * new pair and marks the old one used. Clients only ever get tokens in clear, while the tables
 * hold their SHA-256 hex digests, which identify() recomputes from the header. The database writes
 * of both routes run inside db.transaction.
 */
#include "auth.h"

#include "admin.h"
#include "crypto.h"
#include "server.h"

#include <QJsonObject>

namespace quillmar::server {

namespace {

// 30 × 24 × 3600 × 1000 = 2,592,000,000 ms, which is past the int range, hence the LL.
constexpr qint64 kRefreshTtlMs = 30LL * 24 * 3600 * 1000;

const QString kExpired = QStringLiteral("Session expirée. Reconnectez-vous.");

// Makes two fresh tokens and stores their digests with the user and agency. The access token
// expires ttlSeconds from now (converted to ms) and the refresh token after the fixed 30 days. It
// returns the clear tokens in the Bearer token body the client reads, and runs inside the caller's
// transaction.
QJsonObject issueTokens(Db& db, qint64 userId, qint64 agencyId, qint64 ttlSeconds)
{
    const QString access = crypto::newToken();
    const QString refresh = crypto::newToken();
    const qint64 now = nowMs();
    // Every issue purges access tokens that expired more than a day ago, so the table does not
    // grow with each login; refresh tokens are not purged here.
    db.run(QStringLiteral("DELETE FROM access_tokens WHERE expires_at < ?1"), {now - 24LL * 3600 * 1000});
    db.run(QStringLiteral("INSERT INTO access_tokens(token_hash, user_id, agency_id, expires_at) VALUES (?1, ?2, ?3, ?4)"),
           {crypto::sha256Hex(access.toLatin1()), userId, agencyId, now + ttlSeconds * 1000});
    db.run(QStringLiteral("INSERT INTO refresh_tokens(token_hash, user_id, agency_id, expires_at) VALUES (?1, ?2, ?3, ?4)"),
           {crypto::sha256Hex(refresh.toLatin1()), userId, agencyId, now + kRefreshTtlMs});
    return QJsonObject{{QStringLiteral("access_token"), access},
                       {QStringLiteral("refresh_token"), refresh},
                       {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                       {QStringLiteral("expires_in"), ttlSeconds}};
}

// An absent or null argument reads as an empty string, so the callers' isEmpty checks cover both;
// any other non-string type is rejected through invalid(key).
QString bodyString(const Call& c, const QString& key)
{
    const QJsonValue v = c.arg(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isString())
        invalid(key);
    return v.toString();
}

Reply login(Call& c)
{
    const QString email = bodyString(c, QStringLiteral("email")).trimmed();
    const QString password = bodyString(c, QStringLiteral("password"));
    if (email.isEmpty() || password.isEmpty())
        fail(422, QStringLiteral("validation_error"), QStringLiteral("Saisissez votre e-mail et votre mot de passe."));
    // Over-long input gets the same 401 as a wrong password and never reaches the slow hash.
    if (email.size() > 254 || password.size() > 1024)
        fail(401, QStringLiteral("invalid_credentials"), QStringLiteral("E-mail ou mot de passe incorrect."));

    const auto user = c.db.row(QStringLiteral("SELECT id, agency_id, email, first_name, last_name, role, password_hash "
                                              "FROM users WHERE email = ?1"),
                               {email});
    // The hash is checked outside the database lock: it is slow on purpose.
    const bool ok = user && crypto::verifyPassword(password, user->value(QStringLiteral("password_hash")).toString());
    // An unknown e-mail and a wrong password give the identical answer.
    if (!ok)
        fail(401, QStringLiteral("invalid_credentials"), QStringLiteral("E-mail ou mot de passe incorrect."));

    const qint64 userId = user->value(QStringLiteral("id")).toInteger();
    const qint64 agencyId = user->value(QStringLiteral("agency_id")).toInteger();
    // The disabled-account 403 can only come after a correct password; the sign-in row and the
    // tokens are written in the same transaction.
    return c.db.transaction([&] {
        if (!admin::accountActive(c.db, userId))
            fail(403, QStringLiteral("account_disabled"),
                 QStringLiteral("Ce compte est désactivé. Contactez l'administrateur de l'agence."));
        c.db.run(QStringLiteral("INSERT INTO sign_ins(user_id, device_name, os_version, app_version, at) "
                                "VALUES (?1, ?2, ?3, ?4, ?5)"),
                 {userId, field::text(c.arg(QStringLiteral("device_name")), QStringLiteral("device_name"), 200),
                  field::text(c.arg(QStringLiteral("os_version")), QStringLiteral("os_version"), 200),
                  field::text(c.arg(QStringLiteral("app_version")), QStringLiteral("app_version"), 50), nowIso()});
        QJsonObject answer = issueTokens(c.db, userId, agencyId, c.server.options().tokenTtl);
        // The user object is the selected row minus password_hash and agency_id; the agency goes
        // alongside as its own object, or {} when its row is missing.
        QJsonObject u = *user;
        u.remove(QStringLiteral("password_hash"));
        u.remove(QStringLiteral("agency_id"));
        answer.insert(QStringLiteral("user"), u);
        answer.insert(QStringLiteral("agency"),
                      c.db.row(QStringLiteral("SELECT id, name, city, address, phone, email FROM agencies WHERE id = ?1"),
                               {agencyId})
                          .value_or(QJsonObject{}));
        return jsonReply(answer);
    });
}

Reply refresh(Call& c)
{
    const QString token = bodyString(c, QStringLiteral("refresh_token"));
    if (token.isEmpty())
        fail(422, QStringLiteral("invalid_refresh_token"), kExpired);
    // Switch set by /control/refuse_refresh: every refresh then fails exactly as an expired one
    // would.
    if (c.server.faults().refuseRefresh())
        fail(401, QStringLiteral("invalid_refresh_token"), kExpired);
    return c.db.transaction([&] {
        const QString hash = crypto::sha256Hex(token.toUtf8());
        const auto row = c.db.row(
            QStringLiteral("SELECT user_id, agency_id, expires_at, used_at FROM refresh_tokens WHERE token_hash = ?1"),
            {hash});
        // Unknown, already used and expired tokens all get the same 401. used_at is set before the
        // new pair is issued, so a second use of the same token finds it set and fails.
        if (!row || !row->value(QStringLiteral("used_at")).isNull()
            || row->value(QStringLiteral("expires_at")).toInteger() <= nowMs())
            fail(401, QStringLiteral("invalid_refresh_token"), kExpired);
        c.db.run(QStringLiteral("UPDATE refresh_tokens SET used_at = ?2 WHERE token_hash = ?1"), {hash, nowMs()});
        return jsonReply(issueTokens(c.db, row->value(QStringLiteral("user_id")).toInteger(),
                                     row->value(QStringLiteral("agency_id")).toInteger(),
                                     c.server.options().tokenTtl));
    });
}

} // namespace

namespace auth {

// Needs the case-sensitive prefix "Bearer " and at least one character after it: "Bearer " alone
// is refused without a query, and so is "bearer abc". The rest is trimmed, hashed and looked up
// among the unexpired access tokens.
std::optional<Identity> identify(Db& db, const std::string& authorization)
{
    static const std::string prefix = "Bearer ";
    if (authorization.size() <= prefix.size() || authorization.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const QByteArray token = QByteArray::fromStdString(authorization.substr(prefix.size())).trimmed();
    const auto row = db.row(QStringLiteral("SELECT user_id, agency_id FROM access_tokens "
                                           "WHERE token_hash = ?1 AND expires_at > ?2"),
                            {crypto::sha256Hex(token), nowMs()});
    if (!row)
        return std::nullopt;
    return Identity{row->value(QStringLiteral("user_id")).toInteger(), row->value(QStringLiteral("agency_id")).toInteger()};
}

// The password is hashed before the transaction, keeping the slow hash out of it. The e-mail check
// and the insert run together, so a taken address raises 422 instead of inserting. The new row id
// is returned.
qint64 createUser(Db& db, qint64 agencyId, const QString& email, const QString& password, const QString& firstName,
                  const QString& lastName, bool demo)
{
    const QString hash = crypto::hashPassword(password);
    return db.transaction([&] {
        if (db.integer(QStringLiteral("SELECT id FROM users WHERE email = ?1"), {email}))
            fail(422, QStringLiteral("email_taken"), QStringLiteral("Cet e-mail est déjà utilisé."));
        return db.insert(QStringLiteral("INSERT INTO users(agency_id, email, first_name, last_name, password_hash, "
                                        "is_demo, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
                         {agencyId, email, firstName, lastName, hash, demo ? 1 : 0, nowIso()});
    });
}

// Sets every expiry to 0, so identify's "expires_at > now" fails for all of them. The next
// issueTokens call then purges them, since 0 is more than a day in the past.
int expireAccessTokens(Db& db)
{
    return db.run(QStringLiteral("UPDATE access_tokens SET expires_at = 0"));
}

} // namespace auth

void addAuthRoutes(Router& r)
{
    r.add("POST", QStringLiteral("/auth/desktop_login.php"), login, Router::Access::Public);
    r.add("POST", QStringLiteral("/auth/refresh.php"), refresh, Router::Access::Public);
}

} // namespace quillmar::server
