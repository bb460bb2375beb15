#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include "core/outbox.h"
#include "quillmar_export.h"

namespace quillmar {

// The row rules of the management lists: pure functions of the server's rows
// and the queued operations, tested alone.

/// Provisional stock rows of queued "stock.add_item" operations: name and
/// category, quantity and unit price as numbers (0 when unreadable), no alert.
QUILLMAR_EXPORT QList<QJsonObject> pendingStockRows(const QList<OutboxItem>& items);
/// The server's reviews without those decided in a queued operation.
QUILLMAR_EXPORT QList<QJsonObject> withoutDecidedReviews(const QList<QJsonObject>& rows,
                                                         const QList<OutboxItem>& items);
/// The notifications with `read` set where a queued operation reads them
/// (all of them, up to the newest id it names, for "notification.read_all").
QUILLMAR_EXPORT QList<QJsonObject> withQueuedReads(const QList<QJsonObject>& rows, const QList<OutboxItem>& items);

/// A rating as five stars, the rating clamped to 0–5 once: "★★★☆☆".
QUILLMAR_EXPORT QString starsText(const QJsonValue& rating);
/// The newest notification id among the rows (the highest numeric id; "" when none).
QUILLMAR_EXPORT QString newestId(const QList<QJsonObject>& rows);

/// The stock rows with their queued "stock.movement"s counted in: `quantity`
/// raised by each entry and lowered by each exit, "_moving" (true) on them.
/// Another movement stays possible meanwhile: movements add up.
QUILLMAR_EXPORT QList<QJsonObject> withQueuedMovements(const QList<QJsonObject>& rows, const QList<OutboxItem>& items);

} // namespace quillmar
