/*
 * Draws a fully rounded status capsule, optionally with a dot and an icon before its translated
 * text. The sizing, layout and painting are static functions of explicit inputs, so delegates can
 * draw the same pill without a widget. The widget passes its own text, tone, icon, font and
 * direction to them. Changing the text or the language goes through refresh(), which renews the
 * accessible name, the size hint and the painting. Changing the tone only repaints, since tone
 * never affects size.
 */
#include "ui/widgets/pill.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <cmath>

#include "i18n.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/text.h"

namespace quillmar {

namespace {

// The capsule's height in pixels; layout() shrinks it to the rectangle's height when that is
// smaller.
constexpr int kHeight = 24;
constexpr int kPadding = 10;
constexpr int kGap = 6;
constexpr int kDot = 7;
constexpr int kIcon = 14;

} // namespace

Pill::Pill(const QString& text, Tone tone, const QString& iconName, bool dot, QWidget* parent)
    : QWidget(parent), m_fr(text), m_tone(tone), m_icon(iconName), m_dot(dot)
{
    // Maximum lets a layout squeeze the pill below its natural width, down to minimumSizeHint(),
    // with the text elided. The height stays fixed.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setFont(pillFont());
    refresh();
}

void Pill::setFr(const QString& text)
{
    m_fr = text;
    refresh();
}

void Pill::setTone(Tone tone)
{
    m_tone = tone;
    // Tone only changes colours, so no updateGeometry() is needed.
    update();
}

QString Pill::shownText() const
{
    return bidi(quillmar::tr(m_fr));
}

Pill::Geometry Pill::parts() const
{
    return layout(rect(), shownText(), font(), hasIcon(m_icon), m_dot, layoutDirection());
}

QSize Pill::sizeHint() const
{
    return sizeFor(shownText(), font(), hasIcon(m_icon), m_dot);
}

QSize Pill::minimumSizeHint() const
{
    // The narrowest pill still shows the padding, the dot and icon, and a lone ellipsis.
    return sizeFor(QStringLiteral("…"), font(), hasIcon(m_icon), m_dot);
}

QFont Pill::pillFont()
{
    return fontPx(QApplication::font(), 12.5, QFont::DemiBold);
}

QSize Pill::sizeFor(const QString& shown, const QFont& font, bool hasIcon, bool dot)
{
    // Rounded up, so that the text drawn at this width is never cut.
    int w = 2 * kPadding + int(std::ceil(QFontMetricsF(font).horizontalAdvance(shown))) + 1;
    // Example: text 40.3 px wide gives 20 + 41 + 1 = 62; adding a dot makes 75, and adding an icon
    // too makes 95.
    if (dot)
        w += kDot + kGap;
    if (hasIcon)
        w += kIcon + kGap;
    return {w, kHeight};
}

Pill::Geometry Pill::layout(const QRect& rect, const QString& shown, const QFont& font, bool hasIcon, bool dot,
                            Qt::LayoutDirection direction)
{
    Geometry g;
    const QSize natural = sizeFor(shown, font, hasIcon, dot);
    // The capsule never grows past its natural width, so in a wider cell it hugs the leading edge
    // rather than stretching.
    const int width = qMin(natural.width(), rect.width());
    const int height = qMin(kHeight, rect.height());
    const bool rtl = direction == Qt::RightToLeft;
    // Centred vertically, for example a 30 px rect with a 24 px capsule starts 3 px down.
    const int top = rect.top() + (rect.height() - height) / 2;
    // In right-to-left the capsule's right edge is rect.right(), hence the +1 in the width
    // arithmetic.
    g.capsule = QRect(rtl ? rect.right() - width + 1 : rect.left(), top, width, height);

    // Walk from the leading edge: dot, icon, text.
    int pos = kPadding;
    auto place = [&](int w, int h) {
        // pos counts from the leading edge, so right-to-left mirrors each part from the capsule's
        // right side.
        const int x = rtl ? g.capsule.right() + 1 - pos - w : g.capsule.left() + pos;
        pos += w + kGap;
        return QRect(x, g.capsule.top() + (height - h) / 2, w, h);
    };
    if (dot)
        g.dot = place(kDot, kDot);
    if (hasIcon)
        g.icon = place(kIcon, kIcon);
    // The text gets what is left after the trailing padding. A 62 px pill without dot or icon
    // leaves 62 - 10 - 10 = 42 px. The value is clamped to zero when the rect is too narrow.
    const int textWidth = qMax(0, width - pos - kPadding);
    g.text = place(textWidth, height);
    g.shownText = QFontMetrics(font).elidedText(bidiForDisplay(shown), Qt::ElideRight, textWidth);
    return g;
}

void Pill::paint(QPainter* painter, const QRect& rect, const QString& shown, Tone tone, const QString& iconName,
                 bool dot, const QFont& font, Qt::LayoutDirection direction)
{
    const ToneColors colors = toneColors(tone);
    const Geometry g = layout(rect, shown, font, hasIcon(iconName), dot, direction);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colors.background);
    // Half the height as radius makes both ends semicircles.
    const qreal radius = g.capsule.height() / 2.0;
    painter->drawRoundedRect(QRectF(g.capsule), radius, radius);
    painter->setBrush(colors.foreground);
    if (!g.dot.isEmpty())
        painter->drawEllipse(QRectF(g.dot));
    if (!g.icon.isEmpty()) {
        // The icon is rendered at the device's pixel ratio so it stays sharp. A painter without a
        // device falls back to 1.0.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(g.icon, iconPixmap(iconName, colors.foreground, g.icon.width(), dpr));
    }
    painter->setPen(colors.foreground);
    painter->setFont(font);
    painter->setLayoutDirection(direction);
    painter->drawText(g.text, Qt::AlignCenter, g.shownText);
    // Restoring leaves a delegate's painter as it was given.
    painter->restore();
}

void Pill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(&p, rect(), shownText(), m_tone, m_icon, m_dot, font(), layoutDirection());
}

void Pill::changeEvent(QEvent* event)
{
    // Re-translates the accessible name and re-measures, since the shown text changes with the
    // language.
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

void Pill::refresh()
{
    setAccessibleName(quillmar::tr(m_fr));
    updateGeometry();
    update();
}

} // namespace quillmar
