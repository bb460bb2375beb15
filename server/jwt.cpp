/*
 * Loads an EC P-256 private key from a PEM file and signs compact JSON Web Tokens with it. The
 * constructor parses and checks the key once and throws on any mismatch. sign() serialises a fixed
 * header and the claims as compact JSON and signs "header.claims" with SHA-256 through OpenSSL's
 * EVP interface. It then rewrites OpenSSL's DER signature into the fixed 64-byte r‖s form that
 * ES256 uses. publicKeyPem() exports the matching public half, and the OpenSSL key lives in the
 * private Key holder, which frees it.
 */
#include "jwt.h"

#include "crypto.h"

#include <QFile>
#include <QJsonDocument>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <stdexcept>

namespace quillmar::server {

// Keeps OpenSSL types out of the header. Because m_key is already built when the constructor body
// runs, this destructor also frees a parsed key if the constructor throws afterwards.
struct Es256Signer::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

Es256Signer::Es256Signer(const QString& pemPath) : m_key(std::make_unique<Key>())
{
    QFile f(pemPath);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read update signing key " + pemPath.toStdString());
    const QByteArray pem = f.readAll();
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    m_key->pkey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // Keys of another type or size are refused here, so sign() can rely on r and s each fitting in
    // 32 bytes.
    if (!m_key->pkey || EVP_PKEY_get_base_id(m_key->pkey) != EVP_PKEY_EC || EVP_PKEY_get_bits(m_key->pkey) != 256)
        throw std::runtime_error("the update signing key must be an EC P-256 private key in PEM form");
}

Es256Signer::~Es256Signer() = default;

QByteArray Es256Signer::sign(const QJsonObject& claims) const
{
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("ES256")}, {QStringLiteral("typ"), QStringLiteral("JWT")}};
    const QByteArray input = crypto::base64Url(QJsonDocument(header).toJson(QJsonDocument::Compact)) + '.'
        + crypto::base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));

    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t derLen = 0;
    QByteArray der;
    // The first EVP_DigestSign call has a null output buffer, so it only reports the maximum DER
    // length; the second call inside the if does the signing.
    bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, m_key->pkey) == 1
        && EVP_DigestSign(ctx, nullptr, &derLen, reinterpret_cast<const unsigned char*>(input.constData()),
                          size_t(input.size()))
            == 1;
    if (ok) {
        der.resize(qsizetype(derLen));
        ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(der.data()), &derLen,
                            reinterpret_cast<const unsigned char*>(input.constData()), size_t(input.size()))
            == 1;
        // Shrinks to the length actually written, because a DER signature is often shorter than
        // the reported maximum.
        der.resize(qsizetype(derLen));
    }
    EVP_MD_CTX_free(ctx);
    if (!ok)
        throw std::runtime_error("ES256 signing failed");

    // DER (SEQUENCE of two INTEGERs) → fixed-width r‖s.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.constData());
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, long(der.size()));
    if (!sig)
        throw std::runtime_error("ES256 signature not readable");
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(sig, &r, &s);
    // Each half is left-padded with zeros to 32 bytes. An r of 31 significant bytes gets one
    // leading zero, so the signature is always 64 bytes.
    QByteArray raw(64, '\0');
    BN_bn2binpad(r, reinterpret_cast<unsigned char*>(raw.data()), 32);
    BN_bn2binpad(s, reinterpret_cast<unsigned char*>(raw.data()) + 32, 32);
    ECDSA_SIG_free(sig);
    return input + '.' + crypto::base64Url(raw);
}

QByteArray Es256Signer::publicKeyPem() const
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, m_key->pkey);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QByteArray out(data, qsizetype(n));
    BIO_free(bio);
    return out;
}

} // namespace quillmar::server
