#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"

namespace quillmar {

class Api;
class PhotoStore;

/// What the server read on an identity document, a passport or a driving permit.
struct QUILLMAR_EXPORT IdScan {
    /// (key, value) of every field read, in the order of `idScanKeys`, values
    /// trimmed and not empty.
    QList<std::pair<QString, QString>> fields;
    /// "permis" for a driving permit; otherwise an identity document.
    QString docType;
    /// Where the server keeps the document, when it said.
    std::optional<QString> documentPath;

    bool isPermit() const { return docType == QLatin1String("permis"); }
    /// Reads the answer of "/agency/customer_scan_id.php".
    static IdScan fromAnswer(const QJsonObject& answer);
};

/// The keys a scan may fill, in filling order: first_name, last_name, cin,
/// passport, license_number, license_date, birth_date, address.
QUILLMAR_EXPORT const QList<QString>& idScanKeys();

/// Shrinks the image (longest side 2200) into the photo folder, sends it to the
/// server's reader (part "image", `doc_type` "auto") and answers what it read.
/// Needs a connection: raises `OfflineFailure` without one, `PhotoUnreadable`
/// for an image that cannot be decoded, `ApiFailure` for a refusal. The shrunken
/// copy is deleted in every case.
QUILLMAR_EXPORT QCoro::Task<IdScan> scanIdDocument(Api& api, PhotoStore& photos, QString imagePath);

/// Writes the scan's fields into the empty ones only: `current(key)` gives a
/// field's text, `write(key, value)` fills it. Answers how many were filled;
/// a field that holds text (after trimming) is never overwritten.
QUILLMAR_EXPORT int fillEmptyFields(const IdScan& scan, const std::function<QString(const QString&)>& current,
                                    const std::function<void(const QString&, const QString&)>& write);

} // namespace quillmar
