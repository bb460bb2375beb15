// Contracts: quick creation, payments, return, extension, car swap, notes,
// deposit refund, the contract PDF and the inspection photos.
#include "crypto.h"
#include "damages.h"
#include "lists.h"
#include "pdf.h"
#include "records.h"
#include "server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonArray>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quillmar::server {

namespace {

using namespace records;


QJsonObject openContract(Call& c, qint64 id)
{
    // Loads the contract for the caller's agency and refuses any status other than "active" with
    // 409 contract_closed. The message differs for a cancelled contract. Return, extension and car
    // swap all start here.
    QJsonObject k = contractRaw(c.db, c.agencyId, id);
    const QString status = k.value(u"status"_s).toString();
    if (status != QLatin1String("active"))
        fail(409, u"contract_closed"_s,
             status == QLatin1String("annulee") ? u"Ce contrat est annulé."_s : u"Ce contrat est déjà clôturé."_s);
    return k;
}

/// Frees a car that no other open contract holds.
void releaseCar(Db& db, qint64 carId, qint64 contractId)
{
    // Touches only a car marked 'rented'; any other status is left alone. The id != ?2 condition
    // ignores the contract being changed, so this works after that contract has been closed or
    // given another car.
    db.run(u"UPDATE cars SET status = 'available' WHERE id = ?1 AND status = 'rented' AND NOT EXISTS "
             "(SELECT 1 FROM contracts WHERE car_id = ?1 AND status = 'active' AND id != ?2)"_s,
           {carId, contractId});
}

Reply withContract(Call& c, qint64 contractId, QJsonObject answer, int status = 200)
{
    // The contract is read again after the caller's writes, so the answer shows the updated
    // totals.
    answer.insert(u"contract"_s, contract(c.db, c.agencyId, contractId));
    return jsonReply(answer, status);
}

Reply createPayment(Call& c)
{
    // Payments are refused only on cancelled contracts, so closed ones can still be paid. The
    // method defaults to especes and the date to today, and the payment is recorded with source
    // "payment".
    const qint64 contractId = field::requiredId(c.arg(u"contract_id"_s), u"contract_id"_s);
    const QJsonObject k = contractRaw(c.db, c.agencyId, contractId);
    if (k.value(u"status"_s).toString() == QLatin1String("annulee"))
        fail(409, u"contract_closed"_s, u"Ce contrat est annulé."_s);
    const qint64 cents = field::requiredMoney(c.arg(u"amount"_s), u"amount"_s);
    const QString method = field::choice(c.arg(u"method"_s), u"method"_s, kPaymentMethods, u"especes"_s);
    const QString date = field::date(c.arg(u"date"_s), u"date"_s).value_or(QDate::currentDate()).toString(Qt::ISODate);
    const qint64 id = takePayment(c.db, c.agencyId, k, cents, method, date,
                                  field::text(c.arg(u"notes"_s), u"notes"_s, 2000, field::Lines::Many), u"payment"_s);
    return withContract(c, contractId,
                        {{u"id"_s, id}, {u"contract_id"_s, contractId}, {u"message"_s, u"Paiement enregistré."_s}}, 201);
}

// Contract dates stay within these days: beyond them a date is a typing
// slip, and an extension could run past what YYYY-MM-DD can write.
const QDate kFirstContractDay(2000, 1, 1);
const QDate kLastContractDay(2099, 12, 31);

// A required date that must fall within kFirstContractDay..kLastContractDay. For example,
// 1999-12-31 is refused as invalid.
QDate contractDate(const QJsonValue& v, const QString& name)
{
    const QDate d = field::requiredDate(v, name);
    if (d < kFirstContractDay || d > kLastContractDay)
        invalid(name, u"La date « %1 » doit être comprise entre %2 et %3."_s.arg(
                          name, kFirstContractDay.toString(Qt::ISODate), kLastContractDay.toString(Qt::ISODate)));
    return d;
}

// Validates everything first, then closes the contract as 'terminee', raises the car's mileage,
// releases the car, and last takes any payment made at return. Extra charges are added to both
// extra_c and total_c.
Reply returnCar(Call& c)
{
    const qint64 id = c.queryId();
    const QJsonObject k = openContract(c, id);
    const QDate returnDate = contractDate(c.arg(u"return_date"_s), u"return_date"_s);
    if (returnDate < QDate::fromString(k.value(u"start_date"_s).toString(), Qt::ISODate))
        invalid(u"return_date"_s, u"La date de retour est antérieure au départ."_s);
    const QString returnTime = field::time(c.arg(u"return_time"_s), u"return_time"_s).value_or(u"18:00"_s);
    const auto km = field::integer(c.arg(u"return_km"_s), u"return_km"_s, 0, 10'000'000);
    const QJsonValue kmDepart = k.value(u"km_depart"_s);
    // The mileage check applies only when both readings exist. A contract started without
    // km_depart accepts any return reading.
    if (km && !kmDepart.isNull() && *km < kmDepart.toInteger())
        invalid(u"return_km"_s, u"Le kilométrage au retour est inférieur à celui du départ."_s);
    const QString fuel = field::choice(c.arg(u"fuel_level"_s), u"fuel_level"_s, kFuelLevels, u"plein"_s);
    const qint64 extra = field::money(c.arg(u"extra_charges"_s), u"extra_charges"_s).value_or(0);
    const qint64 payNow = field::money(c.arg(u"payment_now"_s), u"payment_now"_s).value_or(0);
    const QString method = field::choice(c.arg(u"payment_method"_s), u"payment_method"_s, kPaymentMethods, u"especes"_s);

    // COALESCE keeps the earlier extra_reason when none is sent. The three notes fields are
    // replaced by whatever field::text returns.
    c.db.run(u"UPDATE contracts SET status = 'terminee', return_date = ?2, return_time = ?3, km_return = ?4, "
               "fuel_return = ?5, extra_c = extra_c + ?6, total_c = total_c + ?6, extra_reason = COALESCE(?7, extra_reason), "
               "exterior_notes = ?8, interior_notes = ?9, general_notes = ?10 WHERE id = ?1"_s,
             {id, returnDate.toString(Qt::ISODate), returnTime, km ? Param(*km) : Param(nullptr), fuel, extra,
              field::text(c.arg(u"extra_reason"_s), u"extra_reason"_s, 2000, field::Lines::Many),
              field::text(c.arg(u"exterior_notes"_s), u"exterior_notes"_s, 2000, field::Lines::Many),
              field::text(c.arg(u"interior_notes"_s), u"interior_notes"_s, 2000, field::Lines::Many),
              field::text(c.arg(u"general_notes"_s), u"general_notes"_s, 2000, field::Lines::Many)});
    const qint64 carId = k.value(u"car_id"_s).toInteger();
    if (km)
        c.db.run(u"UPDATE cars SET mileage = MAX(mileage, ?2) WHERE id = ?1"_s, {carId, *km});
    releaseCar(c.db, carId, id);
    if (payNow > 0)
        takePayment(c.db, c.agencyId, contractRaw(c.db, c.agencyId, id), payNow, method,
                    returnDate.toString(Qt::ISODate), std::nullopt, u"return"_s);
    return withContract(c, id, {{u"id"_s, id}, {u"message"_s, u"Retour enregistré."_s}});
}

// Adds days to an open contract at a daily price (the custom one or the contract's own) minus an
// optional discount. For example, 3 days × 40000 − 5000 gives 115000 added to total_c. The car
// must be free over the added days.
Reply extend(Call& c)
{
    const qint64 id = c.queryId();
    const QJsonObject k = openContract(c, id);
    // The immediately invoked lambda makes days_to_add required within 1..365. The dereference
    // relies on invalid not returning.
    const qint64 days = *[&] {
        auto d = field::integer(c.arg(u"days_to_add"_s), u"days_to_add"_s, 1, 365);
        if (!d)
            invalid(u"days_to_add"_s, u"Le champ « days_to_add » est obligatoire."_s);
        return d;
    }();
    const QString curEnd = k.value(u"cur_end_date"_s).toString();
    // current_end_date is optional. When it is sent and no longer matches, the extension is
    // refused with 409 and the answer carries the current end so the client can check and resend.
    if (const auto expected = field::date(c.arg(u"current_end_date"_s), u"current_end_date"_s);
        expected && expected->toString(Qt::ISODate) != curEnd)
        fail(409, u"end_date_changed"_s,
             u"La fin du contrat a changé entre-temps (%1). Vérifiez la prolongation."_s.arg(curEnd),
             {{u"current_end_date"_s, curEnd}});
    const QString endTime = field::time(c.arg(u"new_end_time"_s), u"new_end_time"_s)
                                .value_or(k.value(u"cur_end_time"_s).toString());
    const auto custom = field::money(c.arg(u"custom_price_per_day"_s), u"custom_price_per_day"_s);
    if (custom && *custom <= 0)
        invalid(u"custom_price_per_day"_s, u"Le prix par jour doit être supérieur à 0."_s);
    const qint64 price = custom.value_or(k.value(u"price_c"_s).toInteger());
    const qint64 discount = field::money(c.arg(u"discount_amount"_s), u"discount_amount"_s).value_or(0);
    const qint64 amount = days * price - discount;
    if (amount < 0)
        invalid(u"discount_amount"_s, u"La remise dépasse le montant de la prolongation."_s);
    // The new end counts from the current end, which earlier extensions may already have moved.
    const QDate newEndDay = QDate::fromString(curEnd, Qt::ISODate).addDays(days);
    // Guards against both an invalid date and a date past kLastContractDay.
    if (!newEndDay.isValid() || newEndDay > kLastContractDay)
        invalid(u"days_to_add"_s, u"La prolongation mènerait au-delà du %1."_s.arg(kLastContractDay.toString(Qt::ISODate)));
    const QString newEnd = newEndDay.toString(Qt::ISODate);
    const qint64 carId = k.value(u"car_id"_s).toInteger();
    // Checks only the added period, from the current end to the new end, and leaves this contract
    // out of the check.
    if (carBusy(c.db, carId, curEnd, newEnd, id))
        fail(409, u"car_unavailable"_s, u"La voiture est déjà louée sur la période de prolongation."_s);
    const qint64 payNow = field::money(c.arg(u"payment_amount"_s), u"payment_amount"_s).value_or(0);
    const QString method = field::choice(c.arg(u"payment_method"_s), u"payment_method"_s, kPaymentMethods, u"especes"_s);

    // The contract accumulates days, total and discount, while each extension is also logged in
    // contract_extensions with its old and new end.
    c.db.run(u"UPDATE contracts SET cur_end_date = ?2, cur_end_time = ?3, days = days + ?4, total_c = total_c + ?5, "
               "discount_c = discount_c + ?6 WHERE id = ?1"_s,
             {id, newEnd, endTime, days, amount, discount});
    const qint64 extId = c.db.insert(
        u"INSERT INTO contract_extensions(contract_id, days_added, old_end_date, new_end_date, price_c, discount_c, "
          "discount_reason, amount_c, notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"_s,
        {id, days, curEnd, newEnd, price, discount, field::text(c.arg(u"discount_reason"_s), u"discount_reason"_s, 2000, field::Lines::Many),
         amount, field::text(c.arg(u"notes"_s), u"notes"_s, 2000, field::Lines::Many), nowIso()});
    if (payNow > 0)
        takePayment(c.db, c.agencyId, contractRaw(c.db, c.agencyId, id), payNow, method, todayText(), std::nullopt,
                    u"extension"_s);
    return withContract(c, id, {{u"id"_s, extId}, {u"contract_id"_s, id}, {u"message"_s, u"Prolongation enregistrée."_s}},
                        201);
}

Reply swapCar(Call& c)
{
    const qint64 id = c.queryId();
    const QJsonObject k = openContract(c, id);
    const qint64 newCar = field::requiredId(c.arg(u"new_car_id"_s), u"new_car_id"_s);
    const qint64 oldCar = k.value(u"car_id"_s).toInteger();
    if (newCar == oldCar)
        invalid(u"new_car_id"_s, u"Choisissez une autre voiture que celle du contrat."_s);
    const QJsonObject car = carRaw(c.db, c.agencyId, newCar);
    // The new car is needed from today, or from the start of a contract that
    // has not begun yet; it is rented out only once the contract runs.
    const QString today = todayText();
    const QString start = k.value(u"start_date"_s).toString();
    // ISO date text compares in date order, so a start on today counts as begun.
    const bool started = start <= today;
    // The new car must be marked 'available' and also free from the relevant start to the current
    // end, leaving this contract out of the check.
    if (car.value(u"status"_s).toString() != QLatin1String("available")
        || carBusy(c.db, newCar, started ? today : start, k.value(u"cur_end_date"_s).toString(), id))
        fail(409, u"car_unavailable"_s, u"Cette voiture n'est pas disponible."_s);
    // The contract moves to the new car before the old one is released. releaseCar leaves this
    // contract out, so the old car is freed unless another active contract holds it.
    c.db.run(u"UPDATE contracts SET car_id = ?2 WHERE id = ?1"_s, {id, newCar});
    releaseCar(c.db, oldCar, id);
    if (started)
        c.db.run(u"UPDATE cars SET status = 'rented' WHERE id = ?1"_s, {newCar});
    const qint64 swapId = c.db.insert(u"INSERT INTO contract_swaps(contract_id, old_car_id, new_car_id, reason, created_at) "
                                        "VALUES (?1, ?2, ?3, ?4, ?5)"_s,
                                      {id, oldCar, newCar, field::text(c.arg(u"reason"_s), u"reason"_s, 2000, field::Lines::Many), nowIso()});
    return withContract(c, id, {{u"id"_s, swapId}, {u"contract_id"_s, id}, {u"message"_s, u"Voiture changée."_s}}, 201);
}

// Works on a contract of any status. The "notes" key must be present, but a value that field::text
// gives back as no text is stored as an empty string, which lets notes be cleared.
Reply notes(Call& c)
{
    const qint64 id = c.queryId();
    contractRaw(c.db, c.agencyId, id);
    const QJsonValue v = c.arg(u"notes"_s);
    if (v.isUndefined())
        invalid(u"notes"_s, u"Le champ « notes » est obligatoire."_s);
    const QString text = field::text(v, u"notes"_s, 5000, field::Lines::Many).value_or(QString());
    c.db.run(u"UPDATE contracts SET notes = ?2 WHERE id = ?1"_s, {id, text});
    return withContract(c, id, {{u"id"_s, id}, {u"message"_s, u"Notes enregistrées."_s}});
}

// Refunds part or all of the deposit on a contract of any status. The held amount is the deposit
// minus what has already been refunded. For example, a deposit of 200000 with 50000 refunded holds
// 150000, so a refund of 160000 is refused with deposit_held. Each refund is also booked as a cash
// 'sortie' linked to the contract.
Reply refundDeposit(Call& c)
{
    const qint64 id = c.queryId();
    const QJsonObject k = contractRaw(c.db, c.agencyId, id);
    const qint64 cents = field::requiredMoney(c.arg(u"amount"_s), u"amount"_s);
    const QString method = field::choice(c.arg(u"refund_method"_s), u"refund_method"_s, kPaymentMethods, u"especes"_s);
    const qint64 held = k.value(u"deposit_c"_s).toInteger() - k.value(u"deposit_refunded_c"_s).toInteger();
    if (cents > held)
        fail(422, u"amount_exceeds_deposit"_s,
             u"Le montant dépasse la caution restant à rendre (%1 DH)."_s.arg(QString::number(dh(held), 'f', 2)),
             {{u"deposit_held"_s, dh(held)}});
    c.db.run(u"UPDATE contracts SET deposit_refunded_c = deposit_refunded_c + ?2 WHERE id = ?1"_s, {id, cents});
    QString description = u"Caution rendue — contrat %1"_s.arg(k.value(u"contract_number"_s).toString());
    if (const auto n = field::text(c.arg(u"notes"_s), u"notes"_s, 2000, field::Lines::Many))
        description += u" ("_s + *n + u")"_s;
    const qint64 movement = addCash(c.db, c.agencyId, u"sortie"_s, u"restitution_caution"_s, cents, method, todayText(),
                                    description, id);
    return withContract(c, id, {{u"id"_s, movement}, {u"contract_id"_s, id}, {u"message"_s, u"Restitution enregistrée."_s}},
                        201);
}

// Creates the customer for a contract made with customer_mode "new". First name, last name and
// phone are required.
qint64 newCustomer(Call& c)
{
    const QString first = field::requiredText(c.arg(u"new_first_name"_s), u"new_first_name"_s, 100);
    const QString last = field::requiredText(c.arg(u"new_last_name"_s), u"new_last_name"_s, 100);
    const QString phone = field::requiredText(c.arg(u"new_phone"_s), u"new_phone"_s, 40);
    auto cin = field::text(c.arg(u"new_cin"_s), u"new_cin"_s, 40);
    const auto passport = field::text(c.arg(u"new_passport"_s), u"new_passport"_s, 40);
    // With neither CIN nor passport, a placeholder CIN of "TMP-" plus 8 hex characters from 4
    // random bytes is stored.
    if (!cin && !passport)
        cin = u"TMP-"_s + QString::fromLatin1(crypto::randomBytes(4).toHex());
    const auto birth = field::date(c.arg(u"new_birth_date"_s), u"new_birth_date"_s);
    const auto license = field::date(c.arg(u"new_license_date"_s), u"new_license_date"_s);
    return c.db.insert(u"INSERT INTO customers(agency_id, first_name, last_name, phone, cin, passport_number, birth_date, "
                         "license_number, license_date, address, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                         "?10, ?11)"_s,
                       {c.agencyId, first, last, phone, cin, passport,
                        birth ? Param(birth->toString(Qt::ISODate)) : Param(nullptr),
                        field::text(c.arg(u"new_license_number"_s), u"new_license_number"_s, 40),
                        license ? Param(license->toString(Qt::ISODate)) : Param(nullptr),
                        field::text(c.arg(u"new_address"_s), u"new_address"_s, 300, field::Lines::Many), nowIso()});
}

