// Traffic fines: the notices the authorities send to the agency (radar,
// parking, red light), the contract and customer they are placed on, and
// what became of them (driver designated, paid by the customer, charged back,
// contested).
#include "fines.h"

#include "gps_sim.h"
#include "lists.h"
#include "records.h"
#include "server.h"
#include "uploads.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quillmar::server {

namespace {

const QStringList kKinds{u"radar"_s, u"stationnement"_s, u"feu_rouge"_s, u"autre"_s};
// Allowed statuses. A new fine defaults to "a_traiter", and the list summary counts fines in that
// status.
const QStringList kStatuses{u"a_traiter"_s, u"designe"_s, u"paye_client"_s, u"refacture"_s, u"conteste"_s};
// Extensions `checkUpload` accepts for the single "notice" attachment.
const QStringList kNoticeFiles{u"pdf"_s, u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s};

/// A fine's row as the client reads it (?1 agency; the notice's address is
/// made from the server's base address, bound last).
const QString kFineSelect =
    u"SELECT f.id, f.car_id, f.plate, TRIM(ca.brand || ' ' || ca.model) AS car, f.occurred_at, "
    "f.place, f.kind, f.amount_c / 100.0 AS amount, f.reference, f.notes, f.contract_id, "
    "k.contract_number, f.customer_id, TRIM(cu.first_name || ' ' || cu.last_name) AS customer_name, "
    "f.status, f.notice_name, f.notice_stored, f.created_at "
    "FROM fines f JOIN cars ca ON ca.id = f.car_id "
    "LEFT JOIN contracts k ON k.id = f.contract_id LEFT JOIN customers cu ON cu.id = f.customer_id "
    "WHERE f.agency_id = ?1 AND f.deleted = 0"_s;

/// "YYYY-MM-DD HH:MM", a real minute (Morocco time, as the notice writes it).
QString minuteField(const QJsonValue& v, const QString& name)
{
    // The length cap of 16 is exactly the length of "YYYY-MM-DD HH:MM", so longer text is refused
    // before any parsing.
    const QString t = field::requiredText(v, name, 16);
    // Both checks are needed. The pattern rejects other layouts, and `isValid` rejects impossible
    // dates that still match it, e.g. "2024-02-30 10:00".
    static const QRegularExpression shape(u"^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$"_s);
    const QDateTime at = QDateTime::fromString(t, u"yyyy-MM-dd HH:mm"_s);
    if (!shape.match(t).hasMatch() || !at.isValid())
        invalid(name, u"Le champ « %1 » attend une date et une heure AAAA-MM-JJ HH:MM."_s.arg(name));
    // One day of slack past today is allowed; anything before 2000 is refused. The caller's own
    // text is returned, not a reformatted date, so stored values compare as text against the list
    // filters' "YYYY-MM-DD" bounds.
    if (at.date().year() < 2000 || at.date() > QDate::currentDate().addDays(1))
        invalid(name, u"La date de l'infraction « %1 » n'est pas plausible."_s.arg(t));
    return t;
}

/// The contract named by `contract_id`, the agency's (404 otherwise); none when absent.
std::optional<QJsonObject> contractOf(const Call& c)
{
    // An absent `contract_id` yields no contract, and the caller then leaves the fine without one.
    const auto id = field::id(c.arg(u"contract_id"_s), u"contract_id"_s);
    if (!id)
        return std::nullopt;
    return records::contractRaw(c.db, c.agencyId, *id);
}

// Gives the optional `customer_id`. The `customerRaw` result is discarded; that call is made only
// for the check it performs against the agency's customers.
std::optional<qint64> customerOf(const Call& c)
{
    const auto id = field::id(c.arg(u"customer_id"_s), u"customer_id"_s);
    if (id)
        records::customerRaw(c.db, c.agencyId, *id);
    return id;
}

// Removes `notice_stored` from the row before it is returned, and, when a file was stored, adds
// `notice_url` built from the base address and the agency. For example, agency 3 with stored
// "ab.pdf" gives base + "/uploads/3/ab.pdf".
QJsonObject withNotice(const Call& c, QJsonObject row)
{
    const QString stored = row.take(u"notice_stored"_s).toString();
    if (!stored.isEmpty())
        row.insert(u"notice_url"_s, c.baseUrl + u"/uploads/%1/%2"_s.arg(c.agencyId).arg(stored));
    return row;
}

// Adds the id as ?2 after the agency's ?1. A fine of another agency, or a deleted fine, is
// reported as not found.
QJsonObject fineRow(const Call& c, qint64 id)
{
    const auto row = c.db.row(kFineSelect + u" AND f.id = ?2"_s, {c.agencyId, id});
    if (!row)
        notFound(u"Amende introuvable."_s);
    return withNotice(c, *row);
}

// With an `id` query parameter it returns that single fine under "data"; otherwise it returns the
// filtered, paged list with its summary.
Reply listFines(Call& c)
{
    if (const auto id = c.queryOptionalId(u"id"_s))
        return jsonReply({{u"data"_s, fineRow(c, *id)}});
    // The summary reads `amount`, which the select already gives in dirhams rather than cents.
    // `SUM(t.status = 'a_traiter')` counts the rows in that status, because each comparison yields
    // 1 or 0.
    static const ListSpec spec{
        .select = kFineSelect,
        .orderBy = u"f.occurred_at DESC, f.id DESC"_s,
        .sorts = {},
        .summary = u"COUNT(*) AS count, ROUND(COALESCE(SUM(t.amount), 0), 2) AS total, "
                   "COALESCE(SUM(t.status = 'a_traiter'), 0) AS a_traiter"_s,
        .bools = {},
        .filter =
            [](const Call& call, QString& where, Params& p) {
                // `status` and `kind` filters accept only the listed values, and `car_id` and
                // `contract_id` only ids.
                filterEquals(call, where, p, u"status"_s, u"f.status"_s, kStatuses);
                filterEquals(call, where, p, u"kind"_s, u"f.kind"_s, kKinds);
                filterId(call, where, p, u"car_id"_s, u"f.car_id"_s);
                filterId(call, where, p, u"contract_id"_s, u"f.contract_id"_s);
                // Each placeholder number is the parameter count after the push, so it always
                // points at the value just added. A bare date compares as less than any minute of
                // that day, so `from` includes the whole day.
                if (const auto from = call.queryDate(u"from"_s)) {
                    p.push_back(from->toString(Qt::ISODate));
                    where += u" AND f.occurred_at >= ?%1"_s.arg(p.size());
                }
                // `to` is inclusive because the bound is the next day with a strict comparison.
                // For example, to=2024-05-31 gives "< 2024-06-01", which keeps "2024-05-31 23:59".
                if (const auto to = call.queryDate(u"to"_s)) {
                    p.push_back(to->addDays(1).toString(Qt::ISODate));
                    where += u" AND f.occurred_at < ?%1"_s.arg(p.size());
                }
            },
    };
    // `listReply` builds rows straight from the select, so its body is parsed again to replace
    // each row's stored file name with its address.
    QJsonObject answer = QJsonDocument::fromJson(listReply(c, spec).body).object();
    QJsonArray rows;
    for (const QJsonValue v : answer.value(u"data"_s).toArray())
        rows.append(withNotice(c, v.toObject()));
    answer.insert(u"data"_s, rows);
    return jsonReply(answer);
}

Reply createFine(Call& c)
{
    // The car must belong to the agency. Its registration number is copied into `plate` at
    // creation.
    const qint64 carId = field::requiredId(c.arg(u"car_id"_s), u"car_id"_s);
    const QJsonObject car = records::carRaw(c.db, c.agencyId, carId);
    const QString occurred = minuteField(c.arg(u"occurred_at"_s), u"occurred_at"_s);
    const QString kind = field::choice(c.arg(u"kind"_s), u"kind"_s, kKinds, u"radar"_s);
    // The stored value is `amount_c`, which the select divides by 100 to give `amount`.
    const qint64 amount = field::requiredMoney(c.arg(u"amount"_s), u"amount"_s);
    const auto place = field::text(c.arg(u"place"_s), u"place"_s, 200);
    const auto reference = field::text(c.arg(u"reference"_s), u"reference"_s, 80);
    const auto notes = field::text(c.arg(u"notes"_s), u"notes"_s, 2000, field::Lines::Many);
    const QString status = field::choice(c.arg(u"status"_s), u"status"_s, kStatuses, u"a_traiter"_s);
    const auto contract = contractOf(c);
    std::optional<qint64> customer = customerOf(c);
    // A contract given without a customer puts the fine on the contract's customer.
    if (contract && !customer)
        customer = contract->value(u"customer_id"_s).toInteger();
    std::optional<QString> noticeName, noticeStored;
    // Any file not sent as "notice", or a second notice, makes the request fail with 422. Each
    // accepted file is checked and stored before the row is inserted.
    for (const UploadedFile& f : c.files) {
        if (f.field != QLatin1String("notice") || noticeName)
            fail(422, u"no_files"_s, u"Joignez au plus un avis, sous le nom « notice »."_s);
        checkUpload(f, kNoticeFiles, u"Format d'avis non accepté : PDF, JPG, PNG ou WEBP."_s);
        // The client's file name is kept for display, cut to 200 characters.
        noticeName = f.fileName.left(200);
        noticeStored = storeUpload(c, f);
    }
    // `contract_id` and `customer_id` are bound as SQL NULL when absent.
    const qint64 id =
        c.db.insert(u"INSERT INTO fines(agency_id, car_id, plate, occurred_at, place, kind, amount_c, reference, "
                    u"notes, contract_id, "
                    "customer_id, status, notice_name, notice_stored, created_at) "
                    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)"_s,
                    {c.agencyId, carId, car.value(u"registration_number"_s).toString(), occurred, place, kind, amount,
                     reference, notes, contract ? Param(contract->value(u"id"_s).toInteger()) : Param(nullptr),
                     customer ? Param(*customer) : Param(nullptr), status, noticeName, noticeStored, nowIso()});
    // Answers 201 with the fine read back through `fineRow`, so the client gets the same shape,
    // including `notice_url`, as the list.
    return jsonReply({{u"id"_s, id}, {u"fine"_s, fineRow(c, id)}, {u"message"_s, u"Amende enregistrée."_s}}, 201);
}

