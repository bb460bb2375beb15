/*
 * Builds what the fines list shows while operations wait in the outbox. That covers the kind and
 * status label tables, provisional rows for queued notices, and server rows with queued updates
 * laid over them. Both row builders group the queued "fine.update" items by fine id through
 * updatesById and apply them with withUpdates in queue order, so the last update of a field wins.
 * The added "_queued" field marks a row with unsent changes and holds the status they will leave.
 */
#include "ui/screens/fines/fine_rows.h"

#include "core/values.h"

using namespace Qt::StringLiterals;

namespace quillmar::fines {

namespace {

// Linear search in table order. An unknown code comes back unchanged, so it still shows as its own
// text.
QString labelIn(const CodeLabels& table, const QString& code)
{
    for (const auto& [value, label] : table)
        if (value == code)
            return label;
    return code;
}

/// `row` with the queued updates of its id applied, in queue order.
QJsonObject withUpdates(QJsonObject row, const QList<const OutboxItem*>& updates)
{
    for (const OutboxItem* item : updates) {
        for (const char* key : {"status", "contract_id", "customer_id", "notes"})
            if (item->body.contains(QLatin1String(key)))
                row.insert(QLatin1String(key), item->body.value(QLatin1String(key)));
        // Every update marks the row: with its own status when it sends one, otherwise with the
        // status the row has at that point, which an earlier update may already have set.
        if (item->body.contains(u"status"_s))
            row.insert(u"_queued"_s, item->body.value(u"status"_s));
        else
            row.insert(u"_queued"_s, row.value(u"status"_s));
    }
    return row;
}

QHash<QString, QList<const OutboxItem*>> updatesById(const QList<OutboxItem>& items)
{
    QHash<QString, QList<const OutboxItem*>> byId;
    for (const OutboxItem& item : items)
        if (item.kind == kUpdateKind)
            byId[fineIdOf(item)].append(&item);
    return byId;
}

} // namespace

const CodeLabels& fineKinds()
{
    static const CodeLabels table = {{u"radar"_s, u"Radar"_s},
                                     {u"stationnement"_s, u"Stationnement"_s},
                                     {u"feu_rouge"_s, u"Feu rouge"_s},
                                     {u"autre"_s, u"Autre"_s}};
    return table;
}

const CodeLabels& fineStatuses()
{
    static const CodeLabels table = {{u"a_traiter"_s, u"À traiter"_s},
                                     {u"designe"_s, u"Conducteur désigné"_s},
                                     {u"paye_client"_s, u"Payée par le client"_s},
                                     {u"refacture"_s, u"Refacturée"_s},
                                     {u"conteste"_s, u"Contestée"_s}};
    return table;
}

QString kindLabel(const QString& code)
{
    return labelIn(fineKinds(), code);
}

std::pair<QString, Tone> statusOf(const QString& code)
{
    static const QHash<QString, Tone> tones = {{u"a_traiter"_s, Tone::warning},
                                               {u"designe"_s, Tone::info},
                                               {u"paye_client"_s, Tone::success},
                                               {u"refacture"_s, Tone::success},
                                               {u"conteste"_s, Tone::danger}};
    return {labelIn(fineStatuses(), code), tones.value(code, Tone::neutral)};
}

QString fineIdOf(const OutboxItem& item)
{
    // An update naming its fine in the body wins; otherwise the id comes from the path's query.
    return item.body.contains(u"id"_s) ? textOf(item.body, "id") : pathQueryId(item.path);
}

QList<QJsonObject> pendingFineRows(const QList<OutboxItem>& items, const QHash<QString, QJsonObject>& cars)
{
    const auto updates = updatesById(items);
    QList<QJsonObject> rows;
    for (const OutboxItem& item : items) {
        if (item.kind != kCreateKind || !item.localRef)
            continue;
        const QJsonObject& b = item.body;
        // An unknown car gives an empty object, so plate and car are empty. The car text is
        // trimmed so that a missing brand or model leaves no stray space.
        const QJsonObject car = cars.value(textOf(b, "car_id"));
        // kind and status fall back to "radar" and "a_traiter" when the body lacks them or holds
        // no string there.
        QJsonObject row{{u"id"_s, u"local:"_s + *item.localRef},
                        {u"_ref"_s, *item.localRef},
                        {u"car_id"_s, b.value(u"car_id"_s)},
                        {u"plate"_s, textOf(car, "registration_number")},
                        {u"car"_s, (textOf(car, "brand") + u' ' + textOf(car, "model")).trimmed()},
                        {u"occurred_at"_s, b.value(u"occurred_at"_s)},
                        {u"place"_s, textOf(b, "place")},
                        {u"kind"_s, b.value(u"kind"_s).toString(u"radar"_s)},
                        {u"amount"_s, numberValue(b.value(u"amount"_s))},
                        {u"reference"_s, textOf(b, "reference")},
                        {u"notes"_s, textOf(b, "notes")},
                        {u"status"_s, b.value(u"status"_s).toString(u"a_traiter"_s)}};
        // Links are copied only when present, so a notice queued without a contract stays unlinked
        // instead of holding a null value.
        for (const char* key : {"contract_id", "customer_id"})
            if (b.contains(QLatin1String(key)))
                row.insert(QLatin1String(key), b.value(QLatin1String(key)));
        // prepend puts the most recently queued notice first. The updates applied are those whose
        // fine id is "local:" + reference.
        rows.prepend(withUpdates(row, updates.value(textOf(row, "id"))));
    }
    return rows;
}

QList<QJsonObject> applyQueuedUpdates(QList<QJsonObject> rows, const QList<OutboxItem>& items)
{
    const auto updates = updatesById(items);
    if (updates.isEmpty())
        return rows;
    for (QJsonObject& row : rows)
        if (const auto found = updates.constFind(textOf(row, "id")); found != updates.cend())
            row = withUpdates(row, *found);
    return rows;
}

QHash<QString, double> chargedBackByContract(const QList<QJsonObject>& fines)
{
    QHash<QString, double> sums;
    for (const QJsonObject& fine : fines)
        if (textOf(fine, "status") == QLatin1String("refacture") && !textOf(fine, "contract_id").isEmpty())
            sums[textOf(fine, "contract_id")] += numberOf(fine.value(u"amount"_s));
    return sums;
}

} // namespace quillmar::fines
