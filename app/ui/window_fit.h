#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

#include "quillmar_export.h"

class QWidget;

namespace quillmar {

/// The part of the screen a window opens on that windows may take (without
/// the taskbar): the screen that holds most of its parent's window (else of
/// the window itself), the nearest one when none holds any of it, else the
/// primary screen. Empty when there is no screen.
QUILLMAR_EXPORT QRect availableArea(const QWidget* window);

/// The frame the window system draws around `window` (title bar, borders), as
/// far as it is known; none before the native window exists.
QUILLMAR_EXPORT QMargins frameMargins(const QWidget* window);

/// Places the main window on `area`: `preferred` centred when it fits with its
/// frame, otherwise the whole area, maximised. The minimum size is `minimum`,
/// made smaller where the area is smaller. The caller shows the window.
QUILLMAR_EXPORT void placeMainWindow(QWidget* window, const QRect& area, QSize preferred, QSize minimum);

/// Makes a dialog no taller than `area` (its frame included) and
/// places it centred over its parent's window, moved inside `area` where it
/// would cross an edge; never above the top edge. Dialogs keep their title and
/// buttons fixed around a scrolling body, so a shorter dialog scrolls inside.
/// A dialog drawn inside another widget is fitted the same way, `area` then
/// being in its parent's coordinates.
QUILLMAR_EXPORT void fitToArea(QWidget* dialog, const QRect& area);

} // namespace quillmar
