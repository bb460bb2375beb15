/*
 * Checks a signed update manifest, downloads the package it names, and hands the package to a
 * PowerShell script that replaces the installed files. The server answer carries a compact ES256
 * token that readManifestToken decodes, verifies with the pinned P-256 key and checks for time,
 * audience and claim types before an UpdateInfo is built. download streams the package to a
 * temporary zip while hashing it, bounds its size and reports progress through `changed`, then
 * deletes the file on any failure. launchInstaller writes the script beside the package and starts
 * it detached, so it can wait for this process to exit before it copies the files. The timer,
 * m_checking and m_disposed make checks run one at a time and keep notifications from going out
 * after dispose.
 */
#include "update_service.h"

#include <array>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>

#include <QCoroNetworkReply>

#include "crypto_lib.h"
#include "version.h"

namespace quillmar {

namespace {

QString translated(const char* fr)
{
    return QCoreApplication::translate("quillmar", fr);
}

/// A template of the translation table, translated, with "{0}" filled.
QString translatedWith(const char* fr, const QString& value)
{
    return translated(fr).replace(QStringLiteral("{0}"), value);
}

const char kExpired[] = "Le téléchargement a expiré. Réessayez.";
const char kOffline[] = "Pas de connexion à Internet.";
const char kIncomplete[] = "Fichier incomplet. Réessayez.";
const char kDigest[] = "Le fichier téléchargé ne correspond pas à l'empreinte signée par Quillmar. Il a été supprimé.";
const char kReadOnly[] = "Le dossier d'installation n'est pas modifiable (droits administrateur). Le fichier "
                         "téléchargé est ouvert : extrayez-le à la place de l'ancienne version.";
const char kWindowsOnly[] = "Mise à jour automatique disponible sur Windows uniquement.";

UpdateFailure unexpected(const QString& what)
{
    return UpdateFailure(translatedWith("Erreur inattendue : {0}", what));
}

// Decoding is strict: any character outside the URL-safe alphabet makes the part invalid instead
// of being skipped, and padding is optional.
std::optional<QByteArray> base64Url(const QByteArray& part)
{
    const auto r = QByteArray::fromBase64Encoding(part, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals
                                                            | QByteArray::AbortOnBase64DecodingErrors);
    if (!r)
        return std::nullopt;
    return *r;
}

// Gives nothing both for invalid JSON and for valid JSON whose top level is not an object, such as
// an array or a number.
std::optional<QJsonObject> jsonObject(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

/// A P-256 public key read from PEM; null when it is not one, or without the
/// crypto library (nothing is then trusted).
struct PublicKey {
    const CryptoLib* c = CryptoLib::get();
    EVP_PKEY* key = nullptr;
    explicit PublicKey(const QByteArray& pem)
    {
        if (!c)
            return;
        // The PEM bytes are read through a memory BIO that is freed at once, since the parsed key
        // does not depend on it.
        BIO* bio = c->BIO_new_mem_buf(pem.constData(), int(pem.size()));
        key = bio ? c->PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
        c->BIO_free(bio);
        char group[64] = {};
        size_t groupLength = 0;
        // Any parsed key that is not EC on the prime256v1 curve is freed and nulled, so an RSA key
        // or another curve counts as no key at all.
        if (key
            && (c->EVP_PKEY_get_base_id(key) != EVP_PKEY_EC
                || c->EVP_PKEY_get_group_name(key, group, sizeof group, &groupLength) != 1
                || qstrcmp(group, "prime256v1") != 0)) {
            c->EVP_PKEY_free(key);
            key = nullptr;
        }
    }
    ~PublicKey()
    {
        if (c)
            c->EVP_PKEY_free(key);
    }
    PublicKey(const PublicKey&) = delete;
    PublicKey& operator=(const PublicKey&) = delete;
};

/// SHA-256 through OpenSSL, whose implementation uses the processor's own
/// instructions: several times faster than QCryptographicHash on a package
/// (which it falls back to without the crypto library).
class Sha256 {
public:
    // Without the crypto library m_ctx stays null, and every call then goes to the
    // QCryptographicHash fallback instead.
    Sha256() : m_ctx(c ? c->EVP_MD_CTX_new() : nullptr)
    {
        if (m_ctx)
            c->EVP_DigestInit_ex(m_ctx, c->EVP_sha256(), nullptr);
    }
    ~Sha256()
    {
        if (m_ctx)
            c->EVP_MD_CTX_free(m_ctx);
    }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void add(const QByteArray& bytes)
    {
        if (m_ctx)
            c->EVP_DigestUpdate(m_ctx, bytes.constData(), size_t(bytes.size()));
        else
            m_fallback.addData(bytes);
    }
    /// Lower-case hexadecimal digest of everything added.
    QString hex()
    {
        // EVP_DigestFinal_ex finalizes the context, so hex is meant to be called once, after the
        // last add, as download does.
        if (!m_ctx)
            return QString::fromLatin1(m_fallback.result().toHex());
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        c->EVP_DigestFinal_ex(m_ctx, out, &length);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), int(length)).toHex());
    }

private:
    const CryptoLib* c = CryptoLib::get();
    EVP_MD_CTX* m_ctx;
    QCryptographicHash m_fallback{QCryptographicHash::Sha256};
};

