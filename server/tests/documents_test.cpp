// Stand-in server, end to end: pDF documents and the signed update manifest.
#include "server_fixture.h"

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

// The contract PDF and the inspection (damage) PDF for an open contract are both PDF files, and an
// unknown id gives a JSON 404.
TEST_F(ServerTest, ContractAndInspectionPdfsArePdfDocuments)
{
    const QJsonObject c = freshOpenContract();
    for (const char* endpoint : {"/agency/contract_pdf.php", "/agency/contract_damage_pdf.php"}) {
        // The first arg fills %1 with the endpoint, the second fills %2 with the contract id.
        const HttpAnswer pdf = get(u"%1?id=%2"_s.arg(QString::fromUtf8(endpoint)).arg(c.value(u"id"_s).toInteger()));
        ASSERT_EQ(pdf.status, 200) << endpoint;
        // Starts with the PDF header and, after trailing whitespace is trimmed, ends with the EOF
        // marker.
        EXPECT_TRUE(pdf.body.startsWith("%PDF")) << endpoint;
        EXPECT_TRUE(pdf.body.trimmed().endsWith("%%EOF")) << endpoint;
        EXPECT_EQ(pdf.header("Content-Type"), "application/pdf") << endpoint;
        // A missing contract answers 404 with a non-empty message rather than an empty PDF.
        const HttpAnswer missing = get(u"%1?id=99999999"_s.arg(QString::fromUtf8(endpoint)));
        EXPECT_EQ(missing.status, 404) << endpoint;
        EXPECT_FALSE(missing.json.value(u"message"_s).toString().isEmpty()) << endpoint;
    }
}

// The update manifest is an ES256 JWT whose claims describe the package, whose signature verifies
// with the update public key, and whose sha256 matches the package served.
TEST_F(ServerTest, VersionManifestIsSignedWithTheUpdateKey)
{
    // Sent without an Authorization header.
    const HttpAnswer a = httpRequest(server().url(), "GET", u"/api/v1/desktop/version.php"_s);
    ASSERT_EQ(a.status, 200);
    EXPECT_TRUE(a.json.value(u"available"_s).toBool());
    // A compact JWT: header, claims and signature separated by dots, so there must be three parts.
    const QList<QByteArray> parts = a.json.value(u"token"_s).toString().toLatin1().split('.');
    ASSERT_EQ(parts.size(), 3);
    // JWT parts use URL-safe base64 with no "=" padding.
    const auto b64 = [](const QByteArray& s) {
        return QByteArray::fromBase64(s, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    const QJsonObject header = QJsonDocument::fromJson(b64(parts[0])).object();
    const QJsonObject claims = QJsonDocument::fromJson(b64(parts[1])).object();
    EXPECT_EQ(header.value(u"alg"_s).toString(), u"ES256"_s);
    EXPECT_EQ(header.value(u"typ"_s).toString(), u"JWT"_s);
    EXPECT_EQ(claims.value(u"aud"_s).toString(), u"quillmar-desktop-update"_s);
    EXPECT_EQ(claims.value(u"version"_s).toString(), u"0.6.0"_s);
    EXPECT_EQ(claims.value(u"size"_s).toInteger(), 4000);
    EXPECT_EQ(claims.value(u"notes"_s).toArray().first().toString(), u"Corrections"_s);
    // exp is in seconds since the epoch and must still lie in the future.
    EXPECT_GT(claims.value(u"exp"_s).toInteger(), QDateTime::currentSecsSinceEpoch());

    // The signature verifies with the public key (r‖s turned back into DER).
    QFile pubFile(s_keys->path() + u"/update.pub"_s);
    ASSERT_TRUE(pubFile.open(QIODevice::ReadOnly));
    const QByteArray pem = pubFile.readAll();
    // Wraps the PEM text in a read-only memory BIO for the PEM reader.
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    // Reads a PEM public key; nullptr means the file held no readable key.
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    // The key does not need the BIO once it is read, so the BIO is freed at once.
    BIO_free(bio);
    ASSERT_NE(key, nullptr);
    const QByteArray raw = b64(parts[2]);
    // A JWS ES256 signature is r and s, each 32 bytes, so 64 in all.
    ASSERT_EQ(raw.size(), 64);
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // set0 hands both BIGNUMs to sig, so ECDSA_SIG_free releases them with it.
    ECDSA_SIG_set0(sig, BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.constData()), 32, nullptr),
                   BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.constData()) + 32, 32, nullptr));
    unsigned char* der = nullptr;
    // With der null, i2d allocates the DER buffer and returns its length; OPENSSL_free releases it
    // below.
    const int derLen = i2d_ECDSA_SIG(sig, &der);
    // The signed input is the encoded header and claims joined by a dot, exactly as received, not
    // re-encoded JSON.
    const QByteArray input = parts[0] + '.' + parts[1];
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Init with SHA-256 and the key, then a one-shot verify; both must return 1, and the verify
    // runs only if init succeeded.
    const bool verified = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1
        && EVP_DigestVerify(ctx, der, size_t(derLen), reinterpret_cast<const unsigned char*>(input.constData()),
                            size_t(input.size()))
            == 1;
    // Everything is freed before the expectation, so a failed verification still releases the
    // OpenSSL objects.
    EVP_MD_CTX_free(ctx);
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
    EVP_PKEY_free(key);
    EXPECT_TRUE(verified);

    // The package is served on the same host, with the signed digest.
    const QString url = claims.value(u"url"_s).toString();
    // The package URL must point at this same server.
    ASSERT_TRUE(url.startsWith(server().url()));
    const HttpAnswer package = httpRequest(server().url(), "GET", url.mid(server().url().size()));
    ASSERT_EQ(package.status, 200);
    // toHex gives lowercase hex, so the sha256 claim must be lowercase hex of the served bytes.
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(package.body, QCryptographicHash::Sha256).toHex()),
              claims.value(u"sha256"_s).toString());
}

} // namespace quillmar::server_tests
