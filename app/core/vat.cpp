/*
 * Does centime arithmetic for VAT at 20 % and for line totals, with every rounding going through
 * divRound, and parses typed amounts into centimes.
 */
#include "core/vat.h"

#include <QRegularExpression>

#include "core/values.h"

namespace quillmar::vat {

qint64 divRound(qint64 num, qint64 den)
{
    const qint64 q = num / den;
    const qint64 r = num % den;
    // A remainder of at least half the divisor moves the result away from zero: 7/4 gives 2 and
    // -5/2 gives -3.
    if (2 * (r < 0 ? -r : r) >= den)
        return num < 0 ? q - 1 : q + 1;
    return q;
}

qint64 included(qint64 ttc)
{
    return ttc - divRound(ttc * 10, 12);
}

qint64 added(qint64 ht)
{
    return divRound(ht * 20, 100);
}

qint64 lineTotal(qint64 quantityHundredths, qint64 unitPrice)
{
    return divRound(quantityHundredths * unitPrice, 100);
}

std::optional<qint64> cents(const QJsonValue& value)
{
    // A JSON number is read through its shortest text ("250.5"), never through
    // a binary fraction.
    const QString text = recordText(value).trimmed();
    static const QRegularExpression re(QStringLiteral("^(\\d{1,10})(?:[.,](\\d{1,2}))?$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // A missing decimal group pads to "00": "12,5" gives 1250 and "300" gives 30000.
    return m.captured(1).toLongLong() * 100 + m.captured(2).leftJustified(2, QLatin1Char('0')).toLongLong();
}

double dirhams(qint64 cents)
{
    return double(cents) / 100.0;
}

} // namespace quillmar::vat
