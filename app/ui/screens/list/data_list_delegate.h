#pragma once

#include <QStyledItemDelegate>

#include "quillmar_export.h"
#include "ui/screens/list/list_cell.h"

namespace quillmar {

/// Paints a list's cells: provisional rows on amber with a clock, hovered rows
/// on light indigo, pills and the row menu button.
class QUILLMAR_EXPORT DataListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    static constexpr int rowHeight = 56;

    /// The row under the pointer (-1: none); its whole band is drawn hovered.
    void setHoverRow(int row) { m_hoverRow = row; }
    int hoverRow() const { return m_hoverRow; }
    /// Where the "more" button of a menu cell is drawn.
    static QRect menuButtonRect(const QRect& cell, Qt::LayoutDirection direction);
    /// The whole text of a cell whose text or pill is cut with "…" in the
    /// space `option` gives it; empty when everything is shown.
    static QString elidedCellText(const ListCell& cell, const QStyleOptionViewItem& option, const QModelIndex& index);

private:
    int m_hoverRow = -1;
};

} // namespace quillmar
