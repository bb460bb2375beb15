#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "quillmar_export.h"

namespace quillmar {

// A view made ready to leave the program: texts already in the reader's
// language, each value with what it shows and what a spreadsheet gets. One
// document gives the CSV file and the locally drawn PDF.

/// Where a value sits in its column, in reading order.
enum class ExportAlign {
    start,
    end
};

struct QUILLMAR_EXPORT ExportCell {
    QString shown;   ///< as on screen and in the PDF ("1 250,50 DH", "07/03/2025")
    QString written; ///< in the CSV (an amount as a number: "1250,50")
    ExportAlign align = ExportAlign::start;
};

/// A labelled value (the summary's and the VAT statement's lines, the totals).
struct QUILLMAR_EXPORT ExportLine {
    QString label;
    ExportCell value;
    bool heavy = false;
    bool dividerBefore = false;
};

struct QUILLMAR_EXPORT ExportTable {
    QStringList titles;
    QList<ExportAlign> aligns; ///< one per column; a title stands where its values stand
    QList<QList<ExportCell>> rows;
};

struct QUILLMAR_EXPORT ExportDocument {
    QString title;            ///< "Journal des achats — Juin 2025"
    QStringList heading;      ///< the agency's name, then its details
    QString copyNote;         ///< "Copie hors ligne du …" when made from the cached copy
    bool rightToLeft = false; ///< the reader's direction (Arabic)
    QString labelTitle;       ///< CSV titles of the labelled lines
    QString valueTitle;
    QList<ExportLine> lines; ///< before the table
    std::optional<ExportTable> table;
    QString emptyNote;        ///< shown instead of a table without rows
    QList<ExportLine> totals; ///< after the table
    QStringList notes;
};

/// The CSV file of the document: the title, heading and copy note first, one
/// field per line; then the labelled lines, the table and the totals, blank
/// lines between the parts. Fields as `CsvText` writes them.
QUILLMAR_EXPORT QByteArray exportCsv(const ExportDocument& document);

/// Draws the document as a PDF (A4, landscape when the table has more than
/// five columns; pages added as the table needs, its titles repeated), fonts
/// embedded, mirrored for a right-to-left reader. Raises `Failure` when the
/// file cannot be written.
QUILLMAR_EXPORT void drawExportPdf(const ExportDocument& document, const QString& file);

} // namespace quillmar
