#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "core/outbox.h"
#include "quillmar_export.h"

namespace quillmar {

// The row rules of the administration and management lists: pure functions of
// the server's rows and the queued operations, tested alone.

/// The marker a row carries while one of its operations waits in the outbox:
/// its actions are withheld, so that a second click neither undoes nor doubles it.
inline constexpr char kQueuedMark[] = "_queued";

/// The value of `key` in the query of an operation's path ("" when absent).
QUILLMAR_EXPORT QString pathQueryValue(const QString& path, const QString& key);
/// The ids (as text) of the records that queued operations of `kinds` touch:
/// the `id` of their path's query, else their body's `bodyKey`. Operations set
/// aside for the user take no part.
QUILLMAR_EXPORT QSet<QString> queuedRecordIds(const QList<OutboxItem>& items, const QStringList& kinds,
                                              const QString& bodyKey = QString());
/// The rows, each whose `id` is among `ids` marked `kQueuedMark`.
QUILLMAR_EXPORT QList<QJsonObject> markQueued(const QList<QJsonObject>& rows, const QSet<QString>& ids);
/// Whether a row is waiting for a queued operation.
QUILLMAR_EXPORT bool isQueued(const QJsonObject& row);
/// True for a JSON true or the number 1 (flags some servers send as numbers).
QUILLMAR_EXPORT bool flagOn(const QJsonValue& value);

/// The rows with the bodies of their queued operations of `kind` (an edit,
/// the record's `id` in its path) laid over them in queue order, so that a
/// second edit starts from what the first one left; each row changed so
/// carries "_updating" (true). Operations set aside take no part.
QUILLMAR_EXPORT QList<QJsonObject> withQueuedEdits(const QList<QJsonObject>& rows, const QList<OutboxItem>& items,
                                                   const QString& kind);
/// The stock rows with their queued "stock.movement"s counted in: `quantity`
/// raised by each entry and lowered by each exit, "_moving" (true) on them.
/// Another movement stays possible meanwhile: movements add up.
QUILLMAR_EXPORT QList<QJsonObject> withQueuedMovements(const QList<QJsonObject>& rows, const QList<OutboxItem>& items);

/// Provisional staff rows: the bodies of queued "staff.create" operations,
/// "actif" when they name no status.
QUILLMAR_EXPORT QList<QJsonObject> pendingStaffRows(const QList<OutboxItem>& items);
/// Provisional stock rows of queued "stock.add_item" operations: name and
/// category, quantity and unit price as numbers (0 when unreadable), no alert.
QUILLMAR_EXPORT QList<QJsonObject> pendingStockRows(const QList<OutboxItem>& items);
/// The server's reviews without those decided in a queued operation.
QUILLMAR_EXPORT QList<QJsonObject> withoutDecidedReviews(const QList<QJsonObject>& rows, const QList<OutboxItem>& items);
/// The notifications with `read` set where a queued operation reads them
/// (all of them, up to the newest id it names, for "notification.read_all").
QUILLMAR_EXPORT QList<QJsonObject> withQueuedReads(const QList<QJsonObject>& rows, const QList<OutboxItem>& items);

/// A season's adjustment: "+15 %", "-100 DH", "0 %".
QUILLMAR_EXPORT QString adjustmentText(const QJsonObject& season);
/// A rating as five stars, the rating clamped to 0–5 once: "★★★☆☆".
QUILLMAR_EXPORT QString starsText(const QJsonValue& rating);
/// The newest notification id among the rows (the highest numeric id; "" when none).
QUILLMAR_EXPORT QString newestId(const QList<QJsonObject>& rows);

} // namespace quillmar
