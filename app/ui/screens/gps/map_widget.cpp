/*
 * Draws a slippy map from MapTiles images and round car markers, and lets the user pan, zoom and
 * pick a marker with the mouse, wheel or keys. The view is an integer zoom plus m_centre, the
 * centre in world pixels at that zoom; topLeftWorld and screenOf derive every tile rectangle,
 * marker position and hit test from those two. A tile that is not cached is requested and,
 * meanwhile, drawn from an enlarged piece of a cached ancestor; tileReady then repaints.
 * Selections made by the user go through choose, which emits selectionChanged; setSelected from
 * outside only repaints.
 */
#include "ui/screens/gps/map_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QWheelEvent>

#include <cmath>

#include "i18n.h"
#include "theme.h"
#include "ui/widgets/icons.h"

using namespace Qt::StringLiterals;

namespace quillmar {

using mercator::kTileSize;
using mercator::LatLng;
using mercator::TileId;

namespace {

/// How many levels up a missing tile looks for one to enlarge.
constexpr int kParentLevels = 6;
// Pixels moved per arrow-key press.
constexpr int kKeyPan = 80;

/// The drawn marker of a colour and ring width, made once per kind.
QPixmap markerPixmap(const QColor& color, int ring, qreal dpr)
{
    // The key holds the colour, ring width and pixel ratio, so each combination is painted once
    // and then reused from the global QPixmapCache, or painted again if the cache evicted it.
    const QString key = u"map-marker-%1-%2-%3"_s.arg(color.name()).arg(ring).arg(dpr);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    const int size = MapWidget::kMarkerSize;
    pm = QPixmap(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Three discs: a faint shadow shifted down, a white disc, then the colour inset by `ring`,
    // which leaves a white ring of that width (4 for the selected marker, 2 otherwise).
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawEllipse(QRectF(3, 4, size - 6, size - 6));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(2, 2, size - 4, size - 4));
    p.setBrush(color);
    p.drawEllipse(QRectF(2 + ring, 2 + ring, size - 4 - 2 * ring, size - 4 - 2 * ring));
    const int glyph = 20;
    p.drawPixmap(QPointF((size - glyph) / 2.0, (size - glyph) / 2.0), iconPixmap(u"car"_s, Qt::white, glyph, dpr));
    p.end();
    QPixmapCache::insert(key, pm);
    return pm;
}

} // namespace

MapWidget::MapWidget(MapTiles* tiles, QWidget* parent) : QWidget(parent), m_tiles(tiles)
{
    setObjectName(u"mapWidget"_s);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAccessibleName(quillmar::tr(u"Carte"_s));
    setMinimumSize(200, 200);
    setCamera({{31.79, -7.09}, 5});
    if (m_tiles)
        connect(m_tiles, &MapTiles::tileReady, this, [this](const TileId& tile) {
            // Only tiles at or above the current zoom are drawn, as the tile itself or as a
            // fallback ancestor, so deeper tiles need no repaint.
            if (tile.z <= m_zoom)
                update();
        });
}

QString MapWidget::attribution()
{
    return u"© les contributeurs d'OpenStreetMap"_s;
}

void MapWidget::setMarkers(QList<MapMarker> markers)
{
    m_markers = std::move(markers);
    update();
}

void MapWidget::setSelected(const QString& id)
{
    m_selected = id;
    update();
}

mercator::Camera MapWidget::camera() const
{
    // The centre is stored in world pixels and converted back for the caller.
    return {mercator::unproject(m_centre, m_zoom), m_zoom};
}

void MapWidget::setCamera(const mercator::Camera& camera)
{
    // The centre is re-projected at the clamped zoom, since its pixel coordinates depend on the
    // zoom.
    m_zoom = std::clamp(camera.zoom, mercator::kMinZoom, mercator::kMaxZoom);
    m_centre = mercator::project(camera.centre, m_zoom);
    if (m_tiles)
        m_tiles->dropWaiting();
    update();
}

void MapWidget::panBy(QPointF pixels)
{
    // World width in pixels at this zoom; y is clamped to [0, world] and x wraps, e.g. for a 512
    // px world, x −10 becomes 502.
    const double world = kTileSize * std::ldexp(1.0, m_zoom);
    m_centre += pixels;
    m_centre.setY(std::clamp(m_centre.y(), 0.0, world));
    m_centre.setX(std::fmod(std::fmod(m_centre.x(), world) + world, world));
    update();
}

// Keeps the world point under `anchor` fixed; e.g. zoom 5→6 gives factor 2, and a point 100 px
// right of the centre, at centre+100, becomes 2·(centre+100); subtracting 100 keeps it 100 px
// right of the new centre.
void MapWidget::zoomAt(int steps, QPointF anchor)
{
    const int zoom = std::clamp(m_zoom + steps, mercator::kMinZoom, mercator::kMaxZoom);
    // A zoom clamped back to the current level changes nothing and returns early.
    if (zoom == m_zoom)
        return;
    const QPointF offset = anchor - QPointF(width() / 2.0, height() / 2.0);
    const double factor = std::ldexp(1.0, zoom - m_zoom);
    m_centre = (m_centre + offset) * factor - offset;
    m_zoom = zoom;
    if (m_tiles)
        m_tiles->dropWaiting();
    // A zero pan reuses the clamping, wrapping and repaint.
    panBy({0, 0});
}

QPointF MapWidget::topLeftWorld() const
{
    return m_centre - QPointF(width() / 2.0, height() / 2.0);
}

QPointF MapWidget::screenOf(LatLng p) const
{
    return mercator::project(p, m_zoom) - topLeftWorld();
}

QString MapWidget::markerAt(QPointF point) const
{
    // Hit radius is half the marker size; an empty string means no marker.
    const double r = kMarkerSize / 2.0;
    // The selected marker is drawn last, so it is the one on top.
    for (const MapMarker& m : m_markers)
        if (m.id == m_selected && QLineF(screenOf(m.at), point).length() <= r)
            return m.id;
    // Later markers are drawn over earlier ones, so they are tested first.
    for (auto it = m_markers.crbegin(); it != m_markers.crend(); ++it)
        if (QLineF(screenOf(it->at), point).length() <= r)
            return it->id;
    return {};
}

void MapWidget::drawTiles(QPainter& p)
{
    // Counters of tiles drawn and missing, reset on each paint.
    m_frame = {};
    const QPointF origin = topLeftWorld();
    const int count = 1 << m_zoom;
    // Column indices may fall outside 0..count−1 and wrap horizontally; rows are clamped, because
    // the world does not wrap vertically.
    const int firstX = int(std::floor(origin.x() / kTileSize)), lastX = int(std::floor((origin.x() + width()) / kTileSize));
    const int firstY = std::max(0, int(std::floor(origin.y() / kTileSize)));
    const int lastY = std::min(count - 1, int(std::floor((origin.y() + height()) / kTileSize)));
    for (int ty = firstY; ty <= lastY; ++ty) {
        for (int tx = firstX; tx <= lastX; ++tx) {
            // Example with count 4: tx −1 gives ((−1 % 4) + 4) % 4 = 3.
            const TileId tile{m_zoom, ((tx % count) + count) % count, ty};
            const QRectF target(tx * double(kTileSize) - origin.x(), ty * double(kTileSize) - origin.y(), kTileSize,
                                kTileSize);
            QImage image = m_tiles ? m_tiles->cached(tile) : QImage();
            if (!image.isNull()) {
                p.drawImage(target, image);
                ++m_frame.drawn;
                continue;
            }
            ++m_frame.missing;
            if (!m_tiles)
                continue;
            m_tiles->request(tile);
            // Meanwhile, the part of the nearest loaded tile above that covers it.
            TileId up = tile;
            // The loop stops at the first cached ancestor, at most kParentLevels up and never
            // above zoom 0.
            for (int level = 1; level <= kParentLevels && up.z > 0; ++level) {
                up = up.parent();
                const QImage parent = m_tiles->cached(up);
                if (parent.isNull())
                    continue;
                // An ancestor `level` steps up covers 2^level tiles per side; e.g. level 2, tile.x
                // 13, up.x 3: the source starts at (13 − 12)·part, one quarter across.
                const double part = kTileSize / std::ldexp(1.0, level);
                const QRectF source((tile.x - (up.x << level)) * part, (tile.y - (up.y << level)) * part, part, part);
                p.drawImage(target, parent, source);
                break;
            }
        }
    }
}

void MapWidget::drawMarkers(QPainter& p)
{
    const qreal dpr = devicePixelRatioF();
    // Widened by one marker size so markers partly off the edge are still drawn.
    const QRectF visible = QRectF(rect()).adjusted(-kMarkerSize, -kMarkerSize, kMarkerSize, kMarkerSize);
    const MapMarker* selected = nullptr;
    for (const MapMarker& m : m_markers) {
        // The selected marker is skipped here and drawn last with the thicker ring, so it sits on
        // top.
        if (m.id == m_selected) {
            selected = &m;
            continue;
        }
        const QPointF at = screenOf(m.at);
        if (visible.contains(at))
            p.drawPixmap(at - QPointF(kMarkerSize / 2.0, kMarkerSize / 2.0), markerPixmap(m.color, 2, dpr));
    }
    if (selected)
        p.drawPixmap(screenOf(selected->at) - QPointF(kMarkerSize / 2.0, kMarkerSize / 2.0),
                     markerPixmap(selected->color, 4, dpr));
}

// Paint order: background, tiles, markers, attribution, then the focus ring over everything.
void MapWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), AppTheme::mapBackground);
    drawTiles(p);
    drawMarkers(p);

    // The attribution the tile services ask for, bottom right whatever the language.
    QFont small = font();
    small.setPixelSize(11);
    p.setFont(small);
    const QString text = quillmar::tr(attribution());
    const QRect box = p.fontMetrics().boundingRect(text).adjusted(-6, -3, 6, 3);
    const QRect where(width() - box.width(), height() - box.height(), box.width(), box.height());
    p.fillRect(where, QColor(255, 255, 255, 200));
    p.setPen(AppTheme::secondaryText);
    p.drawText(where, Qt::AlignCenter, text);
    if (hasFocus()) {
        p.setPen(QPen(AppTheme::focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void MapWidget::choose(const QString& id)
{
    // Choosing the current marker again emits nothing.
    if (id == m_selected)
        return;
    m_selected = id;
    update();
    emit selectionChanged(id);
}

void MapWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Whether this becomes a drag or a click is decided in mouseMoveEvent.
    m_pressAt = m_lastDrag = event->position();
    m_dragging = false;
}

void MapWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        setCursor(markerAt(event->position()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
        return;
    }
    // Moves under 4 px still count as a click, so the release can select a marker.
    if (!m_dragging && QLineF(m_pressAt, event->position()).length() < 4)
        return;
    m_dragging = true;
    // Panning by the previous point minus the current one moves the map along with the pointer.
    panBy(m_lastDrag - event->position());
    m_lastDrag = event->position();
}

void MapWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // A click on empty map passes an empty id and clears the selection.
    if (!m_dragging)
        choose(markerAt(event->position()));
    m_dragging = false;
}

void MapWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // On a marker nothing happens, since the press and release already selected it.
    if (markerAt(event->position()).isEmpty())
        zoomAt(1, event->position());
}

