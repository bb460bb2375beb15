/*
 * Converts between latitude/longitude and Web Mercator world pixels, and serves map tiles from
 * three layers: decoded images in memory, PNG copies on disk and the tile server. `cached` answers
 * from memory or starts a background disk read on the single-thread `m_decoder`; `request` queues
 * a fetch, `pump` keeps at most `kParallel` running, and each finished fetch stores, counts and
 * announces its tile before pumping again. The same worker also trims the disk copies, so reads
 * and trims never overlap, and every worker result is posted back to the object's thread before a
 * member is touched.
 */
#include "map_tiles.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QtMath>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "http.h"
#include "version.h"

namespace quillmar {

namespace mercator {

size_t qHash(const TileId& t, size_t seed)
{
    // y fills the low bits, x is shifted 24 and z 48: up to kMaxZoom (19) x and y stay below 2^19,
    // so the three fields never overlap.
    return ::qHash((quint64(t.z) << 48) ^ (quint64(t.x) << 24) ^ quint64(t.y), seed);
}

bool placeable(double lat, double lng)
{
    return std::isfinite(lat) && std::isfinite(lng) && std::fabs(lat) <= kMaxLatitude && std::fabs(lng) <= 180.0;
}

QPointF project(LatLng p, int zoom)
{
    // world = 256 × 2^zoom, the width and height of the whole map at that zoom.
    const double world = kTileSize * std::ldexp(1.0, zoom);
    const double lat = std::clamp(p.lat, -kMaxLatitude, kMaxLatitude);
    const double s = std::sin(qDegreesToRadians(lat));
    // At lat 0, lng 0, zoom 0 this gives (128, 128), the middle of the single tile; the clamped
    // latitude keeps `s` below 1, so the logarithm stays finite.
    return {(p.lng + 180.0) / 360.0 * world, (0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI)) * world};
}

LatLng unproject(QPointF world, int zoom)
{
    const double size = kTileSize * std::ldexp(1.0, zoom);
    const double lng = world.x() / size * 360.0 - 180.0;
    const double lat = qRadiansToDegrees(std::atan(std::sinh(M_PI * (1 - 2 * world.y() / size))));
    return {lat, lng};
}

TileId tileOf(LatLng p, int zoom)
{
    const QPointF w = project(p, zoom);
    // Longitude 180 projects onto the world's right edge (x = 512 at zoom 1), one tile past the
    // last, so it is clamped to tile 1.
    const int last = (1 << zoom) - 1;
    return {zoom, std::clamp(int(std::floor(w.x() / kTileSize)), 0, last),
            std::clamp(int(std::floor(w.y() / kTileSize)), 0, last)};
}

Camera fit(const QList<LatLng>& points, QSize viewport, int padding, int maxZoom)
{
    if (points.isEmpty())
        return {};
    // The box is measured in zoom-0 world pixels; its centre is the middle of that box
    // unprojected, not the mean of the latitudes.
    QPointF low = project(points.first(), 0), high = low;
    for (const LatLng& p : points) {
        const QPointF w = project(p, 0);
        low = {std::min(low.x(), w.x()), std::min(low.y(), w.y())};
        high = {std::max(high.x(), w.x()), std::max(high.y(), w.y())};
    }
    const LatLng centre = unproject((low + high) / 2, 0);
    // A lone point gets zoom 14, or `maxZoom` when lower; several points at one spot get `maxZoom`
    // itself.
    if (points.size() == 1)
        return {centre, std::min(14, maxZoom)};
    const double width = high.x() - low.x(), height = high.y() - low.y();
    if (width <= 0 && height <= 0)
        return {centre, maxZoom};
    const double roomX = viewport.width() - 2.0 * padding, roomY = viewport.height() - 2.0 * padding;
    // Padding that leaves no room in the viewport falls back to the widest zoom.
    if (roomX <= 0 || roomY <= 0)
        return {centre, kMinZoom};
    // Each zoom level doubles the extent, so the highest fitting zoom is floor(log2(scale)): a box
    // 2 world pixels wide at zoom 0 in 800 − 2×60 = 680 pixels gives scale 340, log2 ≈ 8.4, zoom 8
    // (512 pixels; zoom 9 would need 1024). A zero extent stays out of the minimum.
    double scale = std::numeric_limits<double>::infinity();
    if (width > 0)
        scale = std::min(scale, roomX / width);
    if (height > 0)
        scale = std::min(scale, roomY / height);
    return {centre, std::clamp(int(std::floor(std::log2(scale))), kMinZoom, maxZoom)};
}

} // namespace mercator

using mercator::TileId;

