/*
 * Builds the GPS page as a tabbed page of seven views: map, fleet, alerts, commands, rules, trips
 * and configuration. Fleet, commands and configuration are list configurations handed to
 * DataListScreen. Alerts, rules and trips are widgets that rebuild or reload their own content.
 * Engine commands go straight to the server and are refused offline. Alert reads and rule edits
 * are queued as operations instead. Row and toolbar actions reach their list through a shared
 * QPointer that is filled in after the list is made, so an action does nothing once the list is
 * gone.
 */
#include "ui/screens/gps/gps_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app_scope.h"
#include "core/failure.h"
#include "core/platform/platform.h"
#include "core/repo.h"
#include "core/sync.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/pickers.h"
#include "ui/queued_write.h"
#include "ui/gps_binding.h"
#include "ui/screens/gps/gps_rows.h"
#include "ui/screens/list/data_list.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/segmented.h"
#include "ui/widgets/tabbed_page.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

// The order of these labels must match the order of the view factories given to TabbedPage in the
// constructor. Index 0 is the map and index 6 is the configuration; showTab counts in this order.
const QStringList kTabs{u"Carte"_s, u"Flotte"_s, u"Alertes"_s, u"Commandes"_s, u"Règles"_s, u"Trajets"_s, u"Configuration"_s};

/// A bordered card whose items are separated by thin dividers.
QWidget* itemList(QWidget* parent, const QList<QWidget*>& items)
{
    // The card takes ownership of every item by reparenting it. For n items the loop adds n-1
    // dividers, one before each item except the first. An empty list gives a card with margins and
    // nothing in it.
    auto* card = new Card(parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0) {
            auto* line = new QFrame(card);
            line->setFixedHeight(1);
            line->setStyleSheet(AppTheme::sheet(u"background: @divider;"_s));
            column->addWidget(line);
        }
        // Items arrive without a parent, as item() makes them, so the reparenting here is what
        // keeps them alive and deleted with the card.
        items[i]->setParent(card);
        column->addWidget(items[i]);
    }
    return card;
}

/// One compact item: a bold line, a second line and, when given, a button at its end.
QWidget* item(const QString& first, const QString& second, QWidget* trailing = nullptr)
{
    // The widget has no parent on purpose: itemList reparents it into its card. A caller that does
    // not place it somewhere owns it.
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 10, 0, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new Text(QString(), w);
    // pageLine puts a right-to-left mark in front in Arabic. A line that opens with a plate or a
    // number then still reads from the right.
    title->setVerbatim(gps::pageLine(first));
    title->setPixelSize(14, QFont::DemiBold);
    auto* sub = new Text(QString(), w);
    sub->setVerbatim(gps::pageLine(second));
    sub->setColor(AppTheme::secondaryText);
    texts->addWidget(title);
    texts->addWidget(sub);
    // Stretch 1 on the text column pushes the optional trailing button to the far end of the row.
    row->addLayout(texts, 1);
    if (trailing) {
        trailing->setParent(w);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    return w;
}

} // namespace

// ---------------------------------------------------------------- page

GpsScreen::GpsScreen(Services& services, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"gpsScreen"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The factories run in kTabs order. The three list views are plain functions with the factory
    // signature; the other tabs wrap a constructor in a lambda.
    m_tabs = new TabbedPage(services, kTabs,
                            {
                                [](Services& s, QWidget* parent) -> QWidget* { return new MapView(s, parent); },
                                makeFleetView,
                                [](Services& s, QWidget* parent) -> QWidget* { return new AlertsView(s, parent); },
                                makeCommandsView,
                                [](Services& s, QWidget* parent) -> QWidget* { return new RulesView(s, parent); },
                                [](Services& s, QWidget* parent) -> QWidget* { return new TripsView(s, parent); },
                                makeConfigView,
                            },
                            this);
    m_tabs->setSelectorMargins(24, 16, 24, 0);
    m_tabs->selector()->setObjectName(u"gpsTabs"_s);
    column->addWidget(m_tabs);
}

SegmentedSelector* GpsScreen::tabs() const
{
    return m_tabs->selector();
}

QWidget* GpsScreen::view() const
{
    return m_tabs->tab();
}

// The index follows kTabs. For example, 4 selects "Règles" and 5 selects "Trajets".
void GpsScreen::showTab(int index)
{
    m_tabs->selectTab(index);
}

// ---------------------------------------------------------------- commands

