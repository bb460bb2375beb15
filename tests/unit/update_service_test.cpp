// The update service: manifest tokens checked against a key pair made here,
// versions compared, the check over real HTTP, and the hand-over to the
// replacement script.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "core/settings.h"
#include "core/update_service.h"
#include "scripted_server.h"
#include "test_support.h"

using namespace Qt::StringLiterals;
using namespace quillmar;
using namespace quillmar::test;

namespace {

// Encodes bytes as unpadded base64url, the form every dot-separated part of a compact token takes.
QByteArray b64(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Serializes a header or claim set as compact JSON with no whitespace, so the bytes that get
// encoded and signed are fixed for a given object.
QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

/// An EC P-256 key pair made for the test, signing compact tokens (r‖s).
class TestKey {
public:
    // Each construction generates a fresh key on the named curve, so two instances never share a
    // key; passing "P-384" builds a key with a valid PEM that the update-key setting must still
    // refuse.
    explicit TestKey(const char* curve = "P-256") : m_key(EVP_EC_gen(curve)) {}
    // Frees the owned key; copying is deleted so that the key is freed exactly once.
    ~TestKey() { EVP_PKEY_free(m_key); }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    // Writes the public half as a PEM public key into a memory BIO and copies the bytes out before
    // freeing the BIO, because the pointer from BIO_get_mem_data points into the BIO's own buffer.
    QByteArray publicPem() const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, m_key);
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        QByteArray pem(data, qsizetype(n));
        BIO_free(bio);
        return pem;
    }

    // EVP_DigestSign produces a DER-encoded ECDSA signature, while an ES256 token carries the
    // fixed 64-byte r‖s form, so the DER is parsed back into r and s and each is written as
    // exactly 32 bytes.
    QByteArray rawSignature(const QByteArray& input) const
    {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        size_t length = 0;
        EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, m_key);
        const auto* in = reinterpret_cast<const unsigned char*>(input.constData());
        // The call with a null buffer only reports the largest possible length; the second call
        // fills the buffer and sets length to the actual DER size, which can be smaller.
        EVP_DigestSign(ctx, nullptr, &length, in, size_t(input.size()));
        QByteArray der(qsizetype(length), '\0');
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(der.data()), &length, in, size_t(input.size()));
        EVP_MD_CTX_free(ctx);
        const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
        // Parses with the updated length rather than der.size(), so unused bytes at the end of the
        // buffer are not read as part of the signature.
        ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, long(length));
        const BIGNUM* r = nullptr;
        const BIGNUM* s = nullptr;
        ECDSA_SIG_get0(sig, &r, &s);
        QByteArray raw(64, '\0');
        // Left-pads each number to 32 bytes: an r that happens to fit in 31 bytes gets one leading
        // zero, so s always starts at offset 32.
        BN_bn2binpad(r, reinterpret_cast<unsigned char*>(raw.data()), 32);
        BN_bn2binpad(s, reinterpret_cast<unsigned char*>(raw.data()) + 32, 32);
        ECDSA_SIG_free(sig);
        return raw;
    }

    // Builds header.claims.signature, signing the exact base64url text of the first two parts; the
    // default header is the one the manifest reader accepts, and callers pass other headers to
    // build tokens that must be refused.
    QByteArray token(const QJsonObject& claims,
                     const QJsonObject& header = {{u"alg"_s, u"ES256"_s}, {u"typ"_s, u"JWT"_s}}) const
    {
        const QByteArray input = b64(compact(header)) + '.' + b64(compact(claims));
        return input + '.' + b64(rawSignature(input));
    }

private:
    // Owned key pair, freed in the destructor.
    EVP_PKEY* m_key;
};

// Fixed "now" in seconds, given to every token check so exp and nbf are compared against a known
// instant instead of the wall clock.
const qint64 kNow = 1'800'000'000;
const QString kDigest = QString(64, u'a');

// A complete valid claim set: sha256 is upper case so the reader can be shown to lower-case it,
// notes mixes text and a number, and the window runs from kNow - 60 to kNow + 3600, so kNow falls
// inside it.
QJsonObject claims(const QString& version = u"0.6.0"_s)
{
    return {{u"version"_s, version},
            {u"url"_s, u"https://agence.example/downloads/Quillmar-Desktop-0.6.0.zip"_s},
            {u"sha256"_s, QString(64, u'A')},
            {u"size"_s, 4000},
            {u"notes"_s, QJsonArray{u"Corrections"_s, 2}},
            {u"released_at"_s, u"2026-12-01T10:00:00Z"_s},
            {u"aud"_s, u"quillmar-desktop-update"_s},
            {u"exp"_s, kNow + 3600},
            {u"nbf"_s, kNow - 60}};
}

