#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <utility>

#include "quillmar_export.h"
#include "ui/widgets/cell.h"
#include "ui/widgets/menu.h"
#include "ui/widgets/tone.h"

namespace quillmar {

/// A button of a row-buttons cell. The list's delegate draws it, answers its
/// click and shows its tooltip; the row's keyboard menu offers it too.
struct QUILLMAR_EXPORT RowButton {
    QString icon;
    QString tooltip; ///< French; also its entry in the row's keyboard menu
    QColor color;    ///< of the icon; a button that acts is tinted with it
    std::function<void()> onTap;
    /// Set: a click opens the entries it gives as a menu (made when the menu
    /// opens, not for each painting of the row).
    std::function<QList<MenuAction>()> menu;

    /// False for an indicator: no action and no menu (drawn without a background).
    bool acts() const { return onTap || menu; }
};

/// What one table cell shows: a text cell (`plain`, `strong`), a status pill,
/// a row menu ("more" button), or a row of buttons. Made on demand for the
/// visible cells only.
struct QUILLMAR_EXPORT ListCell {
    enum class Kind { text, pill, menu, buttons };
    Kind kind = Kind::text;
    Cell text;
    QString pillText; ///< French; shown as bidi(tr(text))
    Tone tone = Tone::neutral;
    QString pillIcon;
    bool pillDot = false;
    QList<MenuAction> actions; ///< of a menu cell
    QList<RowButton> buttons;  ///< of a buttons cell, from the leading edge

    ListCell() = default;
    ListCell(Cell cell) : text(std::move(cell)) {} // NOLINT: a text cell converts implicitly
};

/// A status code as a pill (lower-cased; known codes get their label and tone).
QUILLMAR_EXPORT ListCell statusPill(const QString& code);
/// The label and tone `statusPill` uses for a code.
QUILLMAR_EXPORT std::pair<QString, Tone> statusLabel(const QString& code);
/// A "more" button that opens the actions as a menu.
QUILLMAR_EXPORT ListCell rowMenu(QList<MenuAction> actions);
/// Buttons side by side from the leading edge of the cell.
QUILLMAR_EXPORT ListCell buttonsCell(QList<RowButton> buttons);
/// A pill cell with any text and tone.
QUILLMAR_EXPORT ListCell pillCell(const QString& text, Tone tone, const QString& icon = QString(), bool dot = false);

/// What a cell offers the keyboard's row menu: a menu cell its entries; a
/// buttons cell its buttons that have an action (labelled with their
/// tooltip), then the entries of its buttons' menus; other cells nothing.
QUILLMAR_EXPORT QList<MenuAction> keyboardEntries(const ListCell& cell);

} // namespace quillmar
