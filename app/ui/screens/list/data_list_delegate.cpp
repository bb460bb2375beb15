/*
 * Draws each cell of a DataListModel list and answers clicks and tooltips using the same geometry
 * it paints. Free helpers (clockRect, contentIn, buttonIn) work out every rectangle from the cell
 * rect and the layout direction. The static members reuse them, so painting, hit testing in
 * editorEvent and helpEvent, and the view's width and text queries all agree. Painting reads the
 * row's pending flag and the model's ListCell for the index, then branches on the cell kind.
 * Shaped lines, line widths, pill widths and pill pixmaps are cached in function-local statics or
 * QPixmapCache, keyed by text, font key and the other inputs that change the result, so repaints
 * skip layout.
 */
#include "ui/screens/list/data_list_delegate.h"

#include <QAbstractItemView>
#include <QCache>
#include <QHash>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QStaticText>
#include <QTextOption>
#include <QToolTip>
#include <cmath>

#include "i18n.h"
#include "theme.h"
#include "ui/screens/list/data_list_model.h"
#include "ui/screens/list/row_tooltips.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/pill.h"

namespace quillmar {

namespace {

// Takes the colour by value, so the theme colour passed in keeps its own alpha; alpha runs from 0
// to 255.
QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

const QColor kPendingBand = withAlpha(AppTheme::warningFill, 153); // light amber, 60 %
const QColor kHoverBand = withAlpha(AppTheme::infoFill, 128);      // light indigo, 50 %
const QColor kAmber = AppTheme::warning;
const QColor kDivider = AppTheme::divider;
const QColor kMenuButtonFill = AppTheme::menuButtonFill;
constexpr int kCellPadding = 12;
constexpr int kClock = 16;
constexpr int kClockGap = 6;
constexpr int kMenuButton = 32;
constexpr int kButton = 30;
constexpr int kButtonGap = 4;
constexpr int kButtonIcon = 18;

// The clock sits kCellPadding in from the leading edge, centred vertically. In right-to-left, a
// cell spanning x 0..199 has right() 199, so x = 199 − 12 − 16 + 1 = 172. The clock then spans
// 172..187, which leaves 12 pixels to the edge.
QRect clockRect(const QRect& cell, Qt::LayoutDirection dir)
{
    const int x = dir == Qt::RightToLeft ? cell.right() - kCellPadding - kClock + 1 : cell.left() + kCellPadding;
    return QRect(x, cell.center().y() - kClock / 2, kClock, kClock);
}

// Only column 0 of a pending row carries the clock, so only that cell narrows its content.
bool pendingFirstCell(const QModelIndex& index)
{
    return index.column() == 0 && index.data(DataListModel::PendingRole).toBool();
}

// Padding comes off both sides. In the clock cell the leading side also moves past the clock plus
// kClockGap. Left-to-right with the cell at 0, the clock spans 12..27, so the content starts at 27
// + 6 = 33.
QRect contentIn(const QRect& cell, bool pendingFirst, Qt::LayoutDirection dir)
{
    QRect content = cell.adjusted(kCellPadding, 0, -kCellPadding, 0);
    if (pendingFirst) {
        const QRect clock = clockRect(cell, dir);
        if (dir == Qt::RightToLeft)
            content.setRight(clock.left() - kClockGap);
        else
            content.setLeft(clock.right() + kClockGap);
    }
    return content;
}

// Button i starts i steps of kButton + kButtonGap (34) from the content's leading edge. With
// content starting at 33, button 1 starts at 67. The +1 moves each button one pixel below exact
// centre.
QRect buttonIn(const QRect& content, int i, Qt::LayoutDirection dir)
{
    const int offset = i * (kButton + kButtonGap);
    const int x = dir == Qt::RightToLeft ? content.right() + 1 - kButton - offset : content.left() + offset;
    return QRect(x, content.center().y() - kButton / 2 + 1, kButton, kButton);
}
/// Shaped and cut lines of text, by text, font, width and direction: a row
/// painted again (hover, a rebuild, scrolling back) is not laid out again.
struct ShapedLine {
    // Text prepared for drawStaticText. width right-aligns the line in right-to-left rows and
    // height centres it vertically.
    QStaticText text;
    qreal width = 0;
    qreal height = 0;
};

// The cache owns every ShapedLine inserted into it and deletes the oldest once more than 8000 are
// held, since each costs 1 by default. A pointer from object() stays valid only until a later
// insert evicts it.
QCache<QString, ShapedLine>& shapedLines()
{
    static QCache<QString, ShapedLine> cache(8000);
    return cache;
}

// Put between the parts of every cache key, so that one text with one font key cannot form the
// same string as another pair.
QChar separator()
{
    return QChar(0x1F);
}

/// A line as it is shown in `width`: cut with "…" when it does not fit. A line
/// without Arabic letters (phone, plate, Latin name) keeps its own order inside
/// a right-to-left row: "0661 23 45 67", never "67 45 23 0661".
QString fittedLine(const CellLine& line, int width)
{
    // The cut is measured on the display form of the text, so it matches what drawLine paints and
    // what displayedText reports.
    return QFontMetrics(line.font).elidedText(bidiForDisplay(bidi(line.text)), Qt::ElideRight, width);
}

/// How wide a line is drawn, whole (measured once per text and font).
int lineWidth(const CellLine& line)
{
    // Grows without bound until it passes 20000 entries; then it is emptied whole and refills as
    // lines are measured again.
    static QHash<QString, int> widths;
    if (line.text.isEmpty())
        return 0;
    const QString key = line.text + separator() + line.font.key();
    if (const auto it = widths.constFind(key); it != widths.constEnd())
        return *it;
    if (widths.size() > 20000)
        widths.clear();
    // Rounded up, with one extra pixel, so the returned width is never below the measured advance.
    const int width = int(std::ceil(QFontMetricsF(line.font).horizontalAdvance(bidiForDisplay(bidi(line.text))))) + 1;
    widths.insert(key, width);
    return width;
}

/// One line of a cell, as `Cell::paint` draws it: cut with "…", aligned to
/// the start of `dir`, vertically centred in `rect`.
void drawLine(QPainter* painter, const CellLine& line, const QRect& rect, Qt::LayoutDirection dir)
{
    if (rect.width() <= 0 || line.text.isEmpty())
        return;
    // Width and direction are in the key because the elided text and the text option depend on
    // them. The same text in a narrower column is shaped again.
    const QString key = line.text + separator() + line.font.key() + separator() + QString::number(rect.width())
                        + (dir == Qt::RightToLeft ? QLatin1Char('r') : QLatin1Char('l'));
    ShapedLine* shaped = shapedLines().object(key);
    if (!shaped) {
        const QFontMetrics fm(line.font);
        shaped = new ShapedLine;
        QTextOption option;
        option.setTextDirection(dir);
        option.setWrapMode(QTextOption::NoWrap);
        shaped->text.setTextFormat(Qt::PlainText);
        shaped->text.setTextOption(option);
        shaped->text.setText(fittedLine(line, rect.width()));
        shaped->text.setPerformanceHint(QStaticText::AggressiveCaching);
        // Prepared once with the line's font and an identity transform, so later drawStaticText
        // calls reuse this layout.
        shaped->text.prepare(QTransform(), line.font);
        shaped->width = shaped->text.size().width();
        shaped->height = fm.height();
        // From here the cache owns shaped. Its cost of 1 is below the 8000 limit, so the entry
        // just inserted is kept and can be drawn below.
        shapedLines().insert(key, shaped);
    }
    painter->setFont(line.font);
    painter->setPen(line.color);
    // Right-to-left lines end at the rect's right edge. For example, a rect spanning 40..239 with
    // a 90-wide line gives x = 240 − 90 = 150.
    const qreal x = dir == Qt::RightToLeft ? rect.right() + 1 - shaped->width : rect.left();
    const qreal y = rect.top() + (rect.height() - shaped->height) / 2;
    painter->drawStaticText(QPointF(x, y), shaped->text);
}

/// A cell of one or two lines, laid out as `Cell::paint` does.
void drawCell(QPainter* painter, const Cell& cell, const QRect& rect, Qt::LayoutDirection dir)
{
    constexpr int lineGap = 2;
    // Both lines are centred as one block: the main height, plus the sub height and a 2-pixel gap
    // when there is a sub line. With main 20 and sub 16 in a 56-high rect, subH = 18 and top = (56
    // − 38) / 2 = 9. qMax stops a taller block from starting above the rect.
    const int mainH = QFontMetrics(cell.main.font).height();
    const int subH = cell.sub ? QFontMetrics(cell.sub->font).height() + lineGap : 0;
    const int top = rect.top() + qMax(0, (rect.height() - mainH - subH) / 2);
    drawLine(painter, cell.main, QRect(rect.left(), top, rect.width(), mainH), dir);
    if (cell.sub)
        drawLine(painter, *cell.sub, QRect(rect.left(), top + mainH + lineGap, rect.width(), subH - lineGap), dir);
}

/// A pill at the leading edge of `rect`, drawn once into a pixmap per text,
/// tone, icon, width, direction and screen density, then copied.
void drawPill(QPainter* painter, const QRect& rect, const QString& shown, Tone tone, const QString& iconName, bool dot,
              Qt::LayoutDirection dir)
{
    // Natural widths are keyed by text, font, icon and dot only, because Pill::sizeFor is given
    // nothing else; this hash is never cleared.
    static QHash<QString, int> naturalWidths;
    const QFont font = Pill::pillFont();
    const QString base = shown + separator() + font.key() + separator() + iconName + (dot ? QLatin1Char('d') : QLatin1Char('-'));
    auto natural = naturalWidths.constFind(base);
    if (natural == naturalWidths.constEnd())
        natural = naturalWidths.insert(base, Pill::sizeFor(shown, font, hasIcon(iconName), dot).width());
    // The pill never goes past the content: its width is the lesser of its natural width and the
    // content width, and its height is at most 24.
    const int width = qMin(*natural, rect.width());
    const int height = qMin(24, rect.height());
    if (width <= 0 || height <= 0)
        return;
    // The pixmap is rendered at the device's pixel ratio. That ratio is in the key, so a screen
    // with another density gets its own pixmap.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("quillmar-pill") + separator() + base + separator() + QString::number(int(tone))
                        + separator() + QString::number(width) + separator() + QString::number(height) + separator()
                        + QString::number(dpr) + (dir == Qt::RightToLeft ? QLatin1Char('r') : QLatin1Char('l'));
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        // The size is in device pixels; setting the ratio makes the pixmap draw at width × height
        // logical pixels.
        pixmap = QPixmap(QSize(width, height) * dpr);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        Pill::paint(&p, QRect(0, 0, width, height), shown, tone, iconName, dot, font, dir);
        // The painter is ended before insertion, so painting on the pixmap is finished when it is
        // cached.
        p.end();
        QPixmapCache::insert(key, pixmap);
    }
    const int x = dir == Qt::RightToLeft ? rect.right() + 1 - width : rect.left();
    painter->drawPixmap(QPoint(x, rect.top() + (rect.height() - height) / 2), pixmap);
}

} // namespace

