// The fines of a small agency, read offline, with a notice and a designation
// waiting to be sent; and one fine's match: the contract in force, the trip
// of that minute and the actions.
#include <QJsonArray>

#include "app_scope.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "outbox_item.h"
#include "screenshot_cache.h"
#include "screenshots.h"
#include "services.h"
#include "ui/screens/fines/fines_screen.h"
#include "ui/screens/list/data_list.h"
#include "ui/widgets/card.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using namespace quillmar;

namespace {

// Builds one fine as the cached fine list holds it, with two fields derived from the id: car_id is
// id % 5 + 1 (6 gives 2) and the reference number is 410000 + id × 137 (6 gives 410822, the number
// in the label of the queued update below).
QJsonObject fine(int id, const char* at, const char* plate, const char* car, const char* kind, const char* place,
                 double amount, const char* status, const char* customer = nullptr, const char* contract = nullptr)
{
    QJsonObject o{{u"id"_s, id},
                  {u"car_id"_s, id % 5 + 1},
                  {u"occurred_at"_s, QString::fromUtf8(at)},
                  {u"plate"_s, QString::fromUtf8(plate)},
                  {u"car"_s, QString::fromUtf8(car)},
                  {u"kind"_s, QString::fromUtf8(kind)},
                  {u"place"_s, QString::fromUtf8(place)},
                  {u"amount"_s, amount},
                  {u"reference"_s, u"AV-2025-%1"_s.arg(410000 + id * 137)},
                  {u"status"_s, QString::fromUtf8(status)}};
    // The three contract fields come only with a customer; every call here that names a customer
    // also passes a contract number, and contract_id is 300 + id, so fine 6 gets 306.
    if (customer) {
        o.insert(u"customer_name"_s, QString::fromUtf8(customer));
        o.insert(u"contract_number"_s, QString::fromUtf8(contract));
        o.insert(u"contract_id"_s, 300 + id);
    }
    return o;
}

// Fills the store for both fine screenshots: session keys, two queued outbox items, the cached car
// and fine lists, and an offline session, all before any screen is built.
void seed(Services& services)
{
    SqlStore& store = services.store();
    store.kvSet(u"session.access"_s, u"screenshot"_s);
    store.kvSet(u"session.agency"_s, QString::fromUtf8(R"({"id":"7","name":"Atlas Cars Casablanca"})"));
    // Emptying the outbox first leaves the queue holding just the two items added below, whatever
    // an earlier run left there.
    store.exec(u"DELETE FROM outbox"_s);
    // The key is the label's qHash in hex, left-padded with zeros to 32 characters, so each label
    // always gives the same fixed-width key; the optional ref becomes the item's local reference.
    const auto queue = [&](const char* kind, const QString& path, const QJsonObject& body, const QString& label,
                           std::optional<QString> ref = std::nullopt) {
        store.outboxAdd(test::outboxItem(QString::fromUtf8(kind), path, body)
                            .key(QString::number(qHash(label), 16).rightJustified(32, QLatin1Char('0')))
                            .label(label)
                            .localRef(ref)
                            .createdAt(QDateTime::currentDateTimeUtc()));
    };
    // A queued creation whose car_id 3 is the one car cached below, and whose local reference is
    // "f1".
    queue("fine.create", u"/agency/fines.php"_s,
          {{u"car_id"_s, 3},
           {u"occurred_at"_s, u"2025-06-11 16:42"_s},
           {u"kind"_s, u"radar"_s},
           {u"amount"_s, u"300"_s},
           {u"place"_s, u"Autoroute A7, PK 212"_s},
           {u"reference"_s, u"AV-2025-452210"_s}},
          u"Amende — 48238-A-1"_s, u"f1"_s);
    // Designates a driver on fine 6 with contract 306, the same id and contract id that fine(6, …)
    // yields in the cached list below.
    queue("fine.update", u"/agency/fines.php?action=update"_s,
          {{u"id"_s, 6}, {u"status"_s, u"designe"_s}, {u"contract_id"_s, 306}},
          u"Conducteur désigné — AV-2025-410822"_s);
    // Reloaded only after both items are written, so what the sync service reads from the outbox
    // includes them.
    services.syncService().reload();
    // One car, id 3, under the list key for the cars path with no query.
    shots::cacheList(store, Repo::listKey(u"/agency/cars.php"_s, std::nullopt),
                     {{{u"id"_s, 3},
                       {u"registration_number"_s, u"48238-A-1"_s},
                       {u"brand"_s, u"Hyundai"_s},
                       {u"model"_s, u"Accent"_s}}});
    // Six fines, ids 6 down to 1; the summary agrees with them: count 6, total 300 + 150 + 300 +
    // 700 + 500 + 150 = 2100, and 2 with status a_traiter (fines 6 and 5).
    shots::cacheList(store, Repo::listKey(u"/agency/fines.php"_s, std::nullopt),
                     {
                         fine(6, "2025-06-02 11:25", "51446-W-48", "Dacia Duster", "radar",
                              "Boulevard Mohammed V, Casablanca", 300, "a_traiter", "Amine Alaoui", "CT-2025-00412"),
                         fine(5, "2025-05-28 12:20", "26737-A-1", "Dacia Sandero", "stationnement",
                              "Avenue Hassan II, Rabat", 150, "a_traiter"),
                         fine(4, "2025-05-19 03:15", "98784-D-40", "Kia Sportage", "radar",
                              "Route de l'Ourika, Marrakech", 300, "conteste"),
                         fine(3, "2025-05-07 18:02", "54772-D-1", "Peugeot 301", "feu_rouge",
                              "Corniche Aïn Diab, Casablanca", 700, "refacture", "يوسف الإدريسي", "CT-2025-00377"),
                         fine(2, "2025-04-21 09:48", "13994-B-40", "Renault Mégane", "radar", "Autoroute A1, PK 48",
                              500, "paye_client", "Salma Bennis", "CT-2025-00351"),
                         fine(1, "2025-04-02 15:30", "87553-W-40", "Volkswagen Golf", "stationnement",
                              "Place des Nations Unies", 150, "designe", "Omar Tazi", "CT-2025-00320"),
                     },
                     QJsonObject{{u"count"_s, 6}, {u"total"_s, 2100}, {u"a_traiter"_s, 2}});
    // Marked offline before the notify, so anything listening sees the offline state together with
    // the seeded data.
    services.session().markOnline(false);
    services.session().notify();
}

// Ready once the page is a FinesScreen whose list has at least one row; a failed cast gives null
// and so false.
bool loaded(QWidget* page)
{
    auto* screen = qobject_cast<FinesScreen*>(page);
    return screen && screen->list()->model()->rowCount() > 0;
}

/// One fine's match, as the dialog shows it, on a card the size of the dialog (its content 700 × 500).
QWidget* matchPage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(40, 30, 40, 30);
    auto* card = new Card(page);
    // The fixed size is the 700 × 500 content plus the inner margins: 700 + 24 + 24 = 748 and 500
    // + 22 + 20 = 542.
    card->setFixedSize(748, 542);
    auto* inner = new QVBoxLayout(card);
    inner->setContentsMargins(24, 22, 24, 20);
    auto* view = new fines::FineMatchView(AppScope::of(parent), card);
    inner->addWidget(view);
    outer->addWidget(card, 0, Qt::AlignCenter);

