#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include "ui/form_dialog.h"
#include "quillmar_export.h"

class QWidget;

namespace quillmar {

// The actions on one car. The writes are queued in the outbox, so that they
// work offline as online; each answers true when it queued its write. Run
// the coroutines through `launch`.

/// (value, French label) of the fuels and of the gearboxes.
QUILLMAR_EXPORT const QList<QPair<QString, QString>>& fuelTypes();
QUILLMAR_EXPORT const QList<QPair<QString, QString>>& gearboxes();
/// (value, French label) of the cost types: maintenance, lavage, carburant, autre.
QUILLMAR_EXPORT const QList<QPair<QString, QString>>& costTypes();
/// The French label of a cost type; the value itself when unknown.
QUILLMAR_EXPORT QString costTypeLabel(const QString& type);

/// The form of a new car, then "car.create" queued as a form body with a fresh local reference.
QUILLMAR_EXPORT QCoro::Task<bool> addCar(QWidget* context);
/// The edit form; only the fields whose text changed are sent ("car.update").
/// Nothing changed: nothing is queued and nothing is said.
QUILLMAR_EXPORT QCoro::Task<bool> editCar(QWidget* context, QJsonObject car);
/// "car.status" with the new status ("maintenance" or "available"), at once.
QUILLMAR_EXPORT bool setCarStatus(QWidget* context, const QJsonObject& car, const QString& status);
/// After the danger confirmation, "car.delete".
QUILLMAR_EXPORT QCoro::Task<bool> deleteCar(QWidget* context, QJsonObject car);
/// The cost form, then "car.cost" (recorded offline too).
QUILLMAR_EXPORT QCoro::Task<bool> addCarCost(QWidget* context, QJsonObject car);
/// The maintenance history of the car, read-only, from the server or its last copy.
QUILLMAR_EXPORT QCoro::Task<> showCarCosts(QWidget* context, QJsonObject car);

/// Online only: picks pictures, shrinks each to 1600 pixels on the photo
/// worker and sends them in one upload ("photos[]") under one idempotency key
/// for this action, so a resend after a lost answer never stores them twice.
/// True when the server took them.
QUILLMAR_EXPORT QCoro::Task<bool> addCarPhotos(QWidget* context, QJsonObject car);

/// The bold line and the second line of one cost in the history.
QUILLMAR_EXPORT QString costTitle(const QJsonObject& cost);
QUILLMAR_EXPORT QString costDetails(const QJsonObject& cost);

} // namespace quillmar