// Creates an active contract in one request. A car in maintenance is refused, but a rented car is
// accepted when the dates are free. The end must be strictly after the start, and the price
// defaults to the car's daily price and must be positive. The customer is either created or an
// existing one who is not blacklisted.
Reply quickContract(Call& c)
{
    const qint64 carId = field::requiredId(c.arg(u"car_id"_s), u"car_id"_s);
    const QJsonObject car = carRaw(c.db, c.agencyId, carId);
    if (car.value(u"status"_s).toString() == QLatin1String("maintenance"))
        fail(409, u"car_unavailable"_s, u"Cette voiture est en maintenance."_s);
    const QDate start = contractDate(c.arg(u"start_date"_s), u"start_date"_s);
    const QDate end = contractDate(c.arg(u"end_date"_s), u"end_date"_s);
    if (end <= start)
        invalid(u"end_date"_s, u"La date de retour doit être après le départ."_s);
    const QString startTime = field::time(c.arg(u"start_time"_s), u"start_time"_s).value_or(u"09:00"_s);
    const QString endTime = field::time(c.arg(u"end_time"_s), u"end_time"_s).value_or(u"18:00"_s);
    const qint64 price = field::money(c.arg(u"custom_price_per_day"_s), u"custom_price_per_day"_s)
                             .value_or(car.value(u"price_c"_s).toInteger());
    if (price <= 0)
        invalid(u"custom_price_per_day"_s, u"Indiquez le prix par jour."_s);
    const qint64 deposit = field::money(c.arg(u"deposit_amount"_s), u"deposit_amount"_s).value_or(0);
    const qint64 payNow = field::money(c.arg(u"payment_amount"_s), u"payment_amount"_s).value_or(0);
    const QString method = field::choice(c.arg(u"payment_method"_s), u"payment_method"_s, kPaymentMethods, u"especes"_s);
    const auto km = field::integer(c.arg(u"km_depart"_s), u"km_depart"_s, 0, 10'000'000);
    const QString fuel = field::choice(c.arg(u"fuel_level"_s), u"fuel_level"_s, kFuelLevels, u"plein"_s);
    // The availability check runs before any customer is created, so a busy car creates nothing.
    if (carBusy(c.db, carId, start.toString(Qt::ISODate), end.toString(Qt::ISODate)))
        fail(409, u"car_unavailable"_s, u"Cette voiture est déjà louée sur ces dates."_s);

    const QString mode = field::choice(c.arg(u"customer_mode"_s), u"customer_mode"_s, {u"existing"_s, u"new"_s}, u"existing"_s);
    qint64 customerId;
    if (mode == QLatin1String("new")) {
        customerId = newCustomer(c);
    } else {
        customerId = field::requiredId(c.arg(u"customer_id"_s), u"customer_id"_s);
        if (customerRaw(c.db, c.agencyId, customerId).value(u"is_blacklisted"_s).toInteger() != 0)
            fail(409, u"customer_blacklisted"_s, u"Ce client est sur la liste noire."_s);
    }
    const qint64 days = rentalDays(start, end);
    // The contract number is drawn from the current year, not the year of the start date.
    const QString number = nextContractNumber(c.db, c.agencyId, QDate::currentDate().year());
    // ?7 and ?8 fill both the planned and the current end, so cur_end starts equal to end. fuel is
    // the 18th parameter but goes into fuel_depart, and the total is days × price.
    const qint64 id = c.db.insert(
        u"INSERT INTO contracts(agency_id, contract_number, car_id, customer_id, start_date, start_time, end_date, "
        "end_time, cur_end_date, cur_end_time, days, price_c, total_c, deposit_c, pickup_location, dropoff_location, "
        "km_depart, fuel_depart, notes, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?7, ?8, ?9, ?10, "
        "?11, "
        "?12, ?13, ?14, ?15, ?18, ?16, 'active', ?17)"_s,
        {c.agencyId, number, carId, customerId, start.toString(Qt::ISODate), startTime, end.toString(Qt::ISODate),
         endTime, days, price, days * price, deposit,
         field::text(c.arg(u"pickup_location"_s), u"pickup_location"_s, 200),
         field::text(c.arg(u"dropoff_location"_s), u"dropoff_location"_s, 200), km ? Param(*km) : Param(nullptr),
         field::text(c.arg(u"notes"_s), u"notes"_s, 5000, field::Lines::Many), nowIso(), fuel});
    // Only a contract starting today or earlier marks the car rented; a future contract leaves the
    // car's status as it is.
    if (start <= QDate::currentDate())
        c.db.run(u"UPDATE cars SET status = 'rented' WHERE id = ?1"_s, {carId});
    if (km)
        c.db.run(u"UPDATE cars SET mileage = MAX(mileage, ?2) WHERE id = ?1"_s, {carId, *km});
    if (payNow > 0)
        takePayment(c.db, c.agencyId, contractRaw(c.db, c.agencyId, id), payNow, method, todayText(), std::nullopt,
                    u"contract"_s);
    return withContract(c, id,
                        {{u"id"_s, id}, {u"contract_number"_s, number}, {u"customer_id"_s, customerId},
                         {u"message"_s, u"Contrat créé."_s}},
                        201);
}