/// "exp" and "nbf": absent, or a number of seconds that allows `now`.
bool allowsNow(const QJsonObject& claims, qint64 now)
{
    if (claims.contains(QStringLiteral("exp"))) {
        const QJsonValue exp = claims.value(QStringLiteral("exp"));
        // "exp" is exclusive: with exp 1000, a now of 999 passes and a now of 1000 is refused. A
        // non-numeric value is refused too.
        if (!exp.isDouble() || double(now) >= exp.toDouble())
            return false;
    }
    if (claims.contains(QStringLiteral("nbf"))) {
        const QJsonValue nbf = claims.value(QStringLiteral("nbf"));
        // "nbf" is inclusive: with nbf 1000, a now of 1000 passes and 999 is refused.
        if (!nbf.isDouble() || double(now) < nbf.toDouble())
            return false;
    }
    return true;
}

bool audienceMatches(const QJsonValue& aud)
{
    const QString expected = QString::fromLatin1(update::kAudience);
    if (aud.isString())
        return aud.toString() == expected;
    if (aud.isArray()) {
        const QJsonArray list = aud.toArray();
        // A list is accepted only with exactly one element. ["quillmar-desktop-update", "x"] is
        // refused even though it contains the expected audience.
        return list.size() == 1 && list.first().isString() && list.first().toString() == expected;
    }
    return false;
}

/// Only digits and points from a version, so that it can sit in a file name.
QString versionForFileName(const QString& version)
{
    // Keeps the zip name inside updateDir: "1.4.0 (beta)" becomes "1.4.0", and slashes or other
    // path characters are dropped.
    QString out;
    for (const QChar c : version)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.'))
            out += c;
    return out;
}

} // namespace

