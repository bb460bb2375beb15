/*
 * Builds a key-figure card: an accent-tinted icon tile on the left, and beside it a column with
 * the label on top and the value with its suffix at the bottom. `setValue` is the one path that
 * fills the value and suffix texts and the card's accessible name. The constructor calls it last,
 * so the first value is shown the same way as later ones.
 */
#include "ui/widgets/kpi.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "i18n.h"
#include "theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/text.h"

namespace quillmar {

namespace {

/// The accent-tinted square holding the icon.
class IconTile : public QWidget {
public:
    IconTile(const QString& iconName, const QColor& accent, QWidget* parent)
        : QWidget(parent), m_icon(iconName), m_accent(accent)
    {
        // A fixed 48-pixel square keeps the rounded corners and the centred icon at constant
        // positions.
        setFixedSize(48, 48);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_accent;
        // The accent at 13% opacity gives a pale tile in the same colour as the icon drawn on it.
        fill.setAlphaF(0.13);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
        const int s = 24;
        // Centres a 24-pixel square: in the 48-pixel tile that is (48 - 24) / 2 = 12 pixels in
        // from each edge.
        const QRect r((width() - s) / 2, (height() - s) / 2, s, s);
        // Rendered at the device pixel ratio, so at ratio 2 the 24-pixel icon is drawn from 48 by
        // 48 device pixels.
        p.drawPixmap(r, iconPixmap(m_icon, m_accent, s, devicePixelRatioF()));
    }

private:
    QString m_icon;
    QColor m_accent;
};

} // namespace

Kpi::Kpi(const QString& label, const QString& value, const QString& iconName, const QColor& accent,
         const QString& suffix, QWidget* parent)
    : Card(parent), m_label(new Text(label, this)), m_value(new Text(QString(), this)), m_suffix(new Text(suffix, this))
{
    // Fixed height with an expanding width, so cards placed side by side share the width but keep
    // one height.
    setFixedHeight(124);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(14);
    auto* tile = new IconTile(iconName, accent, this);
    // Top-aligned so the tile stays level with the label when the label wraps to its second line.
    row->addWidget(tile, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    m_label->setObjectName(QStringLiteral("kpiLabel"));
    m_label->setPixelSize(13, QFont::DemiBold);
    m_label->setColor(AppTheme::secondaryText);
    m_label->setMaxLines(2);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_label);
    // The stretch pushes the value row down to the bottom of the card.
    column->addStretch();

    auto* valueRow = new QHBoxLayout;
    valueRow->setSpacing(6);
    m_value->setObjectName(QStringLiteral("kpiValue"));
    m_value->setPixelSize(26, QFont::ExtraBold);
    m_value->setFont([&] {
        QFont f = m_value->font();
        // The heading family comes first; the body family serves as a fallback for glyphs the
        // heading font lacks.
        f.setFamilies({AppTheme::headingFamily(), AppTheme::bodyFamily()});
        return f;
    }());
    m_value->setShrinkToFit(true);
    m_value->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // Its natural width when there is room, less (drawn smaller) when there is not.
    m_value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_suffix->setObjectName(QStringLiteral("kpiSuffix"));
    m_suffix->setPixelSize(12.5, QFont::DemiBold);
    m_suffix->setColor(AppTheme::secondaryText);
    m_suffix->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // Bottom-aligned texts share a baseline once their descents match.
    const int descentGap = QFontMetrics(m_value->font()).descent() - QFontMetrics(m_suffix->font()).descent();
    // For example, a value descent of 7 and a suffix descent of 4 give the suffix a 3-pixel bottom
    // margin; qMax keeps the margin from going negative when the suffix descends further.
    m_suffix->setContentsMargins(0, 0, 0, qMax(0, descentGap));
    valueRow->addWidget(m_value, 0, Qt::AlignBottom);
    valueRow->addWidget(m_suffix, 0, Qt::AlignBottom);
    valueRow->addStretch(1);
    column->addLayout(valueRow);
    row->addLayout(column, 1);

    // The value text was created empty; this fills it and the accessible names.
    setValue(value, suffix);
}

void Kpi::setValue(const QString& value, const QString& suffix)
{
    // The value is already formatted: shown as it is, isolated in Arabic.
    m_value->setVerbatim(bidi(value));
    // Screen readers get the value exactly as passed in, not the text returned by `bidi`.
    m_value->setAccessibleName(value);
    m_suffix->setFr(suffix);
    // A hidden suffix takes no room in the row, so nothing is left after the value.
    m_suffix->setVisible(!suffix.isEmpty());
    setAccessibleName(quillmar::tr(m_label->fr()) + QStringLiteral(": ") + value
                      + (suffix.isEmpty() ? QString() : QLatin1Char(' ') + quillmar::tr(suffix)));
}

} // namespace quillmar
