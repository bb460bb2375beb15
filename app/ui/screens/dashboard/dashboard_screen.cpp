/*
 * The agency's home page. DashboardScreen hands a CachedObjectView the dashboard request and its
 * build method. build lays out the greeting, the quick actions, the key-figure tiles and the
 * expiring-documents panel from the loaded object, and adds an offline pill when that object came
 * from the cache. The cash balance is the one figure not taken straight from the data: BalanceTile
 * adds the queued cash movements to the server's balance and recomputes whenever the sync queue
 * changes.
 */
#include "ui/screens/dashboard/dashboard_screen.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/cash_movement.h"
#include "ui/launch.h"
#include "ui/screens/dashboard/quick_actions.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kpi.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"
#include "ui/widgets/tile_grid.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

const QString kPath = u"/agency/dashboard.php"_s;

/// A count as the server wrote it (no grouping, no unit); 0 when missing.
QString countText(const QJsonObject& data, const char* key)
{
    // Example: a missing "pickups_today" gives an empty text, shown as "0".
    const QString text = plainNumber(data.value(QLatin1String(key)));
    return text.isEmpty() ? u"0"_s : text;
}

/// One line of the documents panel: icon, car, kind, expiry pill.
QWidget* documentLine(const QJsonObject& doc, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setObjectName(u"documentLine"_s);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    auto* icon = new QLabel(line);
    // The device pixel ratio keeps the icon sharp on high-density screens.
    icon->setPixmap(iconPixmap(u"file-text"_s, AppTheme::amberIcon, 18, line->devicePixelRatioF()));
    row->addWidget(icon);
    auto* car = new Text(QString(), line);
    car->setObjectName(u"documentCar"_s);
    car->setVerbatim(bidi(textOf(doc, "car_label")));
    car->setPixelSize(14, QFont::DemiBold);
    row->addWidget(car);
    auto* kind = new Text(documentKindLabel(textOf(doc, "doc")), line);
    kind->setObjectName(u"documentKind"_s);
    kind->setColor(AppTheme::secondaryText);
    row->addWidget(kind, 1);
    // The expiry date is formatted by frDate and then wrapped in bidi before it fills the
    // sentence.
    auto* expires = new Pill(trf(u"Expire le {0}"_s, {bidi(frDate(textOf(doc, "expires")))}), Tone::warning, QString(),
                             false, line);
    expires->setObjectName(u"documentExpires"_s);
    row->addWidget(expires);
    return line;
}

QWidget* documentsPanel(const QJsonArray& docs, QWidget* parent)
{
    auto* content = new QWidget(parent);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // With no documents the panel shows only this sentence, because the loop below adds nothing.
    if (docs.isEmpty()) {
        auto* upToDate = new Text(u"Tous les documents des voitures sont à jour."_s, content);
        upToDate->setObjectName(u"documentsUpToDate"_s);
        upToDate->setColor(AppTheme::secondaryText);
        column->addWidget(upToDate);
    }
    for (const QJsonValue v : docs)
        column->addWidget(documentLine(v.toObject(), content));
    // The count is green at zero and amber otherwise.
    auto* count = new Pill(QString::number(docs.size()), docs.isEmpty() ? Tone::success : Tone::warning);
    count->setObjectName(u"documentsCount"_s);
    auto* panel = new Panel(content, 18, u"Documents à renouveler"_s, count, parent);
    panel->setObjectName(u"documentsPanel"_s);
    return panel;
}

} // namespace

QString greetingFor(const QTime& time)
{
    // Example: 11:59 gives "Bonjour", 12:00 "Bon après-midi", 18:00 "Bonsoir".
    if (time.hour() < 12)
        return u"Bonjour"_s;
    return time.hour() < 18 ? u"Bon après-midi"_s : u"Bonsoir"_s;
}

int dashboardColumns(int width)
{
    // Example: a width of 880 gives 2 columns, 881 gives 4.
    return width > 880 ? 4 : 2;
}

QString documentKindLabel(const QString& code)
{
    static const QHash<QString, QString> labels = {
        {u"insurance"_s, u"Assurance"_s},
        {u"technical_inspection"_s, u"Visite technique"_s},
        {u"vignette"_s, u"Vignette"_s},
        {u"carte_grise"_s, u"Carte grise"_s},
    };
    // An unknown code is shown as the code itself.
    return labels.value(code, code);
}

// The tile is the QObject parent, so the BalanceTile is destroyed with its tile. This is why build
// creates it without keeping the pointer.
BalanceTile::BalanceTile(Kpi* tile, double serverBalance, Services& services)
    : QObject(tile), m_tile(tile), m_serverBalance(serverBalance), m_services(&services)
{
    // Only changes that touch the queue trigger a refresh; other sync changes leave the figure
    // alone.
    connect(&services.syncService(), &SyncService::changed, this, [this](SyncChange change) {
        if (change.queue)
            guarded(m_tile, [this] { refresh(); });
    });
    refresh();
}

void BalanceTile::refresh()
{
    const QList<QJsonObject> queued = queuedMovements(m_services->syncService().snapshot());
    // The queued movements' balance from CashTotals is added to the server's figure. Example: 1000
    // on the server and queued movements totalling −200 show 800.
    m_tile->setValue(dh(m_serverBalance + CashTotals::of(QJsonObject(), queued).balance()));
    // The tooltip appears only while movements are waiting, to explain why the figure differs from
    // the server's.
    m_tile->setToolTip(queued.isEmpty() ? QString() : quillmar::tr(u"Avec les mouvements en attente d'envoi"_s));
}

