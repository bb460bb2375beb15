/*
 * Builds the fleet screen: a DataListScreen set up with the cars endpoint, its columns, its search
 * text and a menu on each row, plus two functions that fold the outbox into that list.
 * pendingCarRows turns each queued creation into a provisional row. markQueuedCars lays each car's
 * queued updates, status changes and deletions onto copies of the server rows. The "État" column
 * and menuActions then read those marks back through "_status", "_deleting" and the kQueuedMark
 * field. Menu entries hold a QPointer to the screen, so an entry triggered after the screen is
 * gone does nothing.
 */
#include "ui/screens/cars/cars_screen.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "ui/launch.h"
#include "ui/screens/cars/car_actions.h"
#include "ui/screens/cars/car_documents.h"
#include "ui/screens/list/queued_rows.h"
#include "ui/gps_binding.h"
#include "ui/widgets/text.h"
#include "ui/widgets/tone.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

// Reads the "_pending" flag. A row without it, or with a value that is not a boolean, counts as
// not pending.
bool isPending(const QJsonObject& row)
{
    return row.value(QLatin1String("_pending")).toBool();
}

} // namespace

// ---------------------------------------------------------------- rows

QList<QJsonObject> pendingCarRows(const QList<OutboxItem>& items)
{
    QList<QJsonObject> rows;
    for (const OutboxItem& item : items) {
        // Only creations give new rows. Items awaiting resolution are skipped, so a creation the
        // server refused does not show as a car.
        if (item.kind != QLatin1String("car.create") || item.status == OutboxStatus::needsResolution)
            continue;
        QJsonObject row;
        // Copies only the listed keys the body actually has; an absent key stays absent rather
        // than becoming null.
        for (const char* key : {"brand", "model", "year", "registration_number", "fuel_type", "transmission"})
            if (item.body.contains(QLatin1String(key)))
                row.insert(QLatin1String(key), item.body.value(QLatin1String(key)));
        // Unlike the keys above, the price is always inserted, so the money column always finds a
        // number.
        row.insert(u"price_per_day"_s, numberOf(item.body.value(u"price_per_day"_s)));
        row.insert(u"status"_s, u"pending"_s);
        // The local reference is optional; rows from items without one simply have no "_ref".
        if (item.localRef)
            row.insert(u"_ref"_s, *item.localRef);
        rows.append(row);
    }
    return rows;
}

QList<QJsonObject> markQueuedCars(const QList<QJsonObject>& rows, const QList<OutboxItem>& items)
{
    struct Marks {
        bool updating = false;
        bool deleting = false;
        QString status;
        QJsonObject fields; ///< of the queued edits, the last one winning
    };
    QHash<QString, Marks> byId;
    for (const OutboxItem& item : items) {
        if (item.status == OutboxStatus::needsResolution)
            continue;
        const bool update = item.kind == QLatin1String("car.update");
        const bool status = item.kind == QLatin1String("car.status");
        const bool remove = item.kind == QLatin1String("car.delete");
        if (!update && !status && !remove)
            continue;
        // Without an id an item cannot be matched to any row, so it is skipped.
        const QString id = pathQueryId(item.path);
        if (id.isEmpty())
            continue;
        // The first item of a car creates its Marks; later ones accumulate. Flags are ORed and
        // update fields merge key by key, the later value winning. For example, {price_per_day:
        // 300} then {price_per_day: 350, year: 2020} leaves {price_per_day: 350, year: 2020}.
        Marks& m = byId[id];
        m.updating |= update;
        if (update)
            for (auto f = item.body.begin(); f != item.body.end(); ++f)
                m.fields.insert(f.key(), f.value());
        m.deleting |= remove;
        if (status)
            m.status = textOf(item.body, "status"); // the last one queued wins
    }
    // With no relevant item, the server rows come back unchanged.
    if (byId.isEmpty())
        return rows;
    QList<QJsonObject> out;
    out.reserve(rows.size());
    for (const QJsonObject& server : rows) {
        const auto it = byId.constFind(textOf(server, "id"));
        // A car with nothing queued passes through untouched and carries no kQueuedMark key.
        if (it == byId.cend()) {
            out.append(server);
            continue;
        }
        QJsonObject row = server;
        QString pill;
        // The edits queued show their values, and a second edit starts from them.
        for (auto f = it->fields.begin(); f != it->fields.end(); ++f)
            row.insert(f.key(), f.value());
        // Each later check overwrites the pill, so a deletion outranks a status change and a
        // status change outranks an edit. An edit plus a deletion shows "Suppression en attente".
        if (it->updating) {
            row.insert(u"_updating"_s, true);
            pill = u"Modification en attente"_s;
        }
        if (!it->status.isEmpty()) {
            row.insert(u"_status"_s, it->status);
            // Any status other than "maintenance" is shown as a return to service.
            pill = it->status == QLatin1String("maintenance") ? u"Maintenance en attente"_s : u"Remise en service en attente"_s;
        }
        if (it->deleting) {
            row.insert(u"_deleting"_s, true);
            pill = u"Suppression en attente"_s;
        }
        // Always set on a matched row. It stays empty when only a status item without a "status"
        // value was queued, and then the État column falls back to the server status.
        row.insert(QLatin1String(kQueuedMark), pill);
        out.append(row);
    }
    return out;
}