// Gathers fractional steps and returns whole levels; e.g. three events of a third of kNotch each
// give 1/3, 2/3, then 1, returning 1 and leaving 0 pending; −1.5 truncates to −1, leaving −0.5.
int WheelZoom::add(QPoint angleDelta, QPoint pixelDelta)
{
    // The angle when there is one (wheels, and touchpads in small steps); some
    // systems send a wheel's notch with a few pixels too, which must not shrink it.
    const double step =
        angleDelta.y() != 0 ? double(angleDelta.y()) / kNotch : double(pixelDelta.y()) / kPixelsPerLevel;
    if (step == 0)
        return 0;
    if ((step > 0) != (m_pending > 0) && m_pending != 0)
        m_pending = 0; // the other way: what was gathered the first way is dropped
    m_pending += step;
    const int levels = int(std::trunc(m_pending));
    m_pending -= levels;
    return levels;
}

void MapWidget::wheelEvent(QWheelEvent* event)
{
    // A new touchpad gesture starts from nothing pending.
    if (event->phase() == Qt::ScrollBegin)
        m_wheel.reset();
    if (const int levels = m_wheel.add(event->angleDelta(), event->pixelDelta()); levels != 0) {
        const int before = m_zoom;
        zoomAt(levels, event->position());
        if (m_zoom == before)
            m_wheel.reset(); // at the end of the zoom range: nothing is kept for later
    }
    // Always accepted, so the wheel never reaches a parent.
    event->accept();
}

