// The map page's drawing: one frame of the tile map with 200 car markers
// while it is panned (1366 × 820, zoom 8 over Morocco), tiles from the disk
// cache as a map seen before shows them. Prints the frame times and the tile
// cache hits per frame; last line `map: frame=Tms` (the median frame).
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/map_tiles.h"
#include "theme.h"
#include "ui/screens/gps/map_widget.h"

using namespace quillmar;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    AppTheme::apply(app);

    constexpr int zoom = 8;
    constexpr int frames = 240;
    constexpr int step = 6; // pixels per frame
    QTemporaryDir dir;
    // A tile server that nothing answers: every tile comes from the disk.
    QString url;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        url = QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(probe.serverPort());
    }
    MapTiles tiles(url, dir.path());
    const mercator::TileId nw = mercator::tileOf({37.5, -16.0}, zoom), se = mercator::tileOf({26.0, 2.0}, zoom);
    int written = 0;
    for (int x = nw.x; x <= se.x; ++x)
        for (int y = nw.y; y <= se.y; ++y) {
            QImage tile(256, 256, QImage::Format_RGB32);
            tile.fill(QColor::fromHsv((x * 37 + y * 11) % 360, 30, 240));
            QPainter p(&tile);
            p.setPen(Qt::gray);
            p.drawRect(0, 0, 255, 255);
            p.drawText(tile.rect(), Qt::AlignCenter, QStringLiteral("%1/%2/%3").arg(zoom).arg(x).arg(y));
            p.end();
            QDir().mkpath(QFileInfo(tiles.fileOf({zoom, x, y})).absolutePath());
            tile.save(tiles.fileOf({zoom, x, y}), "PNG");
            ++written;
        }

    MapWidget map(&tiles);
    map.resize(1366, 820);
    QList<MapMarker> markers;
    const QColor colors[] = {AppTheme::mapMoving, AppTheme::primary, AppTheme::secondaryText, AppTheme::error};
    for (int i = 0; i < 200; ++i)
        markers.append({QString::number(i), {30.0 + (i * 7919 % 600) / 100.0, -10.0 + (i * 104729 % 800) / 100.0}, colors[i % 4]});
    map.setMarkers(markers);
    map.setSelected(QStringLiteral("17"));
    map.setCamera({{32.5, -6.5}, zoom});

    QImage frame(map.size(), QImage::Format_ARGB32_Premultiplied);
    map.render(&frame); // first frame: the tiles in view are read from the disk in the background
    while (map.lastFrame().missing > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        map.render(&frame);
    }
    const MapTiles::Counts before = tiles.counts();

    std::vector<double> ms;
    int drawn = 0, missing = 0;
    QElapsedTimer timer;
    for (int i = 0; i < frames; ++i) {
        map.panBy(QPointF(i < frames / 2 ? step : -step, (i % 40 < 20) ? step / 2 : -step / 2));
        timer.start();
        map.render(&frame);
        ms.push_back(timer.nsecsElapsed() / 1e6);
        drawn += map.lastFrame().drawn;
        missing += map.lastFrame().missing;
        // Between frames the event loop runs: tiles read meanwhile arrive.
        QCoreApplication::processEvents();
    }
    std::sort(ms.begin(), ms.end());
    const MapTiles::Counts after = tiles.counts();
    const double median = ms[ms.size() / 2], p95 = ms[size_t(ms.size() * 0.95)], worst = ms.back();
    std::printf("tiles on disk: %d; markers: %d; frames: %d panned by %d px\n", written, int(markers.size()), frames, step);
    std::printf("frame: median %.2f ms, 95th %.2f ms, worst %.2f ms (target <= 8 ms)\n", median, p95, worst);
    std::printf("tiles per frame: %.1f drawn, %.2f not yet read (drawn from a parent or grey); cache: %.1f memory hits "
                "and %.2f disk reads per frame\n",
                double(drawn) / frames, double(missing) / frames, double(after.memory - before.memory) / frames,
                double(after.disk - before.disk) / frames);
    std::printf("map: frame=%.2fms\n", median);
    return 0;
}
