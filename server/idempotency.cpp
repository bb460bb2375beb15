/*
 * Backs the idempotency store with a database table keyed by agency and key. keyOf reads the key
 * straight from the raw request head. requestHash reduces a parsed request to a SHA-256 hex
 * digest. A request first calls claim with that digest: New inserts a "processing" row. complete
 * then records the answer, or release deletes a processing row so the key can be used again.
 */
#include "idempotency.h"

#include "crypto.h"
#include "db.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>
#include <vector>

#include <httplib.h>

namespace quillmar::server::idempotency {

bool validKey(const QString& key)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.:-]{1,128}$"));
    return re.match(key).hasMatch();
}

std::optional<QString> keyOf(const std::string& head)
{
    static const std::string kName = "x-idempotency-key";
    std::vector<std::string> sent;
    // The first line is the request line; headers start after it.
    size_t end = head.find('\n'); // past the request line
    while (end != std::string::npos) {
        const size_t start = end + 1;
        end = head.find('\n', start);
        std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            break; // end of the head
        const size_t colon = line.find(':');
        // The colon must sit exactly after the 17-letter name, so a space before the colon never
        // matches. Names compare case-insensitively because each received byte is lowered before
        // comparing.
        if (colon != kName.size()
            || !std::equal(kName.begin(), kName.end(), line.begin(),
                           [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
            continue;
        std::string value = line.substr(colon + 1);
        // Only one space is removed. Extra padding stays in the value and makes validKey fail.
        if (!value.empty() && value.front() == ' ') // the usual single space after the colon
            value.erase(0, 1);
        sent.push_back(std::move(value));
    }
    if (sent.empty())
        return std::nullopt;
    const QString key = QString::fromLatin1(sent.front().data(), qsizetype(sent.front().size()));
    // A repeated header is refused even when every copy is the same.
    if (sent.size() > 1 || !validKey(key))
        fail(400, QStringLiteral("invalid_idempotency_key"),
             QStringLiteral("Clé d'idempotence invalide : une seule, de 1 à 128 lettres, chiffres ou « -_.: »."));
    return key;
}

QString requestHash(const Call& call)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArray::fromStdString(call.req.method));
    h.addData("\n");
    h.addData(call.target.toUtf8());
    h.addData("\n");
    h.addData(QJsonDocument(call.body).toJson(QJsonDocument::Compact));
    for (const UploadedFile& f : call.files) {
        h.addData("\n");
        h.addData(f.field.toUtf8());
        // NUL separators keep field and file name apart, so "ab"+"c" and "a"+"bc" hash
        // differently.
        h.addData(QByteArrayView("\0", 1));
        h.addData(f.fileName.toUtf8());
        h.addData(QByteArrayView("\0", 1));
        h.addData(QCryptographicHash::hash(f.content, QCryptographicHash::Sha256));
    }
    return QString::fromLatin1(h.result().toHex());
}

Claim claim(Db& db, qint64 agencyId, const QString& key, const QString& hash, Reply* stored)
{
    // The lookup and the insert run inside one db.transaction call.
    return db.transaction([&] {
        const auto row = db.row(QStringLiteral("SELECT request_hash, state, status, content_type, body FROM idempotency "
                                               "WHERE agency_id = ?1 AND idem_key = ?2"),
                                {agencyId, key});
        if (!row) {
            db.run(QStringLiteral("INSERT INTO idempotency(agency_id, idem_key, request_hash, state, created_at) "
                                  "VALUES (?1, ?2, ?3, 'processing', ?4)"),
                   {agencyId, key, hash, nowIso()});
            return Claim::New;
        }
        // The digest is compared before the state, so a different request reusing a key gets
        // Mismatch even while the first one is still processing.
        if (row->value(QStringLiteral("request_hash")).toString() != hash)
            return Claim::Mismatch;
        if (row->value(QStringLiteral("state")).toString() != QLatin1String("done"))
            return Claim::InProgress;
        // Only status, content type and body are kept; headers of the first answer are not
        // replayed.
        if (stored) {
            stored->status = int(row->value(QStringLiteral("status")).toInteger());
            stored->contentType = row->value(QStringLiteral("content_type")).toString().toStdString();
            stored->body = row->value(QStringLiteral("body")).toString().toUtf8();
        }
        return Claim::Replay;
    });
}

void complete(Db& db, qint64 agencyId, const QString& key, const Reply& reply)
{
    db.run(QStringLiteral("UPDATE idempotency SET state = 'done', status = ?3, content_type = ?4, body = ?5 "
                          "WHERE agency_id = ?1 AND idem_key = ?2"),
           {agencyId, key, reply.status, QString::fromStdString(reply.contentType), QString::fromUtf8(reply.body)});
}

void release(Db& db, qint64 agencyId, const QString& key)
{
    // Limited to "processing" rows, so a stored answer is never deleted here.
    db.run(QStringLiteral("DELETE FROM idempotency WHERE agency_id = ?1 AND idem_key = ?2 AND state = 'processing'"),
           {agencyId, key});
}

} // namespace quillmar::server::idempotency
