#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>
#include <optional>

#include "quillmar_export.h"

namespace quillmar {

/// Where a queued operation stands. Stored by name in the outbox table.
enum class OutboxStatus { pending, needsResolution };

QUILLMAR_EXPORT QString outboxStatusName(OutboxStatus status);
/// The status stored under `name`; `pending` for an unknown name.
QUILLMAR_EXPORT OutboxStatus outboxStatusFromName(const QString& name);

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
    QString label;
    OutboxStatus status = OutboxStatus::pending;
    std::optional<QString> error;
    int attempts = 0;
    QDateTime createdAt;
    std::optional<QString> localRef;

    /// Column name → value for the insert, in the table's column order
    /// (without the id). Null QVariants stand for SQL NULL.
    QList<QPair<QString, QVariant>> toRow() const;
    /// Raises `StoreFailure` when the body is not a JSON object or the time does not parse.
    static OutboxItem fromRow(const QVariantMap& row);

    bool operator==(const OutboxItem&) const = default;
};

/// ISO-8601 text in UTC with microseconds and a final "Z".
QUILLMAR_EXPORT QString isoUtc(const QDateTime& time);
/// Parses an ISO-8601 time; an invalid QDateTime when the text is not a time.
QUILLMAR_EXPORT QDateTime parseIsoUtc(const QString& text);

} // namespace quillmar
