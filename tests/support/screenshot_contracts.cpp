// The contracts list and the cash register of a small agency, with operations
// waiting to be sent (a new contract, a payment, a return, an extension).
#include <QJsonArray>
#include <QJsonDocument>

#include "app_scope.h"
#include "core/outbox.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "outbox_item.h"
#include "screenshot_cache.h"
#include "screenshots.h"
#include "services.h"
#include "ui/screens/cash/cash_register_screen.h"
#include "ui/pages.h"
#include "ui/screens/contracts/contracts_screen.h"
#include "ui/shell.h"
#include "ui/screens/list/data_list.h"

using namespace Qt::StringLiterals;

using namespace quillmar;

namespace {

// Builds one cached contract row from its main figures. total is days times price, and rest is the
// unpaid part, never below zero. For example, 4 days at 350 with 700 paid give a total of 1400 and
// a rest of 700; 4 days at 250 with 1000 paid give a rest of 0.
QJsonObject contract(int id, const char* number, const char* book, const char* name, const char* phone, const char* car,
                     const char* plate, const char* start, const char* end, int days, double price, double paid,
                     const char* status, bool overdue = false, const char* agent = "")
{
    const double total = days * price;
    // car_id is 100 plus id, so contract 58 points at car 158. effective_end is the end date plus
    // " 18:00:00". total and total_price hold the same value, and the deposit and hour are the
    // same on every row.
    return {{u"id"_s, id},
            {u"contract_number"_s, QString::fromUtf8(number)},
            {u"book_contract_number"_s, QString::fromUtf8(book)},
            {u"customer_name"_s, QString::fromUtf8(name)},
            {u"customer_phone"_s, QString::fromUtf8(phone)},
            {u"car"_s, QString::fromUtf8(car)},
            {u"car_id"_s, 100 + id},
            {u"registration_number"_s, QString::fromUtf8(plate)},
            {u"agent_name"_s, QString::fromUtf8(agent)},
            {u"start_date"_s, QString::fromUtf8(start)},
            {u"end_date"_s, QString::fromUtf8(end)},
            {u"effective_end"_s, QString::fromUtf8(end) + u" 18:00:00"_s},
            {u"days"_s, days},
            {u"price_per_day"_s, price},
            {u"total"_s, total},
            {u"total_price"_s, total},
            {u"paid"_s, paid},
            {u"rest"_s, qMax(0.0, total - paid)},
            {u"deposit_amount"_s, 3000},
            {u"hour"_s, u"10H00"_s},
            {u"status"_s, QString::fromUtf8(status)},
            {u"overdue"_s, overdue}};
}

// Seven rows, highest id first, with active, terminee and annulee statuses. Only id 56 is overdue
// and only id 57 has a non-empty agent. Every row's rest follows from the formula in contract.
QList<QJsonObject> contracts()
{
    return {
        contract(58, "CT-2025-00058", "", "Youssef El Amrani", "+212 6 61 23 45 78", "Dacia Duster", "45120-A-6",
                 "2025-06-12", "2025-06-16", 4, 350, 700, "active"),
        contract(57, "CT-2025-00057", "L-1184", "Salma Berrada", "06 70 11 22 33", "Renault Clio 5", "38211-B-1",
                 "2025-06-10", "2025-06-15", 5, 300, 1500, "active", false, "Livraison aéroport"),
        contract(56, "CT-2025-00056", "", "Karim Alaoui", "+212 6 12 34 56 78", "Peugeot 208", "77302-D-6",
                 "2025-06-05", "2025-06-09", 4, 280, 500, "active", true),
        contract(55, "CT-2025-00055", "L-1179", "Nadia Tazi", "06 55 44 33 22", "Hyundai Accent", "12009-A-26",
                 "2025-06-01", "2025-06-08", 7, 320, 1000, "active"),
        contract(54, "CT-2025-00054", "", "Omar Benjelloun", "07 01 02 03 04", "Dacia Logan", "90881-H-6",
                 "2025-05-26", "2025-05-30", 4, 250, 1000, "terminee"),
        contract(53, "CT-2025-00053", "", "Imane Chraibi", "06 99 88 77 66", "Kia Picanto", "33417-A-6",
                 "2025-05-20", "2025-05-22", 2, 220, 0, "annulee"),
        contract(52, "CT-2025-00052", "L-1170", "Hicham Lahlou", "06 12 00 12 00", "Toyota Yaris", "60123-B-6",
                 "2025-05-14", "2025-05-21", 7, 330, 2310, "terminee"),
    };
}

// Builds, without adding, one outbox item. Its key is the qHash of label in hexadecimal,
// zero-padded on the left to 32 characters. The optional local reference is passed through, and it
// defaults to none.
OutboxItem queued(const char* kind, const QString& path, const QJsonObject& body, const QString& label,
                  std::optional<QString> ref = std::nullopt)
{
    return test::outboxItem(QString::fromUtf8(kind), path, body)
        .key(QString::number(qHash(label), 16).rightJustified(32, QLatin1Char('0')))
        .labelled(test::asQueued(label))
        .createdAt(QDateTime::currentDateTimeUtc())
        .localRef(std::move(ref));
}

// Clears the queue, caches one car and queues four contract writes, then reloads sync once all
// four are in the store.
void seedOutbox(Services& services)
{
    SqlStore& store = services.store();
    store.exec(u"DELETE FROM outbox"_s);
    // The car copy uses a literal key and plain cachePut rather than cacheList, so it has no fixed
    // fetched_at and no total. Car id 9 is the car_id of the quick contract queued below.
    store.cachePut(u"list:/agency/cars.php"_s,
                   QString::fromUtf8(R"([{"id": 9, "brand": "Dacia", "model": "Sandero", "registration_number": "51422-A-6"}])"));
    // Only this write carries a local reference, given as 32 hexadecimal characters. The other
    // three items pass none.
    store.outboxAdd(queued("contract.quick", u"/agency/quick_contract.php"_s,
                           {{u"car_id"_s, 9}, {u"customer_mode"_s, u"new"_s}, {u"new_phone"_s, u"06 44 55 66 77"_s},
                            {u"start_date"_s, u"2025-06-14"_s}, {u"end_date"_s, u"2025-06-17"_s},
                            {u"start_time"_s, u"09:30"_s}, {u"custom_price_per_day"_s, u"250"_s},
                            {u"payment_amount"_s, u"300"_s}},
                           u"Contrat Dacia Sandero — Rachid Mansouri"_s, u"5f0c1d2e3a4b5c6d7e8f90a1b2c3d4e5"_s));
    // The payment, return and extension target contracts 56, 55 and 57, which are all rows of the
    // cached contracts list.
    store.outboxAdd(queued("payment.create", u"/agency/payments.php"_s,
                           {{u"contract_id"_s, 56}, {u"amount"_s, u"620"_s}, {u"method"_s, u"especes"_s},
                            {u"date"_s, u"2025-06-12"_s}},
                           u"Paiement 620 DH — CT-2025-00056 — Karim Alaoui"_s));
    store.outboxAdd(queued("contract.return", u"/agency/contract_return.php?id=55"_s,
                           {{u"return_date"_s, u"2025-06-08"_s}, {u"payment_now"_s, u"1240"_s},
                            {u"payment_method"_s, u"carte"_s}},
                           u"Retour — CT-2025-00055 — Nadia Tazi"_s));
    store.outboxAdd(queued("contract.extend", u"/agency/contract_extend.php?id=57"_s,
                           {{u"days_to_add"_s, u"2"_s}, {u"payment_amount"_s, u"600"_s}, {u"payment_method"_s, u"especes"_s}},
                           u"Prolongation — CT-2025-00057 — Salma Berrada"_s));
    // This runs after all four outboxAdd calls, so the reload sees the complete queue.
    services.syncService().reload();
}

QJsonObject movement(int id, const char* type, const char* cat, double amount, const char* mode, const char* date,
                     const char* description)
{
    return QJsonObject{{u"id"_s, id},          {u"type"_s, QString::fromUtf8(type)},          {u"categorie"_s, QString::fromUtf8(cat)},
                       {u"montant"_s, amount}, {u"mode_paiement"_s, QString::fromUtf8(mode)}, {u"date_mouvement"_s, QString::fromUtf8(date)},
                       {u"description"_s, QString::fromUtf8(description)}};
}

// Order: session entries, then outbox and car, then the contracts list, then the cash movements,
// and last the offline session and notify.
void seed(Services& services)
{
    SqlStore& store = services.store();
    store.kvSet(u"session.access"_s, u"screenshot"_s);
    store.kvSet(u"session.agency"_s, QString::fromUtf8(R"({"id":"7","name":"Atlas Cars Casablanca"})"));
    seedOutbox(services);
    // The contracts key is built with a sort=start query. The copy is found only under a key made
    // with that same query.
    shots::cacheList(store, Repo::listKey(u"/agency/contracts.php"_s, ApiQuery{{u"sort"_s, u"start"_s}}), contracts());
    const QList<QJsonObject> movements{
        movement(41, "entree", "paiement_client", 700, "especes", "2025-06-12",
                 "Avance à la signature — contrat CT-2025-00058"),
        movement(40, "sortie", "depense", 450, "especes", "2025-06-11", "Vidange Dacia Duster"),
        movement(39, "entree", "paiement_client", 1500, "virement", "2025-06-10",
                 "Avance à la signature — contrat CT-2025-00057"),
        movement(38, "sortie", "restitution_caution", 3000, "especes", "2025-06-09",
                 "Caution rendue — contrat CT-2025-00054"),
        movement(37, "sortie", "salaire", 4200, "virement", "2025-06-05", ""),
        movement(36, "entree", "autre", 200, "", "2025-06-03", "Frais de lavage"),
    };
    // The summary totals equal the sums of the movements. Entries are 700 + 1500 + 200 = 2400 and
    // exits are 450 + 3000 + 4200 = 7650. cacheList stores the summary under "sum:" plus the list
    // key.
    shots::cacheList(store, Repo::listKey(u"/agency/caisse.php"_s, std::nullopt), movements,
              QJsonObject{{u"total_entree"_s, 2400}, {u"total_sortie"_s, 7650}});
    services.session().markOnline(false);
    services.session().notify();
}

/// The store seeded, the shell opening on the contracts page.
void seedInShell(Services& services)
{
    // The process page is set after seeding, so the shell opens on the contracts page over a store
    // that is already filled.
    seed(services);
    Shell::setProcessPage(pageIndex(PageId::contracts));
}

/// The contracts page of the shell once its read has ended.
ContractsScreen* settledContracts(QWidget* home)
{
    // Returns null until the screen exists and its list has settled, so a polled ready check keeps
    // returning false until then.
    auto* screen = home->findChild<ContractsScreen*>();
    return screen && screen->list()->isSettled() ? screen : nullptr;
}

// Ready once the page is a Screen whose list has at least one row. An empty list never reports
// ready.
template <typename Screen>
bool loaded(QWidget* page)
{
    auto* screen = qobject_cast<Screen*>(page);
    return screen && screen->list()->model()->rowCount() > 0;
}

} // namespace