// Static, so the view and the tests get the same content rect that paint uses.
QRect DataListDelegate::contentRect(const QRect& cell, const QModelIndex& index, Qt::LayoutDirection dir)
{
    return contentIn(cell, pendingFirstCell(index), dir);
}

QRect DataListDelegate::menuButtonRect(const QRect& cell, Qt::LayoutDirection dir)
{
    // The menu button is 32 pixels square at the leading edge, placed from the full cell rect and
    // not the content rect.
    const int x = dir == Qt::RightToLeft ? cell.right() - kCellPadding - kMenuButton + 1 : cell.left() + kCellPadding;
    return QRect(x, cell.center().y() - kMenuButton / 2, kMenuButton, kMenuButton);
}

QRect DataListDelegate::buttonRect(const QRect& cell, const QModelIndex& index, int i, Qt::LayoutDirection dir)
{
    return buttonIn(contentRect(cell, index, dir), i, dir);
}

// A menu cell has one target, reported as 0. A buttons cell tests each button in turn with the
// same buttonIn geometry that paint uses. Text and pill cells never hit.
int DataListDelegate::buttonAt(const ListCell& cell, const QRect& rect, const QModelIndex& index,
                               Qt::LayoutDirection dir, const QPoint& pos)
{
    if (cell.kind == ListCell::Kind::menu)
        return menuButtonRect(rect, dir).contains(pos) ? 0 : -1;
    if (cell.kind != ListCell::Kind::buttons)
        return -1;
    const QRect content = contentRect(rect, index, dir);
    for (int i = 0; i < cell.buttons.size(); ++i)
        if (buttonIn(content, i, dir).contains(pos))
            return i;
    return -1;
}

