#pragma once

#include <QColor>
#include <QFont>
#include <QPageLayout>
#include <QString>
#include <functional>

#include "quillmar_export.h"

class QPainter;
class QPdfWriter;

namespace quillmar::pdf {

// What the locally drawn PDFs share: their fonts and the writing of text
// blocks in points, Arabic set right to left.

/// The document's fonts, embedded in the files drawn with them.
struct Fonts {
    QString main;     ///< document font (regular and bold): Inter
    QString fallback; ///< right-to-left texts and glyphs the main font lacks
};
/// Loaded once: Inter, and Windows' Arial when present, else the embedded Cairo.
QUILLMAR_EXPORT const Fonts& fonts();

/// True when the text holds a character of the Arabic block (U+0600–U+06FF).
QUILLMAR_EXPORT bool hasArabic(const QString& text);

/// Writes text blocks on a page, in points.
class QUILLMAR_EXPORT PageWriter {
public:
    PageWriter(QPainter& painter, qreal width) : m_p(painter), m_width(width) {}

    /// A font of the document: the main font with the fallback for missing
    /// glyphs, or the fallback alone for a right-to-left text.
    QFont font(qreal size, bool bold = false, bool rtl = false) const;

    /// Lays `text` out in `width` (wrapped) and draws it at (x, y) unless
    /// `draw` is false. Arabic texts run right to left in the fallback font.
    /// `align` places the lines in their box (`Qt::AlignLeft` or
    /// `Qt::AlignRight`, absolute). Returns the height used and, in `ascent`,
    /// the first line's ascent.
    qreal text(const QString& text, qreal x, qreal y, qreal width, qreal size, const QColor& color, bool bold = false,
               bool arabicAware = true, bool draw = true, qreal* ascent = nullptr, Qt::Alignment align = Qt::AlignLeft);

    /// The width of `text` on one line.
    qreal advance(const QString& text, qreal size, bool bold = false) const;

    qreal width() const { return m_width; }
    QPainter& painter() { return m_p; }

private:
    QPainter& m_p;
    qreal m_width;
};

/// Writes one PDF file (replacing any earlier one only once it is whole): an
/// A4 writer at 72 dpi (one unit = one point) with `title` and `orientation`,
/// `margin` points on every side, and a painter for `draw`. Fonts are
/// embedded. Raises `Failure` when the file cannot be written.
QUILLMAR_EXPORT void writePdf(const QString& file, const QString& title, QPageLayout::Orientation orientation,
                              qreal margin, const std::function<void(QPdfWriter&, QPainter&)>& draw);

} // namespace quillmar::pdf
