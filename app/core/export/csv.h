#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "quillmar_export.h"

namespace quillmar {

// The program's CSV, as every export writes it: UTF-8 with a byte-order mark,
// ";" between fields, every field in double quotes, "\n" after each line.

/// One CSV field: enclosed in double quotes, inner quotes doubled. A text that
/// a spreadsheet would run as a formula (starting with "=", "@", a tab or a
/// carriage return, or with "+" or "-" not followed by a plain number) gets a
/// leading apostrophe so that it stays text; "+212 6 12 34 56 78" and
/// "-1250.50" stay as they are.
QUILLMAR_EXPORT QString csvField(const QString& text);
/// Appends `csvField(text)` to `out` without making it apart (long exports).
QUILLMAR_EXPORT void appendCsvField(QString& out, const QString& text);

/// A CSV text written line by line.
class QUILLMAR_EXPORT CsvText {
public:
    CsvText();
    /// Appends one line of fields.
    void line(const QStringList& fields);
    /// Appends a line with no field.
    void blank();
    /// The bytes of the file: UTF-8, byte-order mark first.
    QByteArray bytes() const { return m_text.toUtf8(); }

private:
    QString m_text;
};

/// An amount as a spreadsheet with the French conventions reads a number
/// (the ones its ";" separator goes with): two decimals after a comma, no
/// grouping, "-" for a negative amount: 1250.5 gives 1250,50.
QUILLMAR_EXPORT QString csvAmount(double amount);

} // namespace quillmar