void MapWidget::keyPressEvent(QKeyEvent* event)
{
    // Keyboard zoom is anchored at the middle, so it keeps the centre in place.
    const QPointF middle(width() / 2.0, height() / 2.0);
    switch (event->key()) {
    case Qt::Key_Left:
        return panBy({-kKeyPan, 0});
    case Qt::Key_Right:
        return panBy({kKeyPan, 0});
    case Qt::Key_Up:
        return panBy({0, -kKeyPan});
    case Qt::Key_Down:
        return panBy({0, kKeyPan});
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return zoomAt(1, middle);
    case Qt::Key_Minus:
        return zoomAt(-1, middle);
    case Qt::Key_Escape:
        // Escape with no selection falls through to the base handler.
        if (!m_selected.isEmpty())
            return choose({});
        break;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp: {
        if (m_markers.isEmpty())
            break;
        int index = -1;
        for (int i = 0; i < m_markers.size(); ++i)
            if (m_markers[i].id == m_selected)
                index = i;
        const int step = event->key() == Qt::Key_PageDown ? 1 : -1;
        // Cycles in marker order, wrapping; with nothing selected, PageDown takes the first and
        // PageUp the last; e.g. 5 markers, index 4, PageDown: (4 + 1 + 5) % 5 = 0.
        index = index < 0 ? (step > 0 ? 0 : int(m_markers.size()) - 1)
                          : (index + step + int(m_markers.size())) % int(m_markers.size());
        choose(m_markers[index].id);
        // Bring it into view.
        const QPointF at = screenOf(m_markers[index].at);
        // Only a marker outside the view shrunk by one marker size is brought in, by panning it to
        // the middle.
        if (!QRectF(rect()).adjusted(kMarkerSize, kMarkerSize, -kMarkerSize, -kMarkerSize).contains(at))
            panBy(at - middle);
        return;
    }
    default:
        break;
    }
    // Keys not handled above go to QWidget, which can pass them on to the parent.
    QWidget::keyPressEvent(event);
}

} // namespace quillmar