namespace {

// A failed tile is not asked for again until 30 s have passed.
constexpr qint64 kRetryAfterMs = 30'000;
constexpr std::chrono::milliseconds kTileLimit{20'000};

} // namespace

MapTiles::MapTiles(QString urlTemplate, QString folder, QObject* parent)
    : QObject(parent), m_template(std::move(urlTemplate)), m_folder(std::move(folder)), m_http(net::makeManager())
{
    m_memory.setMaxCost(400); // tiles of 256 KB decoded: about 100 MB at most
    // One worker thread: disk reads and trims run one after another.
    m_decoder.setMaxThreadCount(1);
    // The first count replaces the initial -1 of `m_diskBytes`.
    trimDisk();
}

void MapTiles::setDiskLimit(qint64 bytes)
{
    m_diskLimit = bytes;
    trimDisk();
}

void MapTiles::trimDisk()
{
    // Trims asked for while one runs fold into a single rerun when it ends.
    if (m_trimming) {
        m_trimAgain = true;
        return;
    }
    m_trimming = true;
    // The folder and limit are captured by value, so the worker reads no member.
    m_decoder.start([this, folder = m_folder, limit = m_diskLimit] {
        struct Copy {
            QString path;
            QDateTime used;
            qint64 size;
        };
        std::vector<Copy> copies;
        qint64 total = 0;
        QDirIterator it(folder, {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            copies.push_back({info.filePath(), info.lastRead(), info.size()});
            total += info.size();
        }
        int evicted = 0;
        if (total > limit) {
            // Oldest access time first; `readFromDisk` stamps each use, so the copies shown least
            // recently go first.
            std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.used < b.used; });
            for (const Copy& c : copies) {
                // Deletes down to 90% of the limit: at a 200 MB limit with 210 MB held, copies go
                // until 180 MB or less remain. A copy that cannot be removed is skipped and stays
                // counted.
                if (total <= limit - limit / 10)
                    break;
                if (QFile::remove(c.path)) {
                    total -= c.size;
                    ++evicted;
                }
            }
        }
        QMetaObject::invokeMethod(
            this,
            [this, total, evicted] {
                m_trimming = false;
                m_diskBytes = total;
                m_counts.evicted += evicted;
                if (evicted > 0)
                    m_notOnDisk.clear(); // looked up again when next wanted
                // A rerun asked for meanwhile starts now, with the limit as it is then.
                if (std::exchange(m_trimAgain, false))
                    trimDisk();
            },
            Qt::QueuedConnection);
    });
}

MapTiles::~MapTiles()
{
    // A decoding under way posts its result to this object: let it end first.
    m_decoder.clear();
    m_decoder.waitForDone();
}

QString MapTiles::urlOf(const TileId& tile) const
{
    QString url = m_template;
    // Every occurrence is replaced: "…/{z}/{x}/{y}.png" for tile (3, 4, 2) gives "…/3/4/2.png".
    url.replace(QLatin1String("{z}"), QString::number(tile.z));
    url.replace(QLatin1String("{x}"), QString::number(tile.x));
    url.replace(QLatin1String("{y}"), QString::number(tile.y));
    return url;
}

QString MapTiles::fileOf(const TileId& tile) const
{
    // The folder/z/x/y.png layout that `trimDisk` walks with its "*.png" filter.
    return QStringLiteral("%1/%2/%3/%4.png").arg(m_folder).arg(tile.z).arg(tile.x).arg(tile.y);
}

QImage MapTiles::cached(const TileId& tile)
{
    if (const QImage* image = m_memory.object(tile)) {
        ++m_counts.memory;
        return *image;
    }
    // Disk is checked once per tile: not while a read is pending, nor after the tile was found
    // absent, until a fetch or an eviction clears that mark.
    if (!m_reading.contains(tile) && !m_notOnDisk.contains(tile)) {
        const QString file = fileOf(tile);
        if (QFileInfo::exists(file))
            readFromDisk(tile, file);
        else
            m_notOnDisk.insert(tile);
    }
    // A miss always answers a null image, even when a disk read has just started; `tileReady`
    // follows that read.
    return {};
}

void MapTiles::readFromDisk(const TileId& tile, const QString& file)
{
    // Marked before the task starts, so `cached` and `request` leave the tile alone until
    // `diskRead` clears it.
    m_reading.insert(tile);
    m_decoder.start([this, tile, file] {
        QImage image(file);
        bool stale = false;
        if (!image.isNull()) {
            // Converted on the worker, so the object's thread receives an image ready to draw.
            image = image.convertToFormat(QImage::Format_RGB32);
            // Used now: the last to go when the disk copies are trimmed.
            QFile copy(file);
            // The file must be open to set its access time; a copy that cannot be opened is shown
            // but never found stale.
            if (copy.open(QIODevice::ReadWrite)) {
                stale = copy.fileTime(QFileDevice::FileModificationTime)
                        < QDateTime::currentDateTimeUtc().addDays(-kRefreshAfterDays);
                copy.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileAccessTime);
            }
        }
        // Queued to this object's thread; the destructor waits for this task.
        QMetaObject::invokeMethod(
            this, [this, tile, image, stale] { diskRead(tile, image, stale); }, Qt::QueuedConnection);
    });
}

