#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "quillmar_export.h"

namespace quillmar {

/// Reads the drawings of the icons `names` on a worker, ahead of their first
/// use (the shell's navigation, while the store opens at start-up); an icon
/// needed before its turn is read where it is needed, as without this.
QUILLMAR_EXPORT void prepareIcons(const QStringList& names);
/// True when the embedded line icon ":/icons/NAME.svg" exists.
QUILLMAR_EXPORT bool hasIcon(const QString& name);
/// The embedded line icon `name` drawn in `color`, sharp at every size and
/// device pixel ratio; faded when disabled. A null icon for an unknown name.
QUILLMAR_EXPORT QIcon icon(const QString& name, const QColor& color);
/// The same icon as a square pixmap of `size` logical pixels.
QUILLMAR_EXPORT QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 1.0);

} // namespace quillmar