    fines::MatchContext c;
    // The fine carries no customer, so it has no contract fields and the view must offer the
    // candidates below.
    c.fine = fine(6, "2025-06-02 11:25", "51446-W-48", "Dacia Duster", "radar", "Boulevard Mohammed V, Casablanca", 300,
                  "a_traiter");
    // Builds one candidate contract on car "2", the car fine 6 maps to (6 % 5 + 1); the start and
    // end strings must parse, since minuteOf's result is dereferenced unchecked, and the contract
    // number is "CT-2025-00" followed by the id, e.g. "CT-2025-00411".
    const auto span = [](const char* id, const char* customer, const char* start, const char* end, bool queued) {
        fines::ContractSpan s;
        s.contractId = QString::fromLatin1(id);
        s.carId = u"2"_s;
        s.start = *fines::minuteOf(QString::fromLatin1(start));
        s.end = *fines::minuteOf(QString::fromLatin1(end));
        s.queued = queued;
        s.contract = {{u"id"_s, s.contractId},
                      {u"contract_number"_s, u"CT-2025-00"_s + s.contractId},
                      {u"customer_name"_s, QString::fromUtf8(customer)}};
        return s;
    };
    // Two candidates: the first ends at 10:00 on the fine's day and the queued second starts at
    // 10:30, so the fine at 11:25 lies only inside the second.
    c.match.kind = fines::MatchKind::several;
    c.match.candidates = {span("411", "Karim Fassi", "2025-05-29 10:00", "2025-06-02 10:00", false),
                          span("412", "Amine Alaoui", "2025-06-02 10:30", "2025-06-06 18:00", true)};
    // The trip runs from 11:02 to 11:41 on the fine's day, so it covers the fine's minute of
    // 11:25.
    c.trip = QJsonObject{{u"start"_s, u"02/06/2025 11:02"_s},
                         {u"end"_s, u"02/06/2025 11:41"_s},
                         {u"distance_km"_s, 48.2},
                         {u"max_speed_kmh"_s, 96},
                         {u"end_lat"_s, 33.5731},
                         {u"end_lng"_s, -7.5898}};
    view->showContext(c);
    return page;
}

} // namespace

// The list screenshot waits on loaded, so it is taken only once the cached fines fill the list.
QUILLMAR_SCREENSHOT(
    "fines", [](QWidget* parent) -> QWidget* { return new FinesScreen(AppScope::of(parent), parent); }, seed, false,
    loaded);
// The match page gets no readiness check; the context is set synchronously in matchPage.
QUILLMAR_SCREENSHOT("fine-match", matchPage, seed);