namespace update {

int compareVersions(const QString& current, const QString& other)
{
    const auto parts = [](const QString& v) {
        const QStringList texts = v.split(QLatin1Char('.'));
        std::array<qint64, 3> n{0, 0, 0};
        for (int i = 0; i < 3 && i < texts.size(); ++i) {
            bool ok = false;
            const qint64 value = texts[i].toLongLong(&ok);
            // A part that does not parse counts as 0, so "1.x" compares like "1.0".
            n[size_t(i)] = ok ? value : 0;
        }
        return n;
    };
    const auto a = parts(current);
    const auto b = parts(other);
    for (size_t i = 0; i < 3; ++i)
        if (a[i] != b[i])
            return b[i] < a[i] ? -1 : 1;
    return 0;
}

bool isVersionText(const QString& version)
{
    static const QRegularExpression re(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    return re.match(version).hasMatch();
}

bool isUpdateKey(const QByteArray& pem)
{
    // A temporary PublicKey does the parsing and curve check, then frees the key as it goes out of
    // scope.
    return PublicKey(pem).key != nullptr;
}

bool verifyEs256(const QByteArray& input, const QByteArray& signature, const QByteArray& pem)
{
    // A JWS ES256 signature is always r and s of 32 bytes each. Any other length, including a
    // DER-encoded one, is refused before the key is parsed.
    if (signature.size() != 64)
        return false;
    const PublicKey key(pem);
    if (!key.key)
        return false;
    const CryptoLib* c = key.c;
    // JWS carries r‖s (32 bytes each); OpenSSL verifies the DER form.
    ECDSA_SIG* sig = c->ECDSA_SIG_new();
    const auto* raw = reinterpret_cast<const unsigned char*>(signature.constData());
    BIGNUM* r = c->BN_bin2bn(raw, 32, nullptr);
    BIGNUM* s = c->BN_bin2bn(raw + 32, 32, nullptr);
    // On success ECDSA_SIG_set0 takes ownership of r and s. On failure none is owned yet, so each
    // is freed here; freeing a null is allowed.
    if (!sig || !r || !s || c->ECDSA_SIG_set0(sig, r, s) != 1) {
        c->BN_free(r);
        c->BN_free(s);
        c->ECDSA_SIG_free(sig);
        return false;
    }
    // i2d_ECDSA_SIG allocates the DER buffer itself because `der` starts null, so it must later be
    // released with CRYPTO_free.
    unsigned char* der = nullptr;
    const int derLength = c->i2d_ECDSA_SIG(sig, &der);
    c->ECDSA_SIG_free(sig);
    if (derLength <= 0)
        return false;
    EVP_MD_CTX* ctx = c->EVP_MD_CTX_new();
    const bool ok =
        ctx && c->EVP_DigestVerifyInit(ctx, nullptr, c->EVP_sha256(), nullptr, key.key) == 1
        && c->EVP_DigestVerify(ctx, der, size_t(derLength), reinterpret_cast<const unsigned char*>(input.constData()),
                               size_t(input.size()))
               == 1;
    c->EVP_MD_CTX_free(ctx);
    c->CRYPTO_free(der, OPENSSL_FILE, OPENSSL_LINE);
    return ok;
}

std::optional<UpdateInfo> readManifestToken(const QByteArray& token, const QByteArray& pem, qint64 now)
{
    // A compact token is exactly header.claims.signature; a token with four or more parts is
    // refused outright.
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return std::nullopt;
    const auto headerBytes = base64Url(parts[0]);
    const auto claimsBytes = base64Url(parts[1]);
    const auto signature = base64Url(parts[2]);
    if (!headerBytes || !claimsBytes || !signature)
        return std::nullopt;
    const auto header = jsonObject(*headerBytes);
    // The algorithm is the key's: a token naming another ("none", HS256…) is refused.
    if (!header || header->value(QStringLiteral("typ")) != QJsonValue(QStringLiteral("JWT"))
        || header->value(QStringLiteral("alg")) != QJsonValue(QStringLiteral("ES256")))
        return std::nullopt;
    // The signed input is the two base64url texts exactly as received, not their decoded bytes,
    // and claims are only parsed after the signature verifies.
    if (!verifyEs256(parts[0] + '.' + parts[1], *signature, pem))
        return std::nullopt;
    const auto claims = jsonObject(*claimsBytes);
    if (!claims || !allowsNow(*claims, now) || !audienceMatches(claims->value(QStringLiteral("aud"))))
        return std::nullopt;

    const QJsonValue version = claims->value(QStringLiteral("version"));
    const QJsonValue url = claims->value(QStringLiteral("url"));
    const QJsonValue sha = claims->value(QStringLiteral("sha256"));
    if (!version.isString() || !url.isString() || !sha.isString())
        return std::nullopt;
    if (claims->contains(QStringLiteral("released_at")) && !claims->value(QStringLiteral("released_at")).isString())
        return std::nullopt;
    UpdateInfo info;
    info.version = version.toString();
    info.url = url.toString();
    info.sha256 = sha.toString().toLower();
    if (claims->contains(QStringLiteral("size"))) {
        const QJsonValue size = claims->value(QStringLiteral("size"));
        const double n = size.toDouble(-1);
        // The size must be a whole number from 0 to 2^53. For example, 1.5 converts to 1, and 1.0
        // differs from 1.5, so it is refused. A missing size leaves info.size at 0.
        if (!size.isDouble() || n < 0 || n > 9007199254740992.0 || n != double(qint64(n)))
            return std::nullopt;
        info.size = qint64(n);
    }
    if (claims->contains(QStringLiteral("notes"))) {
        const QJsonValue notes = claims->value(QStringLiteral("notes"));
        if (!notes.isArray())
            return std::nullopt;
        // Entries that are not strings are kept as their JSON text through jsonText rather than
        // dropped.
        for (const QJsonValue n : notes.toArray())
            info.notes << (n.isString() ? n.toString() : jsonText(n));
    }
    return info;
}

QString replacementScript()
{
    // Waits up to 60 seconds for the app process to end, extracts into a fresh temp folder, and
    // uses a single top-level folder as the source. It requires the executable before touching
    // Dest. On a failed copy it restores the backup and rethrows. The finally block always
    // restarts Exe, and it removes the backup only when keepBackup is false.
    return QStringLiteral(R"ps(param(
    [int]$AppPid,
    [string]$Zip,
    [string]$Dest,
    [string]$Exe
)
$ErrorActionPreference = 'Stop'

$temp = [System.IO.Path]::GetTempPath()
$work = Join-Path $temp ('quillmar_apply_' + [guid]::NewGuid().ToString('N'))
$backup = Join-Path $temp ('quillmar_backup_' + [guid]::NewGuid().ToString('N'))
# The backup is deleted at the end only once the new files are in place or the
# old ones are back: after a failed restore it is all that is left of them.
$keepBackup = $false

try {
    try { Wait-Process -Id $AppPid -Timeout 60 -ErrorAction SilentlyContinue } catch { }
    Start-Sleep -Seconds 1

    Expand-Archive -LiteralPath $Zip -DestinationPath $work -Force

    $source = $work
    $entries = @(Get-ChildItem -LiteralPath $work -Force)
    if ($entries.Count -eq 1 -and $entries[0].PSIsContainer) {
        $source = $entries[0].FullName
    }
    if (-not (Test-Path -LiteralPath (Join-Path $source 'quillmar_desktop.exe') -PathType Leaf)) {
        throw 'quillmar_desktop.exe introuvable dans la mise a jour'
    }

    Copy-Item -LiteralPath $Dest -Destination $backup -Recurse -Force
    $keepBackup = $true
    try {
        Copy-Item -Path (Join-Path $source '*') -Destination $Dest -Recurse -Force
        $keepBackup = $false
    } catch {
        Copy-Item -Path (Join-Path $backup '*') -Destination $Dest -Recurse -Force
        $keepBackup = $false
        throw
    }
} finally {
    Remove-Item -LiteralPath $work -Recurse -Force -ErrorAction SilentlyContinue
    Start-Process -FilePath $Exe
    if (-not $keepBackup) {
        Remove-Item -LiteralPath $backup -Recurse -Force -ErrorAction SilentlyContinue
    }
}
)ps");
}

QStringList installerArguments(const QString& script, qint64 pid, const QString& zip, const QString& installDir,
                               const QString& exe)
{
    // Each value follows its switch in the same order as the script's param block. Paths use
    // native separators so PowerShell gets backslashes on Windows.
    return {QStringLiteral("-NoProfile"),
            QStringLiteral("-ExecutionPolicy"),
            QStringLiteral("Bypass"),
            QStringLiteral("-WindowStyle"),
            QStringLiteral("Hidden"),
            QStringLiteral("-File"),
            QDir::toNativeSeparators(script),
            QStringLiteral("-AppPid"),
            QString::number(pid),
            QStringLiteral("-Zip"),
            QDir::toNativeSeparators(zip),
            QStringLiteral("-Dest"),
            QDir::toNativeSeparators(installDir),
            QStringLiteral("-Exe"),
            QDir::toNativeSeparators(exe)};
}

} // namespace update

