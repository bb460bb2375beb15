/*
 * Writes CSV text for the exports. appendCsvField quotes each field and adds an apostrophe to text
 * a spreadsheet would read as a formula. CsvText joins fields with ";" after a leading byte-order
 * mark, and csvAmount formats numbers with a decimal comma.
 */
#include "core/export/csv.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

/// "+1250.50", "-12 000,5", "+212 6 12 34 56 78": a sign, a digit, then digits
/// and spaces, and at most one decimal part.
bool signedPlainNumber(QStringView text)
{
    const auto digit = [&](qsizetype at) { return text[at] >= u'0' && text[at] <= u'9'; };
    if (text.size() < 2 || (text[0] != u'+' && text[0] != u'-') || !digit(1))
        return false;
    qsizetype i = 2;
    // After the sign and the first digit, ordinary spaces, no-break spaces (U+00A0) and narrow
    // no-break spaces (U+202F) are accepted as grouping.
    while (i < text.size() && (digit(i) || text[i] == u' ' || text[i] == QChar(0x00A0) || text[i] == QChar(0x202F)))
        ++i;
    if (i < text.size() && (text[i] == u'.' || text[i] == u',')) {
        const qsizetype fraction = ++i;
        while (i < text.size() && digit(i))
            ++i;
        // The separator must be followed by at least one digit: "+12," fails and so gets the
        // apostrophe. "+1.5.2" also fails, because text remains after the fraction.
        if (i == fraction)
            return false;
    }
    return i == text.size();
}

} // namespace

void appendCsvField(QString& out, const QString& text)
{
    out += QLatin1Char('"');
    if (!text.isEmpty()) {
        const QChar first = text.front();
        const bool formula = first == QLatin1Char('=') || first == QLatin1Char('@') || first == QLatin1Char('\t')
            || first == QLatin1Char('\r')
            || ((first == QLatin1Char('+') || first == QLatin1Char('-')) && !signedPlainNumber(text));
        if (formula)
            out += QLatin1Char('\'');
    }
    if (text.contains(QLatin1Char('"'))) {
        QString doubled = text;
        out += doubled.replace(QLatin1Char('"'), u"\"\""_s);
    } else {
        out += text;
    }
    out += QLatin1Char('"');
}

QString csvField(const QString& text)
{
    QString out;
    appendCsvField(out, text);
    return out;
}

CsvText::CsvText()
{
    m_text += QChar(0xFEFF);
}

void CsvText::line(const QStringList& fields)
{
    bool first = true;
    for (const QString& field : fields) {
        if (!first)
            m_text += QLatin1Char(';');
        first = false;
        appendCsvField(m_text, field);
    }
    m_text += QLatin1Char('\n');
}

void CsvText::blank()
{
    m_text += QLatin1Char('\n');
}

QString csvAmount(double amount)
{
    QString text = QString::number(amount, 'f', 2);
    // Small negatives such as -0.001 round to "-0.00", which is written as 0,00 instead of a
    // negative zero.
    if (text == QLatin1String("-0.00"))
        text = u"0.00"_s;
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace quillmar