/// Owns the fine of the body's "id", else the query's (404 when it is not the agency's).
qint64 ownFine(const Call& c)
{
    // An id in the body takes precedence over the query's. A deleted fine counts as missing, so a
    // second delete also answers 404.
    const qint64 id = c.body.contains(u"id"_s) ? field::requiredId(c.arg(u"id"_s), u"id"_s) : c.queryId();
    if (!c.db.integer(u"SELECT id FROM fines WHERE id = ?1 AND agency_id = ?2 AND deleted = 0"_s, {id, c.agencyId}))
        notFound(u"Amende introuvable."_s);
    return id;
}

// Only `status`, `contract_id`, `customer_id` and `notes` can change here. Fields absent from the
// body are left as they are.
Reply updateFine(Call& c)
{
    const qint64 id = ownFine(c);
    QStringList sets;
    // The fine's id is ?1, so the first changed column is bound as ?2, the next as ?3, and so on,
    // in the order the `set` calls run.
    Params params{id};
    const auto set = [&](const QString& column, Param value) {
        params.push_back(std::move(value));
        sets << u"%1 = ?%2"_s.arg(column).arg(params.size());
    };
    if (c.body.contains(u"status"_s))
        set(u"status"_s, field::choice(c.arg(u"status"_s), u"status"_s, kStatuses));
    // A null `contract_id` clears the contract and keeps the customer. A new contract also moves
    // the fine to its customer unless the body names one.
    if (c.body.contains(u"contract_id"_s)) {
        const auto contract = contractOf(c);
        set(u"contract_id"_s, contract ? Param(contract->value(u"id"_s).toInteger()) : Param(nullptr));
        if (contract && !c.body.contains(u"customer_id"_s))
            set(u"customer_id"_s, contract->value(u"customer_id"_s).toInteger());
    }
    // Because the contract branch skips the customer when `customer_id` is present, the column
    // appears at most once in the SET list. A null clears it.
    if (c.body.contains(u"customer_id"_s)) {
        const auto customer = customerOf(c);
        set(u"customer_id"_s, customer ? Param(*customer) : Param(nullptr));
    }
    if (c.body.contains(u"notes"_s))
        set(u"notes"_s, field::text(c.arg(u"notes"_s), u"notes"_s, 2000, field::Lines::Many));
    // A body holding none of the four fields is refused, which also keeps the UPDATE from having
    // an empty SET list.
    if (sets.isEmpty())
        fail(422, u"validation_error"_s,
             u"Indiquez au moins un champ à modifier : status, contract_id, customer_id, notes."_s);
    c.db.run(u"UPDATE fines SET %1 WHERE id = ?1"_s.arg(sets.join(u", "_s)), params);
    return jsonReply({{u"id"_s, id}, {u"fine"_s, fineRow(c, id)}, {u"message"_s, u"Amende modifiée."_s}});
}

