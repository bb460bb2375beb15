// The administration and management tabs of a small agency, read from the
// offline copy, with operations waiting to be sent (a new employee, an account
// disabled, a salary paid, a stock-out, a review refused, all notifications read).
#include <QJsonArray>
#include <QJsonDocument>

#include "app_scope.h"
#include "core/outbox.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "outbox_item.h"
#include "screenshots.h"
#include "services.h"
#include "ui/screens/admin/admin_screen.h"
#include "ui/screens/admin/settings_views.h"
#include "ui/screens/list/data_list.h"
#include "ui/screens/management/management_screen.h"
#include "ui/widgets/object_view.h"

using namespace Qt::StringLiterals;

using namespace quillmar;

namespace {

// Parses one JSON object literal. Text that fails to parse, or that holds an array, yields an
// empty object, because QJsonDocument::object() returns an empty object for any document that is
// not an object.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Turns a JSON array literal into a list of its objects. An element that is not an object becomes
// an empty object, and text that fails to parse gives an empty list.
QList<QJsonObject> parseRows(const char* json)
{
    QList<QJsonObject> rows;
    for (const QJsonValue v : QJsonDocument::fromJson(QByteArray(json)).array())
        rows.append(v.toObject());
    return rows;
}

// Keeps rows as the offline copy of a list. They are stored as one compact JSON array under key,
// with a fixed read time and a row count stored beside them.
void cacheList(SqlStore& store, const QString& key, const QList<QJsonObject>& rows)
{
    QJsonArray array;
    for (const QJsonObject& r : rows)
        array.append(r);
    store.cachePut(key, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    // Overwrites the fetched_at value written by the cache row with one fixed UTC moment. The age
    // of the copy then reads the same whenever the run happens.
    store.exec(u"UPDATE cache SET fetched_at = ? WHERE k = ?"_s,
               {isoUtc(QDateTime(QDate(2025, 6, 12), QTime(8, 30)).toUTC()), key});
    // The row count goes under "total." followed by the key. For example, the four staff rows
    // below store "4" beside the staff list.
    store.kvSet(u"total."_s + key, QString::number(rows.size()));
}

// Queues one pending write. Its key comes from the label alone: qHash in hexadecimal, left-padded
// with zeros to 32 characters, so a hash of 1a2b gives 28 zeros followed by 1a2b. Two identical
// labels would therefore give identical keys.
void queue(SqlStore& store, const char* kind, const QString& path, const QJsonObject& body, const QString& label)
{
    store.outboxAdd(test::outboxItem(QString::fromUtf8(kind), path, body)
                        .key(QString::number(qHash(label), 16).rightJustified(32, QLatin1Char('0')))
                        .labelled(test::asQueued(label))
                        .createdAt(QDateTime::currentDateTimeUtc()));
}

// Fills the store with every list and object the admin and management tabs read. It then queues
// seven pending writes and leaves the session offline, so every tab renders from these copies.
void seed(Services& services)
{
    SqlStore& store = services.store();
    store.kvSet(u"session.access"_s, u"screenshot"_s);
    store.kvSet(u"session.agency"_s, QString::fromUtf8(R"J({"id":"7","name":"Atlas Cars Casablanca"})J"));
    // The outbox is emptied first, so the queue holds exactly the seven items added below,
    // whatever the store held before this seed ran.
    store.exec(u"DELETE FROM outbox"_s);
    // The staff rows cover three statuses, and one salary is fractional. This puts both integer
    // and decimal amounts in the salary column.
    cacheList(store, Repo::listKey(u"/agency/staff.php"_s, std::nullopt), parseRows(R"J([
        {"id": 1, "first_name": "Samira", "last_name": "Tazi", "poste": "Responsable d'agence", "phone": "+212 6 61 22 33 44", "salaire_mensuel": 5200, "status": "actif"},
        {"id": 2, "first_name": "Youssef", "last_name": "Bennani", "poste": "Agent de location", "phone": "06 70 11 22 33", "salaire_mensuel": 4800, "status": "actif"},
        {"id": 3, "first_name": "Nadia", "last_name": "El Fassi", "poste": "Comptable", "phone": "06 55 44 33 22", "salaire_mensuel": 6000.5, "status": "conge"},
        {"id": 4, "first_name": "Omar", "last_name": "Chraibi", "poste": "Laveur", "phone": "07 01 02 03 04", "salaire_mensuel": 2900, "status": "inactif"}])J"));
    // is_active appears as true, as 1 and as false, and one row has a null last_login. Both value
    // forms and the missing value therefore reach the accounts list. Only one row has is_self set.
    cacheList(store, Repo::listKey(u"/agency/agency_users.php"_s, std::nullopt), parseRows(R"J([
        {"id": 10, "first_name": "Rachid", "last_name": "Alaoui", "email": "gerant@atlas-cars.ma", "role": "admin", "last_login": "2025-06-12 08:12:40", "is_active": true, "is_self": true},
        {"id": 11, "first_name": "Salma", "last_name": "Naciri", "email": "salma@atlas-cars.ma", "role": "employe_agence", "last_login": "2025-06-11 17:02:11", "is_active": 1, "is_self": false},
        {"id": 12, "first_name": "Karim", "last_name": "Idrissi", "email": "karim@atlas-cars.ma", "role": "employe_agence", "last_login": "2025-05-03 14:22:10", "is_active": true, "is_self": false},
        {"id": 13, "first_name": "Hind", "last_name": "Berrada", "email": "hind@atlas-cars.ma", "role": "employe_agence", "last_login": null, "is_active": false, "is_self": false}])J"));
    cacheList(store, Repo::listKey(u"/agency/branches.php"_s, std::nullopt), parseRows(R"J([
        {"id": 1, "name": "Atlas Maârif", "city": "Casablanca", "address": "12, rue Ibnou Mounir, Maârif", "phone": "+212 5 22 99 11 00", "email": "maarif@atlas-cars.ma"},
        {"id": 2, "name": "Atlas Aéroport", "city": "Nouaceur", "address": "Aéroport Mohammed V, terminal 1", "phone": "+212 5 22 53 40 40", "email": "aeroport@atlas-cars.ma"}])J"));
    // Unlike the other list keys, this one carries a query with a limit of 200. The copy is found
    // only under a key built from that same query.
    cacheList(store, Repo::listKey(u"/agency/activity_logs.php"_s, ApiQuery{{u"limit"_s, u"200"_s}}), parseRows(R"J([
        {"id": 3, "created_at": "12/06/2025 08:20", "user_name": "Rachid Alaoui", "description": "Paiement — ajout n° 412", "action_type": "create", "entity_type": "paiement"},
        {"id": 2, "created_at": "11/06/2025 18:05", "user_name": "Salma Naciri", "description": "Contrat — retour n° 57", "action_type": "return", "entity_type": "contrat"},
        {"id": 1, "created_at": "11/06/2025 09:41", "user_name": "Rachid Alaoui", "description": "Saison tarifaire — activation n° 2", "action_type": "toggle", "entity_type": "saison"}])J"));
    // The season rows mix fixed and percentage adjustments, including negative values, and give
    // is_active as 1, true and false.
    cacheList(store, Repo::listKey(u"/agency/seasonal_pricing.php"_s, std::nullopt), parseRows(R"J([
        {"id": 1, "name": "Hiver", "start_date": "2025-01-05", "end_date": "2025-02-28", "adjustment_type": "fixed", "adjustment_value": -100, "is_active": 1},
        {"id": 2, "name": "Été", "start_date": "2025-07-01", "end_date": "2025-08-31", "adjustment_type": "percentage", "adjustment_value": 15, "is_active": true},
        {"id": 3, "name": "Ramadan", "start_date": "2025-03-01", "end_date": "2025-03-30", "adjustment_type": "percentage", "adjustment_value": -10, "is_active": false}])J"));
    // The settings and notification settings are single objects, not lists. They are stored with
    // cachePut under objectKey and wrapped in a "data" member. They get neither the fixed
    // fetched_at nor the total that cacheList adds.
    store.cachePut(Repo::objectKey(u"/agency/settings.php"_s), QString::fromUtf8(R"J({"data": {
        "name": "Atlas Cars Casablanca", "phone": "+212 5 22 99 11 00", "whatsapp": "+212 6 61 22 33 44",
        "email": "contact@atlas-cars.ma", "address": "12, rue Ibnou Mounir, Maârif", "city": "Casablanca",
        "postal_code": "20330", "ice_number": "001234567000089", "rc_number": "98765", "if_number": "40123456",
        "cnss_number": "8812345", "bank_name": "Banque Populaire", "rib": "190 450 2111122223333444 55",
        "airport_delivery_fee": 150, "baby_seat_fee": 50, "general_conditions": "1. Permis de deux ans."}})J"));
    store.cachePut(Repo::objectKey(u"/agency/notification_settings.php"_s), QString::fromUtf8(R"J({"data": {
        "papers_reminder_enabled": true, "papers_reminder_days": 15, "vidange_reminder_enabled": true,
        "vidange_reminder_days": 7, "reservation_reminder_enabled": false, "whatsapp_enabled": true,
        "whatsapp_phone": "+212 6 61 22 33 44", "telegram_enabled": false, "browser_enabled": true}})J"));
    cacheList(store, Repo::listKey(u"/agency/salaries.php"_s, std::nullopt), parseRows(R"J([
        {"id": 1, "name": "Samira Tazi", "poste": "Responsable d'agence", "salaire_mensuel": 5200},
        {"id": 2, "name": "Youssef Bennani", "poste": "Agent de location", "salaire_mensuel": 4800},
        {"id": 3, "name": "Nadia El Fassi", "poste": "Comptable", "salaire_mensuel": 6000.5}])J"));
    // low_stock is written here, not computed. It is true only on the row whose quantity of 1 is
    // below its min_quantity of 2.
    cacheList(store, Repo::listKey(u"/agency/stock.php"_s, std::nullopt), parseRows(R"J([
        {"id": 1, "name": "Siège bébé", "category": "accessoire", "quantity": 4, "min_quantity": 2, "unit_price": 650, "low_stock": false},
        {"id": 2, "name": "GPS portable", "category": "accessoire", "quantity": 1, "min_quantity": 2, "unit_price": 900, "low_stock": true},
        {"id": 3, "name": "Shampoing carrosserie (5 L)", "category": "nettoyage", "quantity": 6, "min_quantity": 3, "unit_price": 120, "low_stock": false},
        {"id": 4, "name": "Filtre à huile", "category": "piece", "quantity": 9, "min_quantity": 4, "unit_price": 60, "low_stock": false}])J"));
    // The last review has no rating field at all, so the reviews list also receives a row without
    // a rating.
    cacheList(store, Repo::listKey(u"/agency/reviews.php"_s, std::nullopt), parseRows(R"J([
        {"id": 1, "customer_name": "Hicham Berrada", "car": "Dacia Duster", "rating": 5, "comment": "Voiture propre, accueil parfait à l'aéroport."},
        {"id": 2, "customer_name": "Laura Martin", "car": "Peugeot 208", "rating": 4, "comment": "Très bon service, petite attente au retour."},
        {"id": 3, "customer_name": "Mehdi Amrani", "car": "Renault Clio", "rating": 2, "comment": "La climatisation ne marchait pas bien."},
        {"id": 4, "customer_name": "Client anonyme", "car": "Kia Picanto", "comment": "Pas de note."}])J"));
    cacheList(store, Repo::listKey(u"/agency/notifications.php"_s, std::nullopt), parseRows(R"J([
        {"id": 4, "created_at": "2025-06-12 09:10", "title": "Retour en retard", "message": "Un contrat aurait dû être clôturé hier soir.", "read": false},
        {"id": 3, "created_at": "2025-06-10 09:12", "title": "Nouvelle demande en ligne", "message": "Une demande de réservation attend votre réponse.", "read": false},
        {"id": 2, "created_at": "2025-06-07 09:15", "title": "Vidange à prévoir", "message": "La Renault Clio approche des 10 000 km.", "read": true}])J"));

