/*
 * Builds a row of checkable segments where exactly one is selected. The selector owns the current
 * index, and each segment forwards its click to choose(), which emits changed() only on a real
 * change. setCurrent() selects without emitting, for changes made by code. Keyboard use follows
 * the tab-list pattern. Tab reaches only the selected segment, while the arrows, Home and End move
 * focus among segments through moveFocus(). The arrows wrap around and are mirrored in
 * right-to-left. Segments paint themselves, and their own check toggling is disabled so the
 * selector alone decides which one is checked.
 */
#include "ui/widgets/segmented.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include "i18n.h"
#include "theme.h"
#include "ui/widgets/page_tab.h"
#include "ui/widgets/text.h"

namespace quillmar {

namespace {

const QColor kIdleText = AppTheme::secondaryText;
const QColor kHover = AppTheme::infoFill;

} // namespace

// ---------------------------------------------------------------- SegmentedSelector

SegmentedSelector::SegmentedSelector(const QStringList& labels, int current, QWidget* parent) : QWidget(parent)
{
    registerPageTabList("quillmar::SegmentedSelector");
    registerPageTab("quillmar::SelectorSegment");
    setObjectName(QStringLiteral("segmentedSelector"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(2);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new SelectorSegment(i, labels[i], this);
        m_segments.append(segment);
        row->addWidget(segment);
    }
    // Starting at -1 keeps setCurrent's equality check from skipping the first selection. An
    // out-of-range `current` leaves nothing selected.
    m_current = -1;
    setCurrent(current);
}

void SegmentedSelector::setCurrent(int index)
{
    // Out-of-range and unchanged indexes are ignored. No signal is emitted here.
    if (index < 0 || index >= count() || index == m_current)
        return;
    m_current = index;
    for (SelectorSegment* segment : m_segments) {
        segment->setSelected(segment->index() == index);
        // Tab reaches the selected segment only; the arrows move among them.
        segment->setFocusPolicy(segment->index() == index ? Qt::StrongFocus : Qt::ClickFocus);
    }
}

void SegmentedSelector::choose(int index)
{
    // Clicking the already selected segment does nothing and emits nothing.
    if (index == m_current)
        return;
    setCurrent(index);
    emit changed(index);
}

bool SegmentedSelector::moveFocus(int from, int key)
{
    // Without segments the modulo below would divide by zero.
    if (count() == 0)
        return false;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int to = from;
    switch (key) {
    case Qt::Key_Left:
        // Right-to-left lays the segments out mirrored, so Left goes to the next index.
        to = rtl ? from + 1 : from - 1;
        break;
    case Qt::Key_Right:
        to = rtl ? from - 1 : from + 1;
        break;
    case Qt::Key_Home:
        to = 0;
        break;
    case Qt::Key_End:
        to = count() - 1;
        break;
    default:
        return false;
    }
    // For example, with three segments, Left from 0 gives -1, and (-1 + 3) % 3 = 2, the last one.
    to = (to + count()) % count(); // the arrows go round
    // Only focus moves; Space or Enter on the focused segment makes it the current one.
    m_segments[to]->setFocus(Qt::OtherFocusReason);
    return true;
}

void SegmentedSelector::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppTheme::outline, 1));
    p.setBrush(Qt::white);
    // The half-pixel inset keeps the 1 px outline on whole pixels inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, 10, 10);
}

// ---------------------------------------------------------------- SelectorSegment

SelectorSegment::SelectorSegment(int index, const QString& fr, SegmentedSelector* selector)
    : QAbstractButton(selector), m_selector(selector), m_index(index), m_fr(fr)
{
    setObjectName(QStringLiteral("segment_%1").arg(index));
    setText(quillmar::tr(fr));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::ClickFocus);
    setCheckable(true); // checked = selected; a click never unchecks (`nextCheckState`)
    setFont(fontPx(font(), 13, QFont::DemiBold));
    // Every click, by mouse or key, goes through the selector so that changed() is emitted once.
    connect(this, &QAbstractButton::clicked, this, [this] { m_selector->choose(m_index); });
}

void SelectorSegment::setSelected(bool selected)
{
    if (isChecked() == selected)
        return;
    setChecked(selected);
    // Tells assistive tools that the selected state flipped, since setChecked() alone is not
    // reported as selection.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QSize SelectorSegment::sizeHint() const
{
    // Measured in Bold, the weight used when checked, so selecting a segment never makes its text
    // overflow. A 40 px label gives max(56, 68) = 68 px.
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    const QFontMetrics fm(bold);
    return {qMax(56, fm.horizontalAdvance(text()) + 28), qMax(32, fm.height() + 14)};
}

void SelectorSegment::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    if (isChecked()) {
        p.setBrush(AppTheme::primary);
        p.drawRoundedRect(r, 8, 8);
    } else if (underMouse()) {
        p.setBrush(kHover);
        p.drawRoundedRect(r, 8, 8);
    }
    // The ring appears only when focus came from the keyboard, or after a key was pressed.
    if (hasFocus() && m_keyboardFocus) {
        p.setPen(QPen(isChecked() ? AppTheme::focusRing : AppTheme::primary, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 7, 7);
    }
    QFont f = font();
    f.setWeight(isChecked() ? QFont::Bold : QFont::DemiBold);
    p.setFont(f);
    p.setPen(isChecked() ? QColor(Qt::white) : kIdleText);
    // The text is elided 6 px from each side when a layout gives less width than the hint.
    p.drawText(rect(), Qt::AlignCenter, p.fontMetrics().elidedText(text(), Qt::ElideRight, width() - 12));
}

// Left empty so a click cannot toggle the check state. setSelected() is the only way it changes.
void SelectorSegment::nextCheckState()
{
    // The selector decides which segment is checked.
}

void SelectorSegment::keyPressEvent(QKeyEvent* event)
{
    // Any key press makes the ring show, even when focus arrived by mouse.
    m_keyboardFocus = true;
    // Keys with other modifiers go straight to the base class.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click(); // as Space does
            return;
        }
        if (m_selector->moveFocus(m_index, event->key()))
            return;
    }
    // Keys not handled above, Space among them, reach the base class, which clicks on Space.
    QAbstractButton::keyPressEvent(event);
}

void SelectorSegment::focusInEvent(QFocusEvent* event)
{
    // The ring shows the keyboard's place only.
    m_keyboardFocus = event->reason() != Qt::MouseFocusReason;
    QAbstractButton::focusInEvent(event);
}

void SelectorSegment::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        setText(quillmar::tr(m_fr));
        setAccessibleName(text());
        // The translated text may have a different width, so the layout must ask for sizeHint()
        // again.
        updateGeometry();
    }
    QAbstractButton::changeEvent(event);
}

} // namespace quillmar
