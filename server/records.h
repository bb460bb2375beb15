#pragma once

#include "db.h"
#include "http.h"

namespace quillmar::server::records {

/// Contract rows as the client reads them (?1 agency, ?2 now "YYYY-MM-DD HH:MM").
extern const QString kContractSelect;
extern const QString kCarSelect;
extern const QString kCustomerSelect;

extern const QStringList kPaymentMethods; ///< "especes", "virement", "cheque", "carte"
extern const QStringList kFuelLevels;     ///< "plein", "3/4", "1/2", "1/4", "vide"

/// One contract as a list row; 404 when it is not the agency's.
QJsonObject contract(Db& db, qint64 agencyId, qint64 id);
/// The stored contract (centime columns); 404 when it is not the agency's.
QJsonObject contractRaw(Db& db, qint64 agencyId, qint64 id);
/// The stored car; 404 when it is not the agency's (or deleted).
QJsonObject carRaw(Db& db, qint64 agencyId, qint64 id);
QJsonObject customerRaw(Db& db, qint64 agencyId, qint64 id);

/// Adds a cash movement; returns its id.
qint64 addCash(Db& db, qint64 agencyId, const QString& type, const QString& categorie, qint64 cents,
               const std::optional<QString>& mode, const QString& date, const std::optional<QString>& description,
               std::optional<qint64> contractId = std::nullopt, std::optional<qint64> paymentId = std::nullopt);

/// Takes a customer payment on a contract: raises its paid amount and adds
/// the matching cash entry. An amount above what remains to be paid is taken
/// as it is (the contract's rest stays at 0). Returns the payment id.
qint64 takePayment(Db& db, qint64 agencyId, const QJsonObject& contractRaw, qint64 cents, const QString& method,
                   const QString& date, const std::optional<QString>& notes, const QString& source);

/// Whether another open contract holds the car over [start, end) (dates).
bool carBusy(Db& db, qint64 carId, const QString& start, const QString& end, qint64 exceptContract = 0);

/// Rental days between two dates, at least 1.
qint64 rentalDays(const QDate& start, const QDate& end);

/// The next contract number of the agency for the year ("CT-2025-00042").
QString nextContractNumber(Db& db, qint64 agencyId, int year);

} // namespace quillmar::server::records
