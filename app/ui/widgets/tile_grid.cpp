/*
 * Places child widgets without a QLayout. Each `ArrangedBox` subclass provides a single
 * `place(width, move)` that either measures, for `heightForWidth`, or also sets geometries, on
 * resize, on a direction change or through `relayout`, so the measured height and the real
 * placement always match. `TileGrid` puts equal-width tiles in rows whose column count comes from
 * a callback; `FlowRow` puts items at their natural size and wraps them. `visual` mirrors each
 * placement for right-to-left layouts.
 */
#include "ui/widgets/tile_grid.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmar {

std::pair<QScrollArea*, QVBoxLayout*> scrollingColumn(QWidget* parent, int margin, int spacing)
{
    auto* scroll = new QScrollArea(parent);
    // The page follows the scroll area's width, so only vertical scrolling arises.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("quillmarPage"));
    scroll->setWidget(page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(spacing);
    return {scroll, column};
}

ArrangedBox::ArrangedBox(int spacing, QWidget* parent) : QWidget(parent), m_spacing(spacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ArrangedBox::addItem(QWidget* item)
{
    // A child added to a visible parent stays hidden until it is shown explicitly.
    item->setParent(this);
    m_items.append(item);
    item->show();
    relayout();
}

void ArrangedBox::relayout()
{
    // `updateGeometry` tells the parent layout that the height for the width may have changed.
    updateGeometry();
    place(width(), true);
}

int ArrangedBox::heightForWidth(int width) const
{
    return place(width, false);
}

QSize ArrangedBox::minimumSizeHint() const
{
    // A zero minimum lets the box narrow to any width; its height comes from `heightForWidth`.
    return {0, 0};
}

QRect ArrangedBox::visual(const QRect& r, int width) const
{
    // At width 500, a rectangle at x 20 and 100 wide moves to x 380.
    return layoutDirection() == Qt::RightToLeft ? QRect(width - r.x() - r.width(), r.y(), r.width(), r.height()) : r;
}

void ArrangedBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place(width(), true);
}

void ArrangedBox::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        place(width(), true);
}

TileGrid::TileGrid(Columns columns, int spacing, QWidget* parent)
    : ArrangedBox(spacing, parent), m_columns(std::move(columns))
{}

int TileGrid::columnsAt(int width) const
{
    // A missing callback, or a result below 1, gives one column.
    return qMax(1, m_columns ? m_columns(width) : 1);
}

int TileGrid::columns() const
{
    return columnsAt(width());
}

int TileGrid::place(int width, bool move) const
{
    const int columns = columnsAt(width);
    // At width 1000 with 3 columns and spacing 16, each tile is (1000 − 32) / 3 = 322 px wide.
    const int tileWidth = qMax(0, (width - (columns - 1) * m_spacing) / columns);
    int y = 0;
    for (int first = 0; first < m_items.size(); first += columns) {
        const int end = qMin(first + columns, int(m_items.size()));
        int rowHeight = 0;
        for (int i = first; i < end; ++i)
            rowHeight = std::max({rowHeight, m_items.at(i)->sizeHint().height(), m_items.at(i)->minimumHeight()});
        if (move)
            for (int i = first; i < end; ++i)
                m_items.at(i)->setGeometry(
                    visual(QRect((i - first) * (tileWidth + m_spacing), y, tileWidth, rowHeight), width));
        y += rowHeight + m_spacing;
    }
    // The spacing after the last row is removed; no tiles gives a height of 0.
    return m_items.isEmpty() ? 0 : y - m_spacing;
}

QSize TileGrid::sizeHint() const
{
    // Before the grid has been laid out, at least 400 px is assumed.
    const int w = qMax(width(), 400);
    return {w, heightForWidth(w)};
}

FlowRow::FlowRow(int spacing, QWidget* parent) : ArrangedBox(spacing, parent) {}

int FlowRow::place(int width, bool move) const
{
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (QWidget* item : m_items) {
        if (item->isHidden())
            continue;
        const QSize hint = item->sizeHint();
        // A new line starts only when the current line is not empty, so an item wider than the box
        // still gets a line of its own at x 0.
        if (x > 0 && x + hint.width() > width) {
            x = 0;
            y += lineHeight + m_spacing;
            lineHeight = 0;
        }
        if (move)
            item->setGeometry(visual(QRect(QPoint(x, y), hint), width));
        x += hint.width() + m_spacing;
        lineHeight = qMax(lineHeight, hint.height());
    }
    // The height ends at the bottom of the last line; with no visible items it is 0.
    return y + lineHeight;
}

QSize FlowRow::sizeHint() const
{
    int w = 0;
    for (QWidget* item : m_items)
        if (!item->isHidden())
            w += item->sizeHint().width() + (w ? m_spacing : 0);
    // The hint is everything on one line; `qMax` avoids measuring at width 0.
    return {w, heightForWidth(qMax(w, 1))};
}

} // namespace quillmar
