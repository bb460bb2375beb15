// Cars, customers and reservation decisions.
#include "lists.h"
#include "records.h"
#include "server.h"

#include <QJsonArray>

namespace quillmar::server {

namespace {

using namespace records;

QString S(const char* s)
{
    return QString::fromUtf8(s);
}

const QStringList kFuelTypes{S("essence"), S("diesel"), S("hybride"), S("electrique")};
const QStringList kGearboxes{S("manuelle"), S("automatique")};

void checkPlateFree(Db& db, qint64 agencyId, const QString& plate, qint64 exceptId = 0)
{
    if (db.integer(S("SELECT id FROM cars WHERE agency_id = ?1 AND registration_number = ?2 AND deleted = 0 AND id != ?3"),
                   {agencyId, plate, exceptId}))
        fail(422, S("duplicate_registration"), S("Une voiture avec cette immatriculation existe déjà."),
             {{S("field"), S("registration_number")}});
}

QJsonObject carJson(Db& db, qint64 agencyId, qint64 id)
{
    return db.row(kCarSelect + S(" AND id = ?4"), {agencyId, QString(), QString(), id}).value_or(QJsonObject{});
}

Reply createCar(Call& c)
{
    const QString brand = field::requiredText(c.arg(S("brand")), S("brand"), 60);
    const QString model = field::requiredText(c.arg(S("model")), S("model"), 60);
    const QString plate = field::requiredText(c.arg(S("registration_number")), S("registration_number"), 30);
    const qint64 price = field::requiredMoney(c.arg(S("price_per_day")), S("price_per_day"));
    const auto year = field::integer(c.arg(S("year")), S("year"), 1950, 2100);
    const auto seats = field::integer(c.arg(S("seats")), S("seats"), 1, 60);
    const auto doors = field::integer(c.arg(S("doors")), S("doors"), 1, 10);
    const QString fuel = field::choice(c.arg(S("fuel_type")), S("fuel_type"), kFuelTypes, S("essence"));
    const QString gearbox = field::choice(c.arg(S("transmission")), S("transmission"), kGearboxes, S("manuelle"));
    checkPlateFree(c.db, c.agencyId, plate);
    const qint64 id = c.db.insert(
        S("INSERT INTO cars(agency_id, brand, model, year, registration_number, price_c, fuel_type, transmission, color, "
          "seats, doors, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, 'available', ?12)"),
        {c.agencyId, brand, model, year ? Param(*year) : Param(nullptr), plate, price, fuel, gearbox,
         field::text(c.arg(S("color")), S("color"), 40), seats ? Param(*seats) : Param(nullptr),
         doors ? Param(*doors) : Param(nullptr), nowIso()});
    return jsonReply({{S("id"), id}, {S("car"), carJson(c.db, c.agencyId, id)}, {S("message"), S("Voiture ajoutée.")}}, 201);
}

Reply updateCar(Call& c)
{
    const qint64 id = c.queryId();
    carRaw(c.db, c.agencyId, id);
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
        const QString key = S(col.key);
        if (!c.body.contains(key))
            continue;
        const QJsonValue v = c.arg(key);
        Param value(nullptr);
        switch (col.kind) {
        case Column::Text:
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
        if (col.required && std::holds_alternative<std::nullptr_t>(value.value))
            invalid(key, S("Le champ « %1 » ne peut pas être vidé.").arg(key));
        // The column name comes from the table above, never from the request.
        c.db.run(S("UPDATE cars SET %1 = ?2 WHERE id = ?1").arg(S(col.column)), {id, value});
        ++changed;
    }
    if (changed == 0)
        fail(422, S("nothing_to_update"), S("Aucune modification à enregistrer."));
    return jsonReply({{S("id"), id}, {S("car"), carJson(c.db, c.agencyId, id)}, {S("message"), S("Voiture modifiée.")}});
}

bool carInUse(Db& db, qint64 id)
{
    return db.integer(S("SELECT 1 FROM contracts WHERE car_id = ?1 AND status = 'active' LIMIT 1"), {id}).has_value();
}

Reply setCarStatus(Call& c)
{
    const qint64 id = c.queryId();
    carRaw(c.db, c.agencyId, id);
    const QString status = field::choice(c.arg(S("status")), S("status"), {S("available"), S("maintenance")});
    if (carInUse(c.db, id))
        fail(409, S("car_rented"), S("Cette voiture est en location : enregistrez d'abord son retour."));
    c.db.run(S("UPDATE cars SET status = ?2 WHERE id = ?1"), {id, status});
    return jsonReply({{S("id"), id}, {S("status"), status}, {S("message"), S("État de la voiture modifié.")}});
}

Reply deleteCar(Call& c)
{
    const qint64 id = c.queryId();
    carRaw(c.db, c.agencyId, id);
    if (carInUse(c.db, id))
        fail(409, S("car_rented"), S("Cette voiture est en location : elle ne peut pas être supprimée."));
    c.db.run(S("UPDATE cars SET deleted = 1 WHERE id = ?1"), {id});
    return jsonReply({{S("id"), id}, {S("message"), S("Voiture supprimée.")}});
}

QJsonObject customerJson(Db& db, qint64 agencyId, qint64 id)
{
    return db.row(kCustomerSelect + S(" AND cu.id = ?4"), {agencyId, QString(), QString(), id}, {S("is_blacklisted")})
        .value_or(QJsonObject{});
}

void checkCinFree(Db& db, qint64 agencyId, const std::optional<QString>& cin, qint64 exceptId = 0)
{
    if (cin && !cin->startsWith(QLatin1String("TMP-"))
        && db.integer(S("SELECT id FROM customers WHERE agency_id = ?1 AND cin = ?2 AND id != ?3"), {agencyId, *cin, exceptId}))
        fail(422, S("duplicate_cin"), S("Un client avec ce CIN existe déjà."), {{S("field"), S("cin")}});
}

Reply createCustomer(Call& c)
{
    const QString first = field::requiredText(c.arg(S("first_name")), S("first_name"), 100);
    const QString last = field::requiredText(c.arg(S("last_name")), S("last_name"), 100);
    const QString phone = field::requiredText(c.arg(S("phone")), S("phone"), 40);
    const auto cin = field::text(c.arg(S("cin")), S("cin"), 40);
    const auto passport = field::text(c.arg(S("passport_number")), S("passport_number"), 40);
    if (!cin && !passport)
        invalid(S("cin"), S("Indiquez le CIN ou le numéro de passeport."));
    checkCinFree(c.db, c.agencyId, cin);
    const auto birth = field::date(c.arg(S("birth_date")), S("birth_date"));
    const auto license = field::date(c.arg(S("license_date")), S("license_date"));
    const qint64 id = c.db.insert(
        S("INSERT INTO customers(agency_id, first_name, last_name, phone, email, cin, passport_number, birth_date, "
          "license_number, license_date, address, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"),
        {c.agencyId, first, last, phone, field::text(c.arg(S("email")), S("email"), 200), cin, passport,
         birth ? Param(birth->toString(Qt::ISODate)) : Param(nullptr),
         field::text(c.arg(S("license_number")), S("license_number"), 40),
         license ? Param(license->toString(Qt::ISODate)) : Param(nullptr),
         field::text(c.arg(S("address")), S("address"), 300), nowIso()});
    return jsonReply({{S("id"), id}, {S("customer"), customerJson(c.db, c.agencyId, id)}, {S("message"), S("Client ajouté.")}},
                     201);
}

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
        c.db.run(S("UPDATE customers SET %1 = ?2 WHERE id = ?1").arg(S(column)), {id, value});
        ++changed;
    };
    for (const char* k : required)
        if (c.body.contains(S(k)))
            set(k, field::requiredText(c.arg(S(k)), S(k), 100));
    for (const char* k : optional)
        if (c.body.contains(S(k))) {
            const auto v = field::text(c.arg(S(k)), S(k), 300);
            if (QLatin1String(k) == QLatin1String("cin"))
                checkCinFree(c.db, c.agencyId, v, id);
            set(k, v);
        }
    for (const char* k : dates)
        if (c.body.contains(S(k))) {
            const auto d = field::date(c.arg(S(k)), S(k));
            set(k, d ? Param(d->toString(Qt::ISODate)) : Param(nullptr));
        }
    if (changed == 0)
        fail(422, S("nothing_to_update"), S("Aucune modification à enregistrer."));
    return jsonReply({{S("id"), id}, {S("customer"), customerJson(c.db, c.agencyId, id)}, {S("message"), S("Client modifié.")}});
}

