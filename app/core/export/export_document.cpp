/*
 * Renders an ExportDocument two ways. exportCsv writes its title, heading, labelled lines, table,
 * totals and notes as CSV lines, with blank lines between the blocks. drawExportPdf paints the
 * same parts on PDF pages through ExportPainter, which keeps a running vertical position m_y that
 * each drawing step advances. room starts a new page when the next block would pass m_bottom, and
 * newPage draws the footer of the page it leaves. Layout is computed from the start edge, and x
 * and edge mirror it for right-to-left documents.
 */
#include "core/export/export_document.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "core/export/csv.h"
#include "core/export/pdf_page.h"
#include "core/failure.h"

namespace quillmar {

QByteArray exportCsv(const ExportDocument& document)
{
    CsvText csv;
    csv.line({document.title});
    for (const QString& line : document.heading)
        csv.line({line});
    if (!document.copyNote.isEmpty())
        csv.line({document.copyNote});
    // CSV rows use the written value, whereas the PDF draws the shown value.
    auto labelled = [&csv](const QList<ExportLine>& lines) {
        for (const ExportLine& line : lines)
            csv.line({line.label, line.value.written});
    };
    if (!document.lines.isEmpty()) {
        csv.blank();
        csv.line({document.labelTitle, document.valueTitle});
        labelled(document.lines);
    }
    if (document.table) {
        csv.blank();
        csv.line(document.table->titles);
        for (const QList<ExportCell>& row : document.table->rows) {
            QStringList fields;
            for (const ExportCell& cell : row)
                fields.append(cell.written);
            csv.line(fields);
        }
        // The empty note is written only when a table exists with no rows; when there is no table
        // at all, nothing is written.
        if (document.table->rows.isEmpty() && !document.emptyNote.isEmpty())
            csv.line({document.emptyNote});
    }
    if (!document.totals.isEmpty()) {
        csv.blank();
        labelled(document.totals);
    }
    for (const QString& note : document.notes)
        csv.line({note});
    return csv.bytes();
}

namespace {

const QColor kInk(33, 33, 33);
const QColor kGrey(97, 97, 97);
const QColor kIndigo(63, 81, 181);
const QColor kOrange(230, 120, 0);
const QColor kRule(210, 214, 222);
const QColor kBand(243, 244, 248);

constexpr qreal kMargin = 40;
constexpr qreal kCellPad = 4;
constexpr qreal kBody = 9;

/// Draws the document page after page, mirrored for a right-to-left reader.
class ExportPainter {
public:
    // The usable height stops 18 points above the bottom of the paint rectangle, leaving room for
    // the footer, which is drawn at m_bottom + 6.
    ExportPainter(const ExportDocument& document, QPdfWriter& writer, QPainter& painter)
        : m_doc(document),
          m_writer(writer),
          m_w(painter, writer.pageLayout().paintRect(QPageLayout::Point).width()),
          m_bottom(writer.pageLayout().paintRect(QPageLayout::Point).height() - 18)
    {}

    void draw()
    {
        heading();
        labelled(m_doc.lines, m_w.width());
        if (m_doc.table)
            table(*m_doc.table);
        if (!m_doc.totals.isEmpty()) {
            m_y += 10;
            // Totals form a block at most 320 points wide, set against the end edge.
            labelled(m_doc.totals, qMin(m_w.width(), 320.0), true);
        }
        for (const QString& note : m_doc.notes) {
            m_y += 8;
            text(note, 0, m_w.width(), 8.5, kGrey, false, ExportAlign::start);
        }
        // The last page gets its footer here; earlier pages got theirs from newPage.
        footer();
    }

private:
    /// The x of a box laid out from the start edge.
    qreal x(qreal start, qreal width) const { return m_doc.rightToLeft ? m_w.width() - start - width : start; }
    Qt::Alignment edge(ExportAlign align) const
    {
        // Example: ExportAlign::end aligns right in a left-to-right document, and the same value
        // aligns left in a right-to-left one.
        const bool right = (align == ExportAlign::end) != m_doc.rightToLeft;
        return right ? Qt::AlignRight : Qt::AlignLeft;
    }
    /// Draws a text block in a box measured from the start edge; returns its height.
    qreal text(const QString& value, qreal start, qreal width, qreal size, const QColor& color, bool bold,
               ExportAlign align, bool draw = true)
    {
        const qreal height =
            m_w.text(value, x(start, width), m_y, width, size, color, bold, true, draw, nullptr, edge(align));
        // With draw false, the height is only measured and m_y stays where it is.
        if (draw)
            m_y += height;
        return height;
    }
    qreal measure(const QString& value, qreal width, qreal size, bool bold)
    {
        return m_w.text(value, 0, 0, width, size, kInk, bold, true, false);
    }

