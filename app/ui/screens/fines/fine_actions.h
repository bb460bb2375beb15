#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/outbox.h"
#include "quillmar_export.h"
#include "ui/queued_write.h"

class QWidget;

namespace quillmar::fines {

// The fines' writes. Each is queued in the outbox, so that it works offline as
// online; the contract's note goes through the contract notes endpoint
// ("PATCH /agency/contract_notes.php?id=", the whole text), as the contracts
// page's own notes action sends it.

/// The form of a new notice: car (`cars`), date, time, place, kind, amount,
/// reference, notes; queued as "fine.create" with a fresh local reference.
QUILLMAR_EXPORT WriteOp recordFineOp(const QList<QJsonObject>& cars);

/// "fine.update": POST "/agency/fines.php?action=update" with the fine's "id" and `changes`.
QUILLMAR_EXPORT Operation fineUpdate(const QJsonObject& fine, const QJsonObject& changes, OpLabel label);

/// The contract's notes as the server will hold them once the queued notes
/// changes of that contract are sent (the last one's text), else the row's.
QUILLMAR_EXPORT QString contractNotesNow(const QJsonObject& contract, const QList<OutboxItem>& queue);
/// "contract.notes": the notes now, then `line` on a line of its own.
QUILLMAR_EXPORT Operation contractNoteAdding(const QJsonObject& contract, const QList<OutboxItem>& queue,
                                             const QString& line);

/// The note a designation leaves on the contract (French, as stored).
QUILLMAR_EXPORT QString designationNote(const QJsonObject& fine, const QJsonObject& contract);
/// The payment request a charge-back leaves on the contract, with the amount.
QUILLMAR_EXPORT QString paymentRequestNote(const QJsonObject& fine);

/// Marking the driver designated: the fine's status, contract and customer,
/// then the note on the contract, in that order.
QUILLMAR_EXPORT QList<Operation> designateOperations(const QJsonObject& fine, const QJsonObject& contract,
                                                     const QList<OutboxItem>& queue);
/// Charging the fine back: the payment request on the contract, then the fine "refacture".
QUILLMAR_EXPORT QList<Operation> chargeBackOperations(const QJsonObject& fine, const QJsonObject& contract,
                                                      const QList<OutboxItem>& queue);

/// Queues `ops` together (all or none, `SyncService::enqueueAll`) and tells the
/// user as `queueOp` does; false when the store refused them (shown in red).
QUILLMAR_EXPORT bool queueTogether(QWidget* context, QList<Operation> ops, const QString& done);

/// "12/03/2026 à 11:20" of "2026-03-12 11:20", French (stored texts).
QUILLMAR_EXPORT QString noticeMinute(const QString& occurredAt);
/// "300,00 DH" (stored texts).
QUILLMAR_EXPORT QString frenchAmount(double amount);

} // namespace quillmar::fines