Reply blacklist(Call& c)
{
    const qint64 id = c.queryId();
    customerRaw(c.db, c.agencyId, id);
    const QString action = c.q(S("action"));
    if (action == QLatin1String("blacklist")) {
        const QString reason = field::requiredText(c.arg(S("reason")), S("reason"), 500);
        c.db.run(S("UPDATE customers SET is_blacklisted = 1, blacklist_reason = ?2 WHERE id = ?1"), {id, reason});
    } else if (action == QLatin1String("unblacklist")) {
        c.db.run(S("UPDATE customers SET is_blacklisted = 0, blacklist_reason = NULL WHERE id = ?1"), {id});
    } else {
        fail(400, S("invalid_parameter"), S("Le paramètre « action » est invalide."));
    }
    return jsonReply({{S("id"), id}, {S("customer"), customerJson(c.db, c.agencyId, id)}});
}

Reply history(Call& c)
{
    const qint64 id = c.queryId();
    customerRaw(c.db, c.agencyId, id);
    const QJsonArray rows = c.db.rows(
        S("SELECT k.id, k.contract_number, TRIM(ca.brand || ' ' || ca.model) AS car, ca.registration_number AS registration, "
          "k.start_date, k.cur_end_date AS end_date, k.status, k.total_c / 100.0 AS total FROM contracts k "
          "JOIN cars ca ON ca.id = k.car_id WHERE k.customer_id = ?1 AND k.agency_id = ?2 ORDER BY k.start_date DESC"),
        {id, c.agencyId});
    return jsonReply({{S("data"), rows}});
}