void MapTiles::diskRead(const TileId& tile, const QImage& image, bool stale)
{
    // Cleared before `request` below, which would otherwise refuse the tile as still being read.
    m_reading.remove(tile);
    if (image.isNull()) {
        // An unreadable copy: fetch the tile again.
        QFile::remove(fileOf(tile));
        m_notOnDisk.insert(tile);
        request(tile);
        return;
    }
    ++m_counts.disk;
    // Each tile costs 1, so memory holds up to 400 of them.
    m_memory.insert(tile, new QImage(image), 1);
    emit tileReady(tile);
    if (stale) {
        // Shown as it is, and asked for afresh: offline, the copy stays.
        ++m_counts.refreshed;
        // A failed refresh writes nothing, so the old copy stays on disk and in memory.
        request(tile);
    }
}

void MapTiles::request(const TileId& tile)
{
    if (m_running.contains(tile) || m_reading.contains(tile))
        return;
    // A tile that failed 10 s ago is ignored; after 30 s it may be queued again.
    if (const auto failed = m_failedAt.constFind(tile);
        failed != m_failedAt.constEnd() && QDateTime::currentMSecsSinceEpoch() - *failed < kRetryAfterMs)
        return;
    // A repeated wish moves to the end and is taken next: with [A, B] waiting, asking for A again
    // gives [B, A], and A starts first.
    m_waiting.removeOne(tile);
    m_waiting.append(tile);
    pump();
}

void MapTiles::dropWaiting()
{
    // Fetches already running go on; only queued ones are forgotten.
    m_waiting.clear();
}

void MapTiles::pump()
{
    while (m_running.size() < kParallel && !m_waiting.isEmpty()) {
        // Last in, first out: the most recent wish is fetched first.
        const TileId tile = m_waiting.takeLast();
        m_running.insert(tile);
        fetch(tile);
    }
}

void MapTiles::fetch(TileId tile)
{
    // A member coroutine started and left to run: it only touches `this`
    // after checking that the object still exists.
    [](QPointer<MapTiles> self, QNetworkAccessManager* http, TileId tile, QString url,
       QString file) -> QCoro::Task<> {
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::UserAgentHeader,
                          QStringLiteral("QuillmarDesktop/%1 (agency fleet map)").arg(appVersion()));
        // The transfer timeout and `finish`'s limit both bound the exchange; either ends it as a
        // failure.
        request.setTransferTimeout(int(kTileLimit.count()));
        net::Answer answer;
        try {
            std::unique_ptr<QNetworkReply> reply(http->get(request));
            auto finished = net::finish(std::move(reply), kTileLimit, net::Limit::Whole);
            answer = co_await std::move(finished);
        } catch (...) {
            // An exception counts as an unanswered request and is tallied as a failure below.
            answer = {};
        }
        if (!self)
            co_return;
        // Freed on failure too, so `pump` below can start the next waiting tile.
        self->m_running.remove(tile);
        QImage image;
        // Only a 200 whose body decodes as an image counts; anything else is held back for
        // `kRetryAfterMs`.
        if (answer.reached && answer.status == 200)
            image.loadFromData(answer.body);
        if (image.isNull()) {
            ++self->m_counts.failed;
            self->m_failedAt.insert(tile, QDateTime::currentMSecsSinceEpoch());
        } else {
            ++self->m_counts.fetched;
            QDir().mkpath(QFileInfo(file).absolutePath());
            // QSaveFile writes to a temporary file and replaces the copy only on commit, so a
            // half-written PNG never appears under the tile's name.
            QSaveFile out(file);
            if (out.open(QIODevice::WriteOnly)) {
                out.write(answer.body);
                // The total grows only once a count exists (not -1); a failed write still leaves
                // the tile shown from memory.
                if (out.commit() && self->m_diskBytes >= 0) {
                    self->m_diskBytes += answer.body.size();
                    if (self->m_diskBytes > self->m_diskLimit)
                        self->trimDisk();
                }
            }
            self->m_notOnDisk.remove(tile);
            self->m_memory.insert(tile, new QImage(image.convertToFormat(QImage::Format_RGB32)), 1);
            emit self->tileReady(tile);
        }
        self->pump();
    }(QPointer<MapTiles>(this), m_http.get(), tile, urlOf(tile), fileOf(tile));
}

} // namespace quillmar
