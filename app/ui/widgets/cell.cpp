/*
 * A `Cell` is one or two styled lines that can measure themselves (`sizeHint`) and paint
 * themselves, centred vertically, with each line cut to the rectangle's width. `plain` and
 * `strong` build cells from French source text through `tr` and `bidi` with fixed sizes and
 * colours. `CellView` holds a `Cell` as a widget and keeps its accessible name equal to the cell's
 * lines.
 */
#include "ui/widgets/cell.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include "i18n.h"
#include "theme.h"
#include "ui/widgets/text.h"

namespace quillmar {

namespace {

constexpr int kLineGap = 2;

// The text is elided to the rectangle's width before drawing. `visualAlignment` turns `AlignLeft`
// into `AlignRight` for a right-to-left direction, so each line starts at the reading edge.
void drawLine(QPainter* p, const CellLine& line, const QRect& rect, Qt::LayoutDirection dir)
{
    const QFontMetrics fm(line.font);
    p->setFont(line.font);
    p->setPen(line.color);
    const QString shown = fm.elidedText(bidiForDisplay(line.text), Qt::ElideRight, rect.width());
    p->drawText(rect, int(QStyle::visualAlignment(dir, Qt::AlignLeft | Qt::AlignVCenter)), shown);
}

} // namespace

// Width is the widest line before any eliding; height is both line heights plus the gap, e.g. 18 +
// 2 + 16 = 36.
QSize Cell::sizeHint() const
{
    const QFontMetrics fm(main.font);
    int w = fm.horizontalAdvance(main.text);
    int h = fm.height();
    if (sub) {
        const QFontMetrics sfm(sub->font);
        w = qMax(w, sfm.horizontalAdvance(sub->text));
        h += kLineGap + sfm.height();
    }
    return {w, h};
}

void Cell::paint(QPainter* painter, const QRect& rect, Qt::LayoutDirection direction) const
{
    painter->save();
    painter->setLayoutDirection(direction);
    const int mainH = QFontMetrics(main.font).height();
    const int subH = sub ? QFontMetrics(sub->font).height() + kLineGap : 0;
    // Centres both lines as one block; `qMax(0, …)` keeps a block taller than the rectangle
    // starting at its top, e.g. rect 40 and block 36 → offset 2.
    const int top = rect.top() + qMax(0, (rect.height() - mainH - subH) / 2);
    drawLine(painter, main, QRect(rect.left(), top, rect.width(), mainH), direction);
    if (sub)
        drawLine(painter, *sub, QRect(rect.left(), top + mainH + kLineGap, rect.width(), subH - kLineGap), direction);
    painter->restore();
}

Cell plain(const QString& text)
{
    return Cell{CellLine{bidi(quillmar::tr(text)), fontPx(QApplication::font(), 15), AppTheme::text}, std::nullopt};
}

Cell strong(const QString& text, const QString& sub)
{
    Cell cell{CellLine{bidi(quillmar::tr(text)), fontPx(QApplication::font(), 15.5, QFont::Bold), AppTheme::text}, std::nullopt};
    if (!sub.isEmpty())
        cell.sub = CellLine{bidi(quillmar::tr(sub)), fontPx(QApplication::font(), 13), AppTheme::secondaryText};
    return cell;
}

// ---------------------------------------------------------------------------

CellView::CellView(Cell cell, QWidget* parent) : QWidget(parent), m_cell(std::move(cell))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Both lines, joined by a newline, form the accessible name; `setCell` repeats this so the
    // name never goes stale.
    setAccessibleName(m_cell.sub ? m_cell.main.text + QLatin1Char('\n') + m_cell.sub->text : m_cell.main.text);
}

void CellView::setCell(Cell cell)
{
    m_cell = std::move(cell);
    setAccessibleName(m_cell.sub ? m_cell.main.text + QLatin1Char('\n') + m_cell.sub->text : m_cell.main.text);
    updateGeometry();
    update();
}

QSize CellView::sizeHint() const
{
    return m_cell.sizeHint();
}

QSize CellView::minimumSizeHint() const
{
    // A cell may shrink to the width of "…" alone, because painting elides whatever does not fit.
    return {QFontMetrics(m_cell.main.font).horizontalAdvance(QStringLiteral("…")), m_cell.sizeHint().height()};
}

void CellView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_cell.paint(&p, rect(), layoutDirection());
}

} // namespace quillmar
