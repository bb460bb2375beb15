// Day-to-day management: salaries (booked in the cash register), the stock of
// consumables, customers' reviews waiting for moderation, the agency's notifications.
#include "admin.h"

#include "lists.h"
#include "records.h"
#include "server.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace quillmar::server {

namespace {

// Allowed values for a stock item's category; addItem passes them to field::choice with "autre" as
// the fallback value.
const QStringList kCategories{u"accessoire"_s, u"nettoyage"_s, u"bureau"_s, u"piece"_s, u"autre"_s};

// Declared noreturn, so stockPost can end on this call without a return statement; it answers 400
// invalid_parameter.
[[noreturn]] void badAction()
{
    fail(400, u"invalid_parameter"_s, u"Le paramètre « action » est invalide."_s);
}

// Records one salary payment as two rows. The cash-register movement goes in first because its id
// is stored in salary_payments.cash_id, and the reply carries both ids. The staff lookup is scoped
// to the caller's agency and skips deleted employees, so an id from another agency ends in not
// found before anything is written.
Reply paySalary(Call& c)
{
    const qint64 staffId = field::requiredId(c.arg(u"staff_id"_s), u"staff_id"_s);
    const auto staff = c.db.row(u"SELECT first_name, last_name FROM staff WHERE id = ?1 AND agency_id = ?2 AND deleted = 0"_s,
                                {staffId, c.agencyId});
    if (!staff)
        notFound(u"Employé introuvable."_s);
    const qint64 cents = field::requiredMoney(c.arg(u"montant"_s), u"montant"_s);
    // The payment method must be one of records::kPaymentMethods, with "virement" passed as the
    // default.
    const QString mode = field::choice(c.arg(u"mode_paiement"_s), u"mode_paiement"_s, records::kPaymentMethods, u"virement"_s);
    // With no date_mouvement given, today's date is used, stored as an ISO yyyy-MM-dd string in
    // both the cash movement and the payment.
    const QString date =
        field::date(c.arg(u"date_mouvement"_s), u"date_mouvement"_s).value_or(QDate::currentDate()).toString(Qt::ISODate);
    // Trimmed so a blank first or last name leaves no stray space. For example, "" + ' ' + "X"
    // gives "X", and the cash label becomes "Salaire X".
    const QString name = (staff->value(u"first_name"_s).toString() + u' ' + staff->value(u"last_name"_s).toString()).trimmed();
    const qint64 cash = records::addCash(c.db, c.agencyId, u"sortie"_s, u"salaire"_s, cents, mode, date,
                                         u"Salaire "_s + name);
    const qint64 id = c.db.insert(u"INSERT INTO salary_payments(agency_id, staff_id, montant_c, mode_paiement, "
                                  "date_mouvement, cash_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"_s,
                                  {c.agencyId, staffId, cents, mode, date, cash, nowIso()});
    return jsonReply({{u"id"_s, id}, {u"cash_movement_id"_s, cash}, {u"message"_s, u"Salaire enregistré."_s}}, 201);
}

// Loads an item only if it belongs to the caller's agency and is not soft-deleted. It serves as
// the ownership check for stockMovement and deleteItem, and its quantity is the current stock that
// stockMovement starts from.
QJsonObject ownItem(const Call& c, qint64 id)
{
    const auto item = c.db.row(u"SELECT id, name, quantity FROM stock_items WHERE id = ?1 AND agency_id = ?2 AND deleted = 0"_s,
                               {id, c.agencyId});
    if (!item)
        notFound(u"Article introuvable."_s);
    return *item;
}

// Optional numeric fields default to 0. Quantity and min_quantity must lie within 0..1,000,000,
// and the price is stored in cents in unit_price_c.
Reply addItem(Call& c)
{
    const qint64 id = c.db.insert(
        u"INSERT INTO stock_items(agency_id, name, category, quantity, min_quantity, unit_price_c, notes, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"_s,
        {c.agencyId, field::requiredText(c.arg(u"name"_s), u"name"_s, 150),
         field::choice(c.arg(u"category"_s), u"category"_s, kCategories, u"autre"_s),
         field::integer(c.arg(u"quantity"_s), u"quantity"_s, 0, 1'000'000).value_or(0),
         field::integer(c.arg(u"min_quantity"_s), u"min_quantity"_s, 0, 1'000'000).value_or(0),
         field::money(c.arg(u"unit_price"_s), u"unit_price"_s).value_or(0),
         field::text(c.arg(u"notes"_s), u"notes"_s, 1000, field::Lines::Many), nowIso()});
    return jsonReply({{u"id"_s, id}, {u"message"_s, u"Article ajouté."_s}}, 201);
}

// Applies an "entree" (in) or "sortie" (out) to an item's stock, writes the new quantity, then
// logs the movement. Quantity is required and must be 1..1,000,000.
Reply stockMovement(Call& c)
{
    const qint64 itemId = field::requiredId(c.arg(u"item_id"_s), u"item_id"_s);
    const QJsonObject item = ownItem(c, itemId);
    const QString type = field::choice(c.arg(u"type"_s), u"type"_s, {u"entree"_s, u"sortie"_s});
    const auto quantity = field::integer(c.arg(u"quantity"_s), u"quantity"_s, 1, 1'000'000);
    if (!quantity)
        invalid(u"quantity"_s, u"Le champ « quantity » est obligatoire."_s);
    // Worked cases with a stock of 5: a "sortie" of 7 is refused with 409 insufficient_stock and
    // quantity 5 in the details. A "sortie" of 3 leaves 2, and an "entree" of 3 gives 8.
    const qint64 stock = item.value(u"quantity"_s).toInteger();
    if (type == QLatin1String("sortie") && *quantity > stock)
        fail(409, u"insufficient_stock"_s, u"Stock insuffisant : %1 en stock."_s.arg(stock), {{u"quantity"_s, stock}});
    const qint64 after = type == QLatin1String("sortie") ? stock - *quantity : stock + *quantity;
    // A single entry is capped at 1,000,000, but repeated entries accumulate, so the stored total
    // is held at 1,000,000,000 or below.
    if (after > 1'000'000'000)
        invalid(u"quantity"_s);
    // Filtering on id alone is enough here because ownItem already confirmed the item belongs to
    // this agency.
    c.db.run(u"UPDATE stock_items SET quantity = ?2 WHERE id = ?1"_s, {itemId, after});
    const qint64 id = c.db.insert(u"INSERT INTO stock_movements(item_id, type, quantity, reason, created_at) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5)"_s,
                                  {itemId, type, *quantity, field::text(c.arg(u"reason"_s), u"reason"_s, 300), nowIso()});
    return jsonReply({{u"id"_s, id}, {u"quantity"_s, after}, {u"message"_s, u"Mouvement enregistré."_s}}, 201);
}

// Dispatches on the "action" query parameter. Only add_item and movement are handled, and anything
// else gets 400.
Reply stockPost(Call& c)
{
    const QString action = c.q(u"action"_s);
    if (action == QLatin1String("add_item"))
        return addItem(c);
    if (action == QLatin1String("movement"))
        return stockMovement(c);
    badAction();
}

// Soft delete: the row stays, but deleted = 1 hides it from ownItem and from the stock list, so
// deleting the same id again answers not found.
Reply deleteItem(Call& c)
{
    const qint64 id = c.queryId();
    ownItem(c, id);
    c.db.run(u"UPDATE stock_items SET deleted = 1 WHERE id = ?1"_s, {id});
    return jsonReply({{u"id"_s, id}, {u"message"_s, u"Article supprimé."_s}});
}

// Moderates one review. The action is checked before the id is read, so a bad action answers 400
// even when the id is bad too. Only a pending review can change, so a second decision on the same
// review gets 409 already_decided.
Reply decideReview(Call& c)
{
    const QString action = c.q(u"action"_s);
    if (action != QLatin1String("approve") && action != QLatin1String("reject"))
        badAction();
    const qint64 id = c.queryId();
    const auto review = c.db.row(u"SELECT status FROM reviews WHERE id = ?1 AND agency_id = ?2"_s, {id, c.agencyId});
    if (!review)
        notFound(u"Avis introuvable."_s);
    if (review->value(u"status"_s).toString() != QLatin1String("pending"))
        fail(409, u"already_decided"_s, u"Cet avis a déjà été traité."_s);
    // Once approved or rejected, a review drops out of the reviews list, which selects only
    // pending rows.
    c.db.run(u"UPDATE reviews SET status = ?2 WHERE id = ?1"_s,
             {id, action == QLatin1String("approve") ? u"approved"_s : u"rejected"_s});
    return jsonReply({{u"id"_s, id}, {u"message"_s, action == QLatin1String("approve") ? u"Avis approuvé."_s : u"Avis refusé."_s}});
}

// Handles "read" for one notification and "read_all" for the agency; any other action gets 400.
Reply readNotifications(Call& c)
{
    const QString action = c.q(u"action"_s);
    if (action == QLatin1String("read")) {
        const qint64 id = c.queryId();
        // A zero update count alone is not taken as missing. The follow-up SELECT tells an absent
        // or foreign notification (404) from one the update left uncounted, so marking an
        // already-read notification still succeeds.
        if (c.db.run(u"UPDATE notifications SET is_read = 1 WHERE id = ?1 AND agency_id = ?2"_s, {id, c.agencyId}) == 0
            && !c.db.integer(u"SELECT id FROM notifications WHERE id = ?1 AND agency_id = ?2"_s, {id, c.agencyId}))
            notFound(u"Notification introuvable."_s);
        return jsonReply({{u"id"_s, id}, {u"message"_s, u"Notification lue."_s}});
    }
    if (action != QLatin1String("read_all"))
        badAction();
    // Up to the newest notification the user saw: one raised since stays unread.
    const auto upTo = field::id(c.arg(u"up_to_id"_s), u"up_to_id"_s);
    // The reply's count is the number of rows the update reports. With up_to_id = 40, ids 41 and
    // above keep their is_read value; without up_to_id, every notification of the agency is marked
    // read.
    const int changed = upTo ? c.db.run(u"UPDATE notifications SET is_read = 1 WHERE agency_id = ?1 AND id <= ?2"_s,
                                        {c.agencyId, *upTo})
                             : c.db.run(u"UPDATE notifications SET is_read = 1 WHERE agency_id = ?1"_s, {c.agencyId});
    return jsonReply({{u"count"_s, changed}, {u"message"_s, u"Notifications lues."_s}});
}

} // namespace

// Registers each management path as a list, via addList with a ListSpec whose query binds the
// agency as ?1, plus the POST or DELETE handlers defined above.
void addManagementRoutes(Router& r)
{
    // Only active or on-leave staff with a positive salary are listed. Cents are divided by 100.0,
    // so 520000 shows as 5200.0.
    addList(r, u"/agency/salaries.php"_s,
            ListSpec{
                .select = u"SELECT id, TRIM(first_name || ' ' || last_name) AS name, poste, "
                          "salaire_c / 100.0 AS salaire_mensuel FROM staff "
                          "WHERE agency_id = ?1 AND deleted = 0 AND salaire_c > 0 AND status <> 'inactif'"_s,
                .orderBy = u"last_name, first_name, id"_s,
            });
    r.post(u"/agency/salaries.php"_s, paySalary);

    // low_stock is true when quantity <= min_quantity, so an item sitting exactly at its minimum
    // counts: quantity 2 with min 2 is low. The summary sums that 0/1 flag over the rows to count
    // low items, and COALESCE turns the sum into 0 when there are no rows.
    addList(r, u"/agency/stock.php"_s,
            ListSpec{
                .select = u"SELECT id, name, category, quantity, min_quantity, unit_price_c / 100.0 AS unit_price, notes, "
                          "quantity <= min_quantity AS low_stock FROM stock_items WHERE agency_id = ?1 AND deleted = 0"_s,
                .orderBy = u"name, id"_s,
                .summary = u"COUNT(*) AS count, COALESCE(SUM(t.low_stock), 0) AS low_stock"_s,
                .bools = {u"low_stock"_s},
            });
    r.post(u"/agency/stock.php"_s, stockPost);
    r.del(u"/agency/stock.php"_s, deleteItem);

    addList(r, u"/agency/reviews.php"_s,
            ListSpec{
                .select = u"SELECT id, customer_name, car, rating, comment, created_at FROM reviews "
                          "WHERE agency_id = ?1 AND status = 'pending'"_s,
                .orderBy = u"id DESC"_s,
            });
    r.post(u"/agency/reviews.php"_s, decideReview);

    // unread counts rows whose read flag is 0; summing a comparison adds 1 per unread
    // notification.
    addList(r, u"/agency/notifications.php"_s,
            ListSpec{
                .select = u"SELECT id, created_at, title, message, is_read AS read FROM notifications WHERE agency_id = ?1"_s,
                .orderBy = u"id DESC"_s,
                .summary = u"COUNT(*) AS count, COALESCE(SUM(t.read = 0), 0) AS unread"_s,
                .bools = {u"read"_s},
            });
    r.post(u"/agency/notifications.php"_s, readNotifications);
}

// Fills a new agency with demo staff, branches, seasons, stock, reviews, notifications and
// settings. The seed varies the generated phone and identity numbers, and today anchors every
// date.
void seedAdministration(Db& db, qint64 agencyId, quint64 seed, const QDate& today)
{
    const QString now = nowIso();
    const auto iso = [](const QDate& d) { return d.toString(Qt::ISODate); };
    struct Member {
        const char* first;
        const char* last;
        const char* poste;
        qint64 salary;
        const char* status;
        int hiredYearsAgo;
    };
    // Salaries are in whole units here and are multiplied by 100 into salaire_c when inserted.
    const Member staff[] = {
        {"Samira", "Tazi", "Responsable d'agence", 5200, "actif", 4},
        {"Youssef", "Bennani", "Agent de location", 4800, "actif", 2},
        {"Karim", "Idrissi", "Chauffeur livreur", 3900, "actif", 1},
        {"Nadia", "El Fassi", "Comptable", 6000, "conge", 3},
        {"Omar", "Chraibi", "Laveur", 2900, "inactif", 5},
    };
    // n numbers the members from 1 and drives the generated values. For n = 1 and seed = 0, the
    // phone is "+212 6 62 17 23 51", the identity field is "E403371", and the hire date is today
    // minus the member's years minus 37 days.
    int n = 0;
    for (const Member& m : staff) {
        ++n;
        db.run(u"INSERT INTO staff(agency_id, first_name, last_name, phone, cin, poste, salaire_c, date_embauche, status, "
               "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"_s,
               {agencyId, QString::fromUtf8(m.first), QString::fromUtf8(m.last),
                u"+212 6 %1 %2 %3 %4"_s.arg(61 + n).arg(10 + (seed + n * 7) % 89).arg(20 + n * 3).arg(40 + n * 11),
                u"E%1"_s.arg(402000 + n * 1371 + int(seed % 97)), QString::fromUtf8(m.poste), m.salary * 100,
                iso(today.addYears(-m.hiredYearsAgo).addDays(-n * 37)), QString::fromUtf8(m.status), now});
    }
    db.run(u"INSERT INTO branches(agency_id, name, city, address, phone, email, created_at) VALUES "
           "(?1, 'Atlas Guéliz', 'Marrakech', '45, avenue Mohammed V, Guéliz', '+212 5 24 43 12 87', "
           "'gueliz@atlas-location.ma', ?2), "
           "(?1, 'Atlas Aéroport Menara', 'Marrakech', 'Aéroport Marrakech-Menara, hall 1', '+212 5 24 44 90 10', "
           "'menara@atlas-location.ma', ?2)"_s,
           {agencyId, now});
    // Season dates use the current year, so they move with today. The third season is inserted
    // with is_active 0.
    const int y = today.year();
    db.run(u"INSERT INTO seasons(agency_id, name, start_date, end_date, adjustment_type, value_c, is_active, created_at) "
           "VALUES (?1, 'Été', ?2, ?3, 'percentage', 1500, 1, ?8), (?1, 'Hiver', ?4, ?5, 'fixed', -10000, 1, ?8), "
           "(?1, 'Ramadan', ?6, ?7, 'percentage', -1000, 0, ?8)"_s,
           {agencyId, iso(QDate(y, 7, 1)), iso(QDate(y, 8, 31)), iso(QDate(y, 1, 5)), iso(QDate(y, 2, 28)),
            iso(QDate(y, 3, 1)), iso(QDate(y, 3, 30)), now});
    // Prices are whole units multiplied by 100 into unit_price_c. Two items start at or below
    // their minimum, 1/2 and 2/2, so the stock list shows them as low_stock.
    const struct {
        const char* name;
        const char* category;
        int quantity;
        int min;
        int price;
    } items[] = {
        {"Siège bébé", "accessoire", 4, 2, 650},       {"GPS portable", "accessoire", 1, 2, 900},
        {"Shampoing carrosserie (5 L)", "nettoyage", 6, 3, 120}, {"Microfibres (lot de 10)", "nettoyage", 2, 2, 80},
        {"Ramette papier A4", "bureau", 12, 5, 45},     {"Plaquettes de frein Logan", "piece", 3, 2, 380},
        {"Filtre à huile", "piece", 9, 4, 60},          {"Triangle de signalisation", "autre", 7, 3, 70},
    };
    for (const auto& item : items)
        db.run(u"INSERT INTO stock_items(agency_id, name, category, quantity, min_quantity, unit_price_c, created_at) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"_s,
               {agencyId, QString::fromUtf8(item.name), QString::fromUtf8(item.category), item.quantity, item.min,
                qint64(item.price) * 100, now});
    const struct {
        const char* customer;
        const char* car;
        int rating;
        const char* comment;
    } reviews[] = {
        {"Hicham Berrada", "Dacia Duster", 5, "Voiture propre, accueil parfait à l'aéroport."},
        {"Laura Martin", "Peugeot 208", 4, "Très bon service, petite attente au retour."},
        {"Mehdi Amrani", "Renault Clio", 2, "La climatisation ne marchait pas bien."},
        {"Sofia Lahlou", "Hyundai Tucson", 5, "Je recommande, prix honnête."},
    };
    // No status is supplied, so each review takes the column's default value.
    for (const auto& rv : reviews)
        db.run(u"INSERT INTO reviews(agency_id, customer_name, car, rating, comment, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"_s,
               {agencyId, QString::fromUtf8(rv.customer), QString::fromUtf8(rv.car), rv.rating,
                QString::fromUtf8(rv.comment), now});
    const struct {
        int daysAgo;
        const char* title;
        const char* message;
        int read;
    } notes[] = {
        {12, "Assurance bientôt expirée", "L'assurance de la Dacia Logan expire dans 10 jours.", 1},
        {5, "Vidange à prévoir", "La Renault Clio approche des 10 000 km depuis la dernière vidange.", 1},
        {2, "Nouvelle demande en ligne", "Une demande de réservation attend votre réponse.", 0},
        {0, "Retour en retard", "Un contrat aurait dû être clôturé hier soir.", 0},
    };
    // created_at is the ISO date daysAgo days back plus " 09:MM", where the minutes are 10 +
    // daysAgo padded to two digits: 12 days ago gives "09:22", today gives "09:10". The first two
    // notifications are inserted as read and the last two as unread.
    for (const auto& nt : notes)
        db.run(u"INSERT INTO notifications(agency_id, title, message, is_read, created_at) VALUES (?1, ?2, ?3, ?4, ?5)"_s,
               {agencyId, QString::fromUtf8(nt.title), QString::fromUtf8(nt.message), nt.read,
                iso(today.addDays(-nt.daysAgo)) + u" 09:%1"_s.arg(10 + nt.daysAgo, 2, 10, QLatin1Char('0'))});
    // Settings are key/value text rows. The general conditions text is bound as ?2 rather than
    // written inline, which keeps its apostrophes and line break out of the SQL literal.
    db.run(u"INSERT INTO agency_settings(agency_id, key, value) VALUES (?1, 'ice_number', '001234567000089'), "
           "(?1, 'rc_number', '98765'), (?1, 'if_number', '40123456'), (?1, 'bank_name', 'Banque Populaire'), "
           "(?1, 'rib', '190 450 2111122223333444 55'), (?1, 'airport_delivery_fee', '15000'), "
           "(?1, 'baby_seat_fee', '5000'), (?1, 'whatsapp', '+212 6 61 22 33 44'), "
           "(?1, 'general_conditions', ?2)"_s,
           {agencyId, u"1. Le locataire doit être titulaire d'un permis de conduire depuis au moins deux ans.\n"
                      "2. Le véhicule est rendu avec le même niveau de carburant qu'au départ."_s});
    // Reminder switches and day counts are stored as text values such as '1' and '15'.
    db.run(u"INSERT INTO notify_settings(agency_id, key, value) VALUES (?1, 'papers_reminder_enabled', '1'), "
           "(?1, 'papers_reminder_days', '15'), (?1, 'vidange_reminder_enabled', '1'), (?1, 'vidange_reminder_days', '7'), "
           "(?1, 'browser_enabled', '1')"_s,
           {agencyId});
}

} // namespace quillmar::server
