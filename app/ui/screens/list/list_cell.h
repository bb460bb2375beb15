#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <utility>

#include "quillmar_export.h"
#include "ui/widgets/cell.h"
#include "ui/widgets/menu.h"
#include "ui/widgets/tone.h"

class QPainter;

namespace quillmar {

/// What one table cell shows: a text cell (`plain`, `strong`), a status pill,
/// a row menu, or a custom painting. Made on demand for the visible cells only.
struct QUILLMAR_EXPORT ListCell {
    enum class Kind { text, pill, menu, custom };
    Kind kind = Kind::text;
    Cell text;
    QString pillText; ///< French; shown as bidi(tr(text))
    Tone tone = Tone::neutral;
    QString pillIcon;
    bool pillDot = false;
    QList<MenuAction> actions;
    std::function<void(QPainter*, const QRect&, Qt::LayoutDirection)> paint;

    ListCell() = default;
    ListCell(Cell cell) : text(std::move(cell)) {} // NOLINT: a text cell converts implicitly
};

/// A status code as a pill (lower-cased; known codes get their label and tone).
QUILLMAR_EXPORT ListCell statusPill(const QString& code);
/// The label and tone `statusPill` uses for a code.
QUILLMAR_EXPORT std::pair<QString, Tone> statusLabel(const QString& code);
/// A "more" button that opens the actions as a menu.
QUILLMAR_EXPORT ListCell rowMenu(QList<MenuAction> actions);
/// A pill cell with any text and tone.
QUILLMAR_EXPORT ListCell pillCell(const QString& text, Tone tone, const QString& icon = QString(), bool dot = false);

} // namespace quillmar
