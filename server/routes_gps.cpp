// Live tracking: positions, trips, rules and alerts, engine commands and the
// connections to tracking servers. Positions come from the simulation
// (gps_sim.*); every read checks the rules against them and raises alerts.
#include "gps.h"
#include "gps_sim.h"
#include "lists.h"
#include "records.h"
#include "server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace quillmar::server {

namespace {

/// Trackers that every reachable tracking server knows.
constexpr qint64 kDevicesPerServer = 40;
/// An alert of one kind is raised again for a car only after this many seconds.
constexpr qint64 kAlertQuiet = 1800;

// Provider names a connection may carry; configPost and configPatch fall back to the first one
// when the value is empty.
const QStringList kProviders{u"traccar"_s, u"wialon"_s, u"generic"_s};
// Alert types accepted as a filter on the alert list; they match the types raiseAlerts records.
const QStringList kAlertTypes{u"speed"_s, u"geofence_exit"_s, u"night_movement"_s, u"closed_movement"_s};

/// A time as the agency reads it: "14/12/2026 15:02" (Morocco).
QString localText(qint64 t)
{
    // Shifts the instant by the local offset and formats it as UTC, so the text shows the local
    // clock whatever the host's time zone.
    return QDateTime::fromSecsSinceEpoch(t + gps::kLocalOffset, Qt::UTC).toString(u"dd/MM/yyyy HH:mm"_s);
}

/// The start (seconds) of a local day.
qint64 dayStart(const QDate& d)
{
    // Builds midnight of the date in UTC and subtracts the local offset, which gives the instant
    // the local day begins. trips and the demo seed use it to turn dates into second ranges.
    return QDateTime(d, QTime(0, 0), Qt::UTC).toSecsSinceEpoch() - gps::kLocalOffset;
}

// Reads the hours and minutes of an hh:mm or hh:mm:ss text, ignoring seconds, so 23:00:00 gives
// 1380.
int minuteOf(const QString& hhmm)
{
    return hhmm.left(2).toInt() * 60 + hhmm.mid(3, 2).toInt();
}

quint64 agencySeed(Db& db, qint64 agencyId)
{
    // Falls back to the agency id when the agency has no gps_settings row, so every agency still
    // has a seed for its trackers.
    return quint64(db.integer(u"SELECT seed FROM gps_settings WHERE agency_id = ?1"_s, {agencyId}).value_or(agencyId));
}

QJsonObject settingsOf(Db& db, qint64 agencyId)
{
    // Without a settings row the result holds only night_alert_enabled, set to false.
    // default_speed_limit is then missing, which raiseAlerts treats as having no default limit.
    return db.row(u"SELECT default_speed_limit, night_alert_enabled, night_alert_start, night_alert_end "
                    "FROM gps_settings WHERE agency_id = ?1"_s,
                  {agencyId}, {u"night_alert_enabled"_s})
        .value_or(QJsonObject{{u"night_alert_enabled"_s, false}});
}

/// The position list: one entry per tracked car, at the simulation's clock.
QJsonArray positions(Db& db, qint64 agencyId, qint64 t)
{
    const quint64 seed = agencySeed(db, agencyId);
    // Lists only cars that have a tracker and are not deleted. rented tells whether the car has an
    // active contract, and that flag is passed to the simulation for each fix.
    const QJsonArray rows = db.rows(
        u"SELECT t.car_id, t.kind, t.blocked, t.blocked_lat, t.blocked_lng, t.pin, c.brand, c.model, "
          "c.registration_number AS plate, c.mileage, EXISTS(SELECT 1 FROM contracts k WHERE k.car_id = c.id "
          "AND k.status = 'active') AS rented FROM gps_trackers t JOIN cars c ON c.id = t.car_id AND c.deleted = 0 "
          "WHERE t.agency_id = ?1 ORDER BY c.brand, c.model, c.id"_s,
        {agencyId}, {u"blocked"_s, u"rented"_s});
    QJsonArray out;
    for (const QJsonValue v : rows) {
        const QJsonObject r = v.toObject();
        const gps::Tracker tracker{seed, r.value(u"car_id"_s).toInteger(), gps::kindFromName(r.value(u"kind"_s).toString())};
        const gps::Fix fix = gps::fixAt(tracker, r.value(u"rented"_s).toBool(), t);
        // engine_blocked starts false and is set from the blocked column below; age_seconds is
        // null when the fix has no age.
        QJsonObject e{{u"car_id"_s, tracker.carId},
                      {u"brand"_s, r.value(u"brand"_s)},
                      {u"model"_s, r.value(u"model"_s)},
                      {u"plate"_s, r.value(u"plate"_s)},
                      {u"status"_s, fix.status},
                      {u"speed_kmh"_s, fix.speedKmh},
                      {u"age_seconds"_s, fix.ageSeconds ? QJsonValue(*fix.ageSeconds) : QJsonValue()},
                      {u"engine_blocked"_s, false},
                      {u"mileage"_s, r.value(u"mileage"_s)}};
        // An unlocated fix leaves lat and lng out entirely, and raiseAlerts relies on their
        // absence to skip the car. Coordinates are rounded to six decimals, so 31.62954712 becomes
        // 31.629547.
        if (fix.located) {
            e.insert(u"lat"_s, std::round(fix.lat * 1e6) / 1e6);
            e.insert(u"lng"_s, std::round(fix.lng * 1e6) / 1e6);
        }
        // A pinned state (control API) stands in for what the tracker says.
        const QJsonObject pin = QJsonDocument::fromJson(r.value(u"pin"_s).toString().toUtf8()).object();
        // Each pinned key replaces the computed one. A NULL pin parses as an empty object and
        // changes nothing.
        for (auto it = pin.begin(); it != pin.end(); ++it)
            e.insert(it.key(), it.value());
        // The blocked column is applied after the pin, so it overrides any pinned speed or moving
        // status.
        if (r.value(u"blocked"_s).toBool()) {
            // A cut-off engine holds the car where it was when the command came.
            e.insert(u"engine_blocked"_s, true);
            e.insert(u"speed_kmh"_s, 0);
            if (e.value(u"status"_s).toString() == QLatin1String("moving"))
                e.insert(u"status"_s, u"stopped"_s);
            // Without a stored place the car keeps the coordinates computed above.
            if (!r.value(u"blocked_lat"_s).isNull()) {
                e.insert(u"lat"_s, r.value(u"blocked_lat"_s));
                e.insert(u"lng"_s, r.value(u"blocked_lng"_s));
            }
        }
        out.append(e);
    }
    return out;
}

// Builds the whole list and picks out one car. An empty object means the car has no tracker, is
// deleted or belongs to another agency.
QJsonObject positionOf(Db& db, qint64 agencyId, qint64 carId, qint64 t)
{
    for (const QJsonValue v : positions(db, agencyId, t))
        if (v.toObject().value(u"car_id"_s).toInteger() == carId)
            return v.toObject();
    return {};
}

/// Checks the positions against the agency's rules and records what breaks them.
void raiseAlerts(Db& db, qint64 agencyId, qint64 t, const QJsonArray& entries)
{
    const QJsonObject settings = settingsOf(db, agencyId);
    const QJsonValue defaultLimit = settings.value(u"default_speed_limit"_s);
    // Night is decided once for the whole call, from the local minute of the day at t. If t plus
    // the offset lies 83,400 seconds past a midnight, the minute is 1390, that is 23:10, and it is
    // checked against the configured start and end minutes.
    const bool night = settings.value(u"night_alert_enabled"_s).toBool()
                       && gps::inWindow(int((t + gps::kLocalOffset) % 86400 / 60),
                                        minuteOf(settings.value(u"night_alert_start"_s).toString()),
                                        minuteOf(settings.value(u"night_alert_end"_s).toString()));
    // Per-car rules keyed by car id. A car without a row gets an empty object below, so only the
    // agency default can apply to it.
    QHash<qint64, QJsonObject> rules;
    for (const QJsonValue v : db.rows(u"SELECT * FROM gps_car_rules WHERE agency_id = ?1"_s, {agencyId}))
        rules.insert(v.toObject().value(u"car_id"_s).toInteger(), v.toObject());
    // Names of the renters of cars under an active contract; a car missing here counts as moving
    // without a contract.
    QHash<qint64, QString> renters;
    for (const QJsonValue v : db.rows(u"SELECT k.car_id, TRIM(cu.first_name || ' ' || cu.last_name) AS client FROM contracts k "
                                        "JOIN customers cu ON cu.id = k.customer_id WHERE k.agency_id = ?1 AND k.status = 'active'"_s,
                                      {agencyId}))
        renters.insert(v.toObject().value(u"car_id"_s).toInteger(), v.toObject().value(u"client"_s).toString());

    // Records one alert unless the same car already has one of the same type within the last
    // kAlertQuiet seconds, that is in (t − 1800, t]. The index on car_id, alert_type and at_s
    // serves this lookup. client_name is the renter, or NULL when there is none.
    const auto raise = [&](qint64 car, const QString& type, const QString& message, const QString& severity) {
        if (db.integer(u"SELECT 1 FROM gps_alerts WHERE car_id = ?1 AND alert_type = ?2 AND at_s > ?3 AND at_s <= ?4"_s,
                       {car, type, t - kAlertQuiet, t}))
            return;
        const QString client = renters.value(car);
        db.run(u"INSERT INTO gps_alerts(agency_id, car_id, alert_type, message, severity, is_read, created_at, at_s, "
                 "client_name) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6, ?7, ?8)"_s,
               {agencyId, car, type, message, severity, localText(t), t, client.isEmpty() ? Param(nullptr) : Param(client)});
    };
    for (const QJsonValue v : entries) {
        const QJsonObject e = v.toObject();
        // Only moving cars with coordinates are checked, so stopped, unlocated and engine-blocked
        // cars raise no alerts here.
        if (e.value(u"status"_s).toString() != QLatin1String("moving") || !e.contains(u"lat"_s))
            continue;
        const qint64 car = e.value(u"car_id"_s).toInteger();
        // Speed is truncated, so 120.9 km/h counts as 120.
        const int speed = int(e.value(u"speed_kmh"_s).toDouble());
        const QJsonObject rule = rules.value(car);
        // A numeric per-car limit wins over the agency default; when neither exists, no speed
        // alert can be raised.
        const QJsonValue limitValue = rule.value(u"speed_limit"_s).isDouble() ? rule.value(u"speed_limit"_s) : defaultLimit;
        if (limitValue.isDouble() && speed > limitValue.toInt()) {
            const int limit = limitValue.toInt();
            // Twenty km/h or more over the limit is critical: with a limit of 100, 120 is critical
            // and 119 is a warning.
            raise(car, u"speed"_s, u"Vitesse de %1 km/h pour une limite de %2 km/h"_s.arg(speed).arg(limit),
                  speed >= limit + 20 ? u"critical"_s : u"warning"_s);
        }
        // A geofence needs a radius and a centre; saveRules refuses a radius sent without both
        // coordinates.
        if (rule.value(u"geofence_radius_km"_s).isDouble() && rule.value(u"geofence_lat"_s).isDouble()) {
            const double away = gps::distanceKm(e.value(u"lat"_s).toDouble(), e.value(u"lng"_s).toDouble(),
                                                rule.value(u"geofence_lat"_s).toDouble(), rule.value(u"geofence_lng"_s).toDouble());
            // The reported distance is rounded to one decimal, so 41.46 km shows as 41.5.
            if (away > rule.value(u"geofence_radius_km"_s).toDouble())
                raise(car, u"geofence_exit"_s,
                      u"Sortie de la zone de %1 km (à %2 km du centre)"_s.arg(rule.value(u"geofence_radius_km"_s).toDouble())
                          .arg(std::round(away * 10) / 10),
                      u"critical"_s);
        }
        // Night movement applies to every moving car, rented or not, whenever the window is
        // active.
        if (night)
            raise(car, u"night_movement"_s, u"Voiture en mouvement pendant la nuit (%1 km/h)"_s.arg(speed), u"warning"_s);
        if (!renters.contains(car))
            raise(car, u"closed_movement"_s, u"Voiture en mouvement sans contrat ouvert"_s, u"critical"_s);
    }
}

// Reads the positions and records their alerts in one transaction at a single instant, so the
// alerts match the positions returned. Both the position list and the alert list go through here,
// so reading either one writes to gps_alerts.
QJsonArray checkedPositions(Call& c)
{
    return c.db.transaction([&] {
        const qint64 t = gps::now();
        const QJsonArray entries = positions(c.db, c.agencyId, t);
        raiseAlerts(c.db, c.agencyId, t, entries);
        return entries;
    });
}

/// Every row at once, with the paging keys a list reader expects.
Reply unpaged(const QJsonArray& rows, QJsonObject extra = {})
{
    extra.insert(u"data"_s, rows);
    // per_page is at least 1, so an empty list reports 1 instead of 0.
    extra.insert(u"meta"_s, QJsonObject{{u"total"_s, rows.size()}, {u"page"_s, 1}, {u"per_page"_s, std::max<qsizetype>(1, rows.size())},
                                        {u"last_page"_s, 1}});
    return jsonReply(extra);
}

Reply gpsList(Call& c)
{
    return unpaged(checkedPositions(c));
}

Reply trips(Call& c)
{
    const qint64 carId = c.queryId(u"car_id"_s);
    const auto from = c.queryDate(u"from"_s);
    const auto to = c.queryDate(u"to"_s);
    if (!from || !to)
        fail(400, u"missing_parameter"_s, u"Indiquez les dates « from » et « to »."_s);
    // Both dates are inclusive and may be at most 92 days apart. For example, 1 January to 3 April
    // of a common year is exactly 92 days and passes, while one more day fails.
    if (*to < *from || from->daysTo(*to) > 92)
        fail(400, u"invalid_parameter"_s, u"La période demandée est invalide (92 jours au plus)."_s);
    // Only a tracker of this agency counts; otherwise the car is reported as having no GPS box.
    const auto tracker = c.db.row(u"SELECT kind FROM gps_trackers WHERE car_id = ?1 AND agency_id = ?2"_s, {carId, c.agencyId});
    if (!tracker)
        notFound(u"Cette voiture n'a pas de boîtier GPS."_s);
    // Trips happen on the days a contract held the car.
    QList<qint64> days;
    // Takes contracts that are not cancelled and overlap the period. A contract's last day is its
    // return date when known, otherwise its current end date.
    for (const QJsonValue v : c.db.rows(u"SELECT start_date, COALESCE(return_date, cur_end_date) AS last FROM contracts "
                                          "WHERE car_id = ?1 AND status != 'annulee' AND start_date <= ?3 "
                                          "AND COALESCE(return_date, cur_end_date) >= ?2"_s,
                                        {carId, from->toString(Qt::ISODate), to->toString(Qt::ISODate)})) {
        const QDate first = QDate::fromString(v.toObject().value(u"start_date"_s).toString(), Qt::ISODate);
        const QDate last = QDate::fromString(v.toObject().value(u"last"_s).toString(), Qt::ISODate);
        // Walks the overlap of contract and period day by day, clipped to from and to, and stores
        // the start instant of each local day.
        for (QDate d = std::max(first, *from); d.isValid() && d <= last && d <= *to; d = d.addDays(1))
            days.append(dayStart(d));
    }
    const gps::Tracker t{agencySeed(c.db, c.agencyId), carId, gps::kindFromName(tracker->value(u"kind"_s).toString())};
    QJsonArray rows;
    double total = 0;
    // The window runs from the start of from to the start of the day after to, so the last day is
    // covered in full; the current time is passed along as well.
    for (const gps::Trip& trip : gps::tripsBetween(t, dayStart(*from), dayStart(to->addDays(1)), gps::now(), days)) {
        total += trip.distanceKm;
        rows.append(QJsonObject{{u"start"_s, localText(trip.start)},
                                {u"end"_s, localText(trip.end)},
                                {u"distance_km"_s, trip.distanceKm},
                                {u"max_speed_kmh"_s, trip.maxSpeedKmh},
                                {u"end_lat"_s, std::round(trip.endLat * 1e6) / 1e6},
                                {u"end_lng"_s, std::round(trip.endLng * 1e6) / 1e6}});
    }
    // The summary adds up the unrounded trip distances and rounds the total once, to one decimal.
    return unpaged(rows, {{u"summary"_s, QJsonObject{{u"total_km"_s, std::round(total * 10) / 10},
                                                      {u"trip_count"_s, rows.size()}}}});
}

// ---------------------------------------------------------------- rules

/// A decimal written with an optional sign and at most `decimals` decimals, within [min, max].
std::optional<double> decimal(const QJsonValue& v, const QString& name, int decimals, double min, double max)
{
    // An absent or empty value gives nullopt; otherwise the number is first read as text of up to
    // 30 characters.
    const auto t = field::text(v, name, 30);
    if (!t)
        return std::nullopt;
    // Allows at most four integer digits, so 2000 and -180 fit. Group 1 holds the dot and the
    // decimals.
    static const QRegularExpression re(u"^[+-]?\\d{1,4}(\\.\\d+)?$"_s);
    const auto m = re.match(*t);
    // Group 1's length minus the dot gives the decimal count: 31.6295 captures .6295, which is
    // four decimals. Without a fractional part the length is 0 and the test passes.
    if (!m.hasMatch() || m.capturedLength(1) - 1 > decimals)
        invalid(name, u"Le champ « %1 » accepte au plus %2 décimales."_s.arg(name).arg(decimals));
    const double d = t->toDouble();
    if (d < min || d > max)
        invalid(name, u"Le champ « %1 » doit être compris entre %2 et %3."_s.arg(name).arg(min).arg(max));
    return d;
}

// Turns an absent decimal into SQL NULL.
Param optionalParam(const std::optional<double>& v)
{
    return v ? Param(*v) : Param(nullptr);
}

// Returns the agency settings next to every tracked, non-deleted car and its rule columns; the
// LEFT JOIN leaves those columns null for cars without rules.
Reply rules(Call& c)
{
    QJsonObject settings = settingsOf(c.db, c.agencyId);
    const QJsonArray cars = c.db.rows(
        u"SELECT c.id, TRIM(c.brand || ' ' || c.model) AS car, c.registration_number, r.speed_limit, r.geofence_radius_km, "
          "r.geofence_lat, r.geofence_lng FROM gps_trackers t JOIN cars c ON c.id = t.car_id AND c.deleted = 0 "
          "LEFT JOIN gps_car_rules r ON r.car_id = c.id WHERE t.agency_id = ?1 ORDER BY c.brand, c.model, c.id"_s,
        {c.agencyId});
    return jsonReply({{u"agency_settings"_s, settings}, {u"cars"_s, cars}});
}

// The action query parameter picks between agency-wide settings and one car's rules; anything else
// is a 400.
Reply saveRules(Call& c)
{
    const QString action = c.q(u"action"_s);
    if (action == QLatin1String("save_agency_settings")) {
        const auto limit = field::integer(c.arg(u"default_speed_limit"_s), u"default_speed_limit"_s, 1, 300);
        // The night flag may arrive as a JSON boolean or as the text 1, 0, true or false. The
        // choice helper refuses any other text, and an absent value leaves enabled empty.
        const QJsonValue enabledValue = c.arg(u"night_alert_enabled"_s);
        std::optional<bool> enabled;
        if (enabledValue.isBool())
            enabled = enabledValue.toBool();
        else if (const auto t = field::text(enabledValue, u"night_alert_enabled"_s, 5))
            enabled = field::choice(*t, u"night_alert_enabled"_s, {u"1"_s, u"0"_s, u"true"_s, u"false"_s}) == QLatin1String("1")
                      || *t == QLatin1String("true");
        const auto start = field::time(c.arg(u"night_alert_start"_s), u"night_alert_start"_s);
        const auto end = field::time(c.arg(u"night_alert_end"_s), u"night_alert_end"_s);
        // Creates the settings row on the first save, with the agency id as seed, the same value
        // agencySeed falls back to. An existing row keeps its seed.
        c.db.run(u"INSERT OR IGNORE INTO gps_settings(agency_id, seed) VALUES (?1, ?1)"_s, {c.agencyId});
        // The night columns keep their stored value when not sent, through COALESCE.
        // default_speed_limit is written as sent, so leaving it out stores NULL. Times get seconds
        // appended, so 23:00 is stored as 23:00:00.
        c.db.run(u"UPDATE gps_settings SET default_speed_limit = ?2, night_alert_enabled = COALESCE(?3, night_alert_enabled), "
                   "night_alert_start = COALESCE(?4, night_alert_start), night_alert_end = COALESCE(?5, night_alert_end) "
                   "WHERE agency_id = ?1"_s,
                 {c.agencyId, limit ? Param(*limit) : Param(nullptr), enabled ? Param(qint64(*enabled)) : Param(nullptr),
                  start ? Param(*start + u":00"_s) : Param(nullptr), end ? Param(*end + u":00"_s) : Param(nullptr)});
        return jsonReply({{u"agency_settings"_s, settingsOf(c.db, c.agencyId)}, {u"message"_s, u"Règles enregistrées."_s}});
    }
    if (action == QLatin1String("save_car_rules")) {
        const qint64 carId = c.queryId(u"car_id"_s);
        records::carRaw(c.db, c.agencyId, carId);
        const auto limit = field::integer(c.arg(u"speed_limit"_s), u"speed_limit"_s, 1, 300);
        // Radius with at most two decimals, from 0.01 to 2000 km; both coordinates allow at most
        // six decimals.
        const auto radius = decimal(c.arg(u"geofence_radius_km"_s), u"geofence_radius_km"_s, 2, 0.01, 2000);
        const auto lat = decimal(c.arg(u"geofence_lat"_s), u"geofence_lat"_s, 6, -85.0511, 85.0511);
        const auto lng = decimal(c.arg(u"geofence_lng"_s), u"geofence_lng"_s, 6, -180, 180);
        // A radius needs both coordinates. The error names the missing one, and names the latitude
        // when both are absent.
        if (radius && (!lat || !lng))
            invalid(lat ? u"geofence_lng"_s : u"geofence_lat"_s, u"Indiquez le centre de la zone."_s);
        // Replaces the whole rule row, so any field left out of the request is cleared rather than
        // kept.
        c.db.run(u"INSERT OR REPLACE INTO gps_car_rules(car_id, agency_id, speed_limit, geofence_radius_km, geofence_lat, "
                   "geofence_lng) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"_s,
                 {carId, c.agencyId, limit ? Param(*limit) : Param(nullptr), optionalParam(radius), optionalParam(lat),
                  optionalParam(lng)});
        return jsonReply({{u"id"_s, carId}, {u"message"_s, u"Règles de la voiture enregistrées."_s}});
    }
    fail(400, u"invalid_parameter"_s, u"Le paramètre « action » est invalide."_s);
}

// ---------------------------------------------------------------- alerts

const ListSpec& alertList()
{
    // Lists the agency's alerts, newest id first. The summary counts all alerts and unread ones
    // and gives the newest id, a value a reader can send back to markRead as up_to_id.
    static const ListSpec spec{
        .select = u"SELECT a.id, a.created_at, TRIM(c.brand || ' ' || c.model) AS car, c.registration_number, a.car_id, "
                    "a.alert_type, a.message, a.severity, a.is_read, a.client_name FROM gps_alerts a "
                    "JOIN cars c ON c.id = a.car_id WHERE a.agency_id = ?1"_s,
        .orderBy = u"a.id DESC"_s,
        .summary = u"COUNT(*) AS count, COALESCE(SUM(t.is_read = 0), 0) AS unread, COALESCE(MAX(t.id), 0) AS newest_id"_s,
        .bools = {u"is_read"_s},
        .filter =
            [](const Call& c, QString& where, Params& p) {
                // No filter, or all, adds nothing, and unread and critical add fixed conditions.
                // An alert type is bound as the next placeholder after those already in p.
                const QString f = c.q(u"filter"_s);
                if (f.isEmpty() || f == QLatin1String("all"))
                    return;
                if (f == QLatin1String("unread"))
                    where += u" AND a.is_read = 0"_s;
                else if (f == QLatin1String("critical"))
                    where += u" AND a.severity = 'critical'"_s;
                else if (kAlertTypes.contains(f)) {
                    p.push_back(f);
                    where += u" AND a.alert_type = ?%1"_s.arg(p.size());
                } else
                    fail(400, u"invalid_parameter"_s, u"Le paramètre « filter » est invalide."_s);
            },
    };
    return spec;
}

Reply alerts(Call& c)
{
    // Runs the position check first, so alerts for the current positions exist before the list is
    // read; the positions themselves are discarded.
    checkedPositions(c);
    return listReply(c, alertList());
}

Reply markRead(Call& c)
{
    // Only mark_read_all is accepted.
    if (c.q(u"action"_s) != QLatin1String("mark_read_all"))
        fail(400, u"invalid_parameter"_s, u"Le paramètre « action » est invalide."_s);
    // Up to the newest alert the user saw: one raised after that stays unread.
    const auto upTo = field::id(c.arg(u"up_to_id"_s), u"up_to_id"_s);
    // Without up_to_id every unread alert of the agency is marked; the reply gives the number of
    // rows changed.
    const int marked = c.db.run(u"UPDATE gps_alerts SET is_read = 1 WHERE agency_id = ?1 AND is_read = 0 AND id <= ?2"_s,
                                {c.agencyId, upTo.value_or(std::numeric_limits<qint64>::max())});
    return jsonReply({{u"marked"_s, marked}, {u"message"_s, u"Alertes marquées comme lues."_s}});
}

// ---------------------------------------------------------------- commands

Reply command(Call& c)
{
    // All checks on the request itself run before the car is looked up.
    const qint64 carId = field::requiredId(c.arg(u"car_id"_s), u"car_id"_s);
    const QString action = field::choice(c.arg(u"action"_s), u"action"_s, {u"block"_s, u"unblock"_s});
    // Catches a missing action, which reaches here as an empty string.
    if (action.isEmpty())
        invalid(u"action"_s, u"Le champ « action » est obligatoire."_s);
    const bool block = action == QLatin1String("block");
    const auto reason = field::text(c.arg(u"reason"_s), u"reason"_s, 500, field::Lines::Many);
    // Only blocking needs a reason, but a reason sent with unblock is still stored.
    if (block && !reason)
        invalid(u"reason"_s, u"Indiquez le motif du blocage."_s);
    records::carRaw(c.db, c.agencyId, carId);
    const auto tracker = c.db.row(u"SELECT kind FROM gps_trackers WHERE car_id = ?1 AND agency_id = ?2"_s, {carId, c.agencyId});
    // Unlike trips, a car without a tracker is a 409 here rather than a 404.
    if (!tracker)
        fail(409, u"no_tracker"_s, u"Cette voiture n'a pas de boîtier GPS."_s);
    const qint64 t = gps::now();
    if (block) {
        // The car's displayed position at this instant, pin included, becomes the place where
        // positions holds it. An unlocated car stores NULLs and keeps showing computed
        // coordinates.
        const QJsonObject at = positionOf(c.db, c.agencyId, carId, t);
        c.db.run(u"UPDATE gps_trackers SET blocked = 1, blocked_lat = ?2, blocked_lng = ?3 WHERE car_id = ?1"_s,
                 {carId, at.contains(u"lat"_s) ? Param(at.value(u"lat"_s).toDouble()) : Param(nullptr),
                  at.contains(u"lng"_s) ? Param(at.value(u"lng"_s).toDouble()) : Param(nullptr)});
    } else {
        // Unblocking drops the stored place together with the flag.
        c.db.run(u"UPDATE gps_trackers SET blocked = 0, blocked_lat = NULL, blocked_lng = NULL WHERE car_id = ?1"_s, {carId});
    }
    // A tracker that does not answer gets the command when it reports again.
    const QString status = tracker->value(u"kind"_s).toString() == QLatin1String("live") ? u"executee"_s : u"en_attente"_s;
    // The sender's email goes into the command log, or an empty string when the user row is
    // missing.
    const QString email = c.db.row(u"SELECT email FROM users WHERE id = ?1"_s, {c.userId})
                              .value_or(QJsonObject{}).value(u"email"_s).toString();
    // Every block or unblock is logged whatever the tracker kind; the reply is a 201 with the
    // logged status.
    const qint64 id = c.db.insert(
        u"INSERT INTO gps_commands(agency_id, car_id, command_type, reason, sent_by_email, status, sent_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"_s,
        {c.agencyId, carId, block ? u"engineStop"_s : u"engineResume"_s, reason ? Param(*reason) : Param(nullptr), email,
         status, localText(t)});
    return jsonReply({{u"id"_s, id}, {u"status"_s, status},
                      {u"message"_s, block ? u"Commande de blocage envoyée."_s : u"Commande de déblocage envoyée."_s}},
                     201);
}

// ---------------------------------------------------------------- connections

QJsonObject connectionRaw(Db& db, qint64 agencyId, qint64 id)
{
    // Soft-deleted connections read as not found.
    const auto row = db.row(u"SELECT * FROM gps_connections WHERE id = ?1 AND agency_id = ?2 AND deleted = 0"_s, {id, agencyId});
    if (!row)
        notFound(u"Connexion GPS introuvable."_s);
    return *row;
}

/// Tracking servers under the reserved ".invalid" domain never answer.
void requireReachable(const QJsonObject& connection)
{
    // Only the host part matters. An empty host, the bare name invalid or any name under .invalid
    // gives a 502 that names the connection.
    const QString host = QUrl(connection.value(u"url"_s).toString()).host();
    if (host.isEmpty() || host.endsWith(QLatin1String(".invalid")) || host == QLatin1String("invalid"))
        fail(502, u"gps_unreachable"_s,
             u"Le serveur GPS « %1 » ne répond pas. Vérifiez son adresse."_s.arg(connection.value(u"name"_s).toString()));
}

QString checkedUrl(const QJsonValue& v, bool required)
{
    // When required, an empty value fails inside requiredText. When optional, an empty value
    // returns an empty string, which configPatch reads as no change.
    const auto text = required ? std::optional(field::requiredText(v, u"traccar_url"_s, 300)) : field::text(v, u"traccar_url"_s, 300);
    if (!text)
        return {};
    const QUrl url(*text, QUrl::StrictMode);
    // Needs strict parsing, a host, and an http or https scheme; the text is then stored exactly
    // as given.
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        invalid(u"traccar_url"_s, u"L'adresse du serveur GPS doit commencer par http:// ou https://."_s);
    return *text;
}

const ListSpec& connectionList()
{
    // Lists the agency's live connections, the default first and then by id; the password column
    // is not selected.
    static const ListSpec spec{
        .select = u"SELECT id, name, gps_provider, url, email, is_default FROM gps_connections "
                    "WHERE agency_id = ?1 AND deleted = 0"_s,
        .orderBy = u"is_default DESC, id"_s,
        .bools = {u"is_default"_s},
    };
    return spec;
}

QJsonArray devicesOf(Db& db, qint64 connectionId)
{
    // Device numbers already fitted on this connection, mapped to their car.
    QHash<qint64, qint64> bound;
    for (const QJsonValue v : db.rows(u"SELECT device_id, car_id FROM gps_trackers WHERE connection_id = ?1"_s, {connectionId}))
        bound.insert(v.toObject().value(u"device_id"_s).toInteger(), v.toObject().value(u"car_id"_s).toInteger());
    QJsonArray out;
    // Every connection offers the same device numbers, 1 to 40; only the uniqueId differs from one
    // connection to the next.
    for (qint64 d = 1; d <= kDevicesPerServer; ++d) {
        QJsonObject device{{u"id"_s, d},
                           {u"name"_s, u"Boîtier %1"_s.arg(d, 2, 10, QLatin1Char('0'))},
                           {u"uniqueId"_s, u"8645%1"_s.arg((connectionId * 7919 + d * 104729) % 100000000000LL, 11, 10, QLatin1Char('0'))}};
        if (bound.contains(d))
            device.insert(u"car_id"_s, bound.value(d));
        out.append(device);
    }
    return out;
}

Reply configGet(Call& c)
{
    const QString action = c.q(u"action"_s);
    if (action == QLatin1String("connections"))
        return listReply(c, connectionList());
    if (action == QLatin1String("devices")) {
        // The connection must exist and be reachable before its devices are listed.
        const QJsonObject connection = connectionRaw(c.db, c.agencyId, c.queryId(u"connection_id"_s));
        requireReachable(connection);
        return unpaged(devicesOf(c.db, connection.value(u"id"_s).toInteger()));
    }
    fail(400, u"invalid_parameter"_s, u"Le paramètre « action » est invalide."_s);
}

Reply configPost(Call& c)
{
    if (c.q(u"action"_s) != QLatin1String("connections"))
        fail(400, u"invalid_parameter"_s, u"Le paramètre « action » est invalide."_s);
    const QString name = field::requiredText(c.arg(u"name"_s), u"name"_s, 100);
    const QString provider = field::choice(c.arg(u"gps_provider"_s), u"gps_provider"_s, kProviders, u"traccar"_s);
    const QString url = checkedUrl(c.arg(u"traccar_url"_s), true);
    // The agency's first live connection becomes its default.
    const bool first = !c.db.integer(u"SELECT 1 FROM gps_connections WHERE agency_id = ?1 AND deleted = 0"_s, {c.agencyId});
    const qint64 id = c.db.insert(
        u"INSERT INTO gps_connections(agency_id, name, gps_provider, url, email, password, is_default, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"_s,
        {c.agencyId, name, provider, url, field::text(c.arg(u"traccar_email"_s), u"traccar_email"_s, 200),
         field::text(c.arg(u"traccar_password"_s), u"traccar_password"_s, 200), first ? 1 : 0, nowIso()});
    return jsonReply({{u"id"_s, id}, {u"message"_s, u"Connexion GPS ajoutée."_s}}, 201);
}

Reply configPatch(Call& c)
{
    const QString action = c.q(u"action"_s);
    if (action == QLatin1String("connection")) {
        const qint64 id = c.queryId();
        connectionRaw(c.db, c.agencyId, id);
        int changed = 0;
        const auto set = [&](const char* column, const Param& value) {
            // Column names come from the calls below, never from the request.
            c.db.run(u"UPDATE gps_connections SET %1 = ?2 WHERE id = ?1"_s.arg(QString::fromUtf8(column)), {id, value});
            ++changed;
        };
        // name, url, email and password are written only when non-empty, so a patch cannot clear
        // them. gps_provider is written whenever its key is present and falls back to the first
        // provider.
        if (const auto name = field::text(c.arg(u"name"_s), u"name"_s, 100))
            set("name", *name);
        if (c.body.contains(u"gps_provider"_s))
            set("gps_provider", field::choice(c.arg(u"gps_provider"_s), u"gps_provider"_s, kProviders, u"traccar"_s));
        if (const QString url = checkedUrl(c.arg(u"traccar_url"_s), false); !url.isEmpty())
            set("url", url);
        if (const auto email = field::text(c.arg(u"traccar_email"_s), u"traccar_email"_s, 200))
            set("email", *email);
        if (const auto password = field::text(c.arg(u"traccar_password"_s), u"traccar_password"_s, 200))
            set("password", *password);
        if (changed == 0)
            fail(422, u"nothing_to_update"_s, u"Aucune modification à enregistrer."_s);
        return jsonReply({{u"id"_s, id}, {u"message"_s, u"Connexion GPS modifiée."_s}});
    }
    if (action == QLatin1String("assign_device")) {
        const qint64 carId = field::requiredId(c.arg(u"car_id"_s), u"car_id"_s);
        records::carRaw(c.db, c.agencyId, carId);
        // An absent connection id or device id reads as 0, and both being 0 removes the car's
        // tracker.
        const qint64 connectionId = field::integer(c.arg(u"connection_id"_s), u"connection_id"_s, 0, 1'000'000'000).value_or(0);
        const qint64 deviceId = field::integer(c.arg(u"device_id"_s), u"device_id"_s, 0, 1'000'000'000).value_or(0);
        if (connectionId == 0 && deviceId == 0) {
            c.db.run(u"DELETE FROM gps_trackers WHERE car_id = ?1"_s, {carId});
            return jsonReply({{u"id"_s, carId}, {u"message"_s, u"GPS dissocié."_s}});
        }
        const QJsonObject connection = connectionRaw(c.db, c.agencyId, connectionId);
        requireReachable(connection);
        // The device must be one of the numbers devicesOf lists.
        if (deviceId < 1 || deviceId > kDevicesPerServer)
            invalid(u"device_id"_s, u"Ce boîtier n'existe pas sur ce serveur GPS."_s);
        // A tracker fitted to another car moves to this one.
        c.db.run(u"DELETE FROM gps_trackers WHERE connection_id = ?1 AND device_id = ?2"_s, {connectionId, deviceId});
        // car_id is the table's key, so this also replaces any tracker the car had. The new
        // tracker is live and unblocked, with no pin and no stored place.
        c.db.run(u"INSERT OR REPLACE INTO gps_trackers(car_id, agency_id, connection_id, device_id, kind, blocked) "
                   "VALUES (?1, ?2, ?3, ?4, 'live', 0)"_s,
                 {carId, c.agencyId, connectionId, deviceId});
        return jsonReply({{u"id"_s, carId}, {u"message"_s, u"GPS associé à la voiture."_s}});
    }
    fail(400, u"invalid_parameter"_s, u"Le paramètre « action » est invalide."_s);
}

Reply configDelete(Call& c)
{
    if (c.q(u"action"_s) != QLatin1String("connection"))
        fail(400, u"invalid_parameter"_s, u"Le paramètre « action » est invalide."_s);
    const qint64 id = c.queryId();
    connectionRaw(c.db, c.agencyId, id);
    // The row is kept, flagged deleted and stripped of its default flag, while its trackers are
    // removed outright.
    c.db.run(u"UPDATE gps_connections SET deleted = 1, is_default = 0 WHERE id = ?1"_s, {id});
    c.db.run(u"DELETE FROM gps_trackers WHERE connection_id = ?1"_s, {id});
    // If no default remains, the oldest live connection, the one with the lowest id, takes over;
    // when none are left, nothing changes.
    if (!c.db.integer(u"SELECT 1 FROM gps_connections WHERE agency_id = ?1 AND deleted = 0 AND is_default = 1"_s, {c.agencyId}))
        c.db.run(u"UPDATE gps_connections SET is_default = 1 WHERE id = (SELECT MIN(id) FROM gps_connections "
                   "WHERE agency_id = ?1 AND deleted = 0)"_s,
                 {c.agencyId});
    return jsonReply({{u"id"_s, id}, {u"message"_s, u"Connexion GPS supprimée."_s}});
}

// ---------------------------------------------------------------- control

Reply pin(Call& c)
{
    // The car is looked up across all agencies; only a tracker needs to exist.
    const qint64 carId = field::requiredId(c.arg(u"car_id"_s), u"car_id"_s);
    if (!c.db.integer(u"SELECT 1 FROM gps_trackers WHERE car_id = ?1"_s, {carId}))
        notFound(u"Cette voiture n'a pas de boîtier GPS."_s);
    // clear set to true removes the pin, and the car goes back to its computed values.
    if (c.arg(u"clear"_s).toBool()) {
        c.db.run(u"UPDATE gps_trackers SET pin = NULL WHERE car_id = ?1"_s, {carId});
        return jsonReply({{u"ok"_s, true}});
    }
    QJsonObject state;
    // Only these six keys are kept, with their JSON values as sent. A body with none of them
    // stores an empty object, which changes nothing in positions.
    for (const char* key : {"lat", "lng", "status", "speed_kmh", "age_seconds", "engine_blocked"})
        if (c.body.contains(QLatin1String(key)))
            state.insert(QLatin1String(key), c.body.value(QLatin1String(key)));
    c.db.run(u"UPDATE gps_trackers SET pin = ?2 WHERE car_id = ?1"_s,
             {carId, QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact))});
    return jsonReply({{u"ok"_s, true}});
}

Reply clock(Call& c)
{
    const QJsonValue at = c.arg(u"at"_s);
    // A numeric at pins the simulation clock to that second, and any other value passes no time.
    // The reply shows gps::now() after the change.
    gps::pinClock(at.isDouble() ? std::optional(qint64(at.toDouble())) : std::nullopt);
    return jsonReply({{u"ok"_s, true}, {u"now"_s, gps::now()}});
}

} // namespace

