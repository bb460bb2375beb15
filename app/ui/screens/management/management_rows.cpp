/*
 * Adjusts the management lists' rows for operations waiting in the outbox: provisional stock items
 * for queued additions, decided reviews dropped, notifications marked read, and stock quantities
 * moved. The three adjusters skip operations set aside for resolution and return their input rows
 * as they are when nothing applies. Also gives a rating's star text and the newest numeric id.
 */
#include "ui/screens/management/management_rows.h"

#include <QHash>
#include <algorithm>
#include <optional>

#include "core/values.h"
#include "i18n.h"

using namespace Qt::StringLiterals;

namespace quillmar {

QList<QJsonObject> pendingStockRows(const QList<OutboxItem>& items)
{
    QList<QJsonObject> rows;
    for (const OutboxItem& item : items) {
        if (item.kind != QLatin1String("stock.add_item"))
            continue;
        const QJsonObject& b = item.body;
        // Quantity and unit price are read as text, then turned into numbers. The provisional item
        // has no id, a minimum of 0, and is not flagged low.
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
            decided.insert(pathQueryId(item.path));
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
            // A body without a numeric up_to_id marks every row read. With several read-alls the
            // largest bound wins, e.g. 40 and 55 give 55.
            if (!ok)
                all = true;
            else if (!allUpTo || id > *allUpTo)
                allUpTo = id;
        } else if (item.kind == QLatin1String("notification.read")) {
            read.insert(pathQueryId(item.path));
        }
    }
    if (read.isEmpty() && !all && !allUpTo)
        return rows;
    QList<QJsonObject> out = rows;
    for (QJsonObject& row : out) {
        bool ok = false;
        const qint64 id = textOf(row, "id").toLongLong(&ok);
        // A row is read when everything is, when its own read is queued, or when its numeric id is
        // at most the bound. With a bound of 55, id "12" is read, while id "abc" can only be
        // marked by the first two rules.
        if (all || read.contains(textOf(row, "id")) || (allUpTo && ok && id <= *allUpTo))
            row.insert(u"read"_s, true);
    }
    return out;
}

QString starsText(const QJsonValue& rating)
{
    // The rating is clamped to 0..5 and truncated. For example, 3.7 gives three of the first
    // character and two of the second, five in all.
    const int stars = int(std::clamp(numberOf(rating), 0.0, 5.0));
    const QString shown = QString(stars, QChar(0x2605)) + QString(5 - stars, QChar(0x2606));
    // Right to left, the stars fill from the right: a right-to-left isolate.
    return isAr() ? QChar(0x2067) + shown + QChar(0x2069) : shown;
}

QString newestId(const QList<QJsonObject>& rows)
{
    std::optional<qint64> newest;
    for (const QJsonObject& row : rows) {
        bool ok = false;
        const qint64 id = textOf(row, "id").toLongLong(&ok);
        // Ids compare as numbers, so "10" is newer than "9". Ids that are not integers are
        // ignored; with none left, the result is an empty string.
        if (ok && (!newest || id > *newest))
            newest = id;
    }
    return newest ? QString::number(*newest) : QString();
}

QList<QJsonObject> withQueuedMovements(const QList<QJsonObject>& rows, const QList<OutboxItem>& items)
{
    QHash<QString, double> moves;
    for (const OutboxItem& item : items) {
        if (item.status == OutboxStatus::needsResolution || item.kind != QLatin1String("stock.movement"))
            continue;
        const double quantity = numberOf(item.body.value(u"quantity"_s));
        const bool out = textOf(item.body, "type") == QLatin1String("sortie");
        // Movements of one item add up, and a "sortie" counts as negative: +5, then a sortie of 2,
        // gives +3.
        moves[textOf(item.body, "item_id")] += out ? -quantity : quantity;
    }
    if (moves.isEmpty())
        return rows;
    QList<QJsonObject> out = rows;
    for (QJsonObject& row : out) {
        const auto it = moves.constFind(textOf(row, "id"));
        if (it == moves.cend())
            continue;
        // The net change is added to the shown quantity and the row is flagged _moving.
        row.insert(u"quantity"_s, numberValue(QJsonValue(numberOf(row.value(u"quantity"_s)) + *it)));
        row.insert(u"_moving"_s, true);
    }
    return out;
}

} // namespace quillmar