/// The agency's letterhead fields.
QJsonObject agencyHeader(Call& c)
{
    // An agency row that cannot be found gives an empty header instead of failing.
    return c.db.row(u"SELECT name, city, address, phone, email FROM agencies WHERE id = ?1"_s, {c.agencyId})
        .value_or(QJsonObject{});
}

/// A PDF answered inline under `fileName`.
Reply pdfReply(QByteArray body, const std::string& fileName)
{
    Reply r;
    r.body = std::move(body);
    r.contentType = "application/pdf";
    // "inline" lets a browser show the PDF rather than save it, under the name given.
    r.headers["Content-Disposition"] = "inline; filename=\"" + fileName + "\"";
    return r;
}

// Builds the contract PDF with the customer's signature when one can be read. Otherwise png stays
// empty and the PDF is built without it.
Reply contractPdfReply(Call& c)
{
    const qint64 id = c.queryId();
    const QJsonObject k = contract(c.db, c.agencyId, id);
    // The customer signs at departure; a signature given only at return still counts.
    const auto signature =
        c.db.row(u"SELECT signature FROM inspections WHERE contract_id = ?1 AND signature IS NOT NULL "
                 "ORDER BY type = 'depart' DESC, id LIMIT 1"_s,
                 {id});
    QByteArray png;
    if (signature) {
        QFile f(c.server.filesDir() + u"/%1/%2"_s.arg(c.agencyId).arg(signature->value(u"signature"_s).toString()));
        if (f.open(QIODevice::ReadOnly))
            png = f.readAll();
    }
    return pdfReply(contractPdf(agencyHeader(c), k, png), "contrat_" + std::to_string(id) + ".pdf");
}

