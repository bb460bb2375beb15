// The identity-document reader. A picture carries no marker the stand-in could
// read, so what it "reads" is set beforehand by a control call; until then it
// reads nothing. The picture is kept like other uploads.
#include "crypto.h"
#include "server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

using namespace Qt::StringLiterals;

namespace quillmar::server {

namespace {

/// What the next scans answer, set by POST /control/scan.
struct ScanScript {
    // Every read and write of the two members below holds this mutex, so a scan never sees fields
    // from one setting and the document type from another.
    std::mutex mutex;
    QJsonObject fields;
    // Until a control call sets it, an "auto" scan answers "cin" with no fields.
    QString docType = u"cin"_s;
};

ScanScript& script()
{
    // A function-local static is built on first use, and C++ makes that first initialisation
    // thread-safe.
    static ScanScript s;
    return s;
}

const QStringList kDocTypes{u"auto"_s, u"cin"_s, u"passport"_s, u"permis"_s};

Reply scanDocument(Call& c)
{
    const UploadedFile* image = nullptr;
    // If several parts are named "image", the last one is used.
    for (const UploadedFile& f : c.files)
        if (f.field == QLatin1String("image"))
            image = &f;
    if (!image)
        invalid(u"image"_s, u"Ajoutez l'image du document."_s);
    const QString suffix = QFileInfo(image->fileName).suffix().toLower();
    if (!QStringList{u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s}.contains(suffix))
        fail(422, u"invalid_file_type"_s, u"Format d'image non accepté : JPG, PNG ou WEBP."_s);
    if (image->content.isEmpty())
        fail(422, u"empty_file"_s, u"Le fichier « %1 » est vide."_s.arg(image->fileName));
    const QString asked = field::choice(c.arg(u"doc_type"_s), u"doc_type"_s, kDocTypes, u"auto"_s);

    QJsonObject fields;
    QString docType;
    {
        // Both values are copied under the lock so that the rest of the scan runs without holding
        // it.
        std::lock_guard lock(script().mutex);
        fields = script().fields;
        // An explicit type from the caller wins; only "auto" takes the scripted type.
        docType = asked == QLatin1String("auto") ? script().docType : asked;
    }
    // Pictures are stored per agency. The name is 12 random bytes written as 24 hex characters,
    // followed by the original suffix.
    const QString dir = c.server.filesDir() + QLatin1Char('/') + QString::number(c.agencyId);
    QDir().mkpath(dir);
    const QString stored = QString::fromLatin1(crypto::randomBytes(12).toHex()) + QLatin1Char('.') + suffix;
    QFile out(dir + QLatin1Char('/') + stored);
    // A short write counts as a failure, just like a failed open.
    if (!out.open(QIODevice::WriteOnly) || out.write(image->content) != image->content.size())
        throw std::runtime_error("cannot store an uploaded file");
    return jsonReply({{u"fields"_s, fields},
                      {u"doc_type"_s, docType},
                      {u"document_path"_s, u"uploads/%1/%2"_s.arg(c.agencyId).arg(stored)},
                      {u"message"_s, fields.isEmpty() ? u"Aucune information lue."_s : u"Document lu."_s}});
}

/// POST /control/scan {"fields": {...}, "doc_type": "cin" | "passport" | "permis"}.
Reply setScan(Call& c)
{
    const QJsonValue fields = c.arg(u"fields"_s);
    // A missing "fields" is allowed: toObject then gives an empty object, which clears the
    // scripted fields.
    if (!fields.isUndefined() && !fields.isObject())
        invalid(u"fields"_s, u"« fields » doit être un objet."_s);
    // Unlike a scan, this does not accept "auto".
    const QString docType = field::choice(c.arg(u"doc_type"_s), u"doc_type"_s, {u"cin"_s, u"passport"_s, u"permis"_s}, u"cin"_s);
    std::lock_guard lock(script().mutex);
    script().fields = fields.toObject();
    script().docType = docType;
    return jsonReply({{u"ok"_s, true}});
}

} // namespace

void addScanRoutes(Router& api, Router& control)
{
    api.post(u"/agency/customer_scan_id.php"_s, scanDocument);
    control.add("POST", u"/control/scan"_s, setScan, Router::Access::Public);
}

} // namespace quillmar::server
