// The map tab of the GPS page.
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "core/failure.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/launch.h"
#include "ui/login_screen.h"
#include "ui/screens/gps/gps_rows.h"
#include "ui/screens/gps/gps_screen.h"
#include "ui/screens/gps/map_widget.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

// Fixed card width; placeOverlays uses it both to size the card and to put it at the trailing edge
// in right-to-left layouts, so changing it keeps both in step.
constexpr int kCardWidth = 340;
// Gap in pixels between each overlay and the map's edges.
constexpr int kOverlayMargin = 16;

/// The legend: the four colours with their texts.
QWidget* makeLegend(QWidget* parent)
{
    // The rows follow gps::legendOrder, and each dot takes its colour from gps::stateColor, the
    // same function apply uses for the markers, so the legend and the map always match.
    auto* card = new Card(parent);
    card->setObjectName(u"mapLegend"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 10, 14, 10);
    column->setSpacing(6);
    for (const gps::CarState state : gps::legendOrder()) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* dot = new QWidget(card);
        dot->setFixedSize(12, 12);
        // A 6 px radius on a 12 px square turns the dot into a circle.
        dot->setStyleSheet(u"background: %1; border-radius: 6px;"_s.arg(gps::stateColor(state).name()));
        line->addWidget(dot);
        auto* label = new Text(gps::stateLabel(state), card);
        label->setPixelSize(12);
        line->addWidget(label, 1);
        column->addLayout(line);
    }
    return card;
}

} // namespace

// Three pages share one stacked layout (spinner, empty state, map page) and showState picks one of
// them; nothing is read until the view is first shown.
MapView::MapView(Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(u"gpsMapView"_s);
    m_states = new QStackedLayout(this);

    m_spinner = new QWidget(this);
    auto* spinnerLayout = new QVBoxLayout(m_spinner);
    auto* spinner = new Spinner(m_spinner, AppTheme::primary);
    spinner->setFixedSize(36, 36);
    spinner->setAccessibleName(quillmar::tr(u"Lecture en cours…"_s));
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_states->addWidget(m_spinner);

    auto* empty = new EmptyState(u"map"_s, u"Aucune voiture localisée"_s,
                                 u"La carte demande une connexion Internet et des voitures avec boîtier GPS."_s, this);
    empty->setObjectName(u"mapEmpty"_s);
    m_empty = empty;
    // The title is kept so that showState can replace it with the server's error text.
    m_emptyTitle = empty->title();
    m_states->addWidget(m_empty);

    m_mapPage = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(m_mapPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    m_map = new MapWidget(&services.mapTiles(), m_mapPage);
    pageLayout->addWidget(m_map);
    // The filter lets MapView see the map's resizes, so it can move the overlays and run a first
    // fit that is still waiting for the map's size.
    m_map->installEventFilter(this);
    // The legend and the card are children of the map but not in any layout; they float over the
    // tiles and only placeOverlays positions them.
    m_legend = makeLegend(m_map);

    // The selected car's card.
    auto* card = new Card(m_map);
    card->setObjectName(u"mapCard"_s);
    card->setFixedWidth(kCardWidth);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(4);
    m_cardName = new Text(QString(), card);
    m_cardName->setObjectName(u"cardName"_s);
    m_cardName->setPixelSize(15, QFont::Bold);
    m_cardPlate = new Text(QString(), card);
    m_cardPlate->setColor(AppTheme::secondaryText);
    m_cardSpeed = new Text(QString(), card);
    m_cardSpeed->setObjectName(u"cardSpeed"_s);
    m_cardMileage = new Text(QString(), card);
    m_cardMileage->setObjectName(u"cardMileage"_s);
    for (Text* t : {m_cardName, m_cardPlate, m_cardSpeed, m_cardMileage})
        column->addWidget(t);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* maps = new Button(u"Google Maps"_s, u"map-pin"_s, card);
    maps->setObjectName(u"openMapsButton"_s);
    maps->setSecondary(true);
    m_unblock = new Button(u"Débloquer"_s, u"lock-open"_s, card);
    m_unblock->setObjectName(u"unblockButton"_s);
    m_block = new Button(u"Bloquer le moteur"_s, u"lock"_s, card);
    m_block->setObjectName(u"blockButton"_s);
    m_block->setStyleSheet(AppTheme::sheet(u"QPushButton { background: @error; color: white; }"_s));
    buttons->addWidget(maps);
    buttons->addWidget(m_unblock);
    buttons->addWidget(m_block);
    buttons->addStretch(1);
    column->addSpacing(8);
    column->addLayout(buttons);
    m_card = card;
    // Hidden until a car is selected; fillCard shows or hides it.
    m_card->hide();
    // The entry is looked up again at click time, so the action uses the latest read of the car,
    // and nothing happens if it vanished since.
    connect(maps, &QPushButton::clicked, this, [this] {
        if (const auto entry = selected())
            openMaps(this, *entry);
    });
    // Shared by both engine buttons; a successful command raises the services' revision, which
    // reaches the revisionChanged connection below and reloads the map.
    const auto command = [this](bool block) {
        if (const auto entry = selected())
            launch(this, engineCommand(this, *entry, block));
    };
    connect(m_block, &QPushButton::clicked, this, [command] { command(true); });
    connect(m_unblock, &QPushButton::clicked, this, [command] { command(false); });
    // Clicks and keys on the map arrive here; select then refreshes the card.
    connect(m_map, &MapWidget::selectionChanged, this, [this](const QString& id) { select(id); });
    m_states->addWidget(m_mapPage);

    // Started in showEvent and stopped in hideEvent, so the map polls only while it is shown.
    m_timer = new QTimer(this);
    m_timer->setInterval(kReloadMs);
    connect(m_timer, &QTimer::timeout, this, &MapView::reload);
    // A command or any change elsewhere: read again at once.
    connect(&services, &Services::revisionChanged, this, [this] {
        // Before the first show, a revision change starts no read; the first show reads anyway.
        if (m_started)
            reload();
    });
    // m_loading starts true, so the spinner page is shown first.
    showState();
}

// start() also restarts a running interval; later shows keep the old data and rely on the timer or
// a revision change for fresh positions.
void MapView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer->start();
    if (!m_started) {
        m_started = true;
        reload();
    }
}

