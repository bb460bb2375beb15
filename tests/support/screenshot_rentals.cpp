// Customers, reservations, booking requests and the calendar of a small
// agency, read from the offline copy, with decisions and a customer waiting to
// be sent.
#include <QJsonArray>
#include <QJsonDocument>

#include "app_scope.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "outbox_item.h"
#include "screenshots.h"
#include "services.h"
#include "ui/screens/calendar/calendar_screen.h"
#include "ui/screens/customers/customers_screen.h"
#include "ui/screens/list/data_list.h"
#include "ui/screens/reservations/reservations_screen.h"

using namespace Qt::StringLiterals;

using namespace quillmar;

namespace {

/// Keeps `rows` as the last copy of the list under `key` (`Repo::listKey`).
void keep(SqlStore& store, const QString& key, const QJsonArray& rows)
{
    // Stores the rows as a bare compact JSON array, with no data wrapper, under the list key.
    store.cachePut(key, QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
}

// Dates are offsets from the day of the run, so the data stays current. For example, day(3) is
// three days after today in ISO form.
QString day(int offset)
{
    return QDate::currentDate().addDays(offset).toString(Qt::ISODate);
}

// An empty cin or passport becomes JSON null rather than "". The check reads the first character,
// so both pointers must be non-null.
QJsonObject person(int id, const char* first, const char* last, const char* phone, const char* cin, const char* passport,
                   const char* licence, bool blacklisted = false, const char* email = "")
{
    return {{u"id"_s, id},
            {u"first_name"_s, QString::fromUtf8(first)},
            {u"last_name"_s, QString::fromUtf8(last)},
            {u"phone"_s, QString::fromUtf8(phone)},
            {u"email"_s, QString::fromUtf8(email)},
            {u"cin"_s, *cin ? QJsonValue(QString::fromUtf8(cin)) : QJsonValue()},
            {u"passport_number"_s, *passport ? QJsonValue(QString::fromUtf8(passport)) : QJsonValue()},
            {u"license_number"_s, QString::fromUtf8(licence)},
            {u"is_blacklisted"_s, blacklisted}};
}

// The end date is from + days. For example, from 3 and days 4 gives day(3) to day(7).
QJsonObject reservation(int id, const char* name, const char* phone, const char* brand, const char* model,
                        const char* plate, int from, int days, double total, const char* status)
{
    return {{u"id"_s, id},
            {u"customer"_s, QJsonObject{{u"name"_s, QString::fromUtf8(name)}, {u"phone"_s, QString::fromUtf8(phone)}}},
            {u"car"_s, QJsonObject{{u"brand"_s, QString::fromUtf8(brand)},
                                   {u"model"_s, QString::fromUtf8(model)},
                                   {u"registration"_s, QString::fromUtf8(plate)}}},
            {u"start_date"_s, day(from)},
            {u"end_date"_s, day(from + days)},
            {u"total_price"_s, total},
            {u"status"_s, QString::fromUtf8(status)}};
}

// Booking request row: customer, car and plate as flat strings, with dates relative to today.
QJsonObject request(int id, const char* name, const char* phone, const char* car, const char* plate, int from, int days,
                    const char* status)
{
    return {{u"id"_s, id},
            {u"customer_name"_s, QString::fromUtf8(name)},
            {u"customer_phone"_s, QString::fromUtf8(phone)},
            {u"car"_s, QString::fromUtf8(car)},
            {u"registration_number"_s, QString::fromUtf8(plate)},
            {u"start_date"_s, day(from)},
            {u"end_date"_s, day(from + days)},
            {u"status"_s, QString::fromUtf8(status)}};
}

// Calendar entry: customer, car label, relative dates and the colour string the board receives.
QJsonObject slot(const char* name, const char* car, int from, int days, const char* color)
{
    return {{u"customer_name"_s, QString::fromUtf8(name)},
            {u"car"_s, QString::fromUtf8(car)},
            {u"start_date"_s, day(from)},
            {u"end_date"_s, day(from + days)},
            {u"color"_s, QString::fromUtf8(color)}};
}

void seed(Services& services)
{
    SqlStore& store = services.store();
    store.kvSet(u"session.access"_s, u"screenshot"_s);
    store.kvSet(u"session.agency"_s, QString::fromUtf8(R"({"id":"7","name":"Atlas Cars Casablanca"})"));
    store.exec(u"DELETE FROM outbox"_s);
    // Four customers: one with a passport and no cin, one blacklisted, and one with an empty
    // licence.
    keep(store, Repo::listKey(u"/agency/customers.php"_s, std::nullopt),
         {person(31, "Youssef", "El Amrani", "+212 6 61 23 45 78", "BE482913", "", "12/448120", false,
                 "youssef.elamrani@gmail.com"),
          person(30, "Salma", "Berrada", "06 70 11 22 33", "", "UY4419023", "07/118204"),
          person(29, "Karim", "Alaoui", "+212 6 12 34 56 78", "BK771204", "", "03/992110", true),
          person(28, "Nadia", "Tazi", "06 55 44 33 22", "EE203344", "", "")});
    keep(store, Repo::listKey(u"/agency/reservations.php"_s, std::nullopt),
         {reservation(14, "Omar Benjelloun", "07 01 02 03 04", "Dacia", "Duster", "45120-A-6", 3, 4, 1400, "en_attente"),
          reservation(13, "Imane Chraibi", "06 99 88 77 66", "Renault", "Clio 5", "38211-B-1", 5, 3, 900, "en_attente"),
          reservation(12, "Hicham Lahlou", "06 12 00 12 00", "Peugeot", "208", "77302-D-6", 1, 6, 1680, "validee"),
          reservation(11, "Salma Berrada", "06 70 11 22 33", "Toyota", "Yaris", "60123-B-6", -9, 4, 1320, "terminee"),
          reservation(10, "Nadia Tazi", "06 55 44 33 22", "Kia", "Picanto", "33417-A-6", -15, 2, 440, "annulee")});
    // Booking requests are cached under a key built with the status=all query, which is a
    // different key from the bare path.
    keep(store, Repo::listKey(u"/agency/booking_requests.php"_s, ApiQuery{{u"status"_s, u"all"_s}}),
         {request(8, "Leila Chraibi", "+212 6 33 21 90 11", "Hyundai Accent", "12009-A-26", 4, 3, "pending"),
          request(7, "Mehdi Alaoui", "06 41 72 18 55", "Dacia Logan", "90881-H-6", 6, 2, "pending"),
          request(6, "Zineb Kettani", "06 88 10 20 30", "Renault Clio 5", "38211-B-1", 2, 5, "pending"),
          request(5, "Anas Filali", "07 11 22 33 44", "Peugeot 208", "77302-D-6", -3, 2, "accepted"),
          request(4, "Sara Bennis", "06 00 99 88 77", "Kia Picanto", "33417-A-6", -6, 3, "rejected")});
    keep(store, Repo::listKey(u"/agency/reservations_calendar.php"_s, std::nullopt),
         {slot("Hicham Lahlou", "Peugeot 208 · 77302-D-6", 1, 6, "#10B981"),
          slot("Omar Benjelloun", "Dacia Duster · 45120-A-6", 3, 4, "#F59E0B"),
          slot("Imane Chraibi", "Renault Clio 5 · 38211-B-1", 5, 3, "#F59E0B"),
          slot("Anas Filali", "Kia Picanto · 33417-A-6", 5, 1, "#0EA5E9"),
          slot("Leila Chraibi", "Hyundai Accent · 12009-A-26", 5, 2, "#8B5CF6"),
          slot("Sara Bennis", "Toyota Yaris · 60123-B-6", 5, 2, "F00"),
          slot("Salma Berrada", "Toyota Yaris · 60123-B-6", -9, 4, "#6B7280")});
    // Queues an item whose key is the hash of its label in hex, left-padded with zeros to 32
    // characters, so equal labels give equal keys. Each item is timestamped now in UTC.
    const auto add = [&](const char* kind, const QString& path, const QJsonObject& body, const QString& label) {
        store.outboxAdd(test::outboxItem(QString::fromUtf8(kind), path, body)
                            .key(QString::number(qHash(label), 16).rightJustified(32, QLatin1Char('0')))
                            .labelled(test::asQueued(label))
                            .createdAt(QDateTime::currentDateTimeUtc()));
    };
    // Six queued actions, one for each kind of change the screens can show as waiting to be sent:
    // a new customer, a reservation decision, two booking decisions, a blacklisting and a quick
    // contract.
    add("customer.create", u"/agency/customers.php"_s,
        {{u"first_name"_s, u"Rachid"_s}, {u"last_name"_s, u"Mansouri"_s}, {u"phone"_s, u"06 44 55 66 77"_s},
         {u"cin"_s, u"TMP-3fa9c01b"_s}},
        u"Client Rachid Mansouri"_s);
    add("reservation.approve", u"/agency/reservation_action.php?id=13&action=approve"_s, {},
        u"Accepter — réservation de Imane Chraibi"_s);
    add("booking.reject", u"/agency/booking_requests.php?id=7"_s, {{u"action"_s, u"reject"_s}},
        u"Demande refusée — Mehdi Alaoui"_s);
    add("booking.accept", u"/agency/booking_requests.php?id=6"_s, {{u"action"_s, u"accept"_s}},
        u"Demande acceptée — Zineb Kettani"_s);
    add("customer.blacklist", u"/agency/customer_blacklist.php?id=28&action=blacklist"_s,
        {{u"reason"_s, u"Chèque sans provision"_s}}, u"Liste noire — Nadia Tazi"_s);
    // The quick contract runs from two to four days after today.
    const QDate today = QDate::currentDate();
    add("contract.quick", u"/agency/quick_contract.php"_s,
        {{u"car_id"_s, 9},
         {u"customer_id"_s, 30},
         {u"start_date"_s, today.addDays(2).toString(Qt::ISODate)},
         {u"end_date"_s, today.addDays(4).toString(Qt::ISODate)}},
        u"Contrat Dacia Logan — Salma Berrada"_s);
    // The reload comes after the outbox is filled, so the sync service sees the queued items.
    services.syncService().reload();
    services.session().markOnline(false);
    services.session().notify();
}

// Ready once the page is a screen of that type and its list model has at least one row.
template <typename Screen>
bool listed(QWidget* page)
{
    auto* screen = qobject_cast<Screen*>(page);
    return screen && screen->list()->model()->rowCount() > 0;
}

} // namespace

QUILLMAR_SCREENSHOT("customers", [](QWidget* parent) -> QWidget* { return new CustomersScreen(AppScope::of(parent), parent); },
                    seed, false, listed<CustomersScreen>);
QUILLMAR_SCREENSHOT("reservations",
                    [](QWidget* parent) -> QWidget* { return new ReservationsScreen(AppScope::of(parent), parent); }, seed,
                    false, listed<ReservationsScreen>);
QUILLMAR_SCREENSHOT("booking-requests",
                    [](QWidget* parent) -> QWidget* { return new BookingRequestsScreen(AppScope::of(parent), parent); },
                    seed, false, listed<BookingRequestsScreen>);
// The calendar is ready once its board exists; a page of another type is never ready.
QUILLMAR_SCREENSHOT("calendar", [](QWidget* parent) -> QWidget* { return new CalendarScreen(AppScope::of(parent), parent); },
                    seed, false, [](QWidget* page) {
                        auto* screen = qobject_cast<CalendarScreen*>(page);
                        return screen && screen->board() != nullptr;
                    });
