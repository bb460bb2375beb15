#pragma once

#include <QByteArray>
#include <QString>

namespace quillmar::server::crypto {

/// `n` bytes from OpenSSL's secure random source.
QByteArray randomBytes(int n);
/// A random token of 32 bytes, base64url without padding.
QString newToken();
/// Lower-case hexadecimal SHA-256 of `data`.
QString sha256Hex(const QByteArray& data);
QByteArray base64Url(const QByteArray& data);

/// PBKDF2-HMAC-SHA256 with a random 16-byte salt, stored as
/// "pbkdf2_sha256$ITERATIONS$SALT$HASH" (salt and hash in base64).
QString hashPassword(const QString& password);
/// Constant-time check of `password` against a stored hash.
bool verifyPassword(const QString& password, const QString& stored);
/// A random password of `length` characters from an unambiguous alphabet.
QString randomPassword(int length = 16);

} // namespace quillmar::server::crypto