/// The customer's signature part: a PNG of at most 600 × 200 pixels.
void checkSignature(const UploadedFile& f)
{
    const QImage image = QImage::fromData(f.content, "PNG");
    // Both the PNG signature bytes and a successful decode are required, so a renamed file of
    // another kind is refused.
    if (!f.content.startsWith("\x89PNG") || image.isNull())
        invalid(u"signature"_s, u"La signature doit être une image PNG."_s);
    if (image.width() > 600 || image.height() > 200)
        invalid(u"signature"_s, u"La signature dépasse 600 × 200 pixels."_s);
}

// Adds photos, damage marks and a signature to a contract's departure or return report. The
// contract comes from the query id or from contract_id in the body, and may have any status. Every
// part is validated before any file is written. The newest report of that type is updated, with
// unsent fields kept, or one is created when none exists.
Reply addInspectionPhotos(Call& c)
{
    const qint64 id = c.query.contains(u"id"_s) ? c.queryId() : field::requiredId(c.arg(u"contract_id"_s), u"contract_id"_s);
    contractRaw(c.db, c.agencyId, id);
    const QString type = field::choice(c.arg(u"report_type"_s), u"report_type"_s, {u"depart"_s, u"retour"_s}, u"depart"_s);
    // An unsent fuel_level stays empty, so COALESCE in the update keeps the stored value.
    const auto fuel = c.arg(u"fuel_level"_s).isUndefined()
        ? std::optional<QString>()
        : std::optional<QString>(field::choice(c.arg(u"fuel_level"_s), u"fuel_level"_s, kFuelLevels, u"plein"_s));
    const auto mileage = field::integer(c.arg(u"mileage"_s), u"mileage"_s, 0, 10'000'000);
    const QJsonValue damagesValue = c.arg(u"damages"_s);
    const std::optional<QJsonArray> damages =
        damagesValue.isUndefined() ? std::nullopt : std::optional<QJsonArray>(readDamages(damagesValue));
    const UploadedFile* signature = nullptr;
    std::vector<const UploadedFile*> photos;
    // The part named "signature" may appear once; every other part is treated as a photo, whatever
    // its name.
    for (const UploadedFile& f : c.files) {
        if (f.field == QLatin1String("signature")) {
            if (signature)
                invalid(u"signature"_s, u"Une seule signature par état des lieux."_s);
            signature = &f;
        } else {
            photos.push_back(&f);
        }
    }
    // At least one of photos, marks or a signature is needed; marks alone are enough.
    if (photos.empty() && !damages && !signature)
        fail(422, u"no_files"_s, u"Ajoutez au moins une photo."_s);
    static const QStringList kinds{u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s};
    // For example, "slot_photos[front_left]" gives the caption "front_left"; any other part name
    // gets an empty caption.
    static const QRegularExpression slot(u"^slot_photos\\[([A-Za-z0-9_]{1,40})\\]$"_s);
    for (const UploadedFile* f : photos) {
        if (!kinds.contains(QFileInfo(f->fileName).suffix().toLower()))
            fail(422, u"invalid_file_type"_s, u"Format de photo non accepté : JPG, PNG ou WEBP."_s);
        if (f->content.isEmpty())
            fail(422, u"empty_file"_s, u"Le fichier « %1 » est vide."_s.arg(f->fileName));
    }
    if (signature)
        checkSignature(*signature);

    const QString dir = c.server.filesDir() + QLatin1Char('/') + QString::number(c.agencyId);
    QDir().mkpath(dir);
    // Writes like storeUpload, but with the suffix given. A signature is always saved with ".png".
    const auto store = [&](const UploadedFile& f, const QString& suffix) {
        const QString stored = QString::fromLatin1(crypto::randomBytes(12).toHex()) + QLatin1Char('.') + suffix;
        QFile out(dir + QLatin1Char('/') + stored);
        if (!out.open(QIODevice::WriteOnly) || out.write(f.content) != f.content.size())
            throw std::runtime_error("cannot store an uploaded file");
        return stored;
    };
    const std::optional<QString> damagesText =
        damages ? std::optional<QString>(QString::fromUtf8(QJsonDocument(*damages).toJson(QJsonDocument::Compact)))
                : std::nullopt;
    const std::optional<QString> signatureFile =
        signature ? std::optional<QString>(store(*signature, u"png"_s)) : std::nullopt;

    // Takes the newest report of this type; 0 means none exists yet.
    qint64 report =
        c.db.integer(u"SELECT id FROM inspections WHERE contract_id = ?1 AND type = ?2 ORDER BY id DESC"_s, {id, type})
            .value_or(0);
    const auto optional = [](const std::optional<QString>& v) { return v ? Param(*v) : Param(nullptr); };
    if (report == 0)
        report = c.db.insert(u"INSERT INTO inspections(agency_id, contract_id, type, mileage, fuel_level, created_at, "
                             "damages, signature) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"_s,
                             {c.agencyId, id, type, mileage ? Param(*mileage) : Param(nullptr), fuel, nowIso(),
                              optional(damagesText), optional(signatureFile)});
    else
        c.db.run(
            u"UPDATE inspections SET mileage = COALESCE(?2, mileage), fuel_level = COALESCE(?3, fuel_level), "
            "damages = COALESCE(?4, damages), signature = COALESCE(?5, signature) WHERE id = ?1"_s,
            {report, mileage ? Param(*mileage) : Param(nullptr), fuel, optional(damagesText), optional(signatureFile)});

    // Photos are written and inserted after the report exists, so each row can point to its report
    // id.
    for (const UploadedFile* f : photos) {
        const QString stored = store(*f, QFileInfo(f->fileName).suffix().toLower());
        const auto m = slot.match(f->field);
        c.db.run(
            u"INSERT INTO inspection_photos(inspection_id, caption, original_name, stored_name) VALUES (?1, ?2, ?3, ?4)"_s,
            {report, m.hasMatch() ? m.captured(1) : QString(), f->fileName, stored});
    }
    return jsonReply({{u"id"_s, report},
                      {u"contract_id"_s, id},
                      {u"photos"_s, qint64(photos.size())},
                      {u"damages"_s, damages ? qint64(damages->size()) : 0},
                      {u"signed"_s, signature != nullptr},
                      {u"message"_s, u"Photos enregistrées."_s}},
                     201);
}

