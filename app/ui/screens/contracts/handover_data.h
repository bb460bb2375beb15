#pragma once

#include <QJsonArray>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/handover.h"
#include "quillmar_export.h"

namespace quillmar {

class Services;

/// What the diagram starts from, and why it may be empty.
struct QUILLMAR_EXPORT KnownDamage {
    QList<DamageMark> marks;
    QString message; ///< French; empty when the marks could be read
};

/// The car's reports of other contracts than `exceptContract`, oldest first,
/// from "/agency/car_damages.php" (server, else the local copy).
QUILLMAR_EXPORT QJsonArray otherContractsReports(const QJsonArray& carReports, const QString& exceptContract);

/// A departure's known damage: the car's last return (other contracts only).
/// A car still queued has none; offline without a copy, or on a server
/// without the car's reports (404), the message says so.
QUILLMAR_EXPORT QCoro::Task<KnownDamage> carKnownDamage(Services& services, QString carId, QString exceptContract);

/// The agency's damage price table (settings, else its local copy, else the defaults).
QUILLMAR_EXPORT QCoro::Task<DamagePrices> loadDamagePrices(Services& services);

/// The return form's `extra_reason` for the new marks, in the current
/// language: "Dégâts : Bris, Grand (Avant); …".
QUILLMAR_EXPORT QString damageReason(const QList<DamageMark>& marks);

} // namespace quillmar