    // Queued bodies give numbers as strings, such as a salary of "4200" or a quantity of "2",
    // while the cached rows use JSON numbers.
    queue(store, "staff.create", u"/agency/staff.php"_s,
          parse(R"J({"first_name": "Imane", "last_name": "Zerouali", "poste": "Agent de location", "phone": "06 12 00 12 00", "salaire_mensuel": "4200"})J"),
          u"Employé — Imane Zerouali"_s);
    // The toggle, reject and season writes send an empty body and put the target in the query
    // string. Account 12, review 3 and season 3 are all rows in the cached lists above.
    queue(store, "account.toggle", u"/agency/agency_users.php?id=12&action=toggle_active"_s, {},
          u"Compte — karim@atlas-cars.ma"_s);
    queue(store, "salary.pay", u"/agency/salaries.php"_s,
          parse(R"J({"staff_id": 2, "montant": "4800", "mode_paiement": "virement", "date_mouvement": "2025-06-12"})J"),
          u"Salaire 4800 DH — Youssef Bennani"_s);
    queue(store, "stock.movement", u"/agency/stock.php?action=movement"_s,
          parse(R"J({"item_id": 3, "type": "sortie", "quantity": "2"})J"), u"Stock Sortie — Shampoing carrosserie (5 L)"_s);
    queue(store, "stock.add_item", u"/agency/stock.php?action=add_item"_s,
          parse(R"J({"name": "Chaînes à neige", "category": "accessoire", "quantity": "2", "unit_price": "350"})J"),
          u"Article Chaînes à neige"_s);
    queue(store, "review.reject", u"/agency/reviews.php?id=3&action=reject"_s, {}, u"Avis refusé — Mehdi Amrani"_s);
    queue(store, "season.toggle", u"/agency/seasonal_pricing.php?action=toggle&id=3"_s, {}, u"Saison — Ramadan"_s);
    // This runs after the last queue call, so whatever it reads from the store already includes
    // all seven outbox items.
    services.syncService().reload();
    // The session is marked offline before notify is called, so listeners are notified of the
    // state already in place.
    services.session().markOnline(false);
    services.session().notify();
}