QCoro::Task<bool> engineCommand(QWidget* context, QJsonObject entry, bool block)
{
    // The context widget can be destroyed while the dialog or the request is awaited. After every
    // co_await the guard is checked before the widget is touched again.
    QPointer<QWidget> guard(context);
    Services& services = AppScope::of(context);
    // Engine commands are never queued for later. Without a connection the function shows a snack
    // and returns false before any dialog opens.
    if (!services.session().online()) {
        snack(context, u"Cette commande demande une connexion Internet."_s, false);
        co_return false;
    }
    const QString name = gps::carName(entry);
    QString reason;
    if (block) {
        QList<Field> fields{formField("reason", "Motif (obligatoire)", FieldType::text, true, std::nullopt, true)};
        // blockSubtitle shows a danger warning when the car is above 5 km/h and the car name
        // otherwise, so blocking a moving car is flagged inside the form itself.
        auto form = showFormDialog(context, std::move(fields), u"Bloquer le moteur"_s, u"Bloquer le moteur"_s,
                                   gps::blockSubtitle(entry));
        const auto values = co_await std::move(form);
        // An empty result means the dialog was cancelled. Nothing is sent in that case.
        if (!values || !guard)
            co_return false;
        reason = answerOf(*values, u"reason"_s);
    } else {
        // Unblocking only asks for a confirmation. The reason stays an empty string and is still
        // sent under "reason".
        auto asked = confirm(context, u"Débloquer le moteur ?"_s, name, u"Débloquer"_s);
        if (!co_await std::move(asked) || !guard)
            co_return false;
    }
    // car_id is passed on exactly as the entry holds it, as a JSON value, with no conversion to
    // text or number.
    const QJsonObject body{{u"car_id"_s, entry.value(u"car_id"_s)},
                           {u"action"_s, block ? u"block"_s : u"unblock"_s},
                           {u"reason"_s, reason}};
    try {
        // Each send gets a new key from SyncService::newKey, so a later command on the same car
        // carries a different key.
        auto sent = services.api().send(u"POST"_s, u"/agency/gps_commands.php"_s, body, false, SyncService::newKey());
        co_await std::move(sent);
    } catch (const ApiFailure& f) {
        if (guard)
            snack(guard, f.message(), false);
        co_return false;
    } catch (const Failure&) {
        if (guard)
            snack(guard, u"Commande non envoyée. Vérifiez la connexion et réessayez."_s, false);
        co_return false;
    }
    // If the page is gone after a successful send, the command still counts as sent. Only the
    // snack and the revision bump are skipped.
    if (!guard)
        co_return true;
    snack(guard, block ? u"Commande de blocage envoyée."_s : u"Commande de déblocage envoyée."_s);
    // Bumping the shared revision marks data as changed after a command. The trips view opts out
    // of following the revision in its constructor.
    services.bumpRevision();
    co_return true;
}

// Both checks fail silently. pointOf refuses coordinates that are missing, not finite or out of
// range, and webMapUrl writes the numbers back from their values rather than from the received
// text. Only a URL that passes both is handed to the system, fully encoded.
void openMaps(QWidget* context, const QJsonObject& row, const char* latKey, const char* lngKey)
{
    const auto at = gps::pointOf(row, latKey, lngKey);
    if (!at)
        return;
    if (const auto url = gps::webMapUrl(AppScope::of(context).settings().webMap, at->lat, at->lng))
        Platform::current().openWithSystem(url->toString(QUrl::FullyEncoded));
}

// ---------------------------------------------------------------- lists

DataListScreen* makeFleetView(Services& services, QWidget* parent)
{
    DataListConfig c;
    c.id = u"gps-fleet"_s;
    c.path = u"/agency/gps.php"_s;
    c.emptyText = u"Aucune voiture avec GPS"_s;
    c.emptyIcon = u"satellite"_s;
    c.countNoun = u"voitures"_s;
    // The search matches on brand, model, plate and status joined with spaces. A missing key adds
    // nothing but its separator.
    c.searchText = [](const QJsonObject& r) {
        return QStringList{textOf(r, "brand"), textOf(r, "model"), textOf(r, "plate"), textOf(r, "status")}.join(QLatin1Char(' '));
    };
    // The row actions run on the list, made just below.
    auto screen = std::make_shared<QPointer<QWidget>>();
    c.columns = {
        strongCol(u"Voiture"_s, 4,
                  [](const QJsonObject& r) { return QStringList{textOf(r, "brand"), textOf(r, "model")}.join(QLatin1Char(' ')).trimmed(); },
                  "plate"),
        {u"Statut"_s, 2,
         [](const QJsonObject& r) {
             // stateOf stops at the first match in the order blocked, moving, stopped, offline. A
             // blocked car that is still moving therefore shows as blocked.
             const gps::CarState s = gps::stateOf(r);
             return pillCell(gps::stateLabel(s), gps::stateTone(s));
         }},
        textCol(u"Vitesse"_s, 2, [](const QJsonObject& r) { return withUnit(gps::roundedSpeed(r.value(u"speed_kmh"_s)), Unit::kmh); }),
        textCol(u"Dernière position"_s, 2, [](const QJsonObject& r) { return gps::ageText(r.value(u"age_seconds"_s)); }),
        {QString(), 1,
         [screen](const QJsonObject& r) {
             QList<MenuAction> actions;
             // The map action is offered only when the row's lat/lng pass pointOf, so a row
             // without a usable position has no map entry.
             if (gps::pointOf(r))
                 actions.append({u"Ouvrir sur la carte"_s, u"map-pin"_s, [screen, r] {
                                     if (*screen)
                                         openMaps(*screen, r);
                                 }});
             // A missing engine_blocked reads as false, so such a car is offered "Bloquer le
             // moteur".
             const bool blocked = r.value(u"engine_blocked"_s).toBool();
             actions.append({blocked ? u"Débloquer"_s : u"Bloquer le moteur"_s, blocked ? u"lock-open"_s : u"lock"_s,
                             [screen, r, blocked] {
                                 if (*screen)
                                     launch(*screen, engineCommand(*screen, r, !blocked));
                             },
                             !blocked});
             return rowMenu(actions);
         }},
    };
    auto* list = new DataListScreen(std::move(c), &services, parent);
    *screen = list;
    return list;
}