/// A report's stored marks as a list (none stored: an empty list).
QJsonArray storedDamages(const QJsonValue& text)
{
    // Text that is empty, null or not a JSON array gives an empty list, because a failed parse
    // yields an empty array.
    return QJsonDocument::fromJson(text.toString().toUtf8()).array();
}

/// The inspection reports of a contract, oldest first, with their photos,
/// marks and signature (its address, or null).
QJsonArray inspectionReports(Call& c, qint64 id)
{
    // Runs one extra query per report for its photos. The signature is given both as an address
    // for clients and as a disk path in _signature_file, which the PDF reads through signatures.
    QJsonArray data;
    for (const QJsonValue v : c.db.rows(u"SELECT id, type, created_at, mileage, fuel_level, damages, signature "
                                        "FROM inspections WHERE contract_id = ?1 ORDER BY id"_s,
                                        {id})) {
        QJsonObject report = v.toObject();
        QJsonArray photos;
        for (const QJsonValue p : c.db.rows(u"SELECT caption, stored_name FROM inspection_photos WHERE inspection_id = ?1 "
                                              "ORDER BY id"_s,
                                            {report.value(u"id"_s).toInteger()})) {
            const QJsonObject o = p.toObject();
            photos.append(QJsonObject{{u"url"_s, c.baseUrl + u"/uploads/%1/%2"_s.arg(c.agencyId).arg(o.value(u"stored_name"_s).toString())},
                                      {u"caption"_s, o.value(u"caption"_s)}});
        }
        report.insert(u"photos"_s, photos);
        report.insert(u"damages"_s, storedDamages(report.value(u"damages"_s)));
        const QString stored = report.value(u"signature"_s).toString();
        report.insert(u"signature"_s, stored.isEmpty()
                                          ? QJsonValue(QJsonValue::Null)
                                          : QJsonValue(c.baseUrl + u"/uploads/%1/%2"_s.arg(c.agencyId).arg(stored)));
        report.insert(u"_signature_file"_s,
                      stored.isEmpty() ? QString() : c.server.filesDir() + u"/%1/%2"_s.arg(c.agencyId).arg(stored));
        data.append(report);
    }
    return data;
}