QRect DataListDelegate::menuAnchor(const ListCell& cell, const QRect& rect, const QModelIndex& index,
                                   Qt::LayoutDirection dir)
{
    // A buttons cell always anchors at button 0, whichever button is meant.
    return cell.kind == ListCell::Kind::buttons ? buttonRect(rect, index, 0, dir) : menuButtonRect(rect, dir);
}

// The menu is parented to the view and opens at the anchor's bottom leading corner, mapped from
// viewport to global coordinates.
QMenu* DataListDelegate::popUpMenu(const QList<MenuAction>& actions, QAbstractItemView* view, const QRect& anchor)
{
    auto* menu = new ActionMenu(actions, view);
    const QPoint corner = view->layoutDirection() == Qt::RightToLeft ? anchor.bottomRight() : anchor.bottomLeft();
    menu->popup(view->viewport()->mapToGlobal(corner));
    return menu;
}

void DataListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Cells of any other model draw nothing, not even the divider.
    const auto* model = qobject_cast<const DataListModel*>(index.model());
    if (!model)
        return;
    const bool pending = index.data(DataListModel::PendingRole).toBool();
    const Qt::LayoutDirection dir = option.direction;
    const qreal dpr = painter->device()->devicePixelRatioF();
    painter->save();
    // A pending row's amber band wins over hover. Hover covers the whole row from m_hoverRow, not
    // the option's mouse-over state.
    if (pending)
        painter->fillRect(option.rect, kPendingBand);
    else if (index.row() == m_hoverRow)
        painter->fillRect(option.rect, kHoverBand);
    if (pending && index.column() == 0)
        painter->drawPixmap(clockRect(option.rect, dir), iconPixmap(QStringLiteral("clock"), kAmber, kClock, dpr));

    const QRect content = contentIn(option.rect, pending && index.column() == 0, dir);
    // The model returns an empty ListCell for an index outside its rows or columns.
    const ListCell cell = model->cellAt(index);
    switch (cell.kind) {
    case ListCell::Kind::text:
        drawCell(painter, cell.text, content, dir);
        break;
    case ListCell::Kind::pill:
        drawPill(painter, content, bidi(quillmar::tr(cell.pillText)), cell.tone, cell.pillIcon, cell.pillDot, dir);
        break;
    case ListCell::Kind::menu: {
        // Unlike the whole-row hover band, the rounded fill appears only while the pointer is over
        // this very cell.
        const QRect r = menuButtonRect(option.rect, dir);
        if (option.state & QStyle::State_MouseOver) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(kMenuButtonFill);
            painter->drawRoundedRect(r, 10, 10);
        }
        // An inset of 7 on each side of the 32-pixel button leaves the 18-pixel icon.
        painter->drawPixmap(r.adjusted(7, 7, -7, -7),
                            iconPixmap(QStringLiteral("ellipsis-vertical"), AppTheme::text, 18, dpr));
        break;
    }
    case ListCell::Kind::buttons:
        // The nested save and restore keep antialiasing, pen and brush from reaching the divider
        // and focus ring below.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < cell.buttons.size(); ++i) {
            const RowButton& b = cell.buttons[i];
            const QRect r = buttonIn(content, i, dir);
            // A button that opens a menu sits on grey, one that acts on its own
            // colour, lightly; an indicator on nothing.
            if (b.acts()) {
                QColor fill = b.menu ? kMenuButtonFill : b.color;
                if (!b.menu)
                    fill.setAlpha(30);
                painter->setPen(Qt::NoPen);
                painter->setBrush(fill);
                painter->drawRoundedRect(r, 8, 8);
            }
            // The icon inset is (30 − 18) / 2 = 6 on every side.
            const int inset = (kButton - kButtonIcon) / 2;
            painter->drawPixmap(r.adjusted(inset, inset, -inset, -inset), iconPixmap(b.icon, b.color, kButtonIcon, dpr));
        }
        painter->restore();
        break;
    }
    // The divider runs along each cell's bottom edge and is drawn after the content, so the
    // content never covers it.
    painter->setPen(kDivider);
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    // The keyboard's current cell.
    if ((option.state & QStyle::State_HasFocus) && option.widget && option.widget->hasFocus()) {
        // Drawn only while the view itself has focus, so the ring disappears when focus leaves the
        // list. It is inset 2 pixels horizontally and 3 vertically.
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(AppTheme::primary, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option.rect).adjusted(2, 3, -2, -3), 6, 6);
    }
    painter->restore();
}