Reply postFine(Call& c)
{
    // POST without `action` creates a fine, and "update" edits one. Any other value answers 400.
    const QString action = c.q(u"action"_s);
    if (action.isEmpty())
        return createFine(c);
    if (action != QLatin1String("update"))
        fail(400, u"invalid_parameter"_s, u"Le paramètre « action » est invalide."_s);
    return updateFine(c);
}

// A soft delete: the row stays but is hidden by the `deleted = 0` condition in every read here.
Reply deleteFine(Call& c)
{
    const qint64 id = ownFine(c);
    c.db.run(u"UPDATE fines SET deleted = 1 WHERE id = ?1"_s, {id});
    return jsonReply({{u"id"_s, id}, {u"message"_s, u"Amende supprimée."_s}});
}

} // namespace

void applyFinesSchema(Db& db)
{
    // Money is kept as integer cents in `amount_c`. The index matches the list's agency filter and
    // its date ordering.
    db.exec(QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS fines(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, car_id INTEGER NOT NULL REFERENCES cars(id), plate TEXT NOT NULL,
  occurred_at TEXT NOT NULL, place TEXT, kind TEXT NOT NULL, amount_c INTEGER NOT NULL, reference TEXT, notes TEXT,
  contract_id INTEGER REFERENCES contracts(id), customer_id INTEGER REFERENCES customers(id), status TEXT NOT NULL,
  notice_name TEXT, notice_stored TEXT, deleted INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS fines_agency ON fines(agency_id, occurred_at);
)SQL"));
}

// Adds demo fines for an agency, deterministic for a given seed and day: fines during recently
// returned contracts, one between two back-to-back rentals, and one on a night the car was idle.
void seedFines(Db& db, qint64 agencyId, quint64 seed, const QDate& today)
{
    // The 64-bit seed is folded into the generator's 32-bit seed.
    QRandomGenerator r(quint32(seed ^ (seed >> 32)) ^ 0xf1e5u);
    const QString now = nowIso();
    // The amount is given in dirhams and stored in cents. The reference is "AV-" plus the year of
    // the offence and a six-digit number.
    const auto add = [&](qint64 car, const QString& plate, const QString& at, const char* place, const char* kind,
                         qint64 dirhams, const Param& contract, const Param& customer, const char* status) {
        db.run(
            u"INSERT INTO fines(agency_id, car_id, plate, occurred_at, place, kind, amount_c, reference, contract_id, "
            "customer_id, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"_s,
            {agencyId, car, plate, at, QString::fromUtf8(place), QString::fromUtf8(kind), dirhams * 100,
             u"AV-%1-%2"_s.arg(at.left(4)).arg(r.bounded(100000, 999999)), contract, customer,
             QString::fromUtf8(status), now});
    };
    static const char* kPlaces[] = {"Boulevard Mohammed V, Casablanca", "Autoroute A7, PK 212",
                                    "Avenue Hassan II, Rabat", "Route de l'Ourika, Marrakech",
                                    "Corniche Aïn Diab, Casablanca"};
    // Indexed by `placed % 4` together with `kAmounts`, giving radar 300, stationnement 150,
    // feu_rouge 700 and radar 500.
    static const char* kKindsSeeded[] = {"radar", "stationnement", "feu_rouge", "radar"};
    static const qint64 kAmounts[] = {300, 150, 700, 500};

    // Fines during returned contracts of the last months, at a minute the
    // car's tracker shows it driving when it has one.
    const quint64 gpsSeed =
        quint64(db.integer(u"SELECT seed FROM gps_settings WHERE agency_id = ?1"_s, {agencyId}).value_or(agencyId));
    // Terminated contracts returned in the last 120 days that lasted more than a day, so the day
    // after the start still falls within the rental. Newest come first.
    const QJsonArray contracts = db.rows(
        u"SELECT k.id, k.car_id, k.customer_id, k.start_date, k.start_time, k.return_date, k.return_time, "
        "c.registration_number AS plate, (SELECT kind FROM gps_trackers t WHERE t.car_id = k.car_id) AS tracker "
        "FROM contracts k JOIN cars c ON c.id = k.car_id WHERE k.agency_id = ?1 AND k.status = 'terminee' "
        "AND k.return_date >= ?2 AND k.return_date < ?3 AND k.return_date > date(k.start_date, '+1 day') ORDER BY k.return_date DESC, k.id"_s,
        {agencyId, today.addDays(-120).toString(Qt::ISODate), today.toString(Qt::ISODate)});
    int placed = 0;
    // Seven statuses, one per fine; the loop stops at seven, so the index stays in range.
    const char* statuses[] = {"a_traiter", "a_traiter", "designe", "refacture", "paye_client", "a_traiter", "conteste"};
    for (const QJsonValue v : contracts) {
        if (placed >= 7)
            break;
        const QJsonObject k = v.toObject();
        const QDate day = QDate::fromString(k.value(u"start_date"_s).toString(), Qt::ISODate).addDays(1);
        // Without a live tracker the offence is at 11:10 to 11:49 on the day after departure.
        QString at = day.toString(Qt::ISODate) + u" 11:%1"_s.arg(r.bounded(10, 50));
        if (k.value(u"tracker"_s).toString() == QLatin1String("live")) {
            // The local day is turned into epoch seconds by subtracting the offset. The middle of
            // the middle trip is then shifted back to local time, e.g. a 10:00 to 10:40 trip gives
            // 10:20.
            const qint64 dayStart = QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch() - gps::kLocalOffset;
            const gps::Tracker t{gpsSeed, k.value(u"car_id"_s).toInteger(), gps::TrackerKind::live};
            const auto trips = gps::tripsBetween(t, dayStart, dayStart + 86400, gps::now(), {dayStart});
            if (!trips.isEmpty()) {
                const gps::Trip& trip = trips.at(trips.size() / 2);
                const qint64 middle = (trip.start + trip.end) / 2 + gps::kLocalOffset;
                at = QDateTime::fromSecsSinceEpoch(middle, Qt::UTC).toString(u"yyyy-MM-dd HH:mm"_s);
            }
        }
        const int i = placed % 4;
        // The first two fines carry no contract or customer, so they stay to be matched.
        add(k.value(u"car_id"_s).toInteger(), k.value(u"plate"_s).toString(), at, kPlaces[placed % 5], kKindsSeeded[i],
            kAmounts[i], placed < 2 ? Param(nullptr) : Param(k.value(u"id"_s).toInteger()),
            placed < 2 ? Param(nullptr) : Param(k.value(u"customer_id"_s).toInteger()), statuses[placed]);
        ++placed;
    }

    // A same-day return and departure: the car of two returned contracts in a
    // row is brought back in the morning and leaves again in the afternoon;
    // the notice falls between the two.
    const auto pair = db.row(
        u"SELECT a.id AS first_id, b.id AS second_id, b.start_date, a.car_id, c.registration_number AS plate "
        "FROM contracts a JOIN contracts b ON b.car_id = a.car_id AND b.start_date > a.start_date "
        "AND b.status = 'terminee' JOIN cars c ON c.id = a.car_id WHERE a.agency_id = ?1 AND a.status = 'terminee' "
        "AND b.start_date >= ?2 AND b.start_date < ?3 AND NOT EXISTS (SELECT 1 FROM contracts m WHERE m.car_id = "
        "a.car_id "
        "AND m.start_date > a.start_date AND m.start_date < b.start_date) ORDER BY b.start_date DESC LIMIT 1"_s,
        {agencyId, today.addDays(-90).toString(Qt::ISODate), today.addDays(-10).toString(Qt::ISODate)});
    if (pair) {
        const QString day = pair->value(u"start_date"_s).toString();
        // The first contract is rewritten to end at 10:00 on the second's start day, and the
        // second now leaves at 14:00. The 12:20 notice thus falls on neither contract.
        db.run(u"UPDATE contracts SET end_date = ?2, end_time = '10:00', cur_end_date = ?2, cur_end_time = '10:00', "
               "return_date = ?2, return_time = '10:00' WHERE id = ?1"_s,
               {pair->value(u"first_id"_s).toInteger(), day});
        db.run(u"UPDATE contracts SET start_time = '14:00' WHERE id = ?1"_s, {pair->value(u"second_id"_s).toInteger()});
        add(pair->value(u"car_id"_s).toInteger(), pair->value(u"plate"_s).toString(), day + u" 12:20"_s, kPlaces[0],
            "stationnement", 150, nullptr, nullptr, "a_traiter");
    }

    // A notice while the car stood at the agency: a night between two contracts.
    const auto idle =
        db.row(u"SELECT a.car_id, c.registration_number AS plate, a.return_date FROM contracts a JOIN cars c ON c.id = "
               u"a.car_id "
               "WHERE a.agency_id = ?1 AND a.status = 'terminee' AND a.return_date >= ?2 AND a.return_date < ?3 "
               "AND NOT EXISTS (SELECT 1 FROM contracts m WHERE m.car_id = a.car_id AND m.status != 'annulee' "
               "AND m.start_date <= date(a.return_date, '+2 days') AND m.start_date > a.start_date AND m.id != a.id) "
               "ORDER BY a.return_date DESC LIMIT 1"_s,
               {agencyId, today.addDays(-60).toString(Qt::ISODate), today.addDays(-5).toString(Qt::ISODate)});
    // The chosen return is 5 to 60 days old, and no non-cancelled contract of that car starts
    // later up to two days after it. The 03:15 notice the next night falls outside any rental.
    if (idle)
        add(idle->value(u"car_id"_s).toInteger(), idle->value(u"plate"_s).toString(),
            QDate::fromString(idle->value(u"return_date"_s).toString(), Qt::ISODate).addDays(1).toString(Qt::ISODate)
                + u" 03:15"_s,
            kPlaces[2], "radar", 300, nullptr, nullptr, "a_traiter");
}

void addFineRoutes(Router& r)
{
    // One path serves every operation, chosen by HTTP method. POST then branches on `action`.
    r.get(u"/agency/fines.php"_s, listFines);
    r.post(u"/agency/fines.php"_s, postFine);
    r.del(u"/agency/fines.php"_s, deleteFine);
}

} // namespace quillmar::server
