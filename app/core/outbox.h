#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <utility>

#include "quillmar_export.h"

namespace quillmar {

/// Where a queued operation stands. Stored by name in the outbox table.
enum class OutboxStatus { pending, needsResolution };

QUILLMAR_EXPORT QString outboxStatusName(OutboxStatus status);
/// The status stored under `name`; `pending` for an unknown name.
QUILLMAR_EXPORT OutboxStatus outboxStatusFromName(const QString& name);

/// The label of a queued operation as the user's action wrote it: the French
/// template ("Paiement {0} DH — {1}") and its arguments, translated when shown,
/// and the same filled in French, stored too for older versions and for labels
/// without a template. A plain text converts to a label without template.
struct QUILLMAR_EXPORT OpLabel {
    QString text;     ///< French, filled
    QString tmpl;     ///< French template with "{0}", "{1}"…; empty: `text` is the whole label
    QStringList args; ///< the values of the template's placeholders, in order

    OpLabel() = default;
    OpLabel(QString plain) : text(std::move(plain)) {}
    OpLabel(QString tmpl, QStringList args);

    bool operator==(const OpLabel&) const = default;
};

/// One queued write operation: an HTTP request with its idempotency key, a
/// French label for the user and its sending state. One row of `outbox`.
struct QUILLMAR_EXPORT OutboxItem {
    qint64 id = 0;
    QString opKey;
    QString kind;
    QString method;
    QString path;
    QJsonObject body;
    bool form = false;
    QString label;          ///< French, filled (what older versions stored)
    OutboxStatus status = OutboxStatus::pending;
    std::optional<QString> error;
    int attempts = 0;
    QDateTime createdAt;
    std::optional<QString> localRef;
    QString labelTemplate;  ///< French template of `label`; empty for items queued without one
    QStringList labelArgs;  ///< its arguments

    /// Column name → value for the insert, in the table's column order
    /// (without the id). Null QVariants stand for SQL NULL.
    QList<QPair<QString, QVariant>> toRow() const;
    /// Raises `StoreFailure` when the body is not a JSON object or the time does not parse.
    static OutboxItem fromRow(const QVariantMap& row);

    bool operator==(const OutboxItem&) const = default;
};

/// The local files of an upload: (part key, path of the file), in sending order.
/// A part is sent under its key up to the first "#" ("photos[]#2" → "photos[]").
using FileParts = QList<std::pair<QString, QString>>;

/// The body key under which an operation carries its local files.
inline constexpr QLatin1StringView kFilesKey{"__files"};

/// The "__files" entry for `files`: a list of [key, path] pairs, which keeps
/// their order (an object would sort its keys: "photos[]#10" before "photos[]#2").
QUILLMAR_EXPORT QJsonArray filesEntry(const FileParts& files);
/// The files of a body's "__files" entry: a list in its own order; an object
/// (the form older versions queued) in key order; none when absent.
QUILLMAR_EXPORT FileParts filesOf(const QJsonObject& body);

/// The decoded query parameter "id" of an operation's path ("/agency/cars.php?id=12" → "12"); "" when none.
QUILLMAR_EXPORT QString pathQueryId(const QString& path);

/// A write to queue, as the user's action describes it; `SyncService::enqueue`
/// gives it its key, time and status.
struct QUILLMAR_EXPORT Operation {
    QString kind;   ///< entity + "." + verb, e.g. "payment.create"
    OpLabel label;  ///< French, shown in the sync screen (translated when shown)
    QString method = QStringLiteral("POST");
    QString path;   ///< endpoint path below the API root, with its query
    QJsonObject body;
    bool form = false; ///< URL-encoded form instead of JSON
    std::optional<QString> localRef; ///< the reference of the record it creates
    FileParts files; ///< sent as a multipart upload, in this order
};

/// ISO-8601 text in UTC with microseconds and a final "Z".
QUILLMAR_EXPORT QString isoUtc(const QDateTime& time);
/// Parses an ISO-8601 time; an invalid QDateTime when the text is not a time.
QUILLMAR_EXPORT QDateTime parseIsoUtc(const QString& text);

} // namespace quillmar
