#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <memory>

#include "quillmar_export.h"

class QNetworkAccessManager;

namespace quillmar {

/// Web Mercator over 256-pixel tiles: a zoom level z spans 256 × 2^z pixels
/// ("world pixels"), x growing east from longitude −180, y growing south from
/// latitude 85.0511.
namespace mercator {

constexpr int kTileSize = 256;
constexpr int kMinZoom = 0;
constexpr int kMaxZoom = 19;
constexpr double kMaxLatitude = 85.0511;

struct LatLng {
    double lat = 0;
    double lng = 0;
    bool operator==(const LatLng&) const = default;
};

struct TileId {
    int z = 0;
    int x = 0;
    int y = 0;
    bool operator==(const TileId&) const = default;
    /// The tile one level up that holds this one.
    TileId parent() const { return {z - 1, x >> 1, y >> 1}; }
};
QUILLMAR_EXPORT size_t qHash(const TileId& t, size_t seed = 0);

/// Where a camera looks: its centre and its (whole) zoom level.
struct Camera {
    LatLng centre;
    int zoom = 0;
    bool operator==(const Camera&) const = default;
};

/// A point that can be placed: both numbers finite, the latitude within
/// ±85.0511 and the longitude within ±180.
QUILLMAR_EXPORT bool placeable(double lat, double lng);
/// World pixel of a point at `zoom` (latitude clamped to ±85.0511).
QUILLMAR_EXPORT QPointF project(LatLng p, int zoom);
/// The point at a world pixel of `zoom`.
QUILLMAR_EXPORT LatLng unproject(QPointF world, int zoom);
/// The tile that holds a point at `zoom`.
QUILLMAR_EXPORT TileId tileOf(LatLng p, int zoom);

/// The camera that first shows `points` in a view of `viewport` pixels: one
/// point (or several all at one place) centred at zoom 14 (15 for several);
/// otherwise the box of the points centred, at the highest whole zoom that
/// keeps `padding` pixels free on every side, at most `maxZoom`.
QUILLMAR_EXPORT Camera fit(const QList<LatLng>& points, QSize viewport, int padding = 60, int maxZoom = 15);

} // namespace mercator

/// The map's tiles: kept in memory, on disk (so that a map seen once shows
/// offline; bounded, least recently used first, a copy's last use kept as its
/// access time and its fetch as its modification time) and fetched from the
/// tile server, a few at a time, newest wish first. Tiles on disk are decoded
/// on a worker thread, never while a frame is drawn. `tileReady` tells when a
/// tile read from disk or fetched is there.
class QUILLMAR_EXPORT MapTiles : public QObject {
    Q_OBJECT
public:
    /// Tiles of `urlTemplate` ("…/{z}/{x}/{y}.png") kept under `folder`.
    MapTiles(QString urlTemplate, QString folder, QObject* parent = nullptr);
    ~MapTiles() override;

    /// At most this many requests at once.
    static constexpr int kParallel = 4;
    /// The disk copies' size limit unless told otherwise: 200 MB.
    static constexpr qint64 kDefaultDiskLimit = 200LL * 1024 * 1024;
    /// A copy older than this is fetched again (and shown meanwhile, and offline).
    static constexpr int kRefreshAfterDays = 30;

    /// Bounds the disk copies: past `bytes`, those used least recently are
    /// deleted until a tenth of the limit is free again. Checked at start and
    /// after each tile written.
    void setDiskLimit(qint64 bytes);
    qint64 diskLimit() const { return m_diskLimit; }
    /// The size of the disk copies as last counted (-1 before the first count).
    qint64 diskBytes() const { return m_diskBytes; }

    /// The tile from memory; a null image when it is not there yet (a copy
    /// on disk is then read in the background and `tileReady` follows).
    QImage cached(const mercator::TileId& tile);
    /// Asks for a tile that `cached` does not have (nothing when it is
    /// being read from disk, already on its way, or failed a moment ago).
    void request(const mercator::TileId& tile);
    /// Forgets the requests not started yet (the view moved away).
    void dropWaiting();

    QString urlOf(const mercator::TileId& tile) const;
    QString fileOf(const mercator::TileId& tile) const;
    const QString& folder() const { return m_folder; }

    /// Counts since start: tiles answered from memory, from disk, fetched.
    struct Counts {
        int memory = 0;
        int disk = 0;
        int fetched = 0;
        int failed = 0;
        int refreshed = 0; ///< copies found too old, fetched again
        int evicted = 0;   ///< copies deleted to stay within the limit
    };
    const Counts& counts() const { return m_counts; }

signals:
    void tileReady(const mercator::TileId& tile);

private:
    void pump();
    void fetch(mercator::TileId tile);
    void readFromDisk(const mercator::TileId& tile, const QString& file);
    void diskRead(const mercator::TileId& tile, const QImage& image, bool stale);
    /// Counts the copies on the decoder thread and deletes the least recently
    /// used while above the limit.
    void trimDisk();

    QString m_template;
    QString m_folder;
    std::unique_ptr<QNetworkAccessManager> m_http;
    QCache<mercator::TileId, QImage> m_memory;
    QList<mercator::TileId> m_waiting; ///< newest last
    QSet<mercator::TileId> m_running;
    QHash<mercator::TileId, qint64> m_failedAt; ///< ms since epoch: not asked again for a while
    QSet<mercator::TileId> m_reading;           ///< being decoded from disk
    QSet<mercator::TileId> m_notOnDisk;         ///< looked for on disk in vain
    Counts m_counts;
    qint64 m_diskLimit = kDefaultDiskLimit;
    qint64 m_diskBytes = -1;
    bool m_trimming = false;
    bool m_trimAgain = false; ///< asked for while a trim ran (the limit changed, more was written)
    QThreadPool m_decoder; ///< last member: its work ends before the rest goes
};

} // namespace quillmar