QString carName(const QJsonObject& car)
{
    // Trimming removes the joining space when brand or model is missing; when both are missing the
    // name is empty.
    return (textOf(car, "brand") + QLatin1Char(' ') + textOf(car, "model")).trimmed();
}

QString carDetails(const QJsonObject& car)
{
    QStringList parts;
    const QString year = textOf(car, "year");
    if (!year.isEmpty())
        parts << year; // digits keep their order on their own; an isolate here would carry the whole line left to right
    for (const char* key : {"fuel_type", "transmission"}) {
        const QString code = textOf(car, key);
        if (!code.isEmpty())
            parts << enumLabel(code);
    }
    // For example, year 2019 and only a fuel code give "2019 · ‹fuel label›"; with nothing set the
    // result is empty.
    return parts.join(u" · "_s);
}

// ---------------------------------------------------------------- screen

CarsScreen::CarsScreen(Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(u"carsScreen"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The config's lambdas capture this. The list is a child of the screen, so it cannot outlive
    // them.
    m_list = new DataListScreen(config(), &m_services, this);
    layout->addWidget(m_list);
}

QCoro::Task<bool> CarsScreen::add(QWidget* context)
{
    return addCar(context);
}

DataListConfig CarsScreen::config()
{
    DataListConfig c;
    c.id = u"cars"_s;
    c.path = u"/agency/cars.php"_s;
    c.emptyText = u"Aucune voiture pour l'instant"_s;
    c.emptyIcon = u"car"_s;
    c.countNoun = u"voitures"_s;
    // Search matches brand, model, plate and the raw status code together.
    c.searchText = [](const QJsonObject& row) {
        return textOf(row, "brand") + QLatin1Char(' ') + textOf(row, "model") + QLatin1Char(' ')
            + textOf(row, "registration_number") + QLatin1Char(' ') + textOf(row, "status");
    };
    c.actions = [this](QWidget* parent) {
        auto* create = new Button(u"Ajouter une voiture"_s, u"plus"_s, parent);
        create->setObjectName(u"addCarButton"_s);
        connect(create, &QPushButton::clicked, this, [this] { launch(this, add(this)); });
        return create;
    };
    c.pendingRows = [](const QList<OutboxItem>& items) { return pendingCarRows(items); };
    // Server rows get the queued marks that the État column and the menu read.
    c.mergePending = [](const QList<QJsonObject>& rows, const QList<OutboxItem>& items) {
        return markQueuedCars(rows, items);
    };
    c.columns = {
        strongCol(u"Voiture"_s, 4, carName, carDetails),
        textCol(u"Immatriculation"_s, 2,
                [](const QJsonObject& row) {
                    const QString plate = textOf(row, "registration_number");
                    // A dash stands in for a missing plate, so the cell is never blank.
                    return plate.isEmpty() ? u"—"_s : plate;
                }),
        moneyCol(u"Prix / jour"_s, 2, "price_per_day"),
        dateCol(u"Assurance"_s, 2, "insurance_expiry"),
        {u"État"_s, 3,
         [](const QJsonObject& row) {
             // Precedence: a provisional row shows "En attente", then a non-empty queued pill,
             // then the server status.
             if (isPending(row))
                 return pillCell(u"En attente"_s, Tone::warning);
             const QString queued = row.value(QLatin1String(kQueuedMark)).toString();
             if (!queued.isEmpty())
                 return pillCell(queued, Tone::warning, u"clock"_s);
             return statusPill(recordText(row.value(u"status"_s)));
         }},
        {QString(), 1,
         [this](const QJsonObject& row) {
             const QList<MenuAction> actions = menuActions(row);
             // An empty action list gives an empty cell, so pending rows and rows without id get
             // no menu button.
             return actions.isEmpty() ? ListCell{} : rowMenu(actions);
         }},
    };
    return c;
}

QList<MenuAction> CarsScreen::menuActions(const QJsonObject& row)
{
    // A provisional row has no server id yet, so no action on it could name the car.
    if (isPending(row) || textOf(row, "id").isEmpty())
        return {};
    const bool deleting = row.value(u"_deleting"_s).toBool();
    // The status the car will have once what is queued is sent.
    const QString status = row.contains(u"_status"_s) ? textOf(row, "_status") : recordText(row.value(u"status"_s));
    QPointer<CarsScreen> self(this);
    // Wraps a free function taking (widget, row) into a menu callback. The row is captured by
    // value, as it was when the menu was built.
    auto run = [self, row](auto action) {
        return [self, row, action] {
            if (self)
                launch(self, action(self, row));
        };
    };
    QList<MenuAction> actions;
    // A queued deletion leaves only what reads; a second edit starts from the
    // values a queued one leaves; the status toggle follows the queued status.
    if (!deleting)
        actions.append({u"Modifier"_s, u"pencil"_s, run(&editCar)});
    if (!deleting)
        actions.append({u"Ajouter un coût / entretien"_s, u"wrench"_s, run(&addCarCost)});
    actions.append({u"Historique des entretiens"_s, u"history"_s, run(&showCarCosts)});
    actions.append({u"Documents"_s, u"folder-open"_s, run(&showCarDocuments)});
    if (!deleting) {
        actions.append({u"Associer un GPS"_s, u"map-pin"_s, [self, row] {
                            if (self)
                                launch(self, assignGps(self, row));
                        }});
        actions.append({u"Dissocier le GPS"_s, u"map-pin-off"_s, run(&unassignGps)});
        actions.append({u"Ajouter des photos"_s, u"image-plus"_s, run(&addCarPhotos)});
    }
    if (!deleting) {
        const bool inMaintenance = status == QLatin1String("maintenance");
        const QString target = inMaintenance ? u"available"_s : u"maintenance"_s;
        // The toggle always targets the opposite state: out of maintenance when in it, into
        // maintenance otherwise.
        actions.append({inMaintenance ? u"Remettre disponible"_s : u"Mettre en maintenance"_s,
                        inMaintenance ? u"circle-check"_s : u"wrench"_s, [self, row, target] {
                            if (self)
                                guarded(self, [&] { setCarStatus(self, row, target); });
                        }});
    }
    if (!deleting)
        actions.append({u"Supprimer"_s, u"trash-2"_s, run(&deleteCar), true});
    return actions;
}

} // namespace quillmar