/// The reports without what only this server's documents use.
QJsonArray publicReports(QJsonArray reports)
{
    // Takes its copy by value and writes each report back without the disk path.
    for (auto&& v : reports) {
        QJsonObject o = v.toObject();
        o.remove(u"_signature_file"_s);
        v = o;
    }
    return reports;
}

/// The signatures of the reports, in their order (empty when unsigned or unreadable).
std::vector<QByteArray> signatures(const QJsonArray& reports)
{
    // An empty path fails to open and gives an empty entry, so the list stays aligned index by
    // index with the reports.
    std::vector<QByteArray> out;
    for (const QJsonValue v : reports) {
        QFile f(v.toObject().value(u"_signature_file"_s).toString());
        out.push_back(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
    }
    return out;
}

/// The departure and return reports of every contract of a car, oldest
/// first, with their marks: where the next departure's known damage comes from.
Reply carDamages(Call& c)
{
    // Checks that the car is the agency's and not deleted, then lists the reports of all its
    // contracts in creation order.
    const qint64 carId = c.queryId(u"car_id"_s);
    if (!c.db.integer(u"SELECT id FROM cars WHERE id = ?1 AND agency_id = ?2 AND deleted = 0"_s, {carId, c.agencyId}))
        notFound(u"Voiture introuvable."_s);
    QJsonArray data;
    for (const QJsonValue v : c.db.rows(u"SELECT i.contract_id, i.type, i.created_at, i.damages FROM inspections i "
                                        "JOIN contracts k ON k.id = i.contract_id "
                                        "WHERE k.car_id = ?1 AND i.agency_id = ?2 ORDER BY i.id"_s,
                                        {carId, c.agencyId})) {
        QJsonObject o = v.toObject();
        o.insert(u"damages"_s, storedDamages(o.value(u"damages"_s)));
        data.append(o);
    }
    return jsonReply({{u"data"_s, data}});
}

Reply inspections(Call& c)
{
    const qint64 id = c.queryId();
    contractRaw(c.db, c.agencyId, id);
    // Clients get the reports without the disk paths.
    return jsonReply({{u"data"_s, publicReports(inspectionReports(c, id))}});
}

Reply damageReportReply(Call& c)
{
    const qint64 id = c.queryId();
    const QJsonObject k = contract(c.db, c.agencyId, id);
    // The reports keep their disk paths here so the PDF can read each signature.
    const QJsonArray reports = inspectionReports(c, id);
    return pdfReply(damageReportPdf(agencyHeader(c), k, reports, signatures(reports)),
                    "etat_" + std::to_string(id) + ".pdf");
}

} // namespace

