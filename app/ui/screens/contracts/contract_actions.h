#pragma once

#include <optional>
#include <utility>

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/values.h"
#include "ui/form_dialog.h"
#include "ui/queued_write.h"
#include "quillmar_export.h"

class QWidget;

namespace quillmar {

// The operations of a contract row's menu, each a `WriteOp` run by `runWrite`:
// it asks for its data with the form dialog and queues one write in the outbox,
// so that it works offline as online; none changes local data directly. Each
// answers true when it queued its write. Run them through `launch`.

/// (value, French label) of the fuel levels: plein, 3/4, 1/2, 1/4, vide.
QUILLMAR_EXPORT const QList<QPair<QString, QString>>& fuelLevels();

/// `contract_number` + " — " + `customer_name`.
QUILLMAR_EXPORT QString contractLabel(const QJsonObject& row);

/// Vehicle return: true when it was queued, false when the form was cancelled.
/// `damage`: the amount and reason of the new damage, written into "Frais
/// supplémentaires (DH)" and "Motif des frais", still changeable.
QUILLMAR_EXPORT QCoro::Task<bool> contractReturn(QWidget* context, QJsonObject row,
                                                 std::optional<std::pair<double, QString>> damage = std::nullopt);
QUILLMAR_EXPORT QCoro::Task<bool> contractExtend(QWidget* context, QJsonObject row);
QUILLMAR_EXPORT QCoro::Task<bool> contractPayment(QWidget* context, QJsonObject row);
QUILLMAR_EXPORT QCoro::Task<bool> depositRefund(QWidget* context, QJsonObject row);
QUILLMAR_EXPORT QCoro::Task<bool> contractNotes(QWidget* context, QJsonObject row);
/// Car swap: offers the available cars other than the contract's own.
QUILLMAR_EXPORT QCoro::Task<bool> swapContractCar(QWidget* context, QJsonObject row);

/// The operations of the menu, as data (the car swap, whose choices are read first, aside).
QUILLMAR_EXPORT QList<const WriteOp*> contractOperations();

/// The bodies the actions queue, from the form's answer (exposed for tests).
QUILLMAR_EXPORT QJsonObject extendBody(const QList<QPair<QString, QString>>& values, const QJsonObject& row);
QUILLMAR_EXPORT QJsonObject paymentBody(const QList<QPair<QString, QString>>& values, const QJsonObject& row);
/// The cars a swap may offer: "available", other id and other plate than the row's.
QUILLMAR_EXPORT QList<QJsonObject> swapCandidates(const QList<QJsonObject>& cars, const QJsonObject& row);

} // namespace quillmar
