#include "core/export/csv.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quillmar {

QString csvField(const QString& text)
{
    static const QRegularExpression plainNumber(u"^[+-][0-9][0-9 \\x{00A0}\\x{202F}]*([.,][0-9]+)?$"_s);
    QString value = text;
    if (!value.isEmpty()) {
        const QChar first = value.front();
        const bool formula =
            first == QLatin1Char('=') || first == QLatin1Char('@') || first == QLatin1Char('\t')
            || first == QLatin1Char('\r')
            || ((first == QLatin1Char('+') || first == QLatin1Char('-')) && !plainNumber.match(value).hasMatch());
        if (formula)
            value.prepend(QLatin1Char('\''));
    }
    value.replace(QLatin1Char('"'), u"\"\""_s);
    return QLatin1Char('"') + value + QLatin1Char('"');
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
        m_text += csvField(field);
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
    if (text == QLatin1String("-0.00"))
        text = u"0.00"_s;
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace quillmar