    void newPage()
    {
        footer();
        m_writer.newPage();
        ++m_page;
        m_y = 0;
    }
    void room(qreal height)
    {
        // The m_y > 0 test stops a block taller than a page from forcing endless new pages: at the
        // top of a page, it is drawn anyway.
        if (m_y + height > m_bottom && m_y > 0)
            newPage();
    }
    void footer()
    {
        // Both newPage and draw call footer, so this guard keeps any page from getting two
        // footers. m_footerDrawn starts at 0, so page 1 gets exactly one.
        if (m_footerDrawn == m_page)
            return;
        m_footerDrawn = m_page;
        // The footer is drawn below m_bottom, and m_y is restored afterwards so the current
        // position is not disturbed.
        const qreal keep = m_y;
        m_y = m_bottom + 6;
        text(m_doc.title + QStringLiteral("  ·  ") + QString::number(m_page), 0, m_w.width(), 7.5, kGrey, false,
             ExportAlign::end);
        m_y = keep;
    }
    void rule(const QColor& color = kRule)
    {
        QPainter& p = m_w.painter();
        p.setPen(QPen(color, 0.8));
        p.drawLine(QPointF(0, m_y), QPointF(m_w.width(), m_y));
    }

    void heading()
    {
        const qreal width = m_w.width();
        if (!m_doc.heading.isEmpty()) {
            text(m_doc.heading.front(), 0, width, 16, kIndigo, true, ExportAlign::start);
            for (const QString& line : m_doc.heading.mid(1)) {
                m_y += 1;
                text(line, 0, width, 8.5, kGrey, false, ExportAlign::start);
            }
        }
        m_y += 12;
        text(m_doc.title, 0, width, 14, kInk, true, ExportAlign::start);
        if (!m_doc.copyNote.isEmpty()) {
            m_y += 3;
            text(m_doc.copyNote, 0, width, 9, kOrange, true, ExportAlign::start);
        }
        m_y += 8;
        rule(kIndigo);
        m_y += 10;
    }

    void labelled(const QList<ExportLine>& lines, qreal width, bool atEnd = false)
    {
        // atEnd sets the block against the end edge. Example: on a page 515 wide, a block 320 wide
        // starts 195 from the start edge.
        const qreal start = atEnd ? m_w.width() - width : 0;
        // The value column takes half the block but never more than 150 points; the label gets the
        // rest, minus an 8-point gap.
        const qreal valueWidth = qMin(150.0, width / 2);
        for (const ExportLine& line : lines) {
            if (line.dividerBefore) {
                m_y += 3;
                QPainter& p = m_w.painter();
                p.setPen(QPen(kRule, 0.8));
                p.drawLine(QPointF(x(start, width), m_y), QPointF(x(start, width) + width, m_y));
                m_y += 4;
            }
            const qreal size = line.heavy ? 10 : 9.5;
            const qreal labelHeight = measure(line.label, width - valueWidth - 8, size, line.heavy);
            const qreal valueHeight = measure(line.value.shown, valueWidth, size, true);
            // Both heights are measured before drawing, so room can move the whole line to a new
            // page.
            const qreal height = qMax(labelHeight, valueHeight);
            room(height + 4);
            const qreal top = m_y;
            text(line.label, start, width - valueWidth - 8, size, kInk, line.heavy, ExportAlign::start);
            // m_y is rewound so the value starts level with the label, then set past the taller of
            // the two plus 4.
            m_y = top;
            text(line.value.shown, start + width - valueWidth, valueWidth, size, kInk, true, ExportAlign::end);
            m_y = top + height + 4;
        }
    }

