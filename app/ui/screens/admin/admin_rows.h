#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "core/outbox.h"
#include "quillmar_export.h"
#include "ui/screens/list/queued_rows.h"

namespace quillmar {

// The row rules of the administration lists: pure functions of
// the server's rows and the queued operations, tested alone.

/// True for a JSON true or the number 1 (flags some servers send as numbers).
QUILLMAR_EXPORT bool flagOn(const QJsonValue& value);

/// The rows with the bodies of their queued operations of `kind` (an edit,
/// the record's `id` in its path) laid over them in queue order, so that a
/// second edit starts from what the first one left; each row changed so
/// carries "_updating" (true). Operations set aside take no part.
QUILLMAR_EXPORT QList<QJsonObject> withQueuedEdits(const QList<QJsonObject>& rows, const QList<OutboxItem>& items,
                                                   const QString& kind);

/// Provisional staff rows: the bodies of queued "staff.create" operations,
/// "actif" when they name no status.
QUILLMAR_EXPORT QList<QJsonObject> pendingStaffRows(const QList<OutboxItem>& items);
/// A season's adjustment: "+15 %", "-100 DH", "0 %".
QUILLMAR_EXPORT QString adjustmentText(const QJsonObject& season);
} // namespace quillmar