// Marker passed to with() to remove a claim rather than set it.
const QJsonValue kAbsent(QJsonValue::Undefined);

/// The claims with `key` set to `value`, or removed for `kAbsent`.
QJsonObject with(QJsonObject o, const QString& key, const QJsonValue& value)
{
    // A QJsonObject cannot store an undefined value, so Undefined can mark removal without
    // clashing with null or with any real claim value.
    if (value.isUndefined())
        o.remove(key);
    else
        o.insert(key, value);
    // The object is taken by value and the changed copy returned, so calls can be nested without
    // altering the caller's claims.
    return o;
}

} // namespace

TEST(UpdateVersions, ComparedOnThreeNumericParts)
{
    const struct {
        const char* current;
        const char* other;
        int expected;
    } cases[] = {
        {"0.5.10", "0.5.11", 1}, {"0.5.10", "0.6", 1},     {"0.5.10", "0.5.10.7", 0}, {"0.5.10", "0.5.10", 0},
        {"0.5.10", "0.5.9", -1}, {"0.5.10", "0.5.010", 0}, {"0.5.10", "1", 1},        {"0.5.10", "0.5.x", -1},
        {"0.5.10", "", -1},      {"0.5.10", "0.10.0", 1},  {"1.0.0", "0.99.99", -1},  {"0.5", "0.5.0", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(update::compareVersions(QString::fromLatin1(c.current), QString::fromLatin1(c.other)), c.expected)
            << c.current << " vs " << c.other;
}

TEST(UpdateManifest, OnlyAnEs256TokenOfTheKeyForThisProgramAndThisTimeIsTaken)
{
    TestKey key;
    TestKey other;
    const QByteArray pem = key.publicPem();

    // The fresh token is inside its window at kNow and is signed by the key whose PEM is given, so
    // it must be accepted.
    const auto good = update::readManifestToken(key.token(claims()), pem, kNow);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->version, u"0.6.0"_s);
    EXPECT_EQ(good->sha256, QString(64, u'a')) << "turned to lower case";
    EXPECT_EQ(good->size, 4000);
    // A number inside notes is read as its text "2", while notes given as a single string is
    // refused further down.
    EXPECT_EQ(good->notes, (QStringList{u"Corrections"_s, u"2"_s}));

    // Accepted forms: an audience as a list of one, no size / notes / exp / nbf.
    QJsonObject minimal =
        with(with(with(with(claims(), u"size"_s, kAbsent), u"notes"_s, kAbsent), u"exp"_s, kAbsent), u"nbf"_s, kAbsent);
    // Two accepted variants: an audience given as a one-element list, and a claim set with size,
    // notes, exp and nbf all removed.
    for (const QJsonObject& c : {with(claims(), u"aud"_s, QJsonArray{u"quillmar-desktop-update"_s}), minimal}) {
        const auto info = update::readManifestToken(key.token(c), pem, kNow);
        ASSERT_TRUE(info) << compact(c).constData();
        // A missing size reads as 0.
        EXPECT_EQ(info->size, c.contains(u"size"_s) ? 4000 : 0);
    }

    // The exact signed input of a valid token, reused to build tokens whose signature, claims or
    // part count is wrong.
    const QByteArray signedInput =
        b64(compact({{u"alg"_s, u"ES256"_s}, {u"typ"_s, u"JWT"_s}})) + '.' + b64(compact(claims()));
    // Every entry changes one thing about a valid token and must yield no result. The exp cases
    // set the boundary: exp equal to kNow is refused, so a token is valid only strictly before
    // exp. "claims changed after signing" keeps the valid header and signature but swaps the
    // claims for version 9.9.9, so only the signature check can catch it.
    const struct {
        const char* what;
        QByteArray token;
    } refused[] = {
        {"signed by another key", other.token(claims())},
        {"another audience", key.token(with(claims(), u"aud"_s, u"quillmar-web"_s))},
        {"no audience", key.token(with(claims(), u"aud"_s, kAbsent))},
        {"a list of two audiences",
         key.token(with(claims(), u"aud"_s, QJsonArray{u"quillmar-desktop-update"_s, u"x"_s}))},
        {"expired", key.token(with(claims(), u"exp"_s, kNow - 1))},
        {"expiring now", key.token(with(claims(), u"exp"_s, kNow))},
        {"not yet valid", key.token(with(claims(), u"nbf"_s, kNow + 60))},
        {"exp as text", key.token(with(claims(), u"exp"_s, QString::number(kNow + 3600)))},
        {"nbf as text", key.token(with(claims(), u"nbf"_s, u"0"_s))},
        {"alg HS256", key.token(claims(), {{u"alg"_s, u"HS256"_s}, {u"typ"_s, u"JWT"_s}})},
        {"alg ES384", key.token(claims(), {{u"alg"_s, u"ES384"_s}, {u"typ"_s, u"JWT"_s}})},
        {"alg none, no signature",
         b64(compact({{u"alg"_s, u"none"_s}, {u"typ"_s, u"JWT"_s}})) + '.' + b64(compact(claims())) + '.'},
        {"no typ", key.token(claims(), {{u"alg"_s, u"ES256"_s}})},
        {"typ JWS", key.token(claims(), {{u"alg"_s, u"ES256"_s}, {u"typ"_s, u"JWS"_s}})},
        {"claims changed after signing", signedInput.left(signedInput.indexOf('.') + 1)
                                             + b64(compact(claims(u"9.9.9"_s))) + '.'
                                             + b64(key.rawSignature(signedInput))},
        {"signature as DER", signedInput + '.' + b64(QByteArray(70, '\x30'))},
        {"two parts", signedInput},
        {"not base64", signedInput + ".!!!"},
        {"version as a number", key.token(with(claims(), u"version"_s, 6))},
        {"size as text", key.token(with(claims(), u"size"_s, u"4000"_s))},
        {"negative size", key.token(with(claims(), u"size"_s, -1))},
        {"notes as text", key.token(with(claims(), u"notes"_s, u"Corrections"_s))},
        {"released_at as a number", key.token(with(claims(), u"released_at"_s, 1))},
    };
    // The description is streamed so that a failure names the case that was wrongly accepted.
    for (const auto& c : refused)
        EXPECT_FALSE(update::readManifestToken(c.token, pem, kNow)) << c.what;
}

// Settings::parse must accept a file holding a P-256 public key and refuse a missing file, text
// that is no key, and a key on another curve, each time with an error that begins with the option
// name.
TEST(UpdateManifest, AnUpdateKeySettingThatIsNoP256PublicKeyIsRefusedAtStart)
{
    TestKey key;
    QTemporaryDir dir;
    // Writes the bytes into the temporary folder and returns the full path, ready to pass as the
    // option's value.
    const auto write = [&dir](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    QString error;
    EXPECT_TRUE(Settings::parse({u"--update-key"_s, write("good.pem", key.publicPem())}, &error))
        << error.toStdString();
    // This PEM parses as a public key, so only the curve check can refuse it.
    const TestKey p384("P-384");
    for (const QString& file :
         {dir.filePath(u"missing.pem"_s), write("text.pem", "not a key"), write("p384.pem", p384.publicPem())}) {
        // Cleared before each case so the startsWith check sees only this parse's error.
        error.clear();
        EXPECT_FALSE(Settings::parse({u"--update-key"_s, file}, &error)) << file.toStdString();
        EXPECT_TRUE(error.startsWith(u"--update-key"_s)) << error.toStdString();
    }
}

// Verifies against an externally fixed key, input and signature rather than keys made here, so the
// r‖s encoding and the signed-input convention are checked against an independent reference.
TEST(UpdateManifest, PublishedEs256ExampleVerifies)
{
    // The ES256 example of the JWS specification (RFC 7515, appendix A.3).
    const QByteArray x =
        QByteArray::fromBase64("f83OJ3D2xF1Bg8vub9tLe1gHMzV76e8Tus9uPHvRVEU", QByteArray::Base64UrlEncoding);
    const QByteArray y =
        QByteArray::fromBase64("x_FEzRu9m36HLN_tue659LNpXW6pCyStikYjKIWI5a0", QByteArray::Base64UrlEncoding);
    // SubjectPublicKeyInfo of an uncompressed P-256 point: fixed prefix, 04, x, y.
    const QByteArray spki =
        QByteArray::fromHex("3059301306072a8648ce3d020106082a8648ce3d030107034200") + '\x04' + x + y;
    // isUpdateKey and verifyEs256 both take PEM, so the DER built above is base64-encoded between
    // the standard public key markers.
    const QByteArray pem = "-----BEGIN PUBLIC KEY-----\n" + spki.toBase64() + "\n-----END PUBLIC KEY-----\n";
    ASSERT_TRUE(update::isUpdateKey(pem));
    const QByteArray input = "eyJhbGciOiJFUzI1NiJ9.eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFt"
                             "cGxlLmNvbS9pc19yb290Ijp0cnVlfQ";
    const QByteArray signature =
        QByteArray::fromBase64("DtEhU3ljbEg8L38VWAfUAqOyKAM6-Xx-F4GawxaepmXFCgfTjDxw5djxLa8ISlSApmWQxfKTUJqPP3-Kg6NU1Q",
                               QByteArray::Base64UrlEncoding);
    EXPECT_TRUE(update::verifyEs256(input, signature, pem));
    // Byte 40 lies in the s half (bytes 32 to 63 of r‖s), so flipping one bit there must make
    // verification fail.
    QByteArray flipped = signature;
    flipped[40] = char(flipped[40] ^ 1);
    EXPECT_FALSE(update::verifyEs256(input, flipped, pem));
    // Changing the signed input by one byte must also fail with an unchanged signature.
    EXPECT_FALSE(update::verifyEs256(input + "x", signature, pem));
    // The example's header has no "typ": a manifest must say it is a JWT.
    EXPECT_FALSE(update::readManifestToken(input + '.' + b64(signature), pem, 1'000'000'000));
}

// One check per step against a scripted reply. The expected version shows the rule: a reply that
// fails (HTTP 500, non-JSON, dropped connection) or carries a token that does not verify leaves
// the previous info in place, while a valid answer replaces it, and a valid answer that says no
// update, gives a token that is not text, or names a version not newer than the running one clears
// it.
TEST(UpdateCheck, AVerifiedNewerVersionIsKeptUntilTheServerSaysOtherwise)
{
    TestKey key;
    TestKey other;
    ScriptedServer server;
    UpdateService service(ServerConfig::at(server.baseUrl()), key.publicPem());
    // Token windows are judged against kNow, so the "expired" and "not yet valid" steps behave the
    // same on every run.
    service.setClock([] { return kNow; });
    const QString path = u"/api/v1/desktop/version.php"_s;
    // Wraps a token in the success body the check reads: available set to true and the token as a
    // string.
    const auto answer = [](const QByteArray& token) {
        return ScriptedReply::json({{u"available"_s, true}, {u"token"_s, QString::fromLatin1(token)}});
    };

    const struct {
        const char* what;
        ScriptedReply reply;
        const char* expected; ///< the version in `info` afterwards, "" for none
    } steps[] = {
        {"a newer signed version", answer(key.token(claims(u"0.6.0"_s))), "0.6.0"},
        {"signed by another key", answer(other.token(claims(u"0.7.0"_s))), "0.6.0"},
        {"another audience", answer(key.token(with(claims(u"0.7.0"_s), u"aud"_s, u"x"_s))), "0.6.0"},
        {"expired", answer(key.token(with(claims(u"0.7.0"_s), u"exp"_s, kNow - 10))), "0.6.0"},
        {"not yet valid", answer(key.token(with(claims(u"0.7.0"_s), u"nbf"_s, kNow + 10))), "0.6.0"},
        {"alg none",
         answer(b64(compact({{u"alg"_s, u"none"_s}, {u"typ"_s, u"JWT"_s}})) + '.' + b64(compact(claims(u"0.7.0"_s)))
                + '.'),
         "0.6.0"},
        {"exp as text", answer(key.token(with(claims(u"0.7.0"_s), u"exp"_s, u"2000000000"_s))), "0.6.0"},
        {"a server error", ScriptedReply::json(500, {{u"available"_s, false}}), "0.6.0"},
        {"not JSON", ScriptedReply::raw(200, "<html>", "text/html"), "0.6.0"},
        {"a dropped connection", ScriptedReply::drop(), "0.6.0"},
        {"a token that is not text", ScriptedReply::json({{u"available"_s, true}, {u"token"_s, 5}}), ""},
        {"the next version", answer(key.token(claims(u"0.6.1"_s))), "0.6.1"},
        {"the running version", answer(key.token(claims(u"0.5.10"_s))), ""},
        {"again newer", answer(key.token(claims(u"0.5.11"_s))), "0.5.11"},
        {"an older version", answer(key.token(claims(u"0.5.9"_s))), ""},
        {"again newer", answer(key.token(claims(u"1.0"_s))), "1.0"},
        {"no update", ScriptedReply::json({{u"available"_s, false}}), ""},
    };
    for (const auto& step : steps) {
        // Exactly one reply is queued per step, so each check receives that step's answer.
        server.queue(path, step.reply);
        int notified = 0;
        // The connection lasts for one step only, so notified counts the signals of a single
        // check; exactly one is expected even when the info did not change.
        const auto c = QObject::connect(&service, &UpdateService::changed, [&] { ++notified; });
        // awaitVoid returns only once the check has finished, which is why checking() must already
        // be false on the next lines.
        awaitVoid(service.check());
        QObject::disconnect(c);
        EXPECT_EQ(service.info() ? service.info()->version : QString(), QString::fromLatin1(step.expected))
            << step.what;
        EXPECT_FALSE(service.checking()) << step.what;
        EXPECT_EQ(notified, 1) << step.what;
    }
    // No authorization and no query are sent.
    for (const ReceivedRequest& r : server.requests()) {
        EXPECT_FALSE(r.hasHeader("authorization"));
        EXPECT_TRUE(r.query.isEmpty());
    }
}

TEST(UpdateCheck, AHangingServerEndsTheCheckAtItsLimitAndChecksDoNotOverlap)
{
    TestKey key;
    ScriptedServer server;
    UpdateService service(ServerConfig::at(server.baseUrl()), key.publicPem());
    UpdateLimits limits;
    // A limit of 300 ms against a server that never answers, so only the limit can end the first
    // check.
    limits.check = std::chrono::milliseconds(300);
    service.setLimits(limits);
    server.queue(u"/api/v1/desktop/version.php"_s, ScriptedReply::hang());
    bool first = false;
    auto run = [](UpdateService& s, bool& done) -> QCoro::Task<> {
        co_await s.check();
        done = true;
    };
    // Started without awaiting: the coroutine runs until it suspends on the hanging request,
    // leaving a check in flight.
    run(service, first);
    EXPECT_TRUE(service.checking());
    // A second check while one is pending returns without sending anything, which the request
    // count of 1 confirms at the end.
    awaitVoid(service.check()); // returns at once: one check at a time
    EXPECT_FALSE(first);
    // The first check ends once its 300 ms limit passes; 5 seconds is only an upper bound on the
    // wait.
    EXPECT_TRUE(waitUntil([&] { return first; }, std::chrono::seconds(5)));
    EXPECT_FALSE(service.checking());
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(UpdateCheck, StartChecksAtOnceThenOnEveryTickUntilDisposed)
{
    TestKey key;
    ScriptedServer server;
    server.on(u"/api/v1/desktop/version.php"_s, ScriptedReply::json({{u"available"_s, false}}));
    UpdateService service(ServerConfig::at(server.baseUrl()), key.publicPem());
    UpdateLimits limits;
    limits.interval = std::chrono::milliseconds(150);
    service.setLimits(limits);
    service.start();
    service.start(); // replaces the timer, never doubles it
    // Four requests means the immediate check plus at least three timer ticks of 150 ms.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() >= 4; }, std::chrono::seconds(5)));
    // After dispose, at most one request that was already under way may still arrive, and no
    // changed signal may be emitted.
    service.dispose();
    int notified = 0;
    QObject::connect(&service, &UpdateService::changed, [&] { ++notified; });
    const qsizetype seen = server.requests().size();
    // 400 ms spans more than two intervals, so a timer still running would send at least two more
    // checks.
    QTest::qWait(400);
    EXPECT_LE(server.requests().size(), seen + 1) << "at most the check already on its way";
    EXPECT_EQ(notified, 0);
}

// ---------------------------------------------------------------- installer

namespace {

// One recorded startDetached call: the program and its argument list.
struct Launch {
    QString program;
    QStringList arguments;
};

// A launcher that records instead of running anything: startDetached stores the call and returns
// starts, so false simulates a program that cannot be started, and reveal stores the file. Both
// lambdas capture the lists by reference, so those lists must outlive the launcher.
InstallerLauncher recordingLauncher(QList<Launch>& started, QStringList& revealed, bool starts = true)
{
    InstallerLauncher l;
    l.supported = true;
    l.startDetached = [&started, starts](const QString& program, const QStringList& arguments) {
        started.append({program, arguments});
        return starts;
    };
    l.reveal = [&revealed](const QString& file) { revealed << file; };
    return l;
}

// Returns the UpdateFailure message, or an empty string when the launch succeeds; any other
// exception passes through to the test.
QString launchFailure(UpdateService& service, const QString& file)
{
    try {
        awaitVoid(service.launchInstaller(file));
    } catch (const UpdateFailure& f) {
        return f.message();
    }
    return {};
}

} // namespace

TEST(UpdateInstaller, TheScriptIsWrittenAndStartedWithTheFifteenArguments)
{
    QTemporaryDir install, updates;
    // These tests never call check(), so the unreachable server address and the empty key are not
    // used.
    UpdateService service(ServerConfig::at(u"http://127.0.0.1:1"_s), {});
    service.setInstallDir(install.path());
    service.setUpdateDir(updates.path());
    QList<Launch> started;
    QStringList revealed;
    service.setLauncher(recordingLauncher(started, revealed));
    const QString zip = updates.filePath(u"Quillmar-Desktop-0.6.0.zip"_s);

    EXPECT_TRUE(service.canWriteInstallDir());
    // The writability probe must not leave its test file in the install folder.
    EXPECT_FALSE(QFile::exists(install.filePath(u".write_test"_s)));
    // An earlier copy of the script is replaced.
    QFile old(updates.filePath(u"apply_update.ps1"_s));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // A longer stale script, so the byte-for-byte comparison below fails if the new script is
    // appended or written over the old one without truncating it.
    old.write(QByteArray(100000, '#'));
    old.close();

    EXPECT_EQ(launchFailure(service, zip), QString());
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0].program, u"powershell.exe"_s);
    const QString script = updates.filePath(u"apply_update.ps1"_s);
    // Fifteen arguments: five PowerShell options, -File with the script path, then -AppPid, -Zip,
    // -Dest and -Exe, each followed by its value; paths use native separators, and the four names
    // match the script's param block tested below.
    EXPECT_EQ(started[0].arguments,
              (QStringList{u"-NoProfile"_s, u"-ExecutionPolicy"_s, u"Bypass"_s, u"-WindowStyle"_s, u"Hidden"_s,
                           u"-File"_s, QDir::toNativeSeparators(script), u"-AppPid"_s,
                           QString::number(QCoreApplication::applicationPid()), u"-Zip"_s,
                           QDir::toNativeSeparators(zip), u"-Dest"_s, QDir::toNativeSeparators(install.path()),
                           u"-Exe"_s, QDir::toNativeSeparators(QCoreApplication::applicationFilePath())}));
    QFile written(script);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), update::replacementScript().toUtf8());
    // reveal is used only when the install folder cannot be written.
    EXPECT_TRUE(revealed.isEmpty());

    // powershell.exe missing: a failure, not an exit.
    service.setLauncher(recordingLauncher(started, revealed, false));
    EXPECT_FALSE(launchFailure(service, zip).isEmpty());
}

TEST(UpdateInstaller, AnInstallFolderThatCannotBeWrittenShowsThePackageInstead)
{
    QTemporaryDir dir;
    // A regular file placed where a parent folder should be makes the install path impossible to
    // create, without changing any permissions.
    QFile blocker(dir.filePath(u"not-a-folder"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UpdateService service(ServerConfig::at(u"http://127.0.0.1:1"_s), {});
    service.setInstallDir(blocker.fileName() + u"/app"_s);
    service.setUpdateDir(dir.filePath(u"updates"_s));
    QList<Launch> started;
    QStringList revealed;
    service.setLauncher(recordingLauncher(started, revealed));

    EXPECT_FALSE(service.canWriteInstallDir());
    const QString zip = dir.filePath(u"Quillmar-Desktop-0.6.0.zip"_s);
    // The user is told in French that the folder cannot be changed and that the downloaded package
    // is shown so it can be extracted by hand.
    EXPECT_EQ(launchFailure(service, zip),
              u"Le dossier d'installation n'est pas modifiable (droits administrateur). Le fichier téléchargé est "
              "ouvert : extrayez-le à la place de l'ancienne version."_s);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(revealed, QStringList{zip});
    // Nothing is launched, only the package is revealed, and no script is written into the update
    // folder.
    EXPECT_FALSE(QFile::exists(dir.filePath(u"updates/apply_update.ps1"_s)));
}

#ifndef Q_OS_WIN
// With no launcher set, launchInstaller fails with a message on other systems and writes nothing
// into the update folder.
TEST(UpdateInstaller, OnLinuxNothingIsStartedAndTheUserIsTold)
{
    QTemporaryDir install, updates;
    UpdateService service(ServerConfig::at(u"http://127.0.0.1:1"_s), {});
    service.setInstallDir(install.path());
    service.setUpdateDir(updates.path());
    EXPECT_EQ(launchFailure(service, updates.filePath(u"p.zip"_s)),
              u"Mise à jour automatique disponible sur Windows uniquement."_s);
    EXPECT_TRUE(QDir(updates.path()).isEmpty());
}
#endif

TEST(UpdateInstaller, TheReplacementScriptFollowsItsStepsAndKeepsTheBackupUntilTheFilesAreSafe)
{
    const QString s = update::replacementScript();
    // Parameters and error handling.
    EXPECT_TRUE(
        s.startsWith(u"param(\n    [int]$AppPid,\n    [string]$Zip,\n    [string]$Dest,\n    [string]$Exe\n)\n"_s));
    EXPECT_TRUE(s.contains(u"$ErrorActionPreference = 'Stop'"_s));
    // The steps, in this order.
    const QStringList steps{
        u"'quillmar_apply_' + [guid]::NewGuid().ToString('N')"_s,
        u"'quillmar_backup_' + [guid]::NewGuid().ToString('N')"_s,
        u"Wait-Process -Id $AppPid -Timeout 60 -ErrorAction SilentlyContinue } catch { }"_s,
        u"Start-Sleep -Seconds 1"_s,
        u"Expand-Archive -LiteralPath $Zip -DestinationPath $work -Force"_s,
        u"if ($entries.Count -eq 1 -and $entries[0].PSIsContainer)"_s,
        u"$source = $entries[0].FullName"_s,
        u"(Join-Path $source 'quillmar_desktop.exe') -PathType Leaf"_s,
        u"throw 'quillmar_desktop.exe introuvable dans la mise a jour'"_s,
        u"Copy-Item -LiteralPath $Dest -Destination $backup -Recurse -Force"_s,
        u"Copy-Item -Path (Join-Path $source '*') -Destination $Dest -Recurse -Force"_s,
        u"Copy-Item -Path (Join-Path $backup '*') -Destination $Dest -Recurse -Force"_s,
        u"throw\n"_s,
        u"} finally {"_s,
        u"Remove-Item -LiteralPath $work -Recurse -Force -ErrorAction SilentlyContinue"_s,
        u"Start-Process -FilePath $Exe"_s,
        u"Remove-Item -LiteralPath $backup -Recurse -Force -ErrorAction SilentlyContinue"_s,
    };
    // at moves past each match, so every step must be found after the one before it; a step
    // present only earlier in the script fails.
    qsizetype at = 0;
    for (const QString& step : steps) {
        const qsizetype found = s.indexOf(step, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << step.toStdString();
        at = found + step.size();
    }
    // The backup is removed only when the copy or the restore went through:
    // the flag is raised once the backup exists and lowered after either copy.
    const qsizetype raised = s.indexOf(u"$keepBackup = $true"_s);
    EXPECT_GT(raised, s.indexOf(u"-Destination $backup"_s));
    EXPECT_LT(raised, s.indexOf(u"Copy-Item -Path (Join-Path $source"_s));
    // Exactly three places lower the flag.
    EXPECT_EQ(s.count(u"$keepBackup = $false"_s), 3);
    // The backup is removed only while the flag is down.
    EXPECT_TRUE(s.contains(u"if (-not $keepBackup) {\n        Remove-Item -LiteralPath $backup"_s));
}
