/*
 * Finds the ids of the records that queued outbox operations touch, and marks rows with those ids
 * so that their actions wait for the sync.
 */
#include "ui/screens/list/queued_rows.h"

#include "core/values.h"

using namespace Qt::StringLiterals;

namespace quillmar {

QSet<QString> queuedRecordIds(const QList<OutboxItem>& items, const QStringList& kinds, const QString& bodyKey)
{
    QSet<QString> ids;
    for (const OutboxItem& item : items) {
        if (item.status == OutboxStatus::needsResolution || !kinds.contains(item.kind))
            continue;
        QString id = pathQueryId(item.path);
        // The path's query id comes first. The body key is read only when the path gives none and
        // a key was named. An id that stays empty adds nothing.
        if (id.isEmpty() && !bodyKey.isEmpty())
            id = recordText(item.body.value(bodyKey));
        if (!id.isEmpty())
            ids.insert(id);
    }
    return ids;
}

QList<QJsonObject> markQueued(const QList<QJsonObject>& rows, const QSet<QString>& ids)
{
    if (ids.isEmpty())
        return rows;
    QList<QJsonObject> out = rows;
    for (QJsonObject& row : out)
        if (ids.contains(textOf(row, "id")))
            row.insert(QLatin1String(kQueuedMark), true);
    return out;
}

bool isQueued(const QJsonObject& row)
{
    return row.contains(QLatin1String(kQueuedMark));
}

} // namespace quillmar
