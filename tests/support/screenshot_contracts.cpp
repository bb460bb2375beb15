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
#include "screenshots.h"
#include "services.h"
#include "ui/screens/caisse_screen.h"
#include "ui/screens/contracts_screen.h"
#include "ui/screens/list/data_list.h"

using namespace quillmar;

namespace {

QString S(const char* s)
{
    return QString::fromUtf8(s);
}

QJsonObject contract(int id, const char* number, const char* book, const char* name, const char* phone, const char* car,
                     const char* plate, const char* start, const char* end, int days, double price, double paid,
                     const char* status, bool overdue = false, const char* agent = "")
{
    const double total = days * price;
    return {{S("id"), id},
            {S("contract_number"), S(number)},
            {S("book_contract_number"), S(book)},
            {S("customer_name"), S(name)},
            {S("customer_phone"), S(phone)},
            {S("car"), S(car)},
            {S("car_id"), 100 + id},
            {S("registration_number"), S(plate)},
            {S("agent_name"), S(agent)},
            {S("start_date"), S(start)},
            {S("end_date"), S(end)},
            {S("effective_end"), S(end) + S(" 18:00:00")},
            {S("days"), days},
            {S("price_per_day"), price},
            {S("total"), total},
            {S("total_price"), total},
            {S("paid"), paid},
            {S("rest"), qMax(0.0, total - paid)},
            {S("deposit_amount"), 3000},
            {S("hour"), S("10H00")},
            {S("status"), S(status)},
            {S("overdue"), overdue}};
}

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

OutboxItem queued(const char* kind, const QString& path, const QJsonObject& body, const QString& label,
                  std::optional<QString> ref = std::nullopt)
{
    return test::outboxItem(S(kind), path, body)
        .key(QString::number(qHash(label), 16).rightJustified(32, QLatin1Char('0')))
        .label(label)
        .createdAt(QDateTime::currentDateTimeUtc())
        .localRef(std::move(ref));
}

void seedOutbox(Services& services)
{
    SqlStore& store = services.store();
    store.exec(S("DELETE FROM outbox"));
    store.cachePut(S("list:/agency/cars.php"),
                   S(R"([{"id": 9, "brand": "Dacia", "model": "Sandero", "registration_number": "51422-A-6"}])"));
    store.outboxAdd(queued("contract.quick", S("/agency/quick_contract.php"),
                           {{S("car_id"), 9}, {S("customer_mode"), S("new")}, {S("new_phone"), S("06 44 55 66 77")},
                            {S("start_date"), S("2025-06-14")}, {S("end_date"), S("2025-06-17")},
                            {S("start_time"), S("09:30")}, {S("custom_price_per_day"), S("250")},
                            {S("payment_amount"), S("300")}},
                           S("Contrat Dacia Sandero — Rachid Mansouri"), S("5f0c1d2e3a4b5c6d7e8f90a1b2c3d4e5")));
    store.outboxAdd(queued("payment.create", S("/agency/payments.php"),
                           {{S("contract_id"), 56}, {S("amount"), S("620")}, {S("method"), S("especes")},
                            {S("date"), S("2025-06-12")}},
                           S("Paiement 620 DH — CT-2025-00056 — Karim Alaoui")));
    store.outboxAdd(queued("contract.return", S("/agency/contract_return.php?id=55"),
                           {{S("return_date"), S("2025-06-08")}, {S("payment_now"), S("1240")},
                            {S("payment_method"), S("carte")}},
                           S("Retour — CT-2025-00055 — Nadia Tazi")));
    store.outboxAdd(queued("contract.extend", S("/agency/contract_extend.php?id=57"),
                           {{S("days_to_add"), S("2")}, {S("payment_amount"), S("600")}, {S("payment_method"), S("especes")}},
                           S("Prolongation — CT-2025-00057 — Salma Berrada")));
    services.syncService().reload();
}

/// Keeps `rows` as the last copy of a list, read on 12 June 2025 at 08:30.
void cacheList(SqlStore& store, const QString& key, const QList<QJsonObject>& rows,
               const std::optional<QJsonObject>& summary = std::nullopt)
{
    QJsonArray array;
    for (const QJsonObject& r : rows)
        array.append(r);
    store.cachePut(key, QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    store.exec(S("UPDATE cache SET fetched_at = ? WHERE k = ?"),
               {isoUtc(QDateTime(QDate(2025, 6, 12), QTime(8, 30)).toUTC()), key});
    store.kvSet(S("total.") + key, QString::number(rows.size()));
    if (summary)
        store.cachePut(S("sum:") + key, QString::fromUtf8(QJsonDocument(*summary).toJson(QJsonDocument::Compact)));
}

QJsonObject movement(int id, const char* type, const char* cat, double amount, const char* mode, const char* date,
                     const char* description)
{
    return QJsonObject{{S("id"), id},          {S("type"), S(type)},          {S("categorie"), S(cat)},
                       {S("montant"), amount}, {S("mode_paiement"), S(mode)}, {S("date_mouvement"), S(date)},
                       {S("description"), S(description)}};
}

void seed(Services& services)
{
    SqlStore& store = services.store();
    store.kvSet(S("session.access"), S("screenshot"));
    store.kvSet(S("session.agency"), S(R"({"id":"7","name":"Atlas Cars Casablanca"})"));
    seedOutbox(services);
    cacheList(store, Repo::listKey(S("/agency/contracts.php"), ApiQuery{{S("sort"), S("start")}}), contracts());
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
    cacheList(store, Repo::listKey(S("/agency/caisse.php"), std::nullopt), movements,
              QJsonObject{{S("total_entree"), 2400}, {S("total_sortie"), 7650}});
    services.session().markOnline(false);
    services.session().notify();
}

template <typename Screen>
bool loaded(QWidget* page)
{
    auto* screen = qobject_cast<Screen*>(page);
    return screen && screen->list()->model()->rowCount() > 0;
}

} // namespace

QUILLMAR_SCREENSHOT("contracts", [](QWidget* parent) -> QWidget* { return new ContractsScreen(AppScope::of(parent), parent); }, seed, false,
                    loaded<ContractsScreen>);
QUILLMAR_SCREENSHOT("caisse", [](QWidget* parent) -> QWidget* { return new CaisseScreen(AppScope::of(parent), parent); }, seed, false,
                    loaded<CaisseScreen>);