    /// Column widths: each column's widest text, the whole brought to the page's width.
    QList<qreal> widths(const ExportTable& t)
    {
        QList<qreal> natural;
        for (int c = 0; c < t.titles.size(); ++c) {
            qreal widest = m_w.advance(t.titles[c], kBody, true);
            for (const QList<ExportCell>& row : t.rows)
                if (c < row.size())
                    widest = qMax(widest, m_w.advance(row[c].shown, kBody));
            // Each column's natural width is its widest title or cell, capped at 220, plus both
            // paddings and 1 point.
            natural.append(qMin(widest, 220.0) + 2 * kCellPad + 1);
        }
        qreal sum = 0;
        for (qreal w : natural)
            sum += w;
        // Example: natural widths summing to 400 on a 500-point page give scale 1.25, so the last
        // column grows by 100. A sum of 1000 gives 0.5, and every column is halved.
        const qreal scale = sum > 0 ? m_w.width() / sum : 1;
        // Narrow tables keep their natural widths, the last column taking the rest.
        if (scale >= 1 && !natural.isEmpty()) {
            natural.last() += m_w.width() - sum;
            return natural;
        }
        for (qreal& w : natural)
            w *= scale;
        return natural;
    }

    void tableRow(const QList<QString>& texts, const QList<ExportAlign>& aligns, const QList<qreal>& columns, bool bold,
                  const QColor* fill)
    {
        qreal height = 0;
        for (int c = 0; c < columns.size(); ++c)
            height = qMax(height, measure(texts.value(c), columns[c] - 2 * kCellPad, kBody, bold));
        height += 2 * kCellPad;
        room(height);
        if (fill)
            m_w.painter().fillRect(QRectF(0, m_y, m_w.width(), height), *fill);
        const qreal top = m_y;
        qreal start = 0;
        for (int c = 0; c < columns.size(); ++c) {
            // Drawing a cell advances m_y, so each column restarts at the row's top plus padding.
            m_y = top + kCellPad;
            text(texts.value(c), start + kCellPad, columns[c] - 2 * kCellPad, kBody, kInk, bold,
                 aligns.value(c, ExportAlign::start));
            start += columns[c];
        }
        m_y = top + height;
    }

    void tableHead(const ExportTable& t, const QList<qreal>& columns)
    {
        tableRow(t.titles, t.aligns, columns, true, &kBand);
        rule();
    }

    void table(const ExportTable& t)
    {
        if (t.rows.isEmpty()) {
            if (!m_doc.emptyNote.isEmpty())
                text(m_doc.emptyNote, 0, m_w.width(), 10, kGrey, false, ExportAlign::start);
            return;
        }
        m_y += 6;
        const QList<qreal> columns = widths(t);
        tableHead(t, columns);
        for (int r = 0; r < t.rows.size(); ++r) {
            QList<QString> texts;
            for (const ExportCell& cell : t.rows[r])
                texts.append(cell.shown);
            // The page number is noted before room, so a page break shows up as a change and the
            // titles can be redrawn.
            const int page = m_page;
            // A row that does not fit starts a new page under the titles again.
            qreal height = 0;
            // The row is measured here as well as in tableRow, because room must run before the
            // titles are redrawn; tableRow's own room check then normally finds that the row fits.
            for (int c = 0; c < columns.size(); ++c)
                height = qMax(height, measure(texts.value(c), columns[c] - 2 * kCellPad, kBody, false));
            room(height + 2 * kCellPad);
            if (m_page != page)
                tableHead(t, columns);
            tableRow(texts, t.aligns, columns, false, nullptr);
            rule();
        }
    }

    const ExportDocument& m_doc;
    QPdfWriter& m_writer;
    pdf::PageWriter m_w;
    qreal m_bottom;
    qreal m_y = 0;
    int m_page = 1;
    int m_footerDrawn = 0;
};

} // namespace

void drawExportPdf(const ExportDocument& document, const QString& file)
{
    // More than five columns switches the page to landscape; a document without a table stays
    // portrait.
    const bool wide = document.table && document.table->titles.size() > 5;
    pdf::writePdf(file, document.title, wide ? QPageLayout::Landscape : QPageLayout::Portrait, kMargin,
                  [&document](QPdfWriter& writer, QPainter& p) { ExportPainter(document, writer, p).draw(); });
}

} // namespace quillmar
