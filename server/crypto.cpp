/*
 * Provides the server's random bytes, URL-safe tokens, SHA-256 digests and password storage, built
 * on OpenSSL and Qt. hashPassword and verifyPassword share the private pbkdf2 helper and the
 * "pbkdf2_sha256$iterations$salt$hash" layout, so each stored string carries its own iteration
 * count and salt. newToken and randomPassword both draw from randomBytes. Failing OpenSSL calls
 * throw std::runtime_error instead of returning empty results.
 */
#include "crypto.h"

#include <QCryptographicHash>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace quillmar::server::crypto {

namespace {
// Only new hashes use this count. verifyPassword reads the count from the stored string, so
// raising it leaves older hashes verifiable.
constexpr int kIterations = 120000;

QByteArray pbkdf2(const QByteArray& password, const QByteArray& salt, int iterations)
{
    // The derived key is 32 bytes because OpenSSL is asked for out.size() bytes; resizing this
    // changes the length of every new stored hash.
    QByteArray out(32, '\0');
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), int(out.size()), reinterpret_cast<unsigned char*>(out.data()))
        != 1)
        throw std::runtime_error("PBKDF2 failed");
    return out;
}
} // namespace

QByteArray randomBytes(int n)
{
    QByteArray out(n, '\0');
    // Throws instead of returning the zero-filled buffer when OpenSSL cannot supply random bytes.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), n) != 1)
        throw std::runtime_error("no secure random source");
    return out;
}

QByteArray base64Url(const QByteArray& data)
{
    // The output uses the URL-safe alphabet without '=' padding, so it can go into URLs unescaped.
    // For example, 32 bytes become 43 characters.
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QString newToken()
{
    return QString::fromLatin1(base64Url(randomBytes(32)));
}

QString sha256Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString hashPassword(const QString& password)
{
    const QByteArray salt = randomBytes(16);
    const QByteArray hash = pbkdf2(password.toUtf8(), salt, kIterations);
    return QStringLiteral("pbkdf2_sha256$%1$%2$%3")
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool verifyPassword(const QString& password, const QString& stored)
{
    // A well-formed value splits into exactly four parts. A different scheme, or an extra or
    // missing '$', gives false instead of an exception.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2_sha256"))
        return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    // Caps the work of one check at ten million rounds and refuses zero, negative or non-numeric
    // counts.
    if (!ok || iterations < 1 || iterations > 10'000'000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray got = pbkdf2(password.toUtf8(), salt, iterations);
    // Lengths are compared first because CRYPTO_memcmp compares a fixed count of bytes. Its
    // running time does not depend on where the bytes differ.
    return expected.size() == got.size() && CRYPTO_memcmp(expected.constData(), got.constData(), size_t(got.size())) == 0;
}

QString randomPassword(int length)
{
    static const char alphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKMNPQRSTUVWXYZ23456789";
    // 54 usable characters, because sizeof counts the terminating NUL.
    const int n = int(sizeof(alphabet)) - 1;
    QString out;
    while (out.size() < length) {
        // Twice as many bytes as characters are drawn. About 84% are accepted, so one round
        // usually suffices, and the outer loop draws again when it does not.
        const QByteArray bytes = randomBytes(length * 2);
        for (char b : bytes) {
            const int v = static_cast<unsigned char>(b);
            // 256 % 54 is 40, so only bytes below 216 are kept. Those spread evenly over the 54
            // characters, four times each.
            if (v < 256 - 256 % n && out.size() < length) // no modulo bias
                out.append(QLatin1Char(alphabet[v % n]));
        }
    }
    return out;
}

} // namespace quillmar::server::crypto