// Both screens are built directly with the scope found from parent, over the same seed. Each waits
// for its own list rows.
QUILLMAR_SCREENSHOT("contracts", [](QWidget* parent) -> QWidget* { return new ContractsScreen(AppScope::of(parent), parent); }, seed, false,
                    loaded<ContractsScreen>);
QUILLMAR_SCREENSHOT("caisse", [](QWidget* parent) -> QWidget* { return new CashRegisterScreen(AppScope::of(parent), parent); }, seed, false,
                    loaded<CashRegisterScreen>);

// The contracts page as the shell shows it, beside the sidebar: with --size
// 1366x768 or 1280x720, what a laptop screen shows.
static const bool kContractsInShell = [] {
    // The page is registered during static initialisation. The lambda runs once when the variable
    // is initialised, and the variable keeps the result of shots::add.
    shots::Page page;
    page.name = u"contracts-shell"_s;
    page.prepare = seedInShell;
    // home is the whole shell, so the screen is looked up among its children. Only rows are
    // required here, not a settled list.
    page.ready = [](QWidget* home) {
        auto* screen = home->findChild<ContractsScreen*>();
        return screen && screen->list()->model()->rowCount() > 0;
    };
    return shots::add(page);
}();

// The same page while a read is on its way: over the kept copy ("Mise à
// jour…"), and the first visit without a copy, its first page of 1500 shown
// ("Chargement… 100 sur 1500").
static const bool kContractsReading = [] {
    shots::Page updating;
    updating.name = u"contracts-updating"_s;
    updating.prepare = seedInShell;
    // This check changes the page. Once the read has settled with rows, it forces the updating
    // state and reports ready, so the shot shows the kept rows under an update in progress.
    updating.ready = [](QWidget* home) {
        ContractsScreen* screen = settledContracts(home);
        if (!screen || screen->list()->model()->rowCount() == 0)
            return false;
        screen->list()->showUpdating();
        return true;
    };
    // The result of this add is dropped; the variable keeps only the result of the second add.
    shots::add(updating);

    shots::Page loading;
    loading.name = u"contracts-loading"_s;
    loading.prepare = [](Services& services) {
        seedInShell(services);
        // After seeding, this deletes every cached contracts list, whatever its query, so the
        // screen starts with no kept copy.
        services.store().exec(u"DELETE FROM cache WHERE k LIKE 'list:/agency/contracts.php%'"_s);
    };
    loading.ready = [](QWidget* home) {
        // Waits only for the read to settle, since no rows can exist without a copy. It then
        // injects a made-up first page.
        ContractsScreen* screen = settledContracts(home);
        if (!screen)
            return false;
        // The first page of a list of 1500, newest first.
        const QList<QJsonObject> some = contracts();
        QList<QJsonObject> page;
        for (int i = 0; i < 100; ++i) {
            // Row i reuses template i mod 7 and gets id 1500 − i. For i = 0, contract 58's content
            // becomes id 1500 with number CT-2025-01500; for i = 99, the template at index 1
            // becomes id 1401. The number is zero-padded to five digits.
            QJsonObject row = some[i % some.size()];
            const int id = 1500 - i;
            row.insert(u"id"_s, id);
            row.insert(u"contract_number"_s, u"CT-2025-%1"_s.arg(id, 5, 10, QLatin1Char('0')));
            page.append(row);
        }
        // Shows the 100 rows as progress toward a total of 1500, giving the "100 sur 1500" state.
        screen->list()->showProgress(page, 1500);
        return true;
    };
    return shots::add(loading);
}();
