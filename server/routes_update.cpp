// The signed version manifest of the desktop program.
#include "jwt.h"
#include "server.h"

#include <QDateTime>
#include <QJsonArray>

namespace quillmar::server {

namespace {

Reply version(Call& c)
{
    const UpdateOffer offer = c.server.updateOffer();
    // With no version offered or no signer, the reply says nothing is available and carries no
    // token.
    if (offer.version.isEmpty() || !c.server.signer())
        return jsonReply({{QStringLiteral("available"), false}});
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // A url starting with "/" is made absolute with the request's base URL. released_at and iat
    // are taken at each request, not stored with the offer.
    QJsonObject claims{
        {QStringLiteral("version"), offer.version},
        {QStringLiteral("url"), offer.url.startsWith(QLatin1Char('/')) ? c.baseUrl + offer.url : offer.url},
        {QStringLiteral("sha256"), offer.sha256},
        {QStringLiteral("notes"), QJsonArray::fromStringList(offer.notes)},
        {QStringLiteral("released_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
        {QStringLiteral("aud"), offer.audience},
        {QStringLiteral("iat"), now},
    };
    if (offer.size > 0)
        claims.insert(QStringLiteral("size"), offer.size);
    // Optional claims are added only when nonzero. exp and nbf are offsets from now, so an
    // expiresIn of 3600 gives exp = iat + 3600.
    if (offer.expiresIn != 0)
        claims.insert(QStringLiteral("exp"), now + offer.expiresIn);
    if (offer.notBeforeIn != 0)
        claims.insert(QStringLiteral("nbf"), now + offer.notBeforeIn);
    // The version is also sent outside the token, but only the signed claims carry the url and
    // sha256.
    return jsonReply({{QStringLiteral("available"), true},
                      {QStringLiteral("version"), offer.version},
                      {QStringLiteral("token"), QString::fromLatin1(c.server.signer()->sign(claims))}});
}

} // namespace

void addUpdateRoutes(Router& r)
{
    r.add("GET", QStringLiteral("/desktop/version.php"), version, Router::Access::Public);
}

} // namespace quillmar::server
