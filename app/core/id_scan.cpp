/*
 * Turns the server's reading of an identity document or driving permit into ordered fields and
 * offers them to a form. `scanIdDocument` shrinks the image, uploads it and parses the answer with
 * `IdScan::fromAnswer`, which keeps only the keys of `idScanKeys`, in their order;
 * `fillEmptyFields` then writes those fields into whichever form fields are still blank.
 */
#include "id_scan.h"

#include "api.h"
#include "photo_store.h"
#include "values.h"

namespace quillmar {

const QList<QString>& idScanKeys()
{
    static const QList<QString> keys{
        QStringLiteral("first_name"),     QStringLiteral("last_name"),    QStringLiteral("cin"),
        QStringLiteral("passport"),       QStringLiteral("license_number"), QStringLiteral("license_date"),
        QStringLiteral("birth_date"),     QStringLiteral("address"),
    };
    return keys;
}

IdScan IdScan::fromAnswer(const QJsonObject& answer)
{
    IdScan scan;
    const QJsonObject fields = answer.value(QLatin1String("fields")).toObject(); // not an object: none
    // Walking the fixed key list rather than the answer drops unknown keys and sets the order
    // whatever the server sent.
    for (const QString& key : idScanKeys()) {
        const QString value = recordText(fields.value(key)).trimmed();
        if (!value.isEmpty())
            scan.fields.append({key, value});
    }
    scan.docType = recordText(answer.value(QLatin1String("doc_type")));
    const QJsonValue path = answer.value(QLatin1String("document_path"));
    if (path.isString())
        scan.documentPath = path.toString();
    return scan;
}

QCoro::Task<IdScan> scanIdDocument(Api& api, PhotoStore& photos, QString imagePath)
{
    auto preparing = photos.prepare(std::move(imagePath), PhotoStore::kScanSide);
    const QString copy = co_await std::move(preparing);
    // The upload's exception is held instead of escaping so the shrunken copy is deleted first,
    // then rethrown unchanged; a failure while preparing leaves before `copy` exists.
    std::exception_ptr failure;
    QJsonObject answer;
    try {
        Api::Files files{{QStringLiteral("image"), copy}};
        Api::Query fields{{QStringLiteral("doc_type"), QStringLiteral("auto")}};
        auto upload = api.upload(QStringLiteral("/agency/customer_scan_id.php"), std::move(files), std::move(fields));
        answer = co_await std::move(upload);
    } catch (...) {
        failure = std::current_exception();
    }
    deleteQuietly(copy);
    if (failure)
        std::rethrow_exception(failure);
    co_return IdScan::fromAnswer(answer);
}

int fillEmptyFields(const IdScan& scan, const std::function<QString(const QString&)>& current,
                    const std::function<void(const QString&, const QString&)>& write)
{
    int filled = 0;
    for (const auto& [key, value] : scan.fields) {
        // Spaces alone count as empty: if the scan read both names and the form holds "  " for
        // first_name and text for last_name, only first_name is written and 1 is returned.
        if (!current(key).trimmed().isEmpty())
            continue;
        write(key, value);
        ++filled;
    }
    return filled;
}

} // namespace quillmar
