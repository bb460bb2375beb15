#pragma once

// Cached list copies for the screenshot pages: what a list shows offline.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <optional>

#include "core/outbox.h"
#include "core/store.h"

namespace quillmar::shots {

/// Keeps `rows` as the last copy of a list, read on 12 June 2025 at 08:30.
inline void cacheList(SqlStore& store, const QString& key, const QList<QJsonObject>& rows,
                      const std::optional<QJsonObject>& summary = std::nullopt)
{
    QJsonArray array;
    for (const QJsonObject& r : rows)
        array.append(r);
    store.cachePut(key, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    store.exec(QStringLiteral("UPDATE cache SET fetched_at = ? WHERE k = ?"),
               {isoUtc(QDateTime(QDate(2025, 6, 12), QTime(8, 30)).toUTC()), key});
    store.kvSet(QStringLiteral("total.") + key, QString::number(rows.size()));
    if (summary)
        store.cachePut(QStringLiteral("sum:") + key,
                       QString::fromUtf8(QJsonDocument(*summary).toJson(QJsonDocument::Compact)));
}

} // namespace quillmar::shots
