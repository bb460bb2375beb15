#pragma once

#include <QColor>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QWidget>

#include "core/map_tiles.h"
#include "quillmar_export.h"

namespace quillmar {

/// One marker of the map: a disc of `color` with a white car and a white ring.
struct QUILLMAR_EXPORT MapMarker {
    QString id;
    mercator::LatLng at;
    QColor color;
};

/// A slippy map over 256-pixel Web Mercator tiles (`MapTiles`), with round
/// markers. Drag pans; the wheel and a double click zoom by one level at the
/// pointer; a click on a marker selects it, elsewhere clears the selection.
/// Keyboard: the arrows pan, + and − zoom, Page Down / Page Up select the next
/// or previous marker, Escape clears the selection. While a tile is on its way,
/// the nearest loaded tile above it is drawn enlarged. The map is drawn the same
/// way in both writing directions; the attribution line sits at its bottom right.
/// Turns the wheel's and the touchpad's deltas into whole zoom levels: one
/// notch of a wheel (120 eighths of a degree) or `kPixelsPerLevel` pixels of a
/// touchpad is one level, and smaller moves add up until they make one. A
/// move the other way, or a new touchpad gesture, starts again from zero.
class QUILLMAR_EXPORT WheelZoom {
public:
    static constexpr int kNotch = 120;
    static constexpr int kPixelsPerLevel = 120;
    /// The whole levels to zoom now (positive: in); `angleDelta` when the
    /// event has one, else `pixelDelta`.
    int add(QPoint angleDelta, QPoint pixelDelta);
    void reset() { m_pending = 0; }
    double pending() const { return m_pending; }

private:
    double m_pending = 0; ///< in levels, always less than one either way
};

class QUILLMAR_EXPORT MapWidget : public QWidget {
    Q_OBJECT
public:
    /// Diameter of a marker, in logical pixels.
    static constexpr int kMarkerSize = 44;

    explicit MapWidget(MapTiles* tiles, QWidget* parent = nullptr);

    void setMarkers(QList<MapMarker> markers);
    const QList<MapMarker>& markers() const { return m_markers; }
    /// Selects the marker `id` (empty: none) without emitting `selectionChanged`.
    void setSelected(const QString& id);
    const QString& selected() const { return m_selected; }

    mercator::Camera camera() const;
    void setCamera(const mercator::Camera& camera);
    /// Moves the view by `pixels` (a drag of the map by minus that).
    void panBy(QPointF pixels);
    /// Zooms by `steps` levels keeping the point under `anchor` in place.
    void zoomAt(int steps, QPointF anchor);

    /// Where a point is drawn, in widget pixels.
    QPointF screenOf(mercator::LatLng p) const;
    /// The marker under a widget point (the topmost), or empty.
    QString markerAt(QPointF point) const;
    /// The French attribution drawn at the bottom (translated at display).
    static QString attribution();

    /// Tiles drawn by the last paint from memory, and those missing (drawn
    /// from a parent or left grey): for the benchmark.
    struct FrameCounts {
        int drawn = 0;
        int missing = 0;
    };
    FrameCounts lastFrame() const { return m_frame; }

signals:
    /// The user chose a marker (empty: the selection was cleared).
    void selectionChanged(const QString& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void drawTiles(QPainter& p);
    void drawMarkers(QPainter& p);
    void choose(const QString& id);
    QPointF topLeftWorld() const;

    MapTiles* m_tiles;
    QList<MapMarker> m_markers;
    QString m_selected;
    QPointF m_centre; ///< world pixel at `m_zoom`
    int m_zoom = 5;
    WheelZoom m_wheel;
    QPointF m_pressAt;
    QPointF m_lastDrag;
    bool m_dragging = false;
    FrameCounts m_frame;
};

} // namespace quillmar