DataListScreen* makeCommandsView(Services& services, QWidget* parent)
{
    DataListConfig c;
    c.id = u"gps-commands"_s;
    c.path = u"/agency/gps_commands.php"_s;
    c.emptyText = u"Aucune commande envoyée"_s;
    c.emptyIcon = u"lock-keyhole"_s;
    c.countNoun = u"commandes"_s;
    c.searchText = [](const QJsonObject& r) {
        return QStringList{textOf(r, "car"), textOf(r, "registration_number"), textOf(r, "reason"), textOf(r, "sent_by_email")}
            .join(QLatin1Char(' '));
    };
    c.columns = {
        textCol(u"Date"_s, 2, "sent_at"),
        strongCol(u"Voiture"_s, 3, "car", "registration_number"),
        {u"Commande"_s, 2,
         [](const QJsonObject& r) {
             // Only "engineStop" counts as a block. Any other command_type, including a missing
             // one, is shown as "Déblocage".
             return textOf(r, "command_type") == QLatin1String("engineStop") ? pillCell(u"Blocage"_s, Tone::danger)
                                                                              : pillCell(u"Déblocage"_s, Tone::success);
         }},
        freeText(strongCol(u"Motif"_s, 3, "reason", "sent_by_email")),
        textCol(u"Statut"_s, 1, "status"),
    };
    return new DataListScreen(std::move(c), &services, parent);
}

DataListScreen* makeConfigView(Services& services, QWidget* parent)
{
    DataListConfig c;
    c.id = u"gps-config"_s;
    c.path = u"/agency/gps_config.php"_s;
    // The list reads the endpoint with action=connections, so each row is a connection and not a
    // car.
    c.query = QMap<QString, QString>{{u"action"_s, u"connections"_s}};
    c.emptyText = u"Aucune connexion GPS : ajoutez votre serveur (Traccar, Wialon...)"_s;
    c.emptyIcon = u"antenna"_s;
    c.countNoun = u"connexions"_s;
    c.searchText = [](const QJsonObject& r) { return textOf(r, "name") + QLatin1Char(' ') + textOf(r, "url"); };
    // The actions run on the list, made at the end.
    auto screen = std::make_shared<QPointer<QWidget>>();
    c.actions = [screen](QWidget* host) {
        auto* box = new QWidget(host);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        auto* bind = new Button(u"Associer un GPS à une voiture"_s, u"link"_s, box);
        bind->setObjectName(u"assignGpsButton"_s);
        bind->setSecondary(true);
        auto* add = new Button(u"Nouvelle connexion"_s, u"plus"_s, box);
        add->setObjectName(u"newConnectionButton"_s);
        row->addWidget(bind);
        row->addWidget(add);
        QObject::connect(bind, &QPushButton::clicked, box, [screen] {
            if (*screen)
                launch(*screen, assignGps(*screen));
        });
        QObject::connect(add, &QPushButton::clicked, box, [screen] {
            if (*screen)
                launch(*screen, runWrite(*screen, connectionCreateOp()));
        });
        return box;
    };
    c.columns = {
        strongCol(u"Nom"_s, 3, "name",
                  [](const QJsonObject& r) {
                      // The default connection shows "Par défaut" as its second line. Other
                      // connections show an empty one.
                      return r.value(u"is_default"_s).toBool() ? quillmar::tr(u"Par défaut"_s) : QString();
                  }),
        textCol(u"Fournisseur"_s, 2,
                [](const QJsonObject& r) { return quillmar::tr(gps::providerLabel(textOf(r, "gps_provider"))); }),
        noteCol(u"Serveur"_s, 4, "url"),
        {QString(), 1,
         [screen](const QJsonObject& r) -> ListCell {
             // A row without an id gets an empty cell instead of a menu, since edit, assign and
             // delete all need a connection.
             if (textOf(r, "id").isEmpty())
                 return ListCell();
             return rowMenu({
                 {u"Associer des voitures"_s, u"link"_s, [screen, r] {
                      if (*screen)
                          launch(*screen, assignGps(*screen, std::nullopt, r));
                  }},
                 {u"Modifier"_s, u"pencil"_s, [screen, r] {
                      if (*screen)
                          launch(*screen, runWrite(*screen, connectionUpdateOp(), r));
                  }},
                 {u"Supprimer"_s, u"trash-2"_s, [screen, r] {
                      if (*screen)
                          launch(*screen, deleteConnection(*screen, r));
                  },
                  true},
             });
         }},
    };
    auto* list = new DataListScreen(std::move(c), &services, parent);
    *screen = list;
    return list;
}

