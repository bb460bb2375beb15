#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace quillmar {

/// An SVG resource drawn at `size` logical pixels (crisp on high-density
/// screens); "currentColor" strokes take `color` when one is given.
QPixmap svgPixmap(const QString& resource, QSize size, const QColor& color = {}, qreal dpr = 2.0);

/// The horizontal logo (the mark, "Quillmar" and "DESKTOP") drawn at `size`
/// logical pixels, sharp on any screen. Its words are outlines in the drawing:
/// no font to find or load.
QPixmap brandLogo(QSize size);

} // namespace quillmar