void MapView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A read already in flight still finishes and is applied while the view is hidden.
    m_timer->stop();
}

bool MapView::eventFilter(QObject* watched, QEvent* event)
{
    // A direction change swaps the overlay corners, so it needs the same re-placement as a resize.
    if (watched == m_map && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange)) {
        placeOverlays();
        // m_fitPoints is non-empty only while the first fit waits; if the deferred call in apply
        // found the map hidden, the fit happens here on a later resize.
        if (!m_fitPoints.isEmpty() && m_map->isVisible())
            fitNow();
    }
    return QWidget::eventFilter(watched, event);
}

// Example: map 800×600, legend 150 wide, card 140 high, left-to-right: legend at x 800−150−16 =
// 634, y 16; card at x 16, y 600−140−16−18 = 426; right-to-left: legend at x 16, card at x
// 800−340−16 = 444.
void MapView::placeOverlays()
{
    // The map keeps its own left-to-right drawing; the card and the legend
    // follow the writing direction: legend at the top trailing corner, card
    // at the bottom leading corner.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QSize legend = m_legend->sizeHint();
    m_legend->resize(legend);
    m_legend->move(rtl ? kOverlayMargin : m_map->width() - legend.width() - kOverlayMargin, kOverlayMargin);
    // The card's height depends on whether the mileage line is visible, so its size is recomputed
    // before it is read.
    m_card->adjustSize();
    const int cardHeight = m_card->sizeHint().height();
    m_card->resize(kCardWidth, cardHeight);
    m_card->move(rtl ? m_map->width() - kCardWidth - kOverlayMargin : kOverlayMargin,
                 m_map->height() - cardHeight - kOverlayMargin - 18);
}

// Matches on the "car_id" text and returns a copy of the entry from the last applied answer.
std::optional<QJsonObject> MapView::selected() const
{
    for (const QJsonObject& e : m_located)
        if (textOf(e, "car_id") == m_selectedId)
            return e;
    return std::nullopt;
}

void MapView::showAnswer(const QJsonObject& answer)
{
    // Taking a fresh number and marking it shown makes load drop any read started earlier that
    // answers afterwards.
    m_shownRead = ++m_lastRead;
    m_loading = false;
    apply(answer);
}

void MapView::reload()
{
    // Several reads can be in flight at once; their numbers decide which answer wins.
    launch(this, load(++m_lastRead));
}

QCoro::Task<> MapView::load(int number)
{
    // The view may be destroyed while the request is pending; no member is touched until this
    // pointer is checked after the await.
    QPointer<MapView> self(this);
    QJsonObject answer;
    std::optional<QString> error;
    try {
        auto read = m_services.api().get(u"/agency/gps.php"_s);
        answer = co_await std::move(read);
    } catch (const ApiFailure& f) {
        // A server failure's message becomes the empty-state title; any other Failure leaves an
        // empty text, which shows the default title.
        error = f.message();
    } catch (const Failure&) {
        error = QString(); // offline: no text
    }
    // Only an answer newer than the one shown replaces it.
    if (!self || number <= m_shownRead)
        co_return;
    m_shownRead = number;
    m_loading = false;
    // On an error the previous located cars are kept, so the map stays on screen and the error
    // text only appears when there are no cars to show.
    if (error) {
        m_error = *error;
        showState();
        co_return;
    }
    apply(answer);
}

