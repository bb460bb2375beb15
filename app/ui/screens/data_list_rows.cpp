/*
 * Turns the server's rows and the outbox into the rows a list shows, then answers searches without
 * rebuilding. rebuild keeps the outbox items not awaiting resolution, puts the provisional rows
 * first, adds the server rows (merged or as they are), and applies the row filter. It stores each
 * kept row's lower-cased search text at the same index, and the two matching functions read that
 * pair.
 */
#include "ui/screens/data_list_rows.h"

namespace quillmar {

void ListRows::rebuild(const RowRules& rules, const QList<QJsonObject>& serverRows, const QList<OutboxItem>& outbox)
{
    QList<OutboxItem> queued;
    queued.reserve(outbox.size());
    for (const OutboxItem& item : outbox)
        if (item.status != OutboxStatus::needsResolution)
            queued.append(item);

    QList<QJsonObject> rows;
    if (rules.pendingRows) {
        for (QJsonObject row : rules.pendingRows(queued)) {
            row.insert(QStringLiteral("_pending"), true);
            rows.append(row);
        }
    }
    if (rules.mergePending)
        rows.append(rules.mergePending(serverRows, queued));
    else
        rows.append(serverRows);

    m_rows.clear();
    m_search.clear();
    m_rows.reserve(rows.size());
    m_search.reserve(rows.size());
    for (const QJsonObject& row : rows) {
        if (rules.rowFilter && !rules.rowFilter(row))
            continue;
        m_rows.append(row);
        // m_search stays index-aligned with m_rows. Without a searchText callback every row gets
        // an empty text, so such rows match only an empty search.
        m_search.append(rules.searchText ? rules.searchText(row).toLower() : QString());
    }
}

QList<int> ListRows::matchingIndexes(const QString& search) const
{
    const QString needle = search.trimmed().toLower();
    QList<int> out;
    out.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        if (needle.isEmpty() || m_search[i].contains(needle))
            out.append(i);
    return out;
}

QList<QJsonObject> ListRows::matching(const QString& search) const
{
    QList<QJsonObject> out;
    for (int i : matchingIndexes(search))
        out.append(m_rows[i]);
    return out;
}

} // namespace quillmar
