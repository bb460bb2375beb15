#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "core/outbox.h"
#include "quillmar_export.h"

namespace quillmar {

// Server rows waiting for one of their queued operations (a deletion, a
// toggle, a payment…): pure functions of the rows and the queue, shared by
// every list. A provisional row (a queued creation) is another thing: the list
// marks it "_pending" itself.

/// The marker a row carries while one of its operations waits in the outbox
/// (true, or the French text of the pill that says which): its actions are
/// withheld, so that a second click neither undoes nor doubles it.
inline constexpr char kQueuedMark[] = "_queued";

/// The ids (as text) of the records that queued operations of `kinds` touch:
/// the `id` of their path's query (`pathQueryId`), else their body's `bodyKey`. Operations set
/// aside for the user take no part.
QUILLMAR_EXPORT QSet<QString> queuedRecordIds(const QList<OutboxItem>& items, const QStringList& kinds,
                                              const QString& bodyKey = QString());
/// The rows, each whose `id` is among `ids` marked `kQueuedMark`.
QUILLMAR_EXPORT QList<QJsonObject> markQueued(const QList<QJsonObject>& rows, const QSet<QString>& ids);
/// Whether a row is waiting for a queued operation.
QUILLMAR_EXPORT bool isQueued(const QJsonObject& row);
} // namespace quillmar
