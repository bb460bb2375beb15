#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

#include "quillmar_export.h"

namespace quillmar {

/// An SVG resource drawn at `size` logical pixels (crisp on high-density
/// screens); "currentColor" strokes take `color` when one is given.
QPixmap svgPixmap(const QString& resource, QSize size, const QColor& color = {}, qreal dpr = 2.0);

/// The horizontal logo (the mark, "Quillmar" and "DESKTOP") drawn at `size`
/// logical pixels, sharp on any screen. Its words are outlines in the drawing:
/// no font to find or load.
QUILLMAR_EXPORT QPixmap brandLogo(QSize size);

/// Draws the logo at `size` on a worker, ahead of `brandLogo` (the shell's,
/// while the store opens at start-up); asked for before it is drawn, the logo
/// is drawn there, as without this.
QUILLMAR_EXPORT void prepareBrandLogo(QSize size);

/// The logo's size in the shell's sidebar.
inline constexpr QSize kSidebarLogoSize{112, 33};

} // namespace quillmar
