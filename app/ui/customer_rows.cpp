/*
 * Overlays queued customer operations onto the server's rows. A first pass folds the queue into
 * one entry per customer id, and a second applies each entry to copies of the matching rows.
 */
#include "ui/customer_rows.h"

#include <QHash>
#include <optional>

#include "core/values.h"

using namespace Qt::StringLiterals;

namespace quillmar {

QList<QJsonObject> applyQueuedCustomers(const QList<QJsonObject>& rows, const QList<OutboxItem>& items)
{
    struct Queued {
        QJsonObject fields;
        std::optional<bool> listed;
    };
    QHash<QString, Queued> byId;
    for (const OutboxItem& item : items) {
        if (item.status == OutboxStatus::needsResolution)
            continue;
        const bool update = item.kind == QLatin1String("customer.update");
        const bool listed = item.kind == QLatin1String("customer.blacklist");
        if (!update && !listed && item.kind != QLatin1String("customer.unblacklist"))
            continue;
        const QString id = pathQueryId(item.path);
        if (id.isEmpty())
            continue;
        // operator[] creates an empty entry the first time an id is seen, so later items for the
        // same customer accumulate into it.
        Queued& q = byId[id];
        // Update bodies merge key by key, so a later update's value for a field overwrites an
        // earlier one, while fields that only the earlier one carried survive.
        if (update)
            for (auto it = item.body.begin(); it != item.body.end(); ++it)
                q.fields.insert(it.key(), it.value());
        else
            q.listed = listed; // the last one queued wins
    }
    // With nothing relevant queued, the input list is returned unchanged.
    if (byId.isEmpty())
        return rows;
    QList<QJsonObject> out = rows;
    for (QJsonObject& row : out) {
        const auto it = byId.constFind(textOf(row, "id"));
        if (it == byId.cend())
            continue;
        for (auto f = it->fields.begin(); f != it->fields.end(); ++f)
            row.insert(f.key(), f.value());
        // listed stays unset when only updates were queued, and the row's own is_blacklisted is
        // then kept.
        if (it->listed)
            row.insert(u"is_blacklisted"_s, *it->listed);
        row.insert(u"_queued"_s, true);
    }
    return out;
}

} // namespace quillmar
