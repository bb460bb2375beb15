#include "brand_logo.h"

#include <QApplication>
#include <QFile>
#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPromise>
#include <QSvgRenderer>
#include <QThreadPool>

#include "ui/widgets/drawing_ahead.h"

namespace quillmar {

namespace {

const QString kLogo = QStringLiteral(":/assets/images/logo-horizontal.svg");

/// What `svgPixmap` draws, as an image: made on any thread.
QImage svgImage(const QString& resource, QSize size, const QColor& color, qreal dpr)
{
    QFile file(resource);
    QByteArray svg = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (color.isValid())
        svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    image.setDevicePixelRatio(dpr);
    return image;
}

qreal logoRatio()
{
    return qMax(2.0, qApp->devicePixelRatio());
}

/// Logos drawn ahead by `prepareBrandLogo`, by size in device pixels.
struct Prepared {
    QMutex mutex;
    QHash<QSize, QFuture<QImage>> bySize;
};

Prepared& prepared()
{
    static auto* all = new Prepared; // never destroyed: a drawing may still run at exit
    return *all;
}

} // namespace

QPixmap svgPixmap(const QString& resource, QSize size, const QColor& color, qreal dpr)
{
    return QPixmap::fromImage(svgImage(resource, size, color, dpr));
}

void prepareBrandLogo(QSize size)
{
    const qreal dpr = logoRatio();
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    {
        Prepared& all = prepared();
        const QMutexLocker lock(&all.mutex);
        all.bySize.insert(size * dpr, promise->future());
    }
    drawingAhead().start([promise, size, dpr] {
        promise->addResult(svgImage(kLogo, size, {}, dpr));
        promise->finish();
    });
}

QPixmap brandLogo(QSize size)
{
    const qreal dpr = logoRatio();
    {
        Prepared& all = prepared();
        const QMutexLocker lock(&all.mutex);
        // Drawn ahead and ready: taken (once). Still drawing: drawn here
        // rather than waited for.
        if (const auto it = all.bySize.constFind(size * dpr); it != all.bySize.cend() && it->isFinished()) {
            const QImage image = it->result();
            all.bySize.erase(it);
            return QPixmap::fromImage(image);
        }
    }
    return svgPixmap(kLogo, size, {}, dpr);
}

} // namespace quillmar