Reply reservationAction(Call& c)
{
    const qint64 id = c.queryId();
    const auto row = c.db.row(S("SELECT status FROM reservations WHERE id = ?1 AND agency_id = ?2"), {id, c.agencyId});
    if (!row)
        notFound(S("Réservation introuvable."));
    const QString from = row->value(S("status")).toString();
    const QString action = c.q(S("action"));
    QString to;
    if (action == QLatin1String("approve") && from == QLatin1String("en_attente"))
        to = S("validee");
    else if (action == QLatin1String("reject") && from == QLatin1String("en_attente"))
        to = S("annulee");
    else if (action == QLatin1String("complete") && from == QLatin1String("validee"))
        to = S("terminee");
    else if (action != QLatin1String("approve") && action != QLatin1String("reject") && action != QLatin1String("complete"))
        fail(400, S("invalid_parameter"), S("Le paramètre « action » est invalide."));
    else
        fail(409, S("invalid_transition"), S("Cette réservation ne peut plus recevoir cette décision."));
    c.db.run(S("UPDATE reservations SET status = ?2 WHERE id = ?1"), {id, to});
    return jsonReply({{S("id"), id}, {S("status"), to}});
}

} // namespace

void addFleetRoutes(Router& r)
{
    r.post(S("/agency/cars.php"), createCar);
    r.patch(S("/agency/cars.php"), updateCar);
    r.del(S("/agency/cars.php"), deleteCar);
    r.patch(S("/agency/car_status.php"), setCarStatus);
    r.post(S("/agency/customers.php"), createCustomer);
    r.patch(S("/agency/customers.php"), updateCustomer);
    r.post(S("/agency/customer_blacklist.php"), blacklist);
    r.get(S("/agency/customer_history.php"), history);
    r.post(S("/agency/reservation_action.php"), reservationAction);
}

} // namespace quillmar::server