void applyGpsSchema(Db& db)
{
    // Every statement uses IF NOT EXISTS, so running it on an existing database leaves tables and
    // data as they are. car_id is the key of both gps_trackers and gps_car_rules, which gives each
    // car at most one tracker and one rule row.
    db.exec(QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS gps_settings(
  agency_id INTEGER PRIMARY KEY, seed INTEGER NOT NULL, default_speed_limit INTEGER,
  night_alert_enabled INTEGER NOT NULL DEFAULT 0, night_alert_start TEXT NOT NULL DEFAULT '01:00:00',
  night_alert_end TEXT NOT NULL DEFAULT '05:00:00');
CREATE TABLE IF NOT EXISTS gps_connections(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, name TEXT NOT NULL, gps_provider TEXT NOT NULL, url TEXT NOT NULL,
  email TEXT, password TEXT, is_default INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS gps_trackers(
  car_id INTEGER PRIMARY KEY REFERENCES cars(id), agency_id INTEGER NOT NULL, connection_id INTEGER NOT NULL,
  device_id INTEGER NOT NULL, kind TEXT NOT NULL DEFAULT 'live', blocked INTEGER NOT NULL DEFAULT 0,
  blocked_lat REAL, blocked_lng REAL, pin TEXT);
CREATE TABLE IF NOT EXISTS gps_car_rules(
  car_id INTEGER PRIMARY KEY REFERENCES cars(id), agency_id INTEGER NOT NULL, speed_limit INTEGER,
  geofence_radius_km REAL, geofence_lat REAL, geofence_lng REAL);
CREATE TABLE IF NOT EXISTS gps_alerts(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, car_id INTEGER NOT NULL, alert_type TEXT NOT NULL,
  message TEXT NOT NULL, severity TEXT NOT NULL, is_read INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL,
  at_s INTEGER NOT NULL, client_name TEXT);
CREATE INDEX IF NOT EXISTS gps_alerts_car ON gps_alerts(car_id, alert_type, at_s);
CREATE TABLE IF NOT EXISTS gps_commands(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, car_id INTEGER NOT NULL, command_type TEXT NOT NULL,
  reason TEXT, sent_by_email TEXT, status TEXT NOT NULL, sent_at TEXT NOT NULL);
)SQL"));
}

void seedGpsDemo(Db& db, qint64 agencyId, quint64 seed, const QDate& today)
{
    // The seed is masked to its low 47 bits so it fits the signed INTEGER column. Night alerts are
    // on from 23:00 to 05:00, with a default limit of 120.
    db.run(u"INSERT INTO gps_settings(agency_id, seed, default_speed_limit, night_alert_enabled, night_alert_start, "
             "night_alert_end) VALUES (?1, ?2, 120, 1, '23:00:00', '05:00:00')"_s,
           {agencyId, qint64(seed & 0x7FFFFFFFFFFFLL)});
    const QString now = nowIso();
    // The password is derived from the last five decimal digits of the seed.
    db.run(u"INSERT INTO gps_connections(agency_id, name, gps_provider, url, email, password, is_default, created_at) "
             "VALUES (?1, 'Serveur principal', 'traccar', 'https://gps.atlas-location.ma', 'flotte@atlas-location.ma', "
             "?2, 1, ?3)"_s,
           {agencyId, u"demo-%1"_s.arg(seed % 100000), now});
    // The highest connection id, the row just inserted, becomes the server of the seeded trackers.
    const qint64 main = db.integer(u"SELECT MAX(id) FROM gps_connections"_s).value_or(1);
    // The second connection sits under .invalid, so requireReachable rejects it.
    db.run(u"INSERT INTO gps_connections(agency_id, name, gps_provider, url, email, password, is_default, created_at) "
             "VALUES (?1, 'Anciens boîtiers DHT', 'wialon', 'https://dht-fleet.invalid', 'atlas', NULL, 0, ?2)"_s,
           {agencyId, now});

    // Trackers on the first thirty cars: two silent for a while, one never heard from.
    const QJsonArray cars = db.rows(u"SELECT id FROM cars WHERE agency_id = ?1 AND deleted = 0 ORDER BY id LIMIT 30"_s, {agencyId});
    QList<qint64> ids;
    // Device numbers follow the car order from 1, within the 40 that devicesOf lists. Indexes 7
    // and 19 get offline trackers, and index 25 gets the kind never.
    for (int i = 0; i < cars.size(); ++i) {
        const qint64 car = cars[i].toObject().value(u"id"_s).toInteger();
        ids.append(car);
        const QString kind = i == 7 || i == 19 ? u"offline"_s : i == 25 ? u"never"_s : u"live"_s;
        db.run(u"INSERT INTO gps_trackers(car_id, agency_id, connection_id, device_id, kind) VALUES (?1, ?2, ?3, ?4, ?5)"_s,
               {car, agencyId, main, qint64(i + 1), kind});
    }
    // The rules below use the first six cars, so with fewer cars seeding stops here, with trackers
    // only.
    if (ids.size() < 6)
        return;
    // A few cars with their own limit, two kept around Marrakech.
    db.run(u"INSERT INTO gps_car_rules(car_id, agency_id, speed_limit) VALUES (?1, ?2, 100), (?3, ?2, 90)"_s,
           {ids[1], agencyId, ids[4]});
    db.run(u"INSERT INTO gps_car_rules(car_id, agency_id, speed_limit, geofence_radius_km, geofence_lat, geofence_lng) "
             "VALUES (?1, ?2, NULL, 30, 31.6295, -7.9811), (?3, ?2, 110, 50, 31.6295, -7.9811)"_s,
           {ids[2], agencyId, ids[5]});

    // Past alerts and commands of the last three days.
    const qint64 midnight = dayStart(today);
    // One seeded alert: a car index, a day offset and a minute of the local day, plus the alert's
    // stored texts and read flag.
    struct Past {
        int car, daysAgo, minute;
        const char* type;
        const char* message;
        const char* severity;
        bool read;
    };
    const Past past[] = {
        {1, 3, 10 * 60 + 12, "speed", "Vitesse de 134 km/h pour une limite de 100 km/h", "critical", true},
        {3, 3, 23 * 60 + 40, "night_movement", "Voiture en mouvement pendant la nuit (62 km/h)", "warning", true},
        {2, 2, 14 * 60 + 5, "geofence_exit", "Sortie de la zone de 30 km (à 41.5 km du centre)", "critical", true},
        {0, 2, 16 * 60 + 30, "speed", "Vitesse de 128 km/h pour une limite de 120 km/h", "warning", true},
        {9, 1, 2 * 60 + 15, "closed_movement", "Voiture en mouvement sans contrat ouvert", "critical", false},
        {4, 1, 9 * 60 + 50, "speed", "Vitesse de 117 km/h pour une limite de 90 km/h", "critical", false},
        {6, 1, 23 * 60 + 55, "night_movement", "Voiture en mouvement pendant la nuit (48 km/h)", "warning", false},
        {5, 0, 1 * 60 + 20, "night_movement", "Voiture en mouvement pendant la nuit (71 km/h)", "warning", false},
        {11, 0, 7 * 60 + 45, "speed", "Vitesse de 131 km/h pour une limite de 120 km/h", "warning", false},
    };
    // Car indexes wrap modulo the car count, so index 11 with ten cars points at ids[1].
    for (const Past& p : past) {
        // For daysAgo 1 and minute 9 * 60 + 50, the minute is 590, so at is today's local midnight
        // minus 86400 s plus 35400 s, which is 09:50 yesterday.
        const qint64 at = midnight - p.daysAgo * 86400 + p.minute * 60;
        db.run(u"INSERT INTO gps_alerts(agency_id, car_id, alert_type, message, severity, is_read, created_at, at_s) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"_s,
               {agencyId, ids[p.car % ids.size()], QString::fromUtf8(p.type), QString::fromUtf8(p.message),
                QString::fromUtf8(p.severity), p.read ? 1 : 0, localText(at), at});
    }
    // Two days ago at 11:00 local time; the resume command follows 5400 s, or 90 minutes, later.
    const qint64 before = midnight - 2 * 86400 + 11 * 3600;
    db.run(u"INSERT INTO gps_commands(agency_id, car_id, command_type, reason, sent_by_email, status, sent_at) VALUES "
             "(?1, ?2, 'engineStop', 'Loyer impayé, client injoignable', 'gerant@atlas-location.ma', 'executee', ?3), "
             "(?1, ?2, 'engineResume', NULL, 'gerant@atlas-location.ma', 'executee', ?4)"_s,
           {agencyId, ids[9], localText(before), localText(before + 5400)});
}

void addGpsRoutes(Router& r)
{
    // Reading the position list or the alert list also records alerts, through checkedPositions.
    r.get(u"/agency/gps.php"_s, gpsList);
    r.get(u"/agency/gps_trips.php"_s, trips);
    r.get(u"/agency/gps_rules.php"_s, rules);
    r.post(u"/agency/gps_rules.php"_s, saveRules);
    r.get(u"/agency/gps_alerts.php"_s, alerts);
    r.post(u"/agency/gps_alerts.php"_s, markRead);
    // The command log is a plain list route with no filter and no summary, newest first.
    addList(r, u"/agency/gps_commands.php"_s,
            ListSpec{.select = u"SELECT m.id, m.sent_at, TRIM(c.brand || ' ' || c.model) AS car, c.registration_number, "
                                 "m.car_id, m.command_type, m.reason, m.sent_by_email, m.status FROM gps_commands m "
                                 "JOIN cars c ON c.id = m.car_id WHERE m.agency_id = ?1"_s,
                     .orderBy = u"m.id DESC"_s});
    r.post(u"/agency/gps_commands.php"_s, command);
    r.get(u"/agency/gps_config.php"_s, configGet);
    r.post(u"/agency/gps_config.php"_s, configPost);
    r.patch(u"/agency/gps_config.php"_s, configPatch);
    r.del(u"/agency/gps_config.php"_s, configDelete);
}

void addGpsControlRoutes(Router& r)
{
    // Both routes are registered with public access and no agency scope. The clock they set
    // applies to every agency's positions.
    r.add("POST", u"/control/gps_pin"_s, pin, Router::Access::Public);
    r.add("POST", u"/control/gps_clock"_s, clock, Router::Access::Public);
}

} // namespace quillmar::server