QSize DataListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Every row has the same height, and the width hint is a fixed 80 whatever the cell holds.
    return QSize(80, rowHeight);
}

bool DataListDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    // Only left-button releases and double clicks are handled. Everything else goes to the base
    // class, as do events from another model or a widget that is not an item view.
    const bool release = event->type() == QEvent::MouseButtonRelease;
    const bool twice = event->type() == QEvent::MouseButtonDblClick;
    const auto* list = qobject_cast<const DataListModel*>(model);
    auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget));
    if ((!release && !twice) || !list || !view || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const ListCell cell = list->cellAt(index);
    const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
    if (cell.kind == ListCell::Kind::menu) {
        // A menu cell without actions returns false, so the event goes on as usual.
        if (cell.actions.isEmpty())
            return false;
        // The menu opens on release only; the double click that follows is claimed without opening
        // a second menu.
        if (release)
            popUpMenu(cell.actions, view, menuButtonRect(option.rect, option.direction));
        return true;
    }
    const int hit = buttonAt(cell, option.rect, index, option.direction, pos);
    // Misses and indicator buttons, whose acts() is false, return false so the click reaches the
    // view.
    if (hit < 0 || !cell.buttons[hit].acts())
        return false;
    if (release) {
        const RowButton& button = cell.buttons[hit];
        if (!button.menu)
            button.onTap();
        else if (const QList<MenuAction> entries = button.menu(); !entries.isEmpty())
            popUpMenu(entries, view, buttonRect(option.rect, index, hit, option.direction));
    }
    return true;
}

