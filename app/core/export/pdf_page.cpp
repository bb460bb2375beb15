/*
 * Sets up the fonts and text drawing that the locally drawn PDFs share, and writes the PDF file
 * itself. fonts() registers the font files with the font database and keeps their family names.
 * PageWriter::font() picks from those names, and text() and advance() lay text out in that font on
 * the painter's device, so what is measured matches what is drawn. writePdf() opens the file, sets
 * up a 72 dpi A4 writer and hands a painter to the caller's drawing callback; the file is
 * committed only after drawing ends.
 */
#include "core/export/pdf_page.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>

#include "core/failure.h"

namespace quillmar::pdf {

namespace {

// Registers one font file and answers its first family name, or an empty string when the file
// could not be loaded or names no family.
QString familyOf(const QString& file)
{
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    return families.isEmpty() ? QString() : families.first();
}

} // namespace

const Fonts& fonts()
{
    static const Fonts fonts = [] {
        Fonts f;
        f.main = familyOf(QStringLiteral(":/fonts/Inter_400Regular.ttf"));
        familyOf(QStringLiteral(":/fonts/Inter_700Bold.ttf"));
        // The system's Arial when present (Windows), else the embedded Arabic font.
        const QString windir =
            qEnvironmentVariableIsSet("WINDIR") ? qEnvironmentVariable("WINDIR") : QStringLiteral("C:/Windows");
        const QString arial = QDir::fromNativeSeparators(windir) + QStringLiteral("/Fonts/arial.ttf");
        // When the system file exists but fails to load, familyOf gives an empty name, so the
        // embedded fallback below is used instead.
        if (QFileInfo::exists(arial))
            f.fallback = familyOf(arial);
        if (f.fallback.isEmpty()) {
            f.fallback = familyOf(QStringLiteral(":/fonts/Cairo_400Regular.ttf"));
            familyOf(QStringLiteral(":/fonts/Cairo_700Bold.ttf"));
        }
        return f;
    }();
    return fonts;
}

bool hasArabic(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return true;
    return false;
}

QFont PageWriter::font(qreal size, bool bold, bool rtl) const
{
    QFont f;
    const Fonts& families = fonts();
    if (rtl) {
        f.setFamilies({families.fallback});
    } else {
        f.setFamilies({families.main, families.fallback});
        // Latin needs no shaping; the main font's contextual forms (":" and "-"
        // between figures) would otherwise be written without their characters.
        f.setStyleStrategy(QFont::PreferNoShaping);
    }
    f.setPointSizeF(size);
    f.setBold(bold);
    f.setKerning(true);
    return f;
}

qreal PageWriter::text(const QString& text, qreal x, qreal y, qreal width, qreal size, const QColor& color, bool bold,
                       bool arabicAware, bool draw, qreal* ascent, Qt::Alignment align)
{
    // A text runs right to left only when the caller allows it and the text holds an Arabic
    // character; the same test makes font() give the fallback family alone.
    const bool rtl = arabicAware && hasArabic(text);
    QTextLayout layout(text, font(size, bold, rtl), m_p.device());
    QTextOption option;
    option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // Placed in the box as asked, whatever the run's direction.
    option.setAlignment((align & Qt::AlignRight ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    // A word longer than the width is broken anywhere rather than running past the box.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // Lines are stacked from 0, so the returned height is the sum of the line heights; with
        // draw false the call only measures.
        line.setPosition(QPointF(0, height));
        if (ascent && height == 0)
            *ascent = line.ascent();
        height += line.height();
    }
    layout.endLayout();
    if (draw) {
        m_p.setPen(color);
        layout.draw(&m_p, QPointF(x, y));
    }
    return height;
}

qreal PageWriter::advance(const QString& text, qreal size, bool bold) const
{
    // Uses the font that text() would choose with arabicAware true, so the width matches a
    // one-line draw of the same text.
    const QFontMetricsF metrics(font(size, bold, hasArabic(text)), m_p.device());
    return metrics.horizontalAdvance(text);
}

void writePdf(const QString& file, const QString& title, QPageLayout::Orientation orientation, qreal margin,
              const std::function<void(QPdfWriter&, QPainter&)>& draw)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw Failure(out.errorString());
    {
        QPdfWriter writer(&out);
        writer.setResolution(72); // one device unit = one point
        writer.setCreator(QStringLiteral("Quillmar Desktop"));
        writer.setTitle(title);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), orientation,
                                         QMarginsF(margin, margin, margin, margin), QPageLayout::Point));
        QPainter p;
        if (!p.begin(&writer))
            throw Failure(QStringLiteral("PDF"));
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        draw(writer, p);
        p.end();
    }
    if (!out.commit())
        throw Failure(out.errorString());
}

} // namespace quillmar::pdf
