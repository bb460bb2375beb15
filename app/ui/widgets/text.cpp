/*
 * Provides the text widgets: a label, a push button and an icon button that each keep their French
 * source text and translate it again when the language changes. `Text` has three modes; only the
 * French mode is retranslated, while verbatim and rich text are shown as given. When a line limit
 * or shrink-to-fit is set on non-rich text, `Text` draws itself. Its size hints, `heightForWidth`
 * and painting all go through `elideLines` and `displayFont`, so the measured size matches what is
 * drawn. `fontPx` converts logical pixels to the point sizes these widgets use.
 */
#include "ui/widgets/text.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <cmath>

#include "i18n.h"
#include "theme.h"
#include "ui/widgets/icons.h"

namespace quillmar {

namespace {

/// `shown` for the label's own painting: QLabel aligns a plain text by the
/// text's first strong letter, so a line without Arabic letters (a plate, a
/// name, "GPS") gets a right-to-left mark in Arabic and keeps to the start edge.
QString forLabel(const QString& shown)
{
    QString out = bidiForDisplay(shown);
    // In Arabic, any text that does not already run right to left gets U+200F in front of it.
    if (isAr() && !out.isEmpty() && !out.isRightToLeft())
        out.prepend(QChar(0x200F));
    return out;
}

} // namespace

QFont fontPx(const QFont& base, qreal px, int weight)
{
    QFont f = base;
    // Logical pixels at the 96 dpi of a logical inch.
    f.setPointSizeF(px * 72.0 / 96.0);
    if (weight > 0)
        f.setWeight(QFont::Weight(weight));
    return f;
}

QString elideLines(const QString& text, const QFont& font, int width, int maxLines)
{
    // Empty text, no width, or a limit of 0 lines all return the text uncut, so 0 means "no
    // limit".
    if (text.isEmpty() || width <= 0 || maxLines <= 0)
        return text;
    QString t = text;
    // QTextLayout breaks lines at U+2028 but not at '\n'.
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QStringList lines;
    QTextLayout layout(t, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With `maxLines` 2, the first line is taken as laid out and the second takes all the
        // rest, with spaces collapsed, cut with "…" to the width; with `maxLines` 1 the whole text
        // is cut on one line.
        if (lines.size() == maxLines - 1) {
            // The last allowed line takes the rest of the text, cut to fit.
            const QString rest = t.mid(line.textStart()).simplified();
            lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // Trimming drops the space left at each wrap point.
        lines.append(t.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------------------

Text::Text(const QString& fr, QWidget* parent) : QLabel(parent), m_fr(fr)
{
    setTextFormat(Qt::PlainText);
    retranslate();
}

void Text::setFr(const QString& fr)
{
    m_fr = fr;
    m_mode = Mode::french;
    setTextFormat(Qt::PlainText);
    retranslate();
}

void Text::setVerbatim(const QString& text)
{
    // Clearing `m_fr` makes `fr()` empty, and leaving French mode stops `retranslate` from
    // replacing the text.
    m_fr.clear();
    m_mode = Mode::verbatim;
    setTextFormat(Qt::PlainText);
    QLabel::setText(forLabel(text));
    // The accessible name is the raw text, without the direction mark `forLabel` may add.
    setAccessibleName(text);
    updateGeometry();
}

void Text::setRich(const QString& html)
{
    m_fr.clear();
    m_mode = Mode::rich;
    setTextFormat(Qt::RichText);
    QLabel::setText(html);
    setAccessibleName(QString());
    updateGeometry();
}

void Text::setPixelSize(qreal px, int weight)
{
    setFont(fontPx(font(), px, weight));
    updateGeometry();
}

void Text::setColor(const QColor& color)
{
    // A rule of its own: the application's style sheet colours every label.
    setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
}

void Text::setMaxLines(int lines)
{
    m_maxLines = qMax(0, lines);
    // A single line never wraps; no limit, or a limit of more than one line, lets QLabel wrap.
    setWordWrap(m_maxLines != 1);
    updateGeometry();
    update();
}

void Text::setShrinkToFit(bool shrink)
{
    m_shrink = shrink;
    if (shrink)
        setWordWrap(false);
    updateGeometry();
    update();
}

bool Text::customPaint() const
{
    // Rich text is always drawn by QLabel, so line limits and shrinking do not apply to it.
    return m_mode != Mode::rich && (m_shrink || m_maxLines > 0);
}

QFont Text::displayFont() const
{
    QFont f = font();
    if (!m_shrink || text().isEmpty())
        return f;
    const int available = contentsRect().width() - 2 * margin();
    const qreal natural = QFontMetricsF(f).horizontalAdvance(text());
    if (available <= 0 || natural <= available)
        return f;
    // Scale down, then step down until the text fits.
    qreal pt = f.pointSizeF() * available / natural;
    f.setPointSizeF(qMax<qreal>(pt, 1.0));
    while (pt > 1.0 && QFontMetricsF(f).horizontalAdvance(text()) > available) {
        pt -= 0.25;
        f.setPointSizeF(pt);
    }
    return f;
}

QString Text::displayText() const
{
    // Shrunk text is drawn whole in a smaller font and is never cut.
    if (!customPaint() || m_shrink)
        return text();
    const int available = contentsRect().width() - 2 * margin();
    return elideLines(text(), font(), available, m_maxLines);
}

QSize Text::minimumSizeHint() const
{
    if (!customPaint())
        return QLabel::minimumSizeHint();
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    // The minimum is one "…" wide, so a layout may squeeze the text down to the ellipsis alone.
    return QSize(fm.horizontalAdvance(QStringLiteral("…")) + m.left() + m.right() + 2 * margin(),
                 fm.height() + m.top() + m.bottom() + 2 * margin());
}

QSize Text::sizeHint() const
{
    if (!customPaint())
        return QLabel::sizeHint();
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    // Rounded up, so that the text drawn at this width is never shrunk or cut.
    const int w = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1 + m.left() + m.right()
        + 2 * margin();
    if (m_shrink || m_maxLines == 1)
        return QSize(w, fm.height() + m.top() + m.bottom() + 2 * margin());
    // Multi-line text asks for at most 320 px: text 500 px wide asks for 320 px and the height of
    // its wrapped lines.
    return QSize(qMin(w, 320), heightForWidth(qMin(w, 320)));
}

int Text::heightForWidth(int width) const
{
    if (!customPaint())
        return QLabel::heightForWidth(width);
    const QFontMetrics fm(font());
    const QMargins m = contentsMargins();
    if (m_shrink || m_maxLines == 1)
        return fm.height() + m.top() + m.bottom() + 2 * margin();
    const QString shown = elideLines(text(), font(), width - m.left() - m.right() - 2 * margin(), m_maxLines);
    // Lines are counted from the '\n' that `elideLines` puts between them: 3 lines at a line
    // spacing of 18 take 54 px plus margins.
    const int lines = int(shown.count(QLatin1Char('\n'))) + 1;
    return lines * fm.lineSpacing() + m.top() + m.bottom() + 2 * margin();
}

void Text::paintEvent(QPaintEvent* event)
{
    if (!customPaint()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    // `contentsRect` already excludes the contents margins; `margin()` is removed again on every
    // side, as in the size hints.
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    p.setFont(displayFont());
    p.setPen(palette().color(foregroundRole()));
    p.setLayoutDirection(layoutDirection());
    // In right-to-left layouts the left and right alignments are swapped.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    p.drawText(r, int(align), displayText());
}

void Text::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QLabel::changeEvent(event);
}

void Text::retranslate()
{
    // Verbatim and rich text are not re-translated.
    if (m_mode != Mode::french)
        return;
    const QString shown = quillmar::tr(m_fr);
    QLabel::setText(forLabel(shown));
    setAccessibleName(shown);
    updateGeometry();
}

// ---------------------------------------------------------------------------

Button::Button(const QString& fr, QWidget* parent) : Button(fr, QString(), parent) {}

Button::Button(const QString& fr, const QString& iconName, QWidget* parent)
    : QPushButton(parent), m_fr(fr), m_icon(iconName)
{
    if (!m_icon.isEmpty())
        setIcon(quillmar::icon(m_icon, Qt::white));
    retranslate();
}

void Button::setFr(const QString& fr)
{
    m_fr = fr;
    retranslate();
}

void Button::setSecondary(bool secondary)
{
    setProperty("role", secondary ? QStringLiteral("secondary") : QString());
    if (!m_icon.isEmpty())
        setIcon(quillmar::icon(m_icon, secondary ? AppTheme::primary : QColor(Qt::white)));
    // A dynamic property change does not restyle a widget by itself, so unpolishing and polishing
    // it again makes the style sheet's role selectors apply.
    style()->unpolish(this);
    style()->polish(this);
}

void Button::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QPushButton::changeEvent(event);
}

void Button::retranslate()
{
    const QString shown = quillmar::tr(m_fr);
    // Only the visible text goes through `bidiForDisplay`; the accessible name stays plain.
    setText(bidiForDisplay(shown));
    setAccessibleName(shown);
}

// ---------------------------------------------------------------------------

IconButton::IconButton(const QString& iconName, const QString& frTooltip, QWidget* parent)
    : QToolButton(parent), m_fr(frTooltip)
{
    setIcon(quillmar::icon(iconName, AppTheme::text));
    setIconSize(QSize(20, 20));
    setCursor(Qt::PointingHandCursor);
    retranslate();
}

void IconButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QToolButton::changeEvent(event);
}

void IconButton::retranslate()
{
    setToolTip(quillmar::tr(m_fr));
    setAccessibleName(toolTip());
}

} // namespace quillmar
