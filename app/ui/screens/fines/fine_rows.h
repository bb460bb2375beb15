#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <utility>

#include "core/outbox.h"
#include "quillmar_export.h"
#include "ui/widgets/tone.h"

namespace quillmar::fines {

// The rows of the fines page: the code tables, the provisional rows of queued
// notices and the queued changes shown on the server's rows. Pure functions.

inline constexpr QLatin1StringView kFinesPath{"/agency/fines.php"};
inline constexpr QLatin1StringView kCreateKind{"fine.create"};
inline constexpr QLatin1StringView kUpdateKind{"fine.update"};

using CodeLabels = QList<QPair<QString, QString>>;

/// radar, stationnement, feu_rouge, autre (French labels).
QUILLMAR_EXPORT const CodeLabels& fineKinds();
/// a_traiter, designe, paye_client, refacture, conteste (French labels).
QUILLMAR_EXPORT const CodeLabels& fineStatuses();
QUILLMAR_EXPORT QString kindLabel(const QString& code);
/// A status's French label and tone; an unknown code as it comes, neutral.
QUILLMAR_EXPORT std::pair<QString, Tone> statusOf(const QString& code);

/// The fine's id a queued update (its body's "id") or deletion (its path's) names ("local:…" for a queued notice).
QUILLMAR_EXPORT QString fineIdOf(const OutboxItem& item);

/// Provisional rows of the queued notices ("fine.create", id "local:" + reference),
/// the car's plate and name from `cars` (by id), with their queued updates applied.
QUILLMAR_EXPORT QList<QJsonObject> pendingFineRows(const QList<OutboxItem>& items,
                                                   const QHash<QString, QJsonObject>& cars);
/// The server's rows with the queued updates applied (status, contract, customer,
/// notes), each so changed marked "_queued" (the status it waits to send).
QUILLMAR_EXPORT QList<QJsonObject> applyQueuedUpdates(QList<QJsonObject> rows, const QList<OutboxItem>& items);

/// Per contract id, the sum of its fines charged back to the customer ("refacture").
QUILLMAR_EXPORT QHash<QString, double> chargedBackByContract(const QList<QJsonObject>& fines);

} // namespace quillmar::fines