void addContractRoutes(Router& r)
{
    r.post(u"/agency/quick_contract.php"_s, quickContract);
    r.post(u"/agency/payments.php"_s, createPayment);
    r.post(u"/agency/contract_return.php"_s, returnCar);
    r.post(u"/agency/contract_extend.php"_s, extend);
    r.post(u"/agency/contract_swap_car.php"_s, swapCar);
    r.patch(u"/agency/contract_notes.php"_s, notes);
    r.post(u"/agency/contract_deposit_refund.php"_s, refundDeposit);
    r.get(u"/agency/contract_pdf.php"_s, contractPdfReply);
    r.post(u"/agency/contract_damage.php"_s, addInspectionPhotos);
    r.get(u"/agency/contract_damage.php"_s, inspections);
    r.get(u"/agency/contract_damage_pdf.php"_s, damageReportReply);
    r.get(u"/agency/car_damages.php"_s, carDamages);
    // payments.php answers GET with this list and POST with createPayment. The total rounds the
    // summed amounts to 2 decimals.
    addList(r, u"/agency/payments.php"_s,
            ListSpec{
                .select = u"SELECT p.id, p.contract_id, k.contract_number, p.amount_c / 100.0 AS amount, p.method, p.date, "
                            "p.notes, p.source, p.created_at FROM payments p JOIN contracts k ON k.id = p.contract_id "
                            "WHERE p.agency_id = ?1"_s,
                .orderBy = u"p.id DESC"_s,
                .sorts = {},
                .summary = u"COUNT(*) AS count, ROUND(COALESCE(SUM(t.amount), 0), 2) AS total"_s,
                .bools = {},
                .filter =
                    [](const Call& c, QString& where, Params& p) {
                        // Narrows the list to one contract when a contract_id is given.
                        filterId(c, where, p, u"contract_id"_s, u"p.contract_id"_s);
                    },
            });
}

} // namespace quillmar::server
