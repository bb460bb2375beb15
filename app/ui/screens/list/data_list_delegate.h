#pragma once

#include <QList>
#include <QStringList>
#include <QString>
#include <QStyledItemDelegate>

#include "quillmar_export.h"
#include "ui/screens/list/list_cell.h"

class QAbstractItemView;
class QMenu;

namespace quillmar {

/// Paints a list's cells (provisional rows on amber with a clock, hovered
/// rows on light indigo, texts, pills, the row menu button and rows of
/// buttons) and owns what it draws: where the buttons are, their clicks
/// (`editorEvent`) and their tooltips (`helpEvent`). The view and the tests
/// ask it for the rectangles; nobody else derives them.
class QUILLMAR_EXPORT DataListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int rowHeight = 56;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    /// A left click on a button runs it or opens its menu (a click anywhere in
    /// a menu cell opens the menu); a double click there is taken too, so it
    /// does not also activate the row.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    /// The clock of a provisional row, a button's tooltip, "Actions" on the
    /// menu button, the whole text of a value cut with "…".
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    /// The row under the pointer (-1: none); its whole band is drawn hovered.
    void setHoverRow(int row) { m_hoverRow = row; }
    int hoverRow() const { return m_hoverRow; }
    /// The list whose `rowTooltip` a row shows where no cell gives a tooltip.
    void setListId(const QString& id) { m_listId = id; }

    /// Where a cell's content goes: inside its padding and, in the first cell
    /// of a provisional row, after the clock.
    static QRect contentRect(const QRect& cell, const QModelIndex& index, Qt::LayoutDirection direction);
    /// Where the "more" button of a menu cell is drawn.
    static QRect menuButtonRect(const QRect& cell, Qt::LayoutDirection direction);
    /// Where button `i` of a buttons cell is drawn.
    static QRect buttonRect(const QRect& cell, const QModelIndex& index, int i, Qt::LayoutDirection direction);
    /// The button of `cell` under `pos`: its place in `cell.buttons`, or 0 for
    /// the "more" button of a menu cell; -1 when there is none.
    static int buttonAt(const ListCell& cell, const QRect& rect, const QModelIndex& index,
                        Qt::LayoutDirection direction, const QPoint& pos);
    /// Where the menu of a cell opens from: under its "more" button or its first button.
    static QRect menuAnchor(const ListCell& cell, const QRect& rect, const QModelIndex& index,
                            Qt::LayoutDirection direction);
    /// Opens `actions` as the program's action menu under `anchor` (viewport
    /// coordinates of `view`), at its leading edge. The menu deletes itself
    /// when it closes.
    static QMenu* popUpMenu(const QList<MenuAction>& actions, QAbstractItemView* view, const QRect& anchor);

    /// The width a cell needs to be shown whole: its lines, pill or buttons,
    /// its padding and, in the first cell of a provisional row, the clock.
    static int naturalWidth(const ListCell& cell, bool pendingFirst);
    /// What a cell shows in `rect`, as it is drawn: each line of a text cell or
    /// the label of a pill, cut with "…" where the space is too narrow.
    static QStringList displayedText(const ListCell& cell, const QRect& rect, const QModelIndex& index,
                                     Qt::LayoutDirection direction);

    /// The whole text of a cell whose text or pill is cut with "…" in the
    /// space `option` gives it; empty when everything is shown.
    static QString elidedCellText(const ListCell& cell, const QStyleOptionViewItem& option, const QModelIndex& index);

private:
    int m_hoverRow = -1;
    QString m_listId;
};

} // namespace quillmar
