#include "brand_logo.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace quillmar {

QPixmap svgPixmap(const QString& resource, QSize size, const QColor& color, qreal dpr)
{
    QFile file(resource);
    QByteArray svg = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (color.isValid())
        svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QPixmap pixmap(size * dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QPixmap brandLogo(QSize size)
{
    return svgPixmap(QStringLiteral(":/assets/images/logo-horizontal.svg"), size, {},
                     qMax(2.0, qApp->devicePixelRatio()));
}

} // namespace quillmar
