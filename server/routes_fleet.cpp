// Cars, customers and reservation decisions.
#include "lists.h"
#include "records.h"
#include "server.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace quillmar::server {

namespace {

using namespace records;


// Accepted fuel_type values; createCar stores the first one, essence, when the request gives none.
const QStringList kFuelTypes{u"essence"_s, u"diesel"_s, u"hybride"_s, u"electrique"_s};
// Accepted transmission values; createCar falls back to the first one, manuelle, when none is
// given.
const QStringList kGearboxes{u"manuelle"_s, u"automatique"_s};

// Refuses a registration number already held by another car of the same agency, with a 422 that
// names the field. Soft-deleted cars are ignored, so deleting a car frees its plate. exceptId lets
// a car keep its own plate; createCar passes the default 0.
void checkPlateFree(Db& db, qint64 agencyId, const QString& plate, qint64 exceptId = 0)
{
    if (db.integer(u"SELECT id FROM cars WHERE agency_id = ?1 AND registration_number = ?2 AND deleted = 0 AND id != ?3"_s,
                   {agencyId, plate, exceptId}))
        fail(422, u"duplicate_registration"_s, u"Une voiture avec cette immatriculation existe déjà."_s,
             {{u"field"_s, u"registration_number"_s}});
}

// Rebuilds a car's reply JSON from kCarSelect, narrowed to one id through the fourth placeholder;
// the two empty strings fill the second and third placeholders. An id the agency does not own
// yields an empty object rather than an error.
QJsonObject carJson(Db& db, qint64 agencyId, qint64 id)
{
    return db.row(kCarSelect + u" AND id = ?4"_s, {agencyId, QString(), QString(), id}).value_or(QJsonObject{});
}

// Every field is validated before the database is touched, so a bad value fails without a partial
// insert, and the plate check comes after the field checks. Year, seats and doors are optional and
// stored as NULL when absent. Each new car starts as available, and the reply is a 201 carrying
// the stored row.
Reply createCar(Call& c)
{
    const QString brand = field::requiredText(c.arg(u"brand"_s), u"brand"_s, 60);
    const QString model = field::requiredText(c.arg(u"model"_s), u"model"_s, 60);
    const QString plate = field::requiredText(c.arg(u"registration_number"_s), u"registration_number"_s, 30);
    const qint64 price = field::requiredMoney(c.arg(u"price_per_day"_s), u"price_per_day"_s);
    const auto year = field::integer(c.arg(u"year"_s), u"year"_s, 1950, 2100);
    const auto seats = field::integer(c.arg(u"seats"_s), u"seats"_s, 1, 60);
    const auto doors = field::integer(c.arg(u"doors"_s), u"doors"_s, 1, 10);
    const QString fuel = field::choice(c.arg(u"fuel_type"_s), u"fuel_type"_s, kFuelTypes, u"essence"_s);
    const QString gearbox = field::choice(c.arg(u"transmission"_s), u"transmission"_s, kGearboxes, u"manuelle"_s);
    checkPlateFree(c.db, c.agencyId, plate);
    // The values follow the column list in order; status is a literal in the SQL, which leaves
    // twelve placeholders for thirteen columns.
    const qint64 id = c.db.insert(
        u"INSERT INTO cars(agency_id, brand, model, year, registration_number, price_c, fuel_type, transmission, color, "
          "seats, doors, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 'available', ?12)"_s,
        {c.agencyId, brand, model, year ? Param(*year) : Param(nullptr), plate, price, fuel, gearbox,
         field::text(c.arg(u"color"_s), u"color"_s, 40), seats ? Param(*seats) : Param(nullptr),
         doors ? Param(*doors) : Param(nullptr), nowIso()});
    return jsonReply({{u"id"_s, id}, {u"car"_s, carJson(c.db, c.agencyId, id)}, {u"message"_s, u"Voiture ajoutée."_s}}, 201);
}

// Applies a partial update in which only keys present in the body are touched, each by its own
// UPDATE, in the order of the table below. A key sent null or empty clears its column, unless that
// column is marked required, which raises a validation error instead. Registration number, fuel,
// transmission, seats and doors are not in the table, so they cannot be changed here.
Reply updateCar(Call& c)
{
    const qint64 id = c.queryId();
    // Looks the car up within the agency before any write; the returned row itself is not used.
    carRaw(c.db, c.agencyId, id);
    // Maps a request key to a cars column, the parser to apply and whether the column may be
    // cleared.
    struct Column {
        const char* key;
        const char* column;
        enum { Text, Money, Year, Date } kind;
        bool required;
    };
    static const Column columns[] = {
        {"brand", "brand", Column::Text, true},
        {"model", "model", Column::Text, true},
        {"price_per_day", "price_c", Column::Money, true},
        {"year", "year", Column::Year, false},
        {"weekly_price", "weekly_c", Column::Money, false},
        {"monthly_price", "monthly_c", Column::Money, false},
        {"insurance_expiry", "insurance_expiry", Column::Date, false},
        {"technical_inspection_expiry", "technical_inspection_expiry", Column::Date, false},
        {"registration_expiry", "registration_expiry", Column::Date, false},
        {"vignette_expiry", "vignette_expiry", Column::Date, false},
        {"color", "color", Column::Text, false},
    };
    int changed = 0;
    for (const Column& col : columns) {
        const QString key = QString::fromUtf8(col.key);
        if (!c.body.contains(key))
            continue;
        const QJsonValue v = c.arg(key);
        // Starts as NULL, so a field helper that returns nothing turns into a cleared column.
        Param value(nullptr);
        switch (col.kind) {
        case Column::Text:
            // Every text column, color included, is capped at 60 characters here.
            value = field::text(v, key, 60);
            break;
        case Column::Money:
            if (auto m = field::money(v, key))
                value = *m;
            break;
        case Column::Year:
            if (auto y = field::integer(v, key, 1950, 2100))
                value = *y;
            break;
        case Column::Date:
            if (auto d = field::date(v, key))
                value = d->toString(Qt::ISODate);
            break;
        }
        // Required columns are checked after parsing: a key that is present but empty arrives here
        // as NULL and is refused.
        if (col.required && std::holds_alternative<std::nullptr_t>(value.value))
            invalid(key, u"Le champ « %1 » ne peut pas être vidé."_s.arg(key));
        // The column name comes from the table above, never from the request.
        c.db.run(u"UPDATE cars SET %1 = ?2 WHERE id = ?1"_s.arg(QString::fromUtf8(col.column)), {id, value});
        ++changed;
    }
    // Zero means the body named none of the table's keys, so a body holding only unknown keys is
    // refused as having nothing to update.
    if (changed == 0)
        fail(422, u"nothing_to_update"_s, u"Aucune modification à enregistrer."_s);
    return jsonReply({{u"id"_s, id}, {u"car"_s, carJson(c.db, c.agencyId, id)}, {u"message"_s, u"Voiture modifiée."_s}});
}

// A car counts as in use only while some contract on it is active; contracts in other states do
// not block.
bool carInUse(Db& db, qint64 id)
{
    return db.integer(u"SELECT 1 FROM contracts WHERE car_id = ?1 AND status = 'active' LIMIT 1"_s, {id}).has_value();
}

// Switches a car between available and maintenance only; the choice helper refuses any other
// value. A car with an active contract gets a 409, so the rental must be closed before its status
// can change.
Reply setCarStatus(Call& c)
{
    const qint64 id = c.queryId();
    carRaw(c.db, c.agencyId, id);
    const QString status = field::choice(c.arg(u"status"_s), u"status"_s, {u"available"_s, u"maintenance"_s});
    if (carInUse(c.db, id))
        fail(409, u"car_rented"_s, u"Cette voiture est en location : enregistrez d'abord son retour."_s);
    c.db.run(u"UPDATE cars SET status = ?2 WHERE id = ?1"_s, {id, status});
    return jsonReply({{u"id"_s, id}, {u"status"_s, status}, {u"message"_s, u"État de la voiture modifié."_s}});
}

// Soft-deletes the car: the row stays with its deleted flag set, and the request is refused with a
// 409 while the car is rented. The flag also takes the car out of the plate check and out of the
// GPS position and rule lists, which join on deleted = 0.
Reply deleteCar(Call& c)
{
    const qint64 id = c.queryId();
    carRaw(c.db, c.agencyId, id);
    if (carInUse(c.db, id))
        fail(409, u"car_rented"_s, u"Cette voiture est en location : elle ne peut pas être supprimée."_s);
    c.db.run(u"UPDATE cars SET deleted = 1 WHERE id = ?1"_s, {id});
    return jsonReply({{u"id"_s, id}, {u"message"_s, u"Voiture supprimée."_s}});
}

// Same pattern as carJson, but over kCustomerSelect, with is_blacklisted named in the boolean
// column list; an unknown id gives an empty object.
QJsonObject customerJson(Db& db, qint64 agencyId, qint64 id)
{
    return db.row(kCustomerSelect + u" AND cu.id = ?4"_s, {agencyId, QString(), QString(), id}, {u"is_blacklisted"_s})
        .value_or(QJsonObject{});
}

// Refuses a CIN already used by another customer of the agency. An absent CIN skips the check, and
// so does any CIN starting with TMP-, so several customers may share a TMP- value. exceptId keeps
// a customer from clashing with its own row.
void checkCinFree(Db& db, qint64 agencyId, const std::optional<QString>& cin, qint64 exceptId = 0)
{
    if (cin && !cin->startsWith(QLatin1String("TMP-"))
        && db.integer(u"SELECT id FROM customers WHERE agency_id = ?1 AND cin = ?2 AND id != ?3"_s, {agencyId, *cin, exceptId}))
        fail(422, u"duplicate_cin"_s, u"Un client avec ce CIN existe déjà."_s, {{u"field"_s, u"cin"_s}});
}

// First name, last name and phone are required, together with at least one of CIN or passport
// number. Dates are validated and stored in ISO form, or as NULL. Only the address may span
// several lines, and the reply is a 201 with the stored customer.
Reply createCustomer(Call& c)
{
    const QString first = field::requiredText(c.arg(u"first_name"_s), u"first_name"_s, 100);
    const QString last = field::requiredText(c.arg(u"last_name"_s), u"last_name"_s, 100);
    const QString phone = field::requiredText(c.arg(u"phone"_s), u"phone"_s, 40);
    const auto cin = field::text(c.arg(u"cin"_s), u"cin"_s, 40);
    const auto passport = field::text(c.arg(u"passport_number"_s), u"passport_number"_s, 40);
    if (!cin && !passport)
        invalid(u"cin"_s, u"Indiquez le CIN ou le numéro de passeport."_s);
    checkCinFree(c.db, c.agencyId, cin);
    const auto birth = field::date(c.arg(u"birth_date"_s), u"birth_date"_s);
    const auto license = field::date(c.arg(u"license_date"_s), u"license_date"_s);
    const qint64 id = c.db.insert(
        u"INSERT INTO customers(agency_id, first_name, last_name, phone, email, cin, passport_number, birth_date, "
          "license_number, license_date, address, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"_s,
        {c.agencyId, first, last, phone, field::text(c.arg(u"email"_s), u"email"_s, 200), cin, passport,
         birth ? Param(birth->toString(Qt::ISODate)) : Param(nullptr),
         field::text(c.arg(u"license_number"_s), u"license_number"_s, 40),
         license ? Param(license->toString(Qt::ISODate)) : Param(nullptr),
         field::text(c.arg(u"address"_s), u"address"_s, 300, field::Lines::Many), nowIso()});
    return jsonReply({{u"id"_s, id}, {u"customer"_s, customerJson(c.db, c.agencyId, id)}, {u"message"_s, u"Client ajouté."_s}},
                     201);
}

// Partial update over three key lists. The required names and phone cannot be emptied, while
// optional texts and dates are cleared when sent empty. Each present key is written at once
// through set, so the CIN check runs before the cin column changes.
Reply updateCustomer(Call& c)
{
    const qint64 id = c.queryId();
    customerRaw(c.db, c.agencyId, id);
    static const char* required[] = {"first_name", "last_name", "phone"};
    static const char* optional[] = {"email", "cin", "passport_number", "license_number", "address"};
    static const char* dates[] = {"birth_date", "license_date"};
    int changed = 0;
    const auto set = [&](const char* column, const Param& value) {
        // Column names come from the lists above, never from the request.
        c.db.run(u"UPDATE customers SET %1 = ?2 WHERE id = ?1"_s.arg(QString::fromUtf8(column)), {id, value});
        ++changed;
    };
    for (const char* k : required)
        if (c.body.contains(QString::fromUtf8(k)))
            set(k, field::requiredText(c.arg(QString::fromUtf8(k)), QString::fromUtf8(k), 100));
    for (const char* k : optional)
        if (c.body.contains(QString::fromUtf8(k))) {
            // All optional texts, email included, share a 300-character cap; only address keeps
            // its line breaks.
            const auto v = field::text(c.arg(QString::fromUtf8(k)), QString::fromUtf8(k), 300,
                                       QLatin1String(k) == QLatin1String("address") ? field::Lines::Many : field::Lines::One);
            if (QLatin1String(k) == QLatin1String("cin"))
                checkCinFree(c.db, c.agencyId, v, id);
            set(k, v);
        }
    for (const char* k : dates)
        if (c.body.contains(QString::fromUtf8(k))) {
            const auto d = field::date(c.arg(QString::fromUtf8(k)), QString::fromUtf8(k));
            set(k, d ? Param(d->toString(Qt::ISODate)) : Param(nullptr));
        }
    if (changed == 0)
        fail(422, u"nothing_to_update"_s, u"Aucune modification à enregistrer."_s);
    // A customer keeps an identity number: clearing both is refused (the write is rolled back).
    const QJsonObject after = customerRaw(c.db, c.agencyId, id);
    if (after.value(u"cin"_s).toString().isEmpty() && after.value(u"passport_number"_s).toString().isEmpty())
        invalid(u"cin"_s, u"Indiquez le CIN ou le numéro de passeport."_s);
    return jsonReply({{u"id"_s, id}, {u"customer"_s, customerJson(c.db, c.agencyId, id)}, {u"message"_s, u"Client modifié."_s}});
}

// The action query parameter chooses the direction. blacklist needs a reason of up to 500
// characters, and unblacklist clears both the flag and the stored reason. Any other action is a
// 400, and the reply carries the customer as re-read after the change.
Reply blacklist(Call& c)
{
    const qint64 id = c.queryId();
    customerRaw(c.db, c.agencyId, id);
    const QString action = c.q(u"action"_s);
    if (action == QLatin1String("blacklist")) {
        const QString reason = field::requiredText(c.arg(u"reason"_s), u"reason"_s, 500, field::Lines::Many);
        c.db.run(u"UPDATE customers SET is_blacklisted = 1, blacklist_reason = ?2 WHERE id = ?1"_s, {id, reason});
    } else if (action == QLatin1String("unblacklist")) {
        c.db.run(u"UPDATE customers SET is_blacklisted = 0, blacklist_reason = NULL WHERE id = ?1"_s, {id});
    } else {
        fail(400, u"invalid_parameter"_s, u"Le paramètre « action » est invalide."_s);
    }
    return jsonReply({{u"id"_s, id}, {u"customer"_s, customerJson(c.db, c.agencyId, id)}});
}

// Lists every contract of the customer in this agency, newest start first, with the car's name and
// plate. end_date is the contract's current end date. total divides the stored value by 100, so
// 12550 becomes 125.5.
Reply history(Call& c)
{
    const qint64 id = c.queryId();
    customerRaw(c.db, c.agencyId, id);
    const QJsonArray rows = c.db.rows(
        u"SELECT k.id, k.contract_number, TRIM(ca.brand || ' ' || ca.model) AS car, ca.registration_number AS registration, "
          "k.start_date, k.cur_end_date AS end_date, k.status, k.total_c / 100.0 AS total FROM contracts k "
          "JOIN cars ca ON ca.id = k.car_id WHERE k.customer_id = ?1 AND k.agency_id = ?2 ORDER BY k.start_date DESC"_s,
        {id, c.agencyId});
    return jsonReply({{u"data"_s, rows}});
}

// Moves a reservation along three allowed transitions. approve and reject act only on en_attente,
// giving validee and annulee, and complete acts only on validee, giving terminee. An unknown
// action is a 400 whatever the state. A known action on the wrong state, such as approve on
// terminee, is a 409.
Reply reservationAction(Call& c)
{
    const qint64 id = c.queryId();
    const auto row = c.db.row(u"SELECT status FROM reservations WHERE id = ?1 AND agency_id = ?2"_s, {id, c.agencyId});
    // The lookup is scoped to the agency, so another agency's reservation reads as not found.
    if (!row)
        notFound(u"Réservation introuvable."_s);
    const QString from = row->value(u"status"_s).toString();
    const QString action = c.q(u"action"_s);
    QString to;
    if (action == QLatin1String("approve") && from == QLatin1String("en_attente"))
        to = u"validee"_s;
    else if (action == QLatin1String("reject") && from == QLatin1String("en_attente"))
        to = u"annulee"_s;
    else if (action == QLatin1String("complete") && from == QLatin1String("validee"))
        to = u"terminee"_s;
    else if (action != QLatin1String("approve") && action != QLatin1String("reject") && action != QLatin1String("complete"))
        fail(400, u"invalid_parameter"_s, u"Le paramètre « action » est invalide."_s);
    else
        fail(409, u"invalid_transition"_s, u"Cette réservation ne peut plus recevoir cette décision."_s);
    // Reached only through a matching transition, because every other branch ends in fail.
    c.db.run(u"UPDATE reservations SET status = ?2 WHERE id = ?1"_s, {id, to});
    return jsonReply({{u"id"_s, id}, {u"status"_s, to}});
}

} // namespace

// Binds the handlers to their paths; one path takes different handlers per method, as cars.php and
// customers.php do.
void addFleetRoutes(Router& r)
{
    r.post(u"/agency/cars.php"_s, createCar);
    r.patch(u"/agency/cars.php"_s, updateCar);
    r.del(u"/agency/cars.php"_s, deleteCar);
    r.patch(u"/agency/car_status.php"_s, setCarStatus);
    r.post(u"/agency/customers.php"_s, createCustomer);
    r.patch(u"/agency/customers.php"_s, updateCustomer);
    r.post(u"/agency/customer_blacklist.php"_s, blacklist);
    r.get(u"/agency/customer_history.php"_s, history);
    r.post(u"/agency/reservation_action.php"_s, reservationAction);
}

} // namespace quillmar::server
