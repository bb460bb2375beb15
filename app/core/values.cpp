/*
 * Turns server record values, which may be JSON numbers, texts with a point or a comma, or
 * missing, into text, double, two-decimal text or a JSON number. Each reader goes through
 * recordText, so null and missing give the same answer.
 */
#include "values.h"

#include <QRegularExpression>

#include "http.h"

namespace quillmar {

QString recordText(const QJsonValue& value)
{
    return value.isNull() || value.isUndefined() ? QString() : jsonText(value);
}

QString textOf(const QJsonObject& row, const char* key)
{
    return recordText(row.value(QLatin1String(key)));
}

QString textOf(const QJsonObject& row, const QString& key)
{
    return recordText(row.value(key));
}

double numberOf(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isNull() || value.isUndefined())
        return 0;
    bool ok = false;
    // The text is trimmed and a comma becomes a point before parsing, so "12,5" gives 12.5; a text
    // that does not parse gives 0.
    const double d = recordText(value).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? d : 0;
}

QString plainNumber(const QJsonValue& value)
{
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        number = value.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok)
            return {};
    } else {
        return {};
    }
    // Formatting with 'f' and 2 always leaves a point, so the pattern strips only decimals:
    // "1500.50" becomes "1500.5" and "1500.00" becomes "1500".
    static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
    return QString::number(number, 'f', 2).remove(trailingZeros);
}

QJsonValue numberValue(const QJsonValue& value)
{
    const QString text = recordText(value).trimmed();
    bool ok = false;
    const qint64 whole = text.toLongLong(&ok);
    if (ok)
        return whole;
    // No comma is swapped here, so "12,5" fails both reads and gives 0.
    const double decimal = text.toDouble(&ok);
    return ok ? decimal : 0;
}

} // namespace quillmar