DashboardScreen::DashboardScreen(Services& services, QWidget* parent) : QWidget(parent), m_services(&services)
{
    setObjectName(u"dashboardScreen"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_view = new CachedObjectView(
        services, kPath,
        [this](const LoadedObject& loaded, QWidget* parent) { return build(loaded.data, loaded.fromCache, parent); },
        this);
    m_view->setOfflineState(u"cloud-off"_s, u"Pas encore de copie hors ligne"_s,
                            u"Connectez-vous à Internet une première fois pour enregistrer vos données."_s);
    outer->addWidget(m_view);
}

QWidget* DashboardScreen::build(const QJsonObject& data, bool fromCache, QWidget* parent)
{
    const auto [scroll, column] = scrollingColumn(parent, 24, 20);
    scroll->setObjectName(u"dashboardContent"_s);
    QWidget* page = scroll->widget();

    // Greeting
    const Session& session = m_services->session();
    auto* greetingRow = new QHBoxLayout;
    greetingRow->setSpacing(12);
    auto* greeting = new Text(QString(), page);
    greeting->setObjectName(u"greeting"_s);
    // With no user the first name is empty, and trimmed() drops the space left before it.
    const QString firstName = textOf(session.user().value_or(QJsonObject()), "first_name");
    // The greeting follows the time at which the page is built; it is not updated afterwards.
    greeting->setVerbatim((quillmar::tr(greetingFor(QTime::currentTime())) + u' ' + bidi(firstName)).trimmed());
    greeting->setPixelSize(26, QFont::ExtraBold);
    greeting->setProperty("role", u"heading"_s);
    greetingRow->addWidget(greeting);
    if (fromCache) {
        auto* offline = new Pill(u"Données hors ligne"_s, Tone::warning, u"cloud-off"_s, false, page);
        offline->setObjectName(u"offlinePill"_s);
        greetingRow->addWidget(offline, 0, Qt::AlignVCenter);
    }
    greetingRow->addStretch(1);
    auto* head = new QVBoxLayout;
    head->setSpacing(4);
    head->addLayout(greetingRow);
    auto* subtitle = new Text(QString(), page);
    subtitle->setObjectName(u"greetingSubtitle"_s);
    const QString agency = session.agencyName();
    subtitle->setVerbatim(trf(u"Voici l'activité de {0} aujourd'hui."_s,
                              {agency.isEmpty() ? quillmar::tr(u"votre agence"_s) : bidi(agency)}));
    subtitle->setColor(AppTheme::secondaryText);
    head->addWidget(subtitle);
    column->addLayout(head);

    // Quick actions: only the creations whose dialog exists.
    const QList<QuickAction> actions = creations::availableQuickActions();
    // With no quick actions available, the whole row is left out.
    if (!actions.isEmpty()) {
        auto* row = new FlowRow(12, page);
        row->setObjectName(u"quickActions"_s);
        for (const QuickAction& action : actions) {
            auto* button = new Button(action.label, action.icon, row);
            button->setSecondary(!action.primary);
            // The creation is copied into the lambda, so each button keeps its own action after
            // the loop moves on.
            const Creation creation = action.creation;
            connect(button, &QPushButton::clicked, this, [this, creation] {
                guarded(this, [&] {
                    // creationRun can return an empty run, and then a click does nothing.
                    if (const CreationRun run = creations::creationRun(creation))
                        run(this);
                });
            });
            row->addItem(button);
        }
        column->addWidget(row);
    }

    // Key figures
    auto* grid = new TileGrid(dashboardColumns, 16, page);
    grid->setObjectName(u"kpiGrid"_s);
    // Tiles are added to the grid in call order, which fixes their order on the page.
    const auto tile = [&](const char* name, const QString& label, const QString& value, const QString& icon,
                          const QColor& accent, const QString& suffix = QString()) {
        auto* kpi = new Kpi(label, value, icon, accent, suffix);
        kpi->setObjectName(QString::fromLatin1(name));
        grid->addTile(kpi);
        return kpi;
    };
    tile("kpiPickups", u"Départs aujourd'hui"_s, countText(data, "pickups_today"), u"arrow-up-right"_s,
         AppTheme::primary);
    tile("kpiReturns", u"Retours aujourd'hui"_s, countText(data, "returns_today"), u"arrow-down-left"_s,
         AppTheme::photoIcon);
    tile("kpiPending", u"Réservations en attente"_s, countText(data, "reservations_pending"), u"hourglass"_s,
         AppTheme::amberIcon);
    // The balance tile starts empty; BalanceTile's constructor fills it at once.
    Kpi* balance = tile("kpiBalance", u"Solde de la caisse"_s, QString(), u"wallet"_s, AppTheme::success);
    new BalanceTile(balance, numberOf(data.value(u"caisse_balance"_s)), *m_services);
    tile("kpiAvailable", u"Voitures disponibles"_s, countText(data, "cars_available"), u"circle-check"_s,
         AppTheme::success, trf(u"sur {0}"_s, {countText(data, "cars_total")}));
    tile("kpiRented", u"Voitures louées"_s, countText(data, "cars_rented"), u"key"_s, AppTheme::primary);
    tile("kpiMaintenance", u"En maintenance"_s, countText(data, "cars_maintenance"), u"wrench"_s, AppTheme::error);
    tile("kpiRevenue", u"Chiffre du mois"_s, dh(numberOf(data.value(u"revenue_this_month"_s))), u"trending-up"_s,
         AppTheme::violet);
    column->addWidget(grid);

    column->addWidget(documentsPanel(data.value(u"expiring_documents"_s).toArray(), page));
    column->addStretch(1);
    return scroll;
}

} // namespace quillmar