// Makes a page factory for the screenshot registry. The index is captured by value, and each call
// of the returned function builds a Page with the scope found from parent, then switches it to
// that tab.
template <typename Page>
std::function<QWidget*(QWidget*)> tab(int index)
{
    return [index](QWidget* parent) -> QWidget* {
        auto* page = new Page(AppScope::of(parent), parent);
        page->selectTab(index);
        return page;
    };
}

// Polled readiness check for a tabbed page, which is false until a current tab exists. A list tab
// is ready once it has a row, so an empty list never reports ready. Any other tab is ready once a
// CachedObjectView inside it shows content; a tab with neither stays not ready.
bool tabReady(QWidget* page)
{
    auto* tabs = qobject_cast<TabbedPage*>(page);
    if (!tabs || !tabs->tab())
        return false;
    if (auto* list = qobject_cast<ListTab*>(tabs->tab()))
        return list->list()->model()->rowCount() > 0;
    const auto* view = tabs->tab()->findChild<CachedObjectView*>();
    return view && view->state() == CachedObjectView::State::content;
}

} // namespace

// All eleven registrations share seed and tabReady. The name only labels the shot, while the index
// chooses the tab: AdminScreen tabs 0 to 6 here.
QUILLMAR_SCREENSHOT("admin-staff", tab<AdminScreen>(0), seed, false, tabReady);
QUILLMAR_SCREENSHOT("admin-accounts", tab<AdminScreen>(1), seed, false, tabReady);
QUILLMAR_SCREENSHOT("admin-branches", tab<AdminScreen>(2), seed, false, tabReady);
QUILLMAR_SCREENSHOT("settings-seasons", tab<AdminScreen>(3), seed, false, tabReady);
QUILLMAR_SCREENSHOT("settings-details", tab<AdminScreen>(4), seed, false, tabReady);
QUILLMAR_SCREENSHOT("admin-activity", tab<AdminScreen>(5), seed, false, tabReady);
QUILLMAR_SCREENSHOT("settings-reminders", tab<AdminScreen>(6), seed, false, tabReady);
// ManagementScreen tabs 0 to 3 read the salaries, stock, reviews and notifications copies seeded
// above.
QUILLMAR_SCREENSHOT("management-salaries", tab<ManagementScreen>(0), seed, false, tabReady);
QUILLMAR_SCREENSHOT("management-stock", tab<ManagementScreen>(1), seed, false, tabReady);
QUILLMAR_SCREENSHOT("management-reviews", tab<ManagementScreen>(2), seed, false, tabReady);
QUILLMAR_SCREENSHOT("management-notifications", tab<ManagementScreen>(3), seed, false, tabReady);
