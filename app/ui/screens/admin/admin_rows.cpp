#include "ui/screens/admin/admin_rows.h"

#include <QHash>
#include <QUrlQuery>

#include "core/values.h"
#include "i18n.h"

using namespace Qt::StringLiterals;

namespace quillmar {

QString pathQueryValue(const QString& path, const QString& key)
{
    const qsizetype q = path.indexOf(QLatin1Char('?'));
    if (q < 0)
        return {};
    return QUrlQuery(path.mid(q + 1)).queryItemValue(key, QUrl::FullyDecoded);
}

QSet<QString> queuedRecordIds(const QList<OutboxItem>& items, const QStringList& kinds, const QString& bodyKey)
{
    QSet<QString> ids;
    for (const OutboxItem& item : items) {
        if (item.status == OutboxStatus::needsResolution || !kinds.contains(item.kind))
            continue;
        QString id = pathQueryValue(item.path, u"id"_s);
        if (id.isEmpty() && !bodyKey.isEmpty())
            id = recordText(item.body.value(bodyKey));
        if (!id.isEmpty())
            ids.insert(id);
    }
    return ids;
}

QList<QJsonObject> markQueued(const QList<QJsonObject>& rows, const QSet<QString>& ids)
{
    if (ids.isEmpty())
        return rows;
    QList<QJsonObject> out = rows;
    for (QJsonObject& row : out)
        if (ids.contains(textOf(row, "id")))
            row.insert(QLatin1String(kQueuedMark), true);
    return out;
}

bool isQueued(const QJsonObject& row)
{
    return row.value(QLatin1String(kQueuedMark)).toBool();
}

bool flagOn(const QJsonValue& value)
{
    return value.isBool() ? value.toBool() : value.isDouble() && value.toDouble() == 1;
}

QList<QJsonObject> withQueuedEdits(const QList<QJsonObject>& rows, const QList<OutboxItem>& items, const QString& kind)
{
    QHash<QString, QJsonObject> edits;
    for (const OutboxItem& item : items) {
        if (item.status == OutboxStatus::needsResolution || item.kind != kind)
            continue;
        const QString id = pathQueryValue(item.path, u"id"_s);
        if (id.isEmpty())
            continue;
        QJsonObject& fields = edits[id];
        for (auto it = item.body.begin(); it != item.body.end(); ++it)
            fields.insert(it.key(), it.value());
    }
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

QList<QJsonObject> withQueuedMovements(const QList<QJsonObject>& rows, const QList<OutboxItem>& items)
{
    QHash<QString, double> moves;
    for (const OutboxItem& item : items) {
        if (item.status == OutboxStatus::needsResolution || item.kind != QLatin1String("stock.movement"))
            continue;
        const double quantity = numberOf(item.body.value(u"quantity"_s));
        const bool out = textOf(item.body, "type") == QLatin1String("sortie");
        moves[textOf(item.body, "item_id")] += out ? -quantity : quantity;
    }
    if (moves.isEmpty())
        return rows;
    QList<QJsonObject> out = rows;
    for (QJsonObject& row : out) {
        const auto it = moves.constFind(textOf(row, "id"));
        if (it == moves.cend())
            continue;
        row.insert(u"quantity"_s, numberValue(QJsonValue(numberOf(row.value(u"quantity"_s)) + *it)));
        row.insert(u"_moving"_s, true);
    }
    return out;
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

QList<QJsonObject> pendingStockRows(const QList<OutboxItem>& items)
{
    QList<QJsonObject> rows;
    for (const OutboxItem& item : items) {
        if (item.kind != QLatin1String("stock.add_item"))
            continue;
        const QJsonObject& b = item.body;
        rows.append({{u"name"_s, textOf(b, "name")},
                     {u"category"_s, textOf(b, "category")},
                     {u"quantity"_s, numberValue(textOf(b, "quantity"))},
                     {u"unit_price"_s, numberValue(textOf(b, "unit_price"))},
                     {u"min_quantity"_s, 0},
                     {u"low_stock"_s, false}});
    }
    return rows;
}

QList<QJsonObject> withoutDecidedReviews(const QList<QJsonObject>& rows, const QList<OutboxItem>& items)
{
    QSet<QString> decided;
    for (const OutboxItem& item : items)
        if (item.status != OutboxStatus::needsResolution && item.kind.startsWith(QLatin1String("review.")))
            decided.insert(pathQueryValue(item.path, u"id"_s));
    if (decided.isEmpty())
        return rows;
    QList<QJsonObject> out;
    for (const QJsonObject& row : rows)
        if (!decided.contains(textOf(row, "id")))
            out.append(row);
    return out;
}

QList<QJsonObject> withQueuedReads(const QList<QJsonObject>& rows, const QList<OutboxItem>& items)
{
    QSet<QString> read;
    std::optional<qint64> allUpTo;
    bool all = false;
    for (const OutboxItem& item : items) {
        if (item.status == OutboxStatus::needsResolution)
            continue;
        if (item.kind == QLatin1String("notification.read_all")) {
            // The newest id the user saw; without one, every row.
            const QString upTo = textOf(item.body, "up_to_id");
            bool ok = false;
            const qint64 id = upTo.toLongLong(&ok);
            if (!ok)
                all = true;
            else if (!allUpTo || id > *allUpTo)
                allUpTo = id;
        } else if (item.kind == QLatin1String("notification.read")) {
            read.insert(pathQueryValue(item.path, u"id"_s));
        }
    }
    if (read.isEmpty() && !all && !allUpTo)
        return rows;
    QList<QJsonObject> out = rows;
    for (QJsonObject& row : out) {
        bool ok = false;
        const qint64 id = textOf(row, "id").toLongLong(&ok);
        if (all || read.contains(textOf(row, "id")) || (allUpTo && ok && id <= *allUpTo))
            row.insert(u"read"_s, true);
    }
    return out;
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

QString starsText(const QJsonValue& rating)
{
    const int stars = int(std::clamp(numberOf(rating), 0.0, 5.0));
    return QString(stars, QChar(0x2605)) + QString(5 - stars, QChar(0x2606));
}

QString newestId(const QList<QJsonObject>& rows)
{
    std::optional<qint64> newest;
    for (const QJsonObject& row : rows) {
        bool ok = false;
        const qint64 id = textOf(row, "id").toLongLong(&ok);
        if (ok && (!newest || id > *newest))
            newest = id;
    }
    return newest ? QString::number(*newest) : QString();
}

} // namespace quillmar