// ---------------------------------------------------------------- alerts

AlertsView::AlertsView(Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(u"gpsAlertsView"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The first list is built here with the default filter. Every later filter change replaces it
    // through setFilter.
    makeList();
}

void AlertsView::setFilter(const QString& filter)
{
    // Choosing the filter already shown does nothing. Any other value rebuilds the whole list.
    if (filter == m_filter)
        return;
    m_filter = filter;
    makeList();
}

void AlertsView::makeList()
{
    // The static table is built on the first call. The four type labels come from alertTypeLabel,
    // and the raw value is what goes to the server.
    static const QList<QPair<QString, QString>> filters{
        {u"all"_s, u"Toutes"_s},           {u"unread"_s, u"Non lues"_s},
        {u"critical"_s, u"Critiques"_s},   {u"speed"_s, gps::alertTypeLabel(u"speed"_s)},
        {u"geofence_exit"_s, gps::alertTypeLabel(u"geofence_exit"_s)},
        {u"night_movement"_s, gps::alertTypeLabel(u"night_movement"_s)},
        {u"closed_movement"_s, gps::alertTypeLabel(u"closed_movement"_s)},
    };
    // Whether the old filter box had focus is recorded before the list is replaced. Focus can then
    // go to the new box at the end, so keyboard users stay on the control they were using.
    const bool hadFocus = m_list && m_list->findChild<QComboBox*>(u"alertFilter"_s)
                          && m_list->findChild<QComboBox*>(u"alertFilter"_s)->hasFocus();
    DataListConfig c;
    // Each filter gets its own list id, for example "alerts-unread" or "alerts-speed".
    c.id = u"alerts-"_s + m_filter;
    c.path = u"/agency/gps_alerts.php"_s;
    // Filtering happens on the server through the "filter" query key.
    c.query = QMap<QString, QString>{{u"filter"_s, m_filter}};
    c.emptyText = u"Aucune alerte GPS"_s;
    c.emptyIcon = u"bell-ring"_s;
    c.countNoun = u"alertes"_s;
    c.searchText = [](const QJsonObject& r) {
        return QStringList{textOf(r, "car"), textOf(r, "registration_number"), textOf(r, "message"), textOf(r, "client_name")}
            .join(QLatin1Char(' '));
    };
    // The combo box is made inside the list and is rebuilt with it. When no entry matches
    // m_filter, the box keeps its first entry, "Toutes", as the current one.
    c.filters = [this](QWidget* host) {
        auto* box = new QComboBox(host);
        box->setObjectName(u"alertFilter"_s);
        box->setAccessibleName(quillmar::tr(u"Filtre"_s));
        for (const auto& [value, label] : filters) {
            box->addItem(quillmar::tr(label), value);
            if (value == m_filter)
                box->setCurrentIndex(box->count() - 1);
        }
        connect(box, &QComboBox::activated, this, [this, box](int index) {
            const QString value = box->itemData(index).toString();
            // The filter is applied through a queued call. setFilter replaces the list that holds
            // this combo box, so the activated handler finishes before the rebuild starts.
            QMetaObject::invokeMethod(this, [this, value] { setFilter(value); }, Qt::QueuedConnection);
        });
        return box;
    };
    c.actions = [this](QWidget* host) {
        auto* all = new Button(u"Tout marquer comme lu"_s, u"check-check"_s, host);
        all->setObjectName(u"markAllReadButton"_s);
        all->setSecondary(true);
        connect(all, &QPushButton::clicked, this, [this] { launch(this, markAllRead()); });
        return all;
    };
    c.columns = {
        textCol(u"Date"_s, 2, "created_at"),
        strongCol(u"Voiture"_s, 3, "car", "registration_number"),
        strongCol(u"Alerte"_s, 4, [](const QJsonObject& r) { return quillmar::tr(gps::alertTypeLabel(textOf(r, "alert_type"))); },
                  "message"),
        {QString(), 2,
         [](const QJsonObject& r) -> ListCell {
             // A critical alert shows "Critique" whether or not it is read. Only non-critical
             // alerts show "Non lue", and a read non-critical alert gets an empty cell.
             if (textOf(r, "severity") == QLatin1String("critical"))
                 return pillCell(u"Critique"_s, Tone::danger);
             if (!r.value(u"is_read"_s).toBool())
                 return pillCell(u"Non lue"_s, Tone::info);
             return ListCell();
         }},
    };
    // Alert reads still waiting in the outbox are merged into the rows, so alerts up to a queued
    // up_to_id show as read before the server confirms it.
    c.mergePending = gps::withQueuedAlertReads;
    auto* list = new DataListScreen(std::move(c), &m_services, this);
    // The "mark all as read" button is enabled only while some row is unread. The given text
    // applies when none is left.
    if (auto* all = list->findChild<QWidget*>(u"markAllReadButton"_s))
        enableWhileAnyRow(
            all, list, [](const QJsonObject& r) { return !r.value(u"is_read"_s).toBool(); },
            u"Aucune alerte non lue"_s);
    // The old list leaves the layout first and is deleted later, after the new list is in place.
    if (m_list) {
        layout()->removeWidget(m_list);
        m_list->deleteLater();
    }
    m_list = list;
    layout()->addWidget(list);
    if (hadFocus)
        if (auto* box = list->findChild<QComboBox*>(u"alertFilter"_s))
            box->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<bool> AlertsView::markAllRead()
{
    // The view can be destroyed while the full list is read, so self is checked after that wait.
    QPointer<AlertsView> self(this);
    // Up to the newest alert read, not only those the filter or the search
    // keep: one raised after the click stays unread.
    QList<QJsonObject> rows = m_list->allRows();
    // Outside "all", the alerts of every type are read as well. For example, a "speed" filter may
    // show ids 3 and 7 while the full list holds 12, and then up_to_id becomes 12.
    if (m_filter != QLatin1String("all")) {
        try {
            auto reading = m_services.repo().list(u"/agency/gps_alerts.php"_s, ApiQuery{{u"filter"_s, u"all"_s}});
            rows += (co_await std::move(reading)).data;
        } catch (const SessionEnded&) {
            throw;
        } catch (const Failure&) {
            // Neither the server nor a copy: the alerts of this filter only.
        }
        if (!self)
            co_return false;
    }
    qint64 newest = 0;
    // Ids are read as text and converted, so a missing or non-numeric id counts as 0 and never
    // raises the maximum.
    for (const QJsonObject& r : std::as_const(rows))
        newest = std::max<qint64>(newest, textOf(r, "id").toLongLong());
    // Without any positive id there is nothing to mark. No operation is queued and the result is
    // false.
    if (newest == 0)
        co_return false;
    Operation op;
    op.kind = u"gps.alerts_read"_s;
    op.label = u"Alertes GPS lues"_s;
    op.path = u"/agency/gps_alerts.php?action=mark_read_all"_s;
    // Only the highest id is sent. Alerts that arrive after the click have larger ids and stay
    // unread.
    op.body = {{u"up_to_id"_s, newest}};
    co_return queueOp(this, std::move(op));
}

// ---------------------------------------------------------------- rules

RulesView::RulesView(Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(u"gpsRulesView"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 24);
    // The rules object comes from the rules endpoint, and build turns each loaded answer into a
    // page.
    m_rules = new CachedObjectView(
        services, u"/agency/gps_rules.php"_s,
        [this](const LoadedObject& loaded, QWidget* parent) { return build(loaded.data, parent); }, this);
    m_rules->setOfflineState(u"cloud-off"_s, u"Chargement impossible"_s, QString());
    column->addWidget(m_rules);
}

QWidget* RulesView::build(const QJsonObject& answer, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // A missing "agency_settings" gives an empty object. The line then shows empty values and the
    // night alert as "désactivée".
    const QJsonObject settings = answer.value(u"agency_settings"_s).toObject();
    auto* agency = new Card(page);
    agency->setObjectName(u"agencyRules"_s);
    auto* agencyColumn = new QVBoxLayout(agency);
    agencyColumn->setContentsMargins(18, 14, 18, 14);
    auto* titleRow = new QHBoxLayout;
    auto* title = new Text(u"Règles de l'agence"_s, agency);
    title->setPixelSize(15, QFont::Bold);
    titleRow->addWidget(title, 1);
    auto* edit = new Button(u"Modifier"_s, u"pencil"_s, agency);
    edit->setObjectName(u"editAgencyRules"_s);
    edit->setSecondary(true);
    // The settings are captured as they were loaded, so the edit form starts from the values on
    // screen.
    connect(edit, &QPushButton::clicked, this, [this, settings] { launch(this, editAgency(settings)); });
    titleRow->addWidget(edit);
    agencyColumn->addLayout(titleRow);
    // When the night alert is off, its hours are not shown. When it is on, a missing start or end
    // falls back to 01:00 or 05:00.
    const QString night = settings.value(u"night_alert_enabled"_s).toBool()
                              ? rangeText(gps::timeInitial(settings.value(u"night_alert_start"_s), u"01:00"_s),
                                          gps::timeInitial(settings.value(u"night_alert_end"_s), u"05:00"_s))
                              : quillmar::tr(u"désactivée"_s);
    auto* line = new Text(QString(), agency);
    line->setObjectName(u"agencyRulesLine"_s);
    line->setVerbatim(quillmar::tr(u"Limite de vitesse par défaut"_s) + u" : "_s
                      + unitText(textOf(settings, "default_speed_limit"), Unit::kmh) + u"   ·   "_s
                      + quillmar::tr(u"Alerte de nuit"_s) + u" : "_s + night);
    agencyColumn->addWidget(line);
    column->addWidget(agency);

    QList<QWidget*> items;
    // Entries that are not objects are skipped, and the remaining cars keep their order.
    for (const QJsonValue v : answer.value(u"cars"_s).toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject rule = v.toObject();
        // The zone is shown only when a radius is set: the radius with its km unit, then the
        // centre in parentheses. Without a radius it is a dash, even if a centre is stored.
        const QString zone = textOf(rule, "geofence_radius_km").isEmpty()
                                 ? u"—"_s
                                 : unitText(textOf(rule, "geofence_radius_km"), Unit::km) + u" ("_s
                                       + bidi(textOf(rule, "geofence_lat") + u", "_s + textOf(rule, "geofence_lng")) + u")"_s;
        auto* button = new IconButton(u"pencil"_s, u"Modifier"_s);
        // The object name carries the car's id, for example "editCarRules-42", so each car's edit
        // button can be told apart.
        button->setObjectName(u"editCarRules-"_s + textOf(rule, "id"));
        connect(button, &QToolButton::clicked, this, [this, rule] { launch(this, editCar(rule)); });
        items.append(item(bidi(textOf(rule, "car")) + u"  ·  "_s + bidi(textOf(rule, "registration_number")),
                          quillmar::tr(u"Vitesse max"_s) + u" : "_s + unitText(textOf(rule, "speed_limit"), Unit::kmh)
                              + u"   ·   "_s + quillmar::tr(u"Zone"_s) + u" : "_s + zone,
                          button));
    }
    // The card appears only when at least one car rule was read. With none, only the agency card
    // is shown.
    if (!items.isEmpty())
        column->addWidget(itemList(page, items));
    column->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

QCoro::Task<bool> RulesView::editAgency(QJsonObject settings)
{
    QPointer<RulesView> self(this);
    // The switch goes through the form as "1" or "0". agencyRulesBody turns it back into a JSON
    // boolean, and it sends all four keys.
    QList<Field> fields{
        formField("default_speed_limit", "Limite de vitesse par défaut (km/h)", FieldType::number, false,
                  textOf(settings, "default_speed_limit")),
        choiceField("night_alert_enabled", "Alerte de nuit", {{u"1"_s, u"Activée"_s}, {u"0"_s, u"Désactivée"_s}}, false,
                    settings.value(u"night_alert_enabled"_s).toBool() ? u"1"_s : u"0"_s),
        formField("night_alert_start", "Début (HH:MM)", FieldType::time, false,
                  gps::timeInitial(settings.value(u"night_alert_start"_s), u"01:00"_s)),
        formField("night_alert_end", "Fin (HH:MM)", FieldType::time, false,
                  gps::timeInitial(settings.value(u"night_alert_end"_s), u"05:00"_s)),
    };
    // The speed limit takes whole numbers only.
    fields[0].decimals = 0;
    auto form = showFormDialog(this, std::move(fields), u"Règles de l'agence"_s);
    const auto values = co_await std::move(form);
    if (!values || !self)
        co_return false;
    Operation op;
    op.kind = u"gps.rules_agency"_s;
    op.label = u"Règles GPS de l'agence"_s;
    op.path = u"/agency/gps_rules.php?action=save_agency_settings"_s;
    op.body = gps::agencyRulesBody(*values);
    // self was checked right after the dialog and nothing is awaited since, so queueing and
    // reloading can use it directly.
    const bool queued = queueOp(self, std::move(op));
    // The rules are reloaded right after queueing, whatever queueOp returned.
    self->m_rules->reload();
    co_return queued;
}

QCoro::Task<bool> RulesView::editCar(QJsonObject rule)
{
    QPointer<RulesView> self(this);
    QList<Field> fields{
        formField("speed_limit", "Vitesse max (km/h)", FieldType::number, false, textOf(rule, "speed_limit")),
        formField("geofence_radius_km", "Rayon de la zone (km)", FieldType::number, false, textOf(rule, "geofence_radius_km")),
        formField("geofence_lat", "Latitude du centre", FieldType::text, false, textOf(rule, "geofence_lat")),
        formField("geofence_lng", "Longitude du centre", FieldType::text, false, textOf(rule, "geofence_lng")),
    };
    fields[0].decimals = 0;
    // Moroccan longitudes are negative and a centre needs its six decimals: signed texts, checked on submit.
    fields[2].hint = u"31.629500"_s;
    fields[3].hint = u"-7.981100"_s;
    // gps::checkCarRules runs on submit. It refuses a centre outside ±85.0511 / ±180 or with more
    // than six decimals, and a radius without a centre.
    auto form = showFormDialog(this, std::move(fields), u"Règles de la voiture"_s, u"Enregistrer"_s, textOf(rule, "car"),
                               gps::checkCarRules);
    const auto values = co_await std::move(form);
    if (!values || !self)
        co_return false;
    Operation op;
    op.kind = u"gps.rules_car"_s;
    op.label = fillFr(u"Règles GPS — {0}"_s, {textOf(rule, "car")});
    // The car is named in the path by the rule's "id", not in the body.
    op.path = u"/agency/gps_rules.php?action=save_car_rules&car_id="_s + textOf(rule, "id");
    // carRulesBody sends all four keys and writes null for a field the user emptied, so clearing a
    // field clears the stored value.
    op.body = gps::carRulesBody(*values);
    const bool queued = queueOp(self, std::move(op));
    self->m_rules->reload();
    co_return queued;
}

// ---------------------------------------------------------------- trips

TripsView::TripsView(Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(u"gpsTripsView"_s);
    const QDateTime now = QDateTime::currentDateTime();
    // The default period is the last seven days, since 604800 s is 7 × 86400. If now is the 10th,
    // the period runs from the 3rd to the 10th.
    m_from = now.addSecs(-604800).date();
    m_to = now.date();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 24);
    column->setSpacing(14);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(10);
    m_cars = new QComboBox(this);
    m_cars->setObjectName(u"tripCar"_s);
    m_cars->setPlaceholderText(quillmar::tr(u"Choisir une voiture"_s));
    m_cars->setAccessibleName(quillmar::tr(u"Choisir une voiture"_s));
    m_cars->setMinimumWidth(280);
    bar->addWidget(m_cars);
    m_fromButton = new Button(QString(), u"calendar"_s, this);
    m_fromButton->setObjectName(u"tripFrom"_s);
    m_fromButton->setSecondary(true);
    m_toButton = new Button(QString(), u"calendar"_s, this);
    m_toButton->setObjectName(u"tripTo"_s);
    m_toButton->setSecondary(true);
    bar->addWidget(m_fromButton);
    bar->addWidget(m_toButton);
    bar->addStretch(1);
    column->addLayout(bar);

    auto* host = new QWidget(this);
    m_states = new QStackedLayout(host);
    m_noCar = new EmptyState(u"route"_s, u"Choisissez une voiture"_s, u"L'historique des trajets demande une connexion Internet."_s,
                             host);
    m_noCar->setObjectName(u"noCarState"_s);
    // The "choose a car" state is added first, so it is what the stack shows until a car is
    // picked.
    m_states->addWidget(m_noCar);
    // The read is set once a car is chosen (`read`).
    m_trips = new CachedObjectView(
        services, []() -> QCoro::Task<LoadedObject> { co_return LoadedObject{}; },
        [](const LoadedObject& loaded, QWidget* parent) -> QWidget* {
            QList<QJsonObject> trips;
            for (const QJsonValue v : loaded.data.value(u"data"_s).toArray())
                if (v.isObject())
                    trips.append(v.toObject());
            // A period without any trip object shows its own empty state instead of a zero header.
            if (trips.isEmpty())
                return new EmptyState(u"route"_s, u"Aucun trajet sur cette période"_s, QString(), parent);
            const QJsonObject summary = loaded.data.value(u"summary"_s).toObject();
            auto* scroll = new QScrollArea(parent);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            auto* page = new QWidget(scroll);
            auto* col = new QVBoxLayout(page);
            col->setContentsMargins(0, 0, 0, 0);
            auto* header = new Text(QString(), page);
            header->setObjectName(u"tripsHeader"_s);
            header->setPixelSize(15, QFont::Bold);
            // When the summary lacks a total, "0" is shown. When it lacks a count, the number of
            // trip objects is used, so three trips give "3 trajets".
            const QString total = summary.contains(u"total_km"_s) ? textOf(summary, "total_km") : u"0"_s;
            const QString count = summary.contains(u"trip_count"_s) ? textOf(summary, "trip_count") : QString::number(trips.size());
            header->setVerbatim(quillmar::tr(u"Distance totale"_s) + u" : "_s + unitText(total, Unit::km) + u"  ·  "_s
                                + countOf(count.toLongLong(), u"trajets"_s));
            col->addWidget(header);
            QList<QWidget*> items;
            for (const QJsonObject& t : trips) {
                QWidget* button = nullptr;
                // The map button appears only when the trip has end_lat. openMaps still refuses an
                // end point that pointOf rejects.
                if (t.contains(u"end_lat"_s)) {
                    auto* map = new IconButton(u"map-pin"_s, u"Ouvrir sur la carte"_s);
                    map->setObjectName(u"tripMapButton"_s);
                    // The button itself is the connection's context, so the handler goes away with
                    // it.
                    QObject::connect(map, &QToolButton::clicked, map, [map, t] { openMaps(map, t, "end_lat", "end_lng"); });
                    button = map;
                }
                // A trip without max_speed_kmh shows a dash with the km/h unit.
                const QString speed = t.contains(u"max_speed_kmh"_s) ? textOf(t, "max_speed_kmh") : u"—"_s;
                items.append(item(rangeText(textOf(t, "start"), textOf(t, "end")),
                                  unitText(textOf(t, "distance_km"), Unit::km) + u"  ·  "_s + quillmar::tr(u"vitesse max"_s)
                                      + u" "_s + unitText(speed, Unit::kmh),
                                  button));
            }
            col->addWidget(itemList(page, items));
            col->addStretch(1);
            scroll->setWidget(page);
            return scroll;
        },
        host);
    // Trips do not reload when the shared revision changes. They are read only when the car or the
    // period changes.
    m_trips->setFollowsRevision(false);
    m_trips->setOfflineState(u"cloud-off"_s, u"Chargement impossible"_s, QString());
    m_states->addWidget(m_trips);
    column->addWidget(host, 1);

    connect(m_cars, &QComboBox::currentIndexChanged, this, [this] { read(); });
    // The date picker is offered from 2020-01-01 to tomorrow. The coroutine takes the view as a
    // QPointer and returns without change if the view is gone or the pick is cancelled.
    const auto pick = [this](bool start) {
        launch(this, [](QPointer<TripsView> self, bool start) -> QCoro::Task<> {
            auto picked = pickDate(self, start ? self->m_from : self->m_to, QDate(2020, 1, 1),
                                   QDate::currentDate().addDays(1));
            const auto day = co_await std::move(picked);
            if (!self || !day)
                co_return;
            // Picking a start keeps the current end, and picking an end keeps the current start.
            if (start)
                self->setPeriod(*day, self->m_to);
            else
                self->setPeriod(self->m_from, *day);
        }(QPointer<TripsView>(this), start));
    };
    connect(m_fromButton, &QPushButton::clicked, this, [pick] { pick(true); });
    connect(m_toButton, &QPushButton::clicked, this, [pick] { pick(false); });
    // At construction the dates are unchanged, so this call only writes the button texts and does
    // not read.
    setPeriod(m_from, m_to);
    launch(this, loadCars());
}

void TripsView::setPeriod(QDate from, QDate to)
{
    // Only a real change of either date triggers a new read. Setting the same dates just refreshes
    // the button texts.
    const bool changed = from != m_from || to != m_to;
    m_from = from;
    m_to = to;
    m_fromButton->setText(quillmar::tr(u"Du"_s) + u" "_s + bidi(gps::isoDay(m_from)));
    m_toButton->setText(quillmar::tr(u"Au"_s) + u" "_s + bidi(gps::isoDay(m_to)));
    if (changed)
        read();
}

void TripsView::chooseCar(const QString& carId)
{
    // A car that is not in the box gives index -1. This clears the choice, and the resulting index
    // change shows the "choose a car" state.
    m_cars->setCurrentIndex(m_cars->findData(carId));
}

QCoro::Task<> TripsView::loadCars()
{
    QPointer<TripsView> self(this);
    auto read = m_services.repo().list(u"/agency/gps.php"_s);
    const LoadedRows rows = co_await std::move(read);
    if (!self)
        co_return;
    // Signals are blocked while filling, because adding the first item would otherwise make it
    // current and start a read for a car nobody chose.
    const QSignalBlocker quiet(m_cars);
    for (const QJsonObject& e : rows.data)
        m_cars->addItem(QStringList{textOf(e, "brand"), textOf(e, "model")}.join(QLatin1Char(' ')).trimmed() + u" · "_s
                            + bidi(textOf(e, "plate")),
                        textOf(e, "car_id"));
    // The choice is cleared while signals are still blocked, so the placeholder text shows and no
    // read starts.
    m_cars->setCurrentIndex(-1);
}

void TripsView::read()
{
    const QString car = m_cars->currentData().toString();
    // No car chosen means no read: the "choose a car" state is shown instead.
    if (car.isEmpty()) {
        m_states->setCurrentWidget(m_noCar);
        return;
    }
    Api* api = &m_services.api();
    // The query is captured by value, so a later change of car or period does not alter a read
    // already set.
    const ApiQuery query{{u"car_id"_s, car}, {u"from"_s, gps::isoDay(m_from)}, {u"to"_s, gps::isoDay(m_to)}};
    // Straight from the server: no offline copy of trips.
    m_trips->setRead([api, query]() -> QCoro::Task<LoadedObject> {
        // The inner coroutine takes api and query as parameters, so they live in its own frame.
        // Captures of the outer lambda would not survive once that lambda object is gone, even
        // while the request is still pending.
        return [](Api* api, ApiQuery query) -> QCoro::Task<LoadedObject> {
            auto get = api->get(u"/agency/gps_trips.php"_s, query);
            LoadedObject loaded;
            loaded.data = co_await std::move(get);
            // The time of the read is set here from the local clock.
            loaded.loadedAt = QDateTime::currentDateTime();
            co_return loaded;
        }(api, query);
    });
    m_states->setCurrentWidget(m_trips);
}

} // namespace quillmar
