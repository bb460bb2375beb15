#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include "quillmar_export.h"

namespace quillmar {

/// True when the embedded line icon ":/icons/NAME.svg" exists.
QUILLMAR_EXPORT bool hasIcon(const QString& name);
/// The embedded line icon `name` drawn in `color`, sharp at every size and
/// device pixel ratio; faded when disabled. A null icon for an unknown name.
QUILLMAR_EXPORT QIcon icon(const QString& name, const QColor& color);
/// The same icon as a square pixmap of `size` logical pixels.
QUILLMAR_EXPORT QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);

} // namespace quillmar
