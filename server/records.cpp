/*
 * Shared record helpers for the server: agency-scoped SQL select texts, single-row lookups that
 * call notFound when nothing matches, and the money and booking steps built on them. takePayment
 * inserts a payment, adds it to the contract's paid_c, then records the matching cash entry
 * through addCash, so the payments, contracts and cash tables move together. carBusy, rentalDays
 * and nextContractNumber supply the checks and values used when a contract is created or changed.
 * Money is stored in cents in the _c columns and the selects divide it by 100.0.
 */
#include "records.h"

#include "lists.h"

namespace quillmar::server::records {

// Binds ?1 to the agency and ?2 to the current minute; callers append further AND clauses. overdue
// is 1 only for an active contract whose current end text sorts before ?2. rest is floored at 0:
// total_c 50000 with paid_c 60000 gives 0, not -100. effective_end adds ':00' seconds to the
// current end. car_swaps is a JSON array of the contract's swaps, their time shifted by one hour.
const QString kContractSelect = QStringLiteral(
    "SELECT c.id, c.contract_number, c.book_contract_number, c.customer_id, "
    "TRIM(cu.first_name || ' ' || cu.last_name) AS customer_name, cu.phone AS customer_phone, "
    "COALESCE(cu.cin, cu.passport_number) AS customer_cin, c.car_id, TRIM(ca.brand || ' ' || ca.model) AS car, "
    "ca.registration_number, c.agent_name, c.start_date, c.start_time, c.end_date, c.end_time, "
    "c.cur_end_date || ' ' || c.cur_end_time || ':00' AS effective_end, c.days, c.price_c / 100.0 AS price_per_day, "
    "c.total_c / 100.0 AS total, c.total_c / 100.0 AS total_price, c.paid_c / 100.0 AS paid, "
    "MAX(c.total_c - c.paid_c, 0) / 100.0 AS rest, c.deposit_c / 100.0 AS deposit_amount, "
    "c.deposit_refunded_c / 100.0 AS deposit_refunded, c.extra_c / 100.0 AS extra_charges, "
    "c.discount_c / 100.0 AS discount_amount, c.notes, REPLACE(c.start_time, ':', 'H') AS hour, c.status, "
    "(c.status = 'active' AND (c.cur_end_date || ' ' || c.cur_end_time) < ?2) AS overdue, "
    "c.pickup_location, c.dropoff_location, c.km_depart, c.km_return, c.fuel_depart, c.fuel_return, "
    "c.return_date, c.return_time, c.created_at, "
    "(SELECT json_group_array(json_object('old_car_id', s.old_car_id, 'new_car_id', s.new_car_id, "
    "'at', strftime('%Y-%m-%d %H:%M', s.created_at, '+1 hour'))) FROM contract_swaps s WHERE s.contract_id = c.id) "
    "AS car_swaps "
    "FROM contracts c JOIN customers cu ON cu.id = c.customer_id JOIN cars ca ON ca.id = c.car_id "
    "WHERE c.agency_id = ?1");

// Soft-deleted cars (deleted = 1) never appear, and the three prices come out in currency units.
const QString kCarSelect = QStringLiteral(
    "SELECT id, brand, model, year, registration_number, price_c / 100.0 AS price_per_day, "
    "weekly_c / 100.0 AS weekly_price, monthly_c / 100.0 AS monthly_price, fuel_type, transmission, color, seats, "
    "doors, mileage, insurance_expiry, technical_inspection_expiry, registration_expiry, vignette_expiry, status, "
    "created_at FROM cars WHERE agency_id = ?1 AND deleted = 0");

// contracts_count counts all of the customer's contracts, whatever their status.
const QString kCustomerSelect = QStringLiteral(
    "SELECT cu.id, cu.first_name, cu.last_name, cu.phone, cu.email, cu.cin, cu.passport_number, cu.birth_date, "
    "cu.license_number, cu.license_date, cu.address, cu.city, cu.is_blacklisted, cu.blacklist_reason, "
    "(SELECT COUNT(*) FROM contracts k WHERE k.customer_id = cu.id) AS contracts_count, cu.created_at "
    "FROM customers cu WHERE cu.agency_id = ?1");

// kPaymentMethods lists the accepted payment method values; kFuelLevels runs from full to empty.
const QStringList kPaymentMethods{QStringLiteral("especes"), QStringLiteral("virement"), QStringLiteral("cheque"),
                                  QStringLiteral("carte")};
const QStringList kFuelLevels{QStringLiteral("plein"), QStringLiteral("3/4"), QStringLiteral("1/2"),
                              QStringLiteral("1/4"), QStringLiteral("vide")};

// Uses the full contract select with ?4 as the contract id, binding the current minute so overdue
// is computed at call time.
QJsonObject contract(Db& db, qint64 agencyId, qint64 id)
{
    const auto row = db.row(kContractSelect + QStringLiteral(" AND c.id = ?4"),
                            {agencyId, nowMinute(), todayText(), id}, {QStringLiteral("overdue")});
    if (!row)
        notFound(QStringLiteral("Contrat introuvable."));
    return *row;
}

// Returns every column as stored, so amounts stay in cents. Note the binding order here is id
// first, agency second.
QJsonObject contractRaw(Db& db, qint64 agencyId, qint64 id)
{
    const auto row = db.row(QStringLiteral("SELECT * FROM contracts WHERE id = ?1 AND agency_id = ?2"), {id, agencyId});
    if (!row)
        notFound(QStringLiteral("Contrat introuvable."));
    return *row;
}

// A soft-deleted car counts as missing, so it gets the same not-found answer as a wrong id.
QJsonObject carRaw(Db& db, qint64 agencyId, qint64 id)
{
    const auto row = db.row(QStringLiteral("SELECT * FROM cars WHERE id = ?1 AND agency_id = ?2 AND deleted = 0"),
                            {id, agencyId});
    if (!row)
        notFound(QStringLiteral("Voiture introuvable."));
    return *row;
}

QJsonObject customerRaw(Db& db, qint64 agencyId, qint64 id)
{
    const auto row = db.row(QStringLiteral("SELECT * FROM customers WHERE id = ?1 AND agency_id = ?2"), {id, agencyId});
    if (!row)
        notFound(QStringLiteral("Client introuvable."));
    return *row;
}

// Optional contract and payment ids are bound as SQL NULL when absent. The result is db.insert's
// value for the new cash row.
qint64 addCash(Db& db, qint64 agencyId, const QString& type, const QString& categorie, qint64 cents,
               const std::optional<QString>& mode, const QString& date, const std::optional<QString>& description,
               std::optional<qint64> contractId, std::optional<qint64> paymentId)
{
    return db.insert(QStringLiteral("INSERT INTO cash_movements(agency_id, type, categorie, montant_c, mode_paiement, "
                                    "date_mouvement, description, contract_id, payment_id, created_at) "
                                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"),
                     {agencyId, type, categorie, cents, mode, date, description,
                      contractId ? Param(*contractId) : Param(nullptr), paymentId ? Param(*paymentId) : Param(nullptr),
                      nowIso()});
}

// c must carry id and contract_number. source only chooses the cash description: "return",
// "extension" and "contract" have their own text, and any other value gets the generic one.
qint64 takePayment(Db& db, qint64 agencyId, const QJsonObject& c, qint64 cents, const QString& method,
                   const QString& date, const std::optional<QString>& notes, const QString& source)
{
    const qint64 contractId = c.value(QStringLiteral("id")).toInteger();
    // An amount above the rest is taken as it is (an advance on an extension,
    // fees settled later): the money was received, so it is recorded; the rest
    // never goes below 0. Refusing it would set aside a payment made offline.
    const qint64 paymentId =
        db.insert(QStringLiteral("INSERT INTO payments(agency_id, contract_id, amount_c, method, date, notes, source, "
                                 "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
                  {agencyId, contractId, cents, method, date, notes, source, nowIso()});
    // Adds in SQL to the stored paid_c instead of writing a total computed from c, so the amount
    // already paid in the database is what gets increased.
    db.run(QStringLiteral("UPDATE contracts SET paid_c = paid_c + ?2 WHERE id = ?1"), {contractId, cents});
    const QString number = c.value(QStringLiteral("contract_number")).toString();
    QString description = QStringLiteral("Paiement contrat %1").arg(number);
    if (source == QLatin1String("return"))
        description = QStringLiteral("Paiement au retour — contrat %1").arg(number);
    else if (source == QLatin1String("extension"))
        description = QStringLiteral("Paiement prolongation — contrat %1").arg(number);
    else if (source == QLatin1String("contract"))
        description = QStringLiteral("Avance à la signature — contrat %1").arg(number);
    addCash(db, agencyId, QStringLiteral("entree"), QStringLiteral("paiement_client"), cents, method, date, description,
            contractId, paymentId);
    return paymentId;
}

// Overlap test with strict bounds against other active contracts: an existing rental from
// 2024-05-01 to 2024-05-05 does not block a new one starting 2024-05-05, because cur_end_date >
// start is false. exceptContract leaves out the contract being edited.
bool carBusy(Db& db, qint64 carId, const QString& start, const QString& end, qint64 exceptContract)
{
    return db.integer(QStringLiteral("SELECT 1 FROM contracts WHERE car_id = ?1 AND status = 'active' AND id != ?4 "
                                     "AND start_date < ?3 AND cur_end_date > ?2 LIMIT 1"),
                      {carId, start, end, exceptContract})
        .has_value();
}

// Whole days between the dates, never below 1: May 1 to May 4 gives 3, and a same-day rental or an
// end before the start gives 1.
qint64 rentalDays(const QDate& start, const QDate& end)
{
    return std::max<qint64>(1, start.daysTo(end));
}

// Counts the agency's numbers whose first 8 characters match "CT-<year>-", then pads count plus
// one to five digits. With 41 such contracts in 2024, the result is CT-2024-00042.
QString nextContractNumber(Db& db, qint64 agencyId, int year)
{
    const QString prefix = QStringLiteral("CT-%1-").arg(year);
    const qint64 n = db.integer(QStringLiteral("SELECT COUNT(*) FROM contracts WHERE agency_id = ?1 AND "
                                               "substr(contract_number, 1, 8) = ?2"),
                                {agencyId, prefix})
                         .value_or(0);
    return prefix + QStringLiteral("%1").arg(n + 1, 5, 10, QLatin1Char('0'));
}

} // namespace quillmar::server::records