UpdateService::UpdateService(ServerConfig server, QByteArray keyPem, QObject* parent)
    : QObject(parent),
      m_server(std::move(server)),
      m_key(std::move(keyPem)),
      m_http(net::makeManager()),
      m_current(appVersion()),
      m_launcher(InstallerLauncher::system()),
      m_now([] { return QDateTime::currentSecsSinceEpoch(); })
{
    // Each tick starts a detached check. If one is still running, check returns at once, so ticks
    // never overlap.
    connect(&m_timer, &QTimer::timeout, this, [this] { checkDetached(); });
}

UpdateService::~UpdateService() = default;

void UpdateService::notify()
{
    // After dispose, state still changes but listeners hear nothing until start runs again.
    if (!m_disposed)
        emit changed();
}

void UpdateService::setProgress(std::optional<double> progress)
{
    m_progress = progress;
    notify();
}

void UpdateService::setState(std::optional<UpdateInfo> info, std::optional<double> progress)
{
    m_info = std::move(info);
    setProgress(progress);
}

void UpdateService::start()
{
    // Calling start again restarts the timer from zero. The zero-delay single shot runs the first
    // check on the next event-loop turn, not inside start.
    m_disposed = false;
    m_timer.start(m_limits.interval);
    QTimer::singleShot(0, this, [this] { checkDetached(); });
}

