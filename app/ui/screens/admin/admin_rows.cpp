#include "ui/screens/admin/admin_rows.h"

#include "core/values.h"
#include "i18n.h"

using namespace Qt::StringLiterals;

namespace quillmar {

bool flagOn(const QJsonValue& value)
{
    return value.isBool() ? value.toBool() : value.isDouble() && value.toDouble() == 1;
}

QList<QJsonObject> pendingStaffRows(const QList<OutboxItem>& items)
{
    QList<QJsonObject> rows;
    for (const OutboxItem& item : items) {
        if (item.kind != QLatin1String("staff.create"))
            continue;
        QJsonObject row = item.body;
        if (textOf(row, "status").isEmpty())
            row.insert(u"status"_s, u"actif"_s);
        rows.append(row);
    }
    return rows;
}

QString adjustmentText(const QJsonObject& season)
{
    const double value = numberOf(season.value(u"adjustment_value"_s));
    const QString number = plainNumber(QJsonValue(value));
    const QString signed_ = (value > 0 ? u"+"_s : QString()) + (number.isEmpty() ? u"0"_s : number);
    // An amount keeps its sign on its side inside an Arabic line; "+15 %" is one left-to-right piece.
    if (textOf(season, "adjustment_type") == QLatin1String("fixed"))
        return bidi(signed_) + QLatin1Char(' ') + moneyUnit();
    return signed_ + u" %"_s;
}

} // namespace quillmar
