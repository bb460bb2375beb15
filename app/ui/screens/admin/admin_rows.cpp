/*
 * Pure row helpers for the admin lists: they read loose JSON flags, lay queued edits over server
 * rows, build provisional staff rows from queued creations and format a season's adjustment.
 */
#include "ui/screens/admin/admin_rows.h"

#include <QHash>
#include <QUrlQuery>

#include "core/values.h"
#include "i18n.h"

using namespace Qt::StringLiterals;

namespace quillmar {

bool flagOn(const QJsonValue& value)
{
    // Only a JSON boolean or a number equal to 1 counts; the string "1" and any other number read
    // as off.
    return value.isBool() ? value.toBool() : value.isDouble() && value.toDouble() == 1;
}

QList<QJsonObject> withQueuedEdits(const QList<QJsonObject>& rows, const QList<OutboxItem>& items, const QString& kind)
{
    // Edits for one id merge key by key in queue order: bodies {a:1} then {a:2,b:3} for the same
    // id leave {a:2,b:3}.
    QHash<QString, QJsonObject> edits;
    for (const OutboxItem& item : items) {
        if (item.status == OutboxStatus::needsResolution || item.kind != kind)
            continue;
        const QString id = pathQueryId(item.path);
        if (id.isEmpty())
            continue;
        QJsonObject& fields = edits[id];
        for (auto it = item.body.begin(); it != item.body.end(); ++it)
            fields.insert(it.key(), it.value());
    }
    // With no edit, the input list comes back as it is and no row gets "_updating".
    if (edits.isEmpty())
        return rows;
    QList<QJsonObject> out = rows;
    for (QJsonObject& row : out) {
        const auto it = edits.constFind(textOf(row, "id"));
        if (it == edits.cend())
            continue;
        for (auto f = it->begin(); f != it->end(); ++f)
            row.insert(f.key(), f.value());
        row.insert(u"_updating"_s, true);
    }
    return out;
}

QList<QJsonObject> pendingStaffRows(const QList<OutboxItem>& items)
{
    QList<QJsonObject> rows;
    for (const OutboxItem& item : items) {
        // Only the kind is checked, so creations set aside still show as provisional rows.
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
    // A positive value gets "+"; zero and negatives get none, and an empty number text becomes
    // "0". Any type but "fixed" reads as a percentage.
    const QString signed_ = (value > 0 ? u"+"_s : QString()) + (number.isEmpty() ? u"0"_s : number);
    // An amount keeps its sign on its side inside an Arabic line; "+15 %" is one left-to-right piece.
    if (textOf(season, "adjustment_type") == QLatin1String("fixed"))
        return bidi(signed_) + QLatin1Char(' ') + moneyUnit();
    return signed_ + u" %"_s;
}

} // namespace quillmar