void UpdateService::dispose()
{
    m_timer.stop();
    m_disposed = true;
}

QCoro::Task<> UpdateService::checkDetached()
{
    // The task is not awaited by anyone, so any exception is swallowed here instead of escaping a
    // fire-and-forget coroutine.
    try {
        co_await check();
    } catch (...) {
        // A check reports nothing: the next tick tries again.
    }
}

QCoro::Task<> UpdateService::check()
{
    // This guard is what makes concurrent calls from the timer and the first single shot collapse
    // into one request.
    if (m_checking)
        co_return;
    m_checking = true;
    try {
        QNetworkRequest request(m_server.endpoint(QStringLiteral("/desktop/version.php")));
        std::unique_ptr<QNetworkReply> reply(m_http->get(request));
        const std::chrono::milliseconds limit = m_limits.check;
        const net::Answer answer = co_await net::finish(std::move(reply), limit, net::Limit::Whole);
        if (answer.reached && answer.status == 200) {
            if (const auto body = jsonObject(answer.body)) {
                const QJsonValue token = body->value(QStringLiteral("token"));
                // `available` must be exactly the JSON boolean true; "true" as a string or 1
                // counts as no update and clears info.
                if (body->value(QStringLiteral("available")) != QJsonValue(true) || !token.isString()) {
                    m_info.reset();
                } else if (auto found = update::readManifestToken(token.toString().toLatin1(), m_key, m_now())) {
                    // A result below 1 means the same version or an older one, either of which
                    // clears the offer.
                    if (compareVersions(found->version) < 1)
                        m_info.reset();
                    else
                        m_info = std::move(*found);
                }
            }
        }
    } catch (...) {
        // Any failure keeps the previous result.
    }
    // This reset sits after the try block, so a thrown error cannot leave m_checking stuck and
    // block later checks.
    m_checking = false;
    notify();
}

QString UpdateService::installDir() const
{
    return m_installDir.isEmpty() ? QCoreApplication::applicationDirPath() : m_installDir;
}

QString UpdateService::updateDir() const
{
    return m_updateDir.isEmpty() ? QDir::temp().filePath(QStringLiteral("quillmar_update")) : m_updateDir;
}