int DataListDelegate::naturalWidth(const ListCell& cell, bool pendingFirst)
{
    int content = 0;
    switch (cell.kind) {
    case ListCell::Kind::text:
        // A text cell is as wide as the wider of its two lines.
        content = qMax(lineWidth(cell.text.main), cell.text.sub ? lineWidth(*cell.text.sub) : 0);
        break;
    case ListCell::Kind::pill: {
        const QString shown = bidi(quillmar::tr(cell.pillText));
        content = Pill::sizeFor(shown, Pill::pillFont(), hasIcon(cell.pillIcon), cell.pillDot).width();
        break;
    }
    case ListCell::Kind::menu:
        // 2 × 12 + 32 = 56, and the clock is never added.
        return 2 * kCellPadding + kMenuButton;
    case ListCell::Kind::buttons:
        // n buttons need n × 34 − 4 pixels: three buttons need 98, and padding brings the cell to
        // 122.
        content = cell.buttons.isEmpty() ? 0 : int(cell.buttons.size()) * (kButton + kButtonGap) - kButtonGap;
        break;
    }
    // The pending first cell adds 16 + 6 = 22 for the clock.
    return 2 * kCellPadding + content + (pendingFirst ? kClock + kClockGap : 0);
}

QStringList DataListDelegate::displayedText(const ListCell& cell, const QRect& rect, const QModelIndex& index,
                                            Qt::LayoutDirection direction)
{
    const QRect content = contentRect(rect, index, direction);
    if (cell.kind == ListCell::Kind::text) {
        // Cut by fittedLine at the content width, as drawLine cuts it. The main line is always
        // listed, even when empty; the sub line only when it has text.
        QStringList lines{fittedLine(cell.text.main, content.width())};
        if (cell.text.sub && !cell.text.sub->text.isEmpty())
            lines << fittedLine(*cell.text.sub, content.width());
        return lines;
    }
    if (cell.kind == ListCell::Kind::pill) {
        const Pill::Geometry g = Pill::layout(content, bidi(quillmar::tr(cell.pillText)), Pill::pillFont(),
                                              hasIcon(cell.pillIcon), cell.pillDot, direction);
        return {g.shownText};
    }
    // Menu and buttons cells show no text.
    return {};
}