// Rebuilds m_located and the markers together, in the same order, skipping non-objects, entries
// without "lat" or "lng", and points gps::pointOf rejects.
void MapView::apply(const QJsonObject& answer)
{
    m_error.clear();
    m_located.clear();
    QList<MapMarker> markers;
    QList<mercator::LatLng> points;
    for (const QJsonValue v : answer.value(u"data"_s).toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject e = v.toObject();
        if (!e.contains(u"lat"_s) || !e.contains(u"lng"_s))
            continue;
        // Only a point that can be placed gets a marker.
        const auto at = gps::pointOf(e);
        if (!at)
            continue;
        m_located.append(e);
        markers.append({textOf(e, "car_id"), *at, gps::stateColor(gps::stateOf(e))});
        points.append(*at);
    }
    m_map->setMarkers(markers);
    // A selected car missing from the new answer loses its selection, so its card hides and no
    // marker stays highlighted.
    if (!selected())
        m_selectedId.clear();
    m_map->setSelected(m_selectedId);
    fillCard();
    showState();
    // Only the first non-empty answer moves the camera; later reloads keep the user's view.
    if (!m_fitted && !points.isEmpty()) {
        m_fitted = true;
        // After the next frame, when the map has its size.
        m_fitPoints = points;
        // A zero timer runs after the current event, when the map has its size; if the map is
        // still hidden then, eventFilter does the fit on a resize.
        QTimer::singleShot(0, this, [this] {
            if (m_map->isVisible())
                fitNow();
        });
    }
}

void MapView::fitNow()
{
    if (m_fitPoints.isEmpty())
        return;
    m_map->setCamera(mercator::fit(m_fitPoints, m_map->size(), 60, 15));
    // Clearing makes the fit happen once, whichever of the timer and eventFilter gets here first.
    m_fitPoints.clear();
}

// Precedence: spinner while loading, then the empty state when no car is located, otherwise the
// map with its overlays placed.
void MapView::showState()
{
    if (m_loading)
        m_states->setCurrentWidget(m_spinner);
    else if (m_located.isEmpty()) {
        m_emptyTitle->setFr(m_error.isEmpty() ? u"Aucune voiture localisée"_s : m_error);
        m_states->setCurrentWidget(m_empty);
    } else {
        m_states->setCurrentWidget(m_mapPage);
        placeOverlays();
    }
}

// Unlike a click on the map, this emits no selectionChanged; it just repaints the marker and
// refreshes the card.
void MapView::select(const QString& carId)
{
    m_selectedId = carId;
    m_map->setSelected(carId);
    fillCard();
}

void MapView::fillCard()
{
    const auto entry = selected();
    m_card->setVisible(entry.has_value());
    if (!entry)
        return;
    const QJsonObject& e = *entry;
    // Brand and model joined by a space, then trimmed, so a missing model leaves "Dacia" rather
    // than "Dacia ".
    m_cardName->setVerbatim(gps::pageLine(QStringList{textOf(e, "brand"), textOf(e, "model")}.join(QLatin1Char(' ')).trimmed()));
    m_cardPlate->setVerbatim(gps::pageLine(bidi(textOf(e, "plate"))));
    m_cardSpeed->setVerbatim(gps::pageLine(withUnit(gps::roundedSpeed(e.value(u"speed_kmh"_s)), Unit::kmh) + u"  ·  "_s
                                           + gps::ageText(e.value(u"age_seconds"_s))));
    // A mileage of 0 is still shown; only a missing or null value hides the line.
    const bool mileage = e.contains(u"mileage"_s) && !e.value(u"mileage"_s).isNull();
    m_cardMileage->setVisible(mileage);
    if (mileage)
        m_cardMileage->setVerbatim(quillmar::tr(u"Kilométrage"_s) + u" : "_s + unitText(textOf(e, "mileage"), Unit::km));
    // Exactly one engine button is visible; a missing "engine_blocked" reads false and shows the
    // block button.
    const bool blocked = e.value(u"engine_blocked"_s).toBool();
    m_unblock->setVisible(blocked);
    m_block->setVisible(!blocked);
    // The mileage line may have appeared or gone, changing the card's height.
    placeOverlays();
}

} // namespace quillmar
