#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace quillmar::server {

/// An EC P-256 private key read from a PEM file, which signs JSON Web Tokens
/// with ES256 (ECDSA over SHA-256, signature as r‖s, 64 bytes).
class Es256Signer {
public:
    /// Reads the key; raises std::runtime_error when the file is not an EC P-256 private key.
    explicit Es256Signer(const QString& pemPath);
    ~Es256Signer();
    /// Compact token: base64url(header).base64url(claims).base64url(signature),
    /// with the header {"alg":"ES256","typ":"JWT"}.
    QByteArray sign(const QJsonObject& claims) const;
    /// The public key in PEM (SubjectPublicKeyInfo) form.
    QByteArray publicKeyPem() const;

private:
    struct Key;
    std::unique_ptr<Key> m_key;
};

} // namespace quillmar::server
