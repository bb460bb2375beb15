// Contracts: quick creation, payments, return, extension, car swap, notes,
// deposit refund, the contract PDF and the inspection photos.
#include "crypto.h"
#include "lists.h"
#include "pdf.h"
#include "records.h"
#include "server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

namespace quillmar::server {

namespace {

using namespace records;

QString S(const char* s)
{
    return QString::fromUtf8(s);
}

QJsonObject openContract(Call& c, qint64 id)
{
    QJsonObject k = contractRaw(c.db, c.agencyId, id);
    const QString status = k.value(S("status")).toString();
    if (status != QLatin1String("active"))
        fail(409, S("contract_closed"),
             status == QLatin1String("annulee") ? S("Ce contrat est annulé.") : S("Ce contrat est déjà clôturé."));
    return k;
}

/// Frees a car that no other open contract holds.
void releaseCar(Db& db, qint64 carId, qint64 contractId)
{
    db.run(S("UPDATE cars SET status = 'available' WHERE id = ?1 AND status = 'rented' AND NOT EXISTS "
             "(SELECT 1 FROM contracts WHERE car_id = ?1 AND status = 'active' AND id != ?2)"),
           {carId, contractId});
}

Reply withContract(Call& c, qint64 contractId, QJsonObject answer, int status = 200)
{
    answer.insert(S("contract"), contract(c.db, c.agencyId, contractId));
    return jsonReply(answer, status);
}

Reply createPayment(Call& c)
{
    const qint64 contractId = field::requiredId(c.arg(S("contract_id")), S("contract_id"));
    const QJsonObject k = contractRaw(c.db, c.agencyId, contractId);
    if (k.value(S("status")).toString() == QLatin1String("annulee"))
        fail(409, S("contract_closed"), S("Ce contrat est annulé."));
    const qint64 cents = field::requiredMoney(c.arg(S("amount")), S("amount"));
    const QString method = field::choice(c.arg(S("method")), S("method"), kPaymentMethods, S("especes"));
    const QString date = field::date(c.arg(S("date")), S("date")).value_or(QDate::currentDate()).toString(Qt::ISODate);
    const qint64 id = takePayment(c.db, c.agencyId, k, cents, method, date,
                                  field::text(c.arg(S("notes")), S("notes")), S("payment"));
    return withContract(c, contractId,
                        {{S("id"), id}, {S("contract_id"), contractId}, {S("message"), S("Paiement enregistré.")}}, 201);
}

Reply returnCar(Call& c)
{
    const qint64 id = c.queryId();
    const QJsonObject k = openContract(c, id);
    const QDate returnDate = field::requiredDate(c.arg(S("return_date")), S("return_date"));
    if (returnDate < QDate::fromString(k.value(S("start_date")).toString(), Qt::ISODate))
        invalid(S("return_date"), S("La date de retour est antérieure au départ."));
    const QString returnTime = field::time(c.arg(S("return_time")), S("return_time")).value_or(S("18:00"));
    const auto km = field::integer(c.arg(S("return_km")), S("return_km"), 0, 10'000'000);
    const QJsonValue kmDepart = k.value(S("km_depart"));
    if (km && !kmDepart.isNull() && *km < kmDepart.toInteger())
        invalid(S("return_km"), S("Le kilométrage au retour est inférieur à celui du départ."));
    const QString fuel = field::choice(c.arg(S("fuel_level")), S("fuel_level"), kFuelLevels, S("plein"));
    const qint64 extra = field::money(c.arg(S("extra_charges")), S("extra_charges")).value_or(0);
    const qint64 payNow = field::money(c.arg(S("payment_now")), S("payment_now")).value_or(0);
    const QString method = field::choice(c.arg(S("payment_method")), S("payment_method"), kPaymentMethods, S("especes"));

    c.db.run(S("UPDATE contracts SET status = 'terminee', return_date = ?2, return_time = ?3, km_return = ?4, "
               "fuel_return = ?5, extra_c = extra_c + ?6, total_c = total_c + ?6, extra_reason = COALESCE(?7, extra_reason), "
               "exterior_notes = ?8, interior_notes = ?9, general_notes = ?10 WHERE id = ?1"),
             {id, returnDate.toString(Qt::ISODate), returnTime, km ? Param(*km) : Param(nullptr), fuel, extra,
              field::text(c.arg(S("extra_reason")), S("extra_reason")),
              field::text(c.arg(S("exterior_notes")), S("exterior_notes")),
              field::text(c.arg(S("interior_notes")), S("interior_notes")),
              field::text(c.arg(S("general_notes")), S("general_notes"))});
    const qint64 carId = k.value(S("car_id")).toInteger();
    if (km)
        c.db.run(S("UPDATE cars SET mileage = MAX(mileage, ?2) WHERE id = ?1"), {carId, *km});
    releaseCar(c.db, carId, id);
    if (payNow > 0)
        takePayment(c.db, c.agencyId, contractRaw(c.db, c.agencyId, id), payNow, method,
                    returnDate.toString(Qt::ISODate), std::nullopt, S("return"));
    return withContract(c, id, {{S("id"), id}, {S("message"), S("Retour enregistré.")}});
}

Reply extend(Call& c)
{
    const qint64 id = c.queryId();
    const QJsonObject k = openContract(c, id);
    const qint64 days = *[&] {
        auto d = field::integer(c.arg(S("days_to_add")), S("days_to_add"), 1, 365);
        if (!d)
            invalid(S("days_to_add"), S("Le champ « days_to_add » est obligatoire."));
        return d;
    }();
    const QString curEnd = k.value(S("cur_end_date")).toString();
    if (const auto expected = field::date(c.arg(S("current_end_date")), S("current_end_date"));
        expected && expected->toString(Qt::ISODate) != curEnd)
        fail(409, S("end_date_changed"),
             S("La fin du contrat a changé entre-temps (%1). Vérifiez la prolongation.").arg(curEnd),
             {{S("current_end_date"), curEnd}});
    const QString endTime = field::time(c.arg(S("new_end_time")), S("new_end_time"))
                                .value_or(k.value(S("cur_end_time")).toString());
    const auto custom = field::money(c.arg(S("custom_price_per_day")), S("custom_price_per_day"));
    if (custom && *custom <= 0)
        invalid(S("custom_price_per_day"), S("Le prix par jour doit être supérieur à 0."));
    const qint64 price = custom.value_or(k.value(S("price_c")).toInteger());
    const qint64 discount = field::money(c.arg(S("discount_amount")), S("discount_amount")).value_or(0);
    const qint64 amount = days * price - discount;
    if (amount < 0)
        invalid(S("discount_amount"), S("La remise dépasse le montant de la prolongation."));
    const QString newEnd = QDate::fromString(curEnd, Qt::ISODate).addDays(days).toString(Qt::ISODate);
    const qint64 carId = k.value(S("car_id")).toInteger();
    if (carBusy(c.db, carId, curEnd, newEnd, id))
        fail(409, S("car_unavailable"), S("La voiture est déjà louée sur la période de prolongation."));
    const qint64 payNow = field::money(c.arg(S("payment_amount")), S("payment_amount")).value_or(0);
    const QString method = field::choice(c.arg(S("payment_method")), S("payment_method"), kPaymentMethods, S("especes"));

    c.db.run(S("UPDATE contracts SET cur_end_date = ?2, cur_end_time = ?3, days = days + ?4, total_c = total_c + ?5, "
               "discount_c = discount_c + ?6 WHERE id = ?1"),
             {id, newEnd, endTime, days, amount, discount});
    const qint64 extId = c.db.insert(
        S("INSERT INTO contract_extensions(contract_id, days_added, old_end_date, new_end_date, price_c, discount_c, "
          "discount_reason, amount_c, notes, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"),
        {id, days, curEnd, newEnd, price, discount, field::text(c.arg(S("discount_reason")), S("discount_reason")),
         amount, field::text(c.arg(S("notes")), S("notes")), nowIso()});
    if (payNow > 0)
        takePayment(c.db, c.agencyId, contractRaw(c.db, c.agencyId, id), payNow, method, todayText(), std::nullopt,
                    S("extension"));
    return withContract(c, id, {{S("id"), extId}, {S("contract_id"), id}, {S("message"), S("Prolongation enregistrée.")}},
                        201);
}

Reply swapCar(Call& c)
{
    const qint64 id = c.queryId();
    const QJsonObject k = openContract(c, id);
    const qint64 newCar = field::requiredId(c.arg(S("new_car_id")), S("new_car_id"));
    const qint64 oldCar = k.value(S("car_id")).toInteger();
    if (newCar == oldCar)
        invalid(S("new_car_id"), S("Choisissez une autre voiture que celle du contrat."));
    const QJsonObject car = carRaw(c.db, c.agencyId, newCar);
    // The new car is needed from today, or from the start of a contract that
    // has not begun yet; it is rented out only once the contract runs.
    const QString today = todayText();
    const QString start = k.value(S("start_date")).toString();
    const bool started = start <= today;
    if (car.value(S("status")).toString() != QLatin1String("available")
        || carBusy(c.db, newCar, started ? today : start, k.value(S("cur_end_date")).toString(), id))
        fail(409, S("car_unavailable"), S("Cette voiture n'est pas disponible."));
    c.db.run(S("UPDATE contracts SET car_id = ?2 WHERE id = ?1"), {id, newCar});
    releaseCar(c.db, oldCar, id);
    if (started)
        c.db.run(S("UPDATE cars SET status = 'rented' WHERE id = ?1"), {newCar});
    const qint64 swapId = c.db.insert(S("INSERT INTO contract_swaps(contract_id, old_car_id, new_car_id, reason, created_at) "
                                        "VALUES (?1, ?2, ?3, ?4, ?5)"),
                                      {id, oldCar, newCar, field::text(c.arg(S("reason")), S("reason")), nowIso()});
    return withContract(c, id, {{S("id"), swapId}, {S("contract_id"), id}, {S("message"), S("Voiture changée.")}}, 201);
}

Reply notes(Call& c)
{
    const qint64 id = c.queryId();
    contractRaw(c.db, c.agencyId, id);
    const QJsonValue v = c.arg(S("notes"));
    if (v.isUndefined())
        invalid(S("notes"), S("Le champ « notes » est obligatoire."));
    const QString text = field::text(v, S("notes"), 5000).value_or(QString());
    c.db.run(S("UPDATE contracts SET notes = ?2 WHERE id = ?1"), {id, text});
    return withContract(c, id, {{S("id"), id}, {S("message"), S("Notes enregistrées.")}});
}

Reply refundDeposit(Call& c)
{
    const qint64 id = c.queryId();
    const QJsonObject k = contractRaw(c.db, c.agencyId, id);
    const qint64 cents = field::requiredMoney(c.arg(S("amount")), S("amount"));
    const QString method = field::choice(c.arg(S("refund_method")), S("refund_method"), kPaymentMethods, S("especes"));
    const qint64 held = k.value(S("deposit_c")).toInteger() - k.value(S("deposit_refunded_c")).toInteger();
    if (cents > held)
        fail(422, S("amount_exceeds_deposit"),
             S("Le montant dépasse la caution restant à rendre (%1 DH).").arg(QString::number(dh(held), 'f', 2)),
             {{S("deposit_held"), dh(held)}});
    c.db.run(S("UPDATE contracts SET deposit_refunded_c = deposit_refunded_c + ?2 WHERE id = ?1"), {id, cents});
    QString description = S("Caution rendue — contrat %1").arg(k.value(S("contract_number")).toString());
    if (const auto n = field::text(c.arg(S("notes")), S("notes")))
        description += S(" (") + *n + S(")");
    const qint64 movement = addCash(c.db, c.agencyId, S("sortie"), S("restitution_caution"), cents, method, todayText(),
                                    description, id);
    return withContract(c, id, {{S("id"), movement}, {S("contract_id"), id}, {S("message"), S("Restitution enregistrée.")}},
                        201);
}

qint64 newCustomer(Call& c)
{
    const QString first = field::requiredText(c.arg(S("new_first_name")), S("new_first_name"), 100);
    const QString last = field::requiredText(c.arg(S("new_last_name")), S("new_last_name"), 100);
    const QString phone = field::requiredText(c.arg(S("new_phone")), S("new_phone"), 40);
    auto cin = field::text(c.arg(S("new_cin")), S("new_cin"), 40);
    const auto passport = field::text(c.arg(S("new_passport")), S("new_passport"), 40);
    if (!cin && !passport)
        cin = S("TMP-") + QString::fromLatin1(crypto::randomBytes(4).toHex());
    const auto birth = field::date(c.arg(S("new_birth_date")), S("new_birth_date"));
    const auto license = field::date(c.arg(S("new_license_date")), S("new_license_date"));
    return c.db.insert(S("INSERT INTO customers(agency_id, first_name, last_name, phone, cin, passport_number, birth_date, "
                         "license_number, license_date, address, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                         "?10, ?11)"),
                       {c.agencyId, first, last, phone, cin, passport,
                        birth ? Param(birth->toString(Qt::ISODate)) : Param(nullptr),
                        field::text(c.arg(S("new_license_number")), S("new_license_number"), 40),
                        license ? Param(license->toString(Qt::ISODate)) : Param(nullptr),
                        field::text(c.arg(S("new_address")), S("new_address"), 300), nowIso()});
}

Reply quickContract(Call& c)
{
    const qint64 carId = field::requiredId(c.arg(S("car_id")), S("car_id"));
    const QJsonObject car = carRaw(c.db, c.agencyId, carId);
    if (car.value(S("status")).toString() == QLatin1String("maintenance"))
        fail(409, S("car_unavailable"), S("Cette voiture est en maintenance."));
    const QDate start = field::requiredDate(c.arg(S("start_date")), S("start_date"));
    const QDate end = field::requiredDate(c.arg(S("end_date")), S("end_date"));
    if (end <= start)
        invalid(S("end_date"), S("La date de retour doit être après le départ."));
    const QString startTime = field::time(c.arg(S("start_time")), S("start_time")).value_or(S("09:00"));
    const QString endTime = field::time(c.arg(S("end_time")), S("end_time")).value_or(S("18:00"));
    const qint64 price = field::money(c.arg(S("custom_price_per_day")), S("custom_price_per_day"))
                             .value_or(car.value(S("price_c")).toInteger());
    if (price <= 0)
        invalid(S("custom_price_per_day"), S("Indiquez le prix par jour."));
    const qint64 deposit = field::money(c.arg(S("deposit_amount")), S("deposit_amount")).value_or(0);
    const qint64 payNow = field::money(c.arg(S("payment_amount")), S("payment_amount")).value_or(0);
    const QString method = field::choice(c.arg(S("payment_method")), S("payment_method"), kPaymentMethods, S("especes"));
    const auto km = field::integer(c.arg(S("km_depart")), S("km_depart"), 0, 10'000'000);
    if (carBusy(c.db, carId, start.toString(Qt::ISODate), end.toString(Qt::ISODate)))
        fail(409, S("car_unavailable"), S("Cette voiture est déjà louée sur ces dates."));

    const QString mode = field::choice(c.arg(S("customer_mode")), S("customer_mode"), {S("existing"), S("new")}, S("existing"));
    qint64 customerId;
    if (mode == QLatin1String("new")) {
        customerId = newCustomer(c);
    } else {
        customerId = field::requiredId(c.arg(S("customer_id")), S("customer_id"));
        if (customerRaw(c.db, c.agencyId, customerId).value(S("is_blacklisted")).toInteger() != 0)
            fail(409, S("customer_blacklisted"), S("Ce client est sur la liste noire."));
    }
    const qint64 days = rentalDays(start, end);
    const QString number = nextContractNumber(c.db, c.agencyId, QDate::currentDate().year());
    const qint64 id = c.db.insert(
        S("INSERT INTO contracts(agency_id, contract_number, car_id, customer_id, start_date, start_time, end_date, "
          "end_time, cur_end_date, cur_end_time, days, price_c, total_c, deposit_c, pickup_location, dropoff_location, "
          "km_depart, fuel_depart, notes, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?7, ?8, ?9, ?10, ?11, "
          "?12, ?13, ?14, ?15, 'plein', ?16, 'active', ?17)"),
        {c.agencyId, number, carId, customerId, start.toString(Qt::ISODate), startTime, end.toString(Qt::ISODate),
         endTime, days, price, days * price, deposit, field::text(c.arg(S("pickup_location")), S("pickup_location"), 200),
         field::text(c.arg(S("dropoff_location")), S("dropoff_location"), 200), km ? Param(*km) : Param(nullptr),
         field::text(c.arg(S("notes")), S("notes"), 5000), nowIso()});
    if (start <= QDate::currentDate())
        c.db.run(S("UPDATE cars SET status = 'rented' WHERE id = ?1"), {carId});
    if (km)
        c.db.run(S("UPDATE cars SET mileage = MAX(mileage, ?2) WHERE id = ?1"), {carId, *km});
    if (payNow > 0)
        takePayment(c.db, c.agencyId, contractRaw(c.db, c.agencyId, id), payNow, method, todayText(), std::nullopt,
                    S("contract"));
    return withContract(c, id,
                        {{S("id"), id}, {S("contract_number"), number}, {S("customer_id"), customerId},
                         {S("message"), S("Contrat créé.")}},
                        201);
}

/// The agency's letterhead fields.
QJsonObject agencyHeader(Call& c)
{
    return c.db.row(S("SELECT name, city, address, phone, email FROM agencies WHERE id = ?1"), {c.agencyId})
        .value_or(QJsonObject{});
}

/// A PDF answered inline under `fileName`.
Reply pdfReply(QByteArray body, const std::string& fileName)
{
    Reply r;
    r.body = std::move(body);
    r.contentType = "application/pdf";
    r.headers["Content-Disposition"] = "inline; filename=\"" + fileName + "\"";
    return r;
}

Reply contractPdfReply(Call& c)
{
    const qint64 id = c.queryId();
    const QJsonObject k = contract(c.db, c.agencyId, id);
    return pdfReply(contractPdf(agencyHeader(c), k), "contrat_" + std::to_string(id) + ".pdf");
}

Reply addInspectionPhotos(Call& c)
{
    const qint64 id = c.query.contains(S("id")) ? c.queryId() : field::requiredId(c.arg(S("contract_id")), S("contract_id"));
    contractRaw(c.db, c.agencyId, id);
    const QString type = field::choice(c.arg(S("report_type")), S("report_type"), {S("depart"), S("retour")}, S("depart"));
    const auto fuel = c.arg(S("fuel_level")).isUndefined()
        ? std::optional<QString>()
        : std::optional<QString>(field::choice(c.arg(S("fuel_level")), S("fuel_level"), kFuelLevels, S("plein")));
    const auto mileage = field::integer(c.arg(S("mileage")), S("mileage"), 0, 10'000'000);
    if (c.files.empty())
        fail(422, S("no_files"), S("Ajoutez au moins une photo."));
    static const QStringList kinds{S("jpg"), S("jpeg"), S("png"), S("webp")};
    static const QRegularExpression slot(S("^slot_photos\\[([A-Za-z0-9_]{1,40})\\]$"));
    for (const UploadedFile& f : c.files) {
        if (!kinds.contains(QFileInfo(f.fileName).suffix().toLower()))
            fail(422, S("invalid_file_type"), S("Format de photo non accepté : JPG, PNG ou WEBP."));
        if (f.content.isEmpty())
            fail(422, S("empty_file"), S("Le fichier « %1 » est vide.").arg(f.fileName));
    }

    qint64 report = c.db.integer(S("SELECT id FROM inspections WHERE contract_id = ?1 AND type = ?2 ORDER BY id DESC"),
                                 {id, type})
                        .value_or(0);
    if (report == 0)
        report = c.db.insert(S("INSERT INTO inspections(agency_id, contract_id, type, mileage, fuel_level, created_at) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
                             {c.agencyId, id, type, mileage ? Param(*mileage) : Param(nullptr), fuel, nowIso()});
    else
        c.db.run(S("UPDATE inspections SET mileage = COALESCE(?2, mileage), fuel_level = COALESCE(?3, fuel_level) "
                   "WHERE id = ?1"),
                 {report, mileage ? Param(*mileage) : Param(nullptr), fuel});

    const QString dir = c.server.filesDir() + QLatin1Char('/') + QString::number(c.agencyId);
    QDir().mkpath(dir);
    for (const UploadedFile& f : c.files) {
        const QString stored = QString::fromLatin1(crypto::randomBytes(12).toHex()) + QLatin1Char('.')
            + QFileInfo(f.fileName).suffix().toLower();
        QFile out(dir + QLatin1Char('/') + stored);
        if (!out.open(QIODevice::WriteOnly) || out.write(f.content) != f.content.size())
            throw std::runtime_error("cannot store an uploaded file");
        const auto m = slot.match(f.field);
        c.db.run(S("INSERT INTO inspection_photos(inspection_id, caption, original_name, stored_name) VALUES (?1, ?2, ?3, ?4)"),
                 {report, m.hasMatch() ? m.captured(1) : QString(), f.fileName, stored});
    }
    return jsonReply({{S("id"), report}, {S("contract_id"), id}, {S("photos"), qint64(c.files.size())},
                      {S("message"), S("Photos enregistrées.")}},
                     201);
}

/// The inspection reports of a contract, oldest first, with their photos.
QJsonArray inspectionReports(Call& c, qint64 id)
{
    QJsonArray data;
    for (const QJsonValue v : c.db.rows(S("SELECT id, type, created_at, mileage, fuel_level FROM inspections "
                                          "WHERE contract_id = ?1 ORDER BY id"),
                                        {id})) {
        QJsonObject report = v.toObject();
        QJsonArray photos;
        for (const QJsonValue p : c.db.rows(S("SELECT caption, stored_name FROM inspection_photos WHERE inspection_id = ?1 "
                                              "ORDER BY id"),
                                            {report.value(S("id")).toInteger()})) {
            const QJsonObject o = p.toObject();
            photos.append(QJsonObject{{S("url"), c.baseUrl + S("/uploads/%1/%2").arg(c.agencyId).arg(o.value(S("stored_name")).toString())},
                                      {S("caption"), o.value(S("caption"))}});
        }
        report.insert(S("photos"), photos);
        data.append(report);
    }
    return data;
}

Reply inspections(Call& c)
{
    const qint64 id = c.queryId();
    contractRaw(c.db, c.agencyId, id);
    return jsonReply({{S("data"), inspectionReports(c, id)}});
}

Reply damageReportReply(Call& c)
{
    const qint64 id = c.queryId();
    const QJsonObject k = contract(c.db, c.agencyId, id);
    return pdfReply(damageReportPdf(agencyHeader(c), k, inspectionReports(c, id)), "etat_" + std::to_string(id) + ".pdf");
}

} // namespace

void addContractRoutes(Router& r)
{
    r.post(S("/agency/quick_contract.php"), quickContract);
    r.post(S("/agency/payments.php"), createPayment);
    r.post(S("/agency/contract_return.php"), returnCar);
    r.post(S("/agency/contract_extend.php"), extend);
    r.post(S("/agency/contract_swap_car.php"), swapCar);
    r.patch(S("/agency/contract_notes.php"), notes);
    r.post(S("/agency/contract_deposit_refund.php"), refundDeposit);
    r.get(S("/agency/contract_pdf.php"), contractPdfReply);
    r.post(S("/agency/contract_damage.php"), addInspectionPhotos);
    r.get(S("/agency/contract_damage.php"), inspections);
    r.get(S("/agency/contract_damage_pdf.php"), damageReportReply);
    addList(r, S("/agency/payments.php"),
            ListSpec{
                .select = S("SELECT p.id, p.contract_id, k.contract_number, p.amount_c / 100.0 AS amount, p.method, p.date, "
                            "p.notes, p.source, p.created_at FROM payments p JOIN contracts k ON k.id = p.contract_id "
                            "WHERE p.agency_id = ?1"),
                .orderBy = S("p.id DESC"),
                .sorts = {},
                .summary = S("COUNT(*) AS count, ROUND(COALESCE(SUM(t.amount), 0), 2) AS total"),
                .bools = {},
                .filter =
                    [](const Call& c, QString& where, Params& p) {
                        if (const auto k = field::id(c.q(S("contract_id")), S("contract_id"))) {
                            p.push_back(*k);
                            where += S(" AND p.contract_id = ?%1").arg(p.size());
                        }
                    },
            });
}

} // namespace quillmar::server
