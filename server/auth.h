#pragma once

#include <QString>

#include <optional>
#include <string>

namespace quillmar::server {

class Db;

/// Who a valid bearer token belongs to.
struct Identity {
    qint64 userId = 0;
    qint64 agencyId = 0;
};

namespace auth {

/// The identity of an "Authorization: Bearer …" header whose access token is
/// known and not expired; none otherwise. Tokens are stored as SHA-256 digests.
std::optional<Identity> identify(Db& db, const std::string& authorization);
/// Creates a user (password hashed). Raises HttpError 422 when the e-mail is taken.
qint64 createUser(Db& db, qint64 agencyId, const QString& email, const QString& password, const QString& firstName,
                  const QString& lastName, bool demo = false);
/// Ends every access token at once (refresh tokens stay valid).
int expireAccessTokens(Db& db);

} // namespace auth
} // namespace quillmar::server