bool UpdateService::canWriteInstallDir() const
{
    // The probe succeeds only if the file can be written, flushed and then removed; an existing
    // ".write_test" file is truncated.
    QFile probe(QDir(installDir()).filePath(QStringLiteral(".write_test")));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = probe.write("x", 1) == 1 && probe.flush();
    probe.close();
    return probe.remove() && written;
}

QCoro::Task<QString> UpdateService::download(UpdateInfo info)
{
    setProgress(0.0);
    // Whatever happens below, no progress is shown once this ends.
    struct ProgressReset {
        UpdateService* service;
        ~ProgressReset() { service->setProgress(std::nullopt); }
    } progressReset{this};

    // The folder is created on demand; its path is given in the error because mkpath reports no
    // reason.
    if (!QDir().mkpath(updateDir()))
        throw unexpected(updateDir());
    const QString target =
        QDir(updateDir())
            .filePath(QStringLiteral("Quillmar-Desktop-") + versionForFileName(info.version) + QStringLiteral(".zip"));
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw unexpected(file.errorString());

    struct State {
        qint64 received = 0;
        qint64 limit = -1;    ///< bytes that may be written; set with the first piece
        qint64 expected = 0;  ///< for the progress; 0 when unknown
        qint64 announced = 0; ///< the answer's own length; 0 when it gives none
        bool overflow = false;
        bool timedOut = false;
        QString writeError;
    } st;
    // The digest is built from the same chunks that are written to disk, so the file never needs a
    // second read.
    Sha256 hash;

    QNetworkRequest request{QUrl(info.url)};
    std::unique_ptr<QNetworkReply> reply(m_http->get(request));
    QNetworkReply* r = reply.get();
    QTimer idle;
    idle.setSingleShot(true);
    const std::chrono::milliseconds idleLimit = m_limits.idle;
    // Aborting makes the reply finish, which resumes the co_await below with timedOut set.
    connect(&idle, &QTimer::timeout, r, [r, &st] {
        st.timedOut = true;
        r->abort();
    });
    const auto take = [&] {
        // A non-200 answer is drained so readyRead keeps firing, but nothing is written or hashed.
        // The status is judged after the reply finishes.
        if (r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            r->readAll(); // an error page is not the package
            return;
        }
        // Bounds are fixed on the first 200 piece. With no manifest size and a Content-Length of
        // 5000, both expected and limit become 5000. With neither, expected is 0, so no progress
        // is shown, and the limit falls back to maxPackageBytes.
        if (st.limit < 0) {
            st.announced = qMax<qint64>(0, r->header(QNetworkRequest::ContentLengthHeader).toLongLong());
            st.expected = info.size > 0 ? info.size : st.announced;
            st.limit = st.expected > 0 ? st.expected : m_limits.maxPackageBytes;
        }
        const QByteArray chunk = r->readAll();
        // After an overflow or a write error, any bytes still arriving are read and discarded.
        if (chunk.isEmpty() || st.overflow || !st.writeError.isEmpty())
            return;
        // With a limit of 5000 and 4900 bytes received, a 200-byte chunk would make 5100, so the
        // reply is aborted before anything is written.
        if (st.received + chunk.size() > st.limit) {
            st.overflow = true;
            r->abort();
            return;
        }
        if (file.write(chunk) != chunk.size()) {
            st.writeError = file.errorString();
            r->abort();
            return;
        }
        hash.add(chunk);
        st.received += chunk.size();
        // Example: with m_progress at 0.3004, a new p of 0.3009 also rounds to 300, so it is
        // stored silently; 0.3011 rounds to 301 and notifies.
        if (st.expected >= 1) {
            const double p = qBound(0.0, double(st.received) / double(st.expected), 1.0);
            // One notification per thousandth, not per network piece.
            if (!m_progress || int(p * 1000) != int(*m_progress * 1000))
                setProgress(p);
            else
                m_progress = p;
        }
    };
    // Headers and every data piece restart the idle countdown, so only silence times out, not a
    // slow but steady transfer. Using idle as the context disconnects these lambdas when idle goes
    // out of scope.
    connect(r, &QNetworkReply::metaDataChanged, &idle, [&idle, idleLimit] { idle.start(idleLimit); });
    connect(r, &QNetworkReply::readyRead, &idle, [&idle, idleLimit, &take] {
        idle.start(idleLimit);
        take();
    });
    idle.start(idleLimit);
    // Resumes when the reply emits finished, whether it completed, failed, or was aborted by the
    // timer or by take.
    co_await r;
    idle.stop();
    // Data that arrived with the finish signal and was not yet read goes through take here. After
    // a timeout or error it is left unread.
    if (!st.timedOut && r->error() == QNetworkReply::NoError)
        take(); // what arrived with the end
    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = r->error();
    // The coroutine resumes inside the reply's own signal.
    reply.release()->deleteLater();
    file.close();

    // Every failure below deletes the partial file before the exception leaves the function.
    const auto fail = [&file](const UpdateFailure& failure) {
        file.remove();
        return failure;
    };
    // The checks are ordered so the most specific cause wins. An overflow is reported with the
    // same text as a digest mismatch.
    if (!st.writeError.isEmpty())
        throw fail(unexpected(st.writeError));
    if (st.timedOut)
        throw fail(UpdateFailure(QString::fromUtf8(kExpired)));
    if (st.overflow)
        throw fail(UpdateFailure(QString::fromUtf8(kDigest)));
    // Example: a 404 reports its code here, even though the connection itself ended normally.
    if (status.isValid() && status.toInt() != 200)
        throw fail(UpdateFailure(translatedWith("Téléchargement impossible ({0}).", QString::number(status.toInt()))));
    // A connection closed before the answer's own length has arrived is a
    // socket failure, whether or not the HTTP client reports it as one.
    if (!status.isValid() || error != QNetworkReply::NoError || (st.announced > 0 && st.received != st.announced))
        throw fail(UpdateFailure(QString::fromUtf8(kOffline)));
    // Checked against the manifest's own size only; a package with no manifest size relies on the
    // length and digest checks.
    if (info.size > 0 && file.size() != info.size)
        throw fail(UpdateFailure(QString::fromUtf8(kIncomplete)));
    // Both sides are lower-case hex, so a digest written in upper case in the token still matches.
    if (hash.hex() != info.sha256.toLower())
        throw fail(UpdateFailure(QString::fromUtf8(kDigest)));
    co_return target;
}