QString DataListDelegate::elidedCellText(const ListCell& cell, const QStyleOptionViewItem& option,
                                         const QModelIndex& index)
{
    const QRect content = contentRect(option.rect, index, option.direction);
    // A line counts as cut when its full display advance is wider than the content; an empty line
    // never counts.
    const auto cut = [&](const CellLine& line) {
        return !line.text.isEmpty()
               && QFontMetrics(line.font).horizontalAdvance(bidiForDisplay(line.text)) > content.width();
    };
    if (cell.kind == ListCell::Kind::text) {
        // Returns empty when neither line is cut. Otherwise both lines come back whole, joined by
        // a newline.
        if (!cut(cell.text.main) && !(cell.text.sub && cut(*cell.text.sub)))
            return QString();
        QString full = bidiForDisplay(cell.text.main.text);
        if (cell.text.sub && !cell.text.sub->text.isEmpty())
            full += QLatin1Char('\n') + bidiForDisplay(cell.text.sub->text);
        return full;
    }
    if (cell.kind == ListCell::Kind::pill) {
        const QString shown = bidi(quillmar::tr(cell.pillText));
        const int natural = Pill::sizeFor(shown, Pill::pillFont(), hasIcon(cell.pillIcon), cell.pillDot).width();
        // A pill counts as cut when its natural width is wider than the content.
        return natural > content.width() ? bidiForDisplay(shown) : QString();
    }
    return QString();
}

bool DataListDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        // The clock is checked first; it exists only in the pending first cell.
        if (pendingFirstCell(index) && clockRect(option.rect, option.direction).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), quillmar::tr(QStringLiteral("En attente de synchronisation")), view);
            return true;
        }
        const auto* model = qobject_cast<const DataListModel*>(index.model());
        if (model) {
            const ListCell cell = model->cellAt(index);
            const int hit = buttonAt(cell, option.rect, index, option.direction, event->pos());
            if (hit >= 0) {
                // For a menu cell the index 0 is not used on buttons, which may be empty; the
                // fixed "Actions" text is shown instead.
                const QString tip = cell.kind == ListCell::Kind::menu ? QStringLiteral("Actions") : cell.buttons[hit].tooltip;
                QToolTip::showText(event->globalPos(), quillmar::tr(tip), view);
                return true;
            }
            // A value cut with "…" shows whole in its tooltip.
            const QString full = elidedCellText(cell, option, index);
            if (!full.isEmpty()) {
                QToolTip::showText(event->globalPos(), full, view);
                return true;
            }
            // As a last resort, the row's JSON and m_listId go to rowTooltip; an empty result
            // falls through to the base class.
            const QString line = rowTooltip(m_listId, index.data(DataListModel::RowRole).toJsonObject());
            if (!line.isEmpty()) {
                QToolTip::showText(event->globalPos(), line, view);
                return true;
            }
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace quillmar
