// Booking requests sent online by customers, and the reservations calendar.
#include "lists.h"
#include "server.h"

#include <QJsonArray>

#include <array>

using namespace Qt::StringLiterals;

namespace quillmar::server {

namespace {

// The three values a "status" filter may take on the booking-request list. They match what
// decideBooking writes and what seedBookings inserts.
const QStringList kBookingStatuses{u"pending"_s, u"accepted"_s, u"rejected"_s};

// Decides one request named by the query id. The request must belong to the caller's agency and
// still be "pending". "accept" moves it to "accepted" and "reject" moves it to "rejected", and
// either one stamps decided_at. Deciding the same request a second time is refused with 409
// already_decided, and that answer carries the status it already has.
Reply decideBooking(Call& c)
{
    const qint64 id = c.queryId();
    const QString action = field::choice(c.arg(u"action"_s), u"action"_s, {u"accept"_s, u"reject"_s});
    // An empty result from field::choice is refused before any database read, so nothing is looked
    // up or changed without a decision.
    if (action.isEmpty())
        invalid(u"action"_s, u"Indiquez la décision (accept ou reject)."_s);
    // The agency_id condition gives another agency's request the same 404 as an unknown id.
    const auto row = c.db.row(u"SELECT status FROM booking_requests WHERE id = ?1 AND agency_id = ?2"_s, {id, c.agencyId});
    if (!row)
        notFound(u"Demande introuvable."_s);
    if (row->value(u"status"_s).toString() != QLatin1String("pending"))
        fail(409, u"already_decided"_s, u"Cette demande a déjà reçu une décision."_s,
             {{u"status"_s, row->value(u"status"_s)}});
    const QString to = action == QLatin1String("accept") ? u"accepted"_s : u"rejected"_s;
    // The update filters on id alone, because the select above has already checked the agency and
    // the pending status.
    c.db.run(u"UPDATE booking_requests SET status = ?2, decided_at = ?3 WHERE id = ?1"_s, {id, to, nowIso()});
    return jsonReply({{u"id"_s, id},
                      {u"status"_s, to},
                      {u"message"_s, to == QLatin1String("accepted") ? u"Demande acceptée."_s : u"Demande refusée."_s}});
}

} // namespace

// Creates the booking_requests table and its (agency_id, status) index only when they are missing,
// so it can run on every start. The index serves the list's filter on agency and status.
void applyBookingSchema(Db& db)
{
    db.exec(QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS booking_requests(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, customer_name TEXT NOT NULL, customer_phone TEXT NOT NULL,
  car_id INTEGER NOT NULL REFERENCES cars(id), start_date TEXT NOT NULL, end_date TEXT NOT NULL,
  status TEXT NOT NULL, created_at TEXT NOT NULL, decided_at TEXT);
CREATE INDEX IF NOT EXISTS booking_requests_agency ON booking_requests(agency_id, status);
)SQL"));
}

void seedBookings(Db& db, qint64 agencyId, const QDate& today)
{
    // Deterministic from the agency's cars and the demo date: requests in every
    // status, the newest ones still waiting for a decision.
    const QJsonArray cars =
        db.rows(u"SELECT id FROM cars WHERE agency_id = ?1 AND deleted = 0 ORDER BY id"_s, {agencyId});
    // An agency without live cars gets no requests, since every request must name a car_id.
    if (cars.isEmpty())
        return;
    static const std::array<const char*, 12> names{
        "Salma Idrissi",  "Karim Benjelloun", "Nadia El Fassi", "Omar Tahiri",    "Leila Chraibi",  "Hamza Berrada",
        "Imane Lahlou",   "Mehdi Alaoui",     "Sara Bennis",    "Youssef Amrani", "Zineb Kettani", "Anas Filali"};
    const QString now = nowIso();
    for (int i = 0; i < int(names.size()); ++i) {
        // Splits the twelve rows by index: i = 0–5 are pending, 6–8 are accepted and 9–11 are
        // rejected.
        const QString status = i < 6 ? u"pending"_s : i < 9 ? u"accepted"_s : u"rejected"_s;
        // Pending requests start in the future: i = 0 gives today+2 and i = 5 gives today+17.
        // Decided ones run from today−8 (i = 6) to today+2 (i = 11).
        const QDate start = today.addDays(i < 6 ? 2 + i * 3 : -20 + i * 2);
        // Picks cars by stepping 7 through the list, modulo its size. With 3 cars, i = 0, 1, 2
        // give cars 0, 1 (7 % 3) and 2 (14 % 3).
        const qint64 car = cars.at((i * 7) % cars.size()).toObject().value(u"id"_s).toInteger();
        // For i = 0 the phone is "+212 610 20 30 40". The end date is 2 to 6 days after the start
        // (2 + i % 5). decided_at stays null only on pending rows.
        db.run(u"INSERT INTO booking_requests(agency_id, customer_name, customer_phone, car_id, start_date, end_date, "
                 "status, created_at, decided_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"_s,
               {agencyId, QString::fromUtf8(names[size_t(i)]),
                u"+212 6%1 %2 %3 %4"_s.arg(10 + i * 7).arg(20 + i * 3).arg(30 + i).arg(40 + i * 2), car,
                start.toString(Qt::ISODate), start.addDays(2 + i % 5).toString(Qt::ISODate), status, now,
                status == QLatin1String("pending") ? Param(nullptr) : Param(now)});
    }
}

void addBookingRoutes(Router& r)
{
    // The summary counts the rows and counts the pending ones, because SUM over a comparison adds
    // 1 for each match. COALESCE turns the NULL of an empty set into 0.
    addList(r, u"/agency/booking_requests.php"_s,
            ListSpec{
                .select = u"SELECT b.id, b.customer_name, b.customer_phone, TRIM(ca.brand || ' ' || ca.model) AS car, "
                            "ca.registration_number, b.car_id, b.start_date, b.end_date, b.status, b.created_at "
                            "FROM booking_requests b JOIN cars ca ON ca.id = b.car_id WHERE b.agency_id = ?1"_s,
                .orderBy = u"b.created_at DESC, b.id DESC"_s,
                .sorts = {},
                .summary = u"COUNT(*) AS count, COALESCE(SUM(t.status = 'pending'), 0) AS pending"_s,
                .bools = {},
                // Without a status only the requests still waiting are listed; "all" lists every one.
                .filter =
                    [](const Call& c, QString& where, Params& p) {
                        // Only a missing or empty status selects the pending-only default. Any
                        // other value goes through filterEquals against kBookingStatuses.
                        if (c.q(u"status"_s).isEmpty()) {
                            where += u" AND b.status = 'pending'"_s;
                            return;
                        }
                        filterEquals(c, where, p, u"status"_s, u"b.status"_s, kBookingStatuses);
                    },
            });
    // Uses the same path as the list: GET lists the requests and POST decides one.
    r.post(u"/agency/booking_requests.php"_s, decideBooking);

    // Reservations still to come or done (refused ones aside), each with the
    // colour of its status: waiting amber, accepted green, finished grey.
    addList(r, u"/agency/reservations_calendar.php"_s,
            ListSpec{
                .select = u"SELECT r.id, TRIM(cu.first_name || ' ' || cu.last_name) AS customer_name, "
                            "TRIM(ca.brand || ' ' || ca.model) || ' · ' || ca.registration_number AS car, r.start_date, "
                            "r.end_date, r.status, CASE r.status WHEN 'en_attente' THEN '#F59E0B' "
                            "WHEN 'validee' THEN '#10B981' ELSE '#6B7280' END AS color "
                            "FROM reservations r JOIN customers cu ON cu.id = r.customer_id "
                            "JOIN cars ca ON ca.id = r.car_id WHERE r.agency_id = ?1 AND r.status != 'annulee'"_s,
                .orderBy = u"r.start_date, r.id"_s,
                .sorts = {},
                .summary = {},
                .bools = {},
                .filter = {},
            });
}

} // namespace quillmar::server
