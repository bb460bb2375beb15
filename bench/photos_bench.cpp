// Photo preparation: one 12-megapixel JPEG brought down to 1600 pixels on its
// longest side (read, decode, scale, encode, write), and the longest the user
// interface thread goes without running while four such photos are prepared at
// once (a timer due every 5 ms records the largest gap between its ticks).
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoro/QCoroTask>

#include "core/photo_store.h"

using namespace quillmar;

namespace {

/// A 4000 × 3000 picture with gradients and fine noise, so that the JPEG
/// carries the detail of a real photo (a flat image decodes much faster).
QByteArray twelveMegapixelJpeg()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(12);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int noise = int(random.bounded(20));
            line[x] = qRgb((x * 255 / 4000 + noise) & 0xFF, (y * 255 / 3000 + noise) & 0xFF, ((x ^ y) + noise) & 0xFF);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg", 92);
    return bytes;
}

QCoro::Task<> prepareAll(PhotoStore& store, QString path, int count)
{
    std::vector<QCoro::Task<QString>> tasks;
    for (int i = 0; i < count; ++i)
        tasks.push_back(store.prepare(path));
    for (auto& task : tasks)
        co_await std::move(task);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("photo-12mp.jpg"));
    {
        QFile f(source);
        const QByteArray jpeg = twelveMegapixelJpeg();
        if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
            return 1;
        std::printf("source: 4000x3000 JPEG, %lld KB\n", static_cast<long long>(jpeg.size() / 1024));
    }
    PhotoStore store([&dir] { return dir.filePath(QStringLiteral("photos")); });

    // One photo at a time: the median of five runs, after one to warm up.
    std::vector<qint64> runs;
    for (int i = 0; i < 6; ++i) {
        QElapsedTimer clock;
        clock.start();
        auto task = store.prepare(source);
        const QString out = QCoro::waitFor(task);
        if (i > 0)
            runs.push_back(clock.elapsed());
        QFile::remove(out);
    }
    std::sort(runs.begin(), runs.end());
    const qint64 prepareMs = runs[runs.size() / 2];
    std::printf("prepare: median %lld ms (min %lld, max %lld)\n", static_cast<long long>(prepareMs),
                static_cast<long long>(runs.front()), static_cast<long long>(runs.back()));

    // Four at once, with a 5 ms timer on the user interface thread; first the
    // same timer alone for as long, to show what the machine itself adds.
    qint64 worstGap = 0;
    QElapsedTimer ticks;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        worstGap = std::max(worstGap, ticks.restart());
    });
    ticks.start();
    timer.start();
    QTimer::singleShot(600, &app, [&app] { app.quit(); });
    app.exec();
    timer.stop();
    std::printf("idle: longest gap between 5 ms ticks %lld ms\n", static_cast<long long>(worstGap));
    worstGap = 0;
    QElapsedTimer all;
    all.start();
    ticks.start();
    timer.start();
    auto four = prepareAll(store, source, 4);
    QCoro::waitFor(four);
    timer.stop();
    worstGap = std::max(worstGap, ticks.elapsed());
    std::printf("four at once: %lld ms in all, longest gap between 5 ms ticks %lld ms\n",
                static_cast<long long>(all.elapsed()), static_cast<long long>(worstGap));
    std::printf("photos: prepare-12mp=%lldms ui-stall=%lldms\n", static_cast<long long>(prepareMs),
                static_cast<long long>(worstGap));
    return 0;
}