void UpdateService::reveal(const QString& file) const
{
    if (m_launcher.reveal)
        m_launcher.reveal(file);
}

QCoro::Task<> UpdateService::launchInstaller(QString file)
{
    if (!m_launcher.supported)
        throw UpdateFailure(QString::fromUtf8(kWindowsOnly));
    // When the folder is read-only, the package is revealed so it can be extracted by hand, and
    // the error tells the user to do so.
    if (!canWriteInstallDir()) {
        if (m_launcher.reveal)
            m_launcher.reveal(file);
        throw UpdateFailure(QString::fromUtf8(kReadOnly));
    }
    QDir().mkpath(updateDir());
    const QString script = QDir(updateDir()).filePath(QStringLiteral("apply_update.ps1"));
    QFile out(script);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(update::replacementScript().toUtf8()) < 0
        || !out.flush())
        throw unexpected(out.errorString());
    out.close();
    // The PID lets the script wait for this process to end before it overwrites its executable.
    const QStringList arguments = update::installerArguments(script, QCoreApplication::applicationPid(), file,
                                                             installDir(), QCoreApplication::applicationFilePath());
    // A launcher without startDetached counts as a failed start, so the caller never ends the
    // program without a running script.
    if (!m_launcher.startDetached || !m_launcher.startDetached(QStringLiteral("powershell.exe"), arguments))
        throw unexpected(QStringLiteral("powershell.exe"));
    co_return;
}

} // namespace quillmar
