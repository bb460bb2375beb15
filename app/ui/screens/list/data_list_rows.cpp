#include "ui/screens/list/data_list_rows.h"

namespace quillmar {

void ListRows::rebuild(const RowRules& rules, const QList<QJsonObject>& serverRows, const QList<OutboxItem>& outbox)
{
    QList<OutboxItem> queued;
    queued.reserve(outbox.size());
    for (const OutboxItem& item : outbox)
        if (item.status != OutboxStatus::needsResolution)
            queued.append(item);

    QList<QJsonObject> pending;
    if (rules.pendingRows)
        pending = rules.pendingRows(queued);
    const QList<QJsonObject> merged = rules.mergePending ? rules.mergePending(serverRows, queued) : serverRows;

    std::vector<Entry> entries;
    entries.reserve(size_t(pending.size() + merged.size()));
    for (QJsonObject row : pending) {
        row.insert(QStringLiteral("_pending"), true);
        entries.push_back(Entry{std::move(row), {}, false, {}, false});
    }
    // A server row equal to the one at its place last time keeps its search
    // text and key, when it has them (rows the merge left alone share their
    // data with the last ones, so the test is cheap for them).
    const bool sameSearch = !m_searchText == !rules.searchText;
    for (qsizetype j = 0; j < merged.size(); ++j) {
        const size_t before = size_t(m_pendingCount + j);
        if (sameSearch && before < m_entries.size() && (m_entries[before].searched || m_entries[before].keyed)
            && m_entries[before].row == merged[j])
            entries.push_back(std::move(m_entries[before]));
        else
            entries.push_back(Entry{merged[j], {}, false, {}, false});
    }
    m_entries = std::move(entries);
    m_pendingCount = int(pending.size());
    m_searchText = rules.searchText;

    m_kept.clear();
    m_rows.clear();
    m_kept.reserve(qsizetype(m_entries.size()));
    m_rows.reserve(qsizetype(m_entries.size()));
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (rules.rowFilter && !rules.rowFilter(m_entries[i].row))
            continue;
        m_kept.append(int(i));
        m_rows.append(m_entries[i].row);
    }
}

const QString& ListRows::searchOf(int entry) const
{
    Entry& e = m_entries[size_t(entry)];
    if (!e.searched) {
        e.search = m_searchText ? m_searchText(e.row).toLower() : QString();
        e.searched = true;
    }
    return e.search;
}

QJsonValue ListRows::rowKey(const QJsonObject& row)
{
    const QJsonValue id = row.value(QLatin1String("id"));
    if (id.isString() || id.isDouble())
        return id;
    const QJsonValue ref = row.value(QLatin1String("_ref"));
    return ref.isString() ? QJsonValue(QStringLiteral("local:") + ref.toString()) : QJsonValue(QJsonValue::Undefined);
}

QList<QJsonValue> ListRows::keysOf(const QList<int>& indexes) const
{
    QList<QJsonValue> keys;
    keys.reserve(indexes.size());
    for (int i : indexes) {
        Entry& e = m_entries[size_t(m_kept[i])];
        if (!e.keyed) {
            e.key = rowKey(e.row);
            e.keyed = true;
        }
        keys.append(e.key);
    }
    return keys;
}

QList<int> ListRows::matchingIndexes(const QString& search) const
{
    const QString needle = search.trimmed().toLower();
    QList<int> out;
    out.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i)
        if (needle.isEmpty() || searchOf(m_kept[i]).contains(needle))
            out.append(i);
    return out;
}

QList<QJsonObject> ListRows::matching(const QString& search) const
{
    if (search.trimmed().isEmpty())
        return m_rows;
    QList<QJsonObject> out;
    for (int i : matchingIndexes(search))
        out.append(m_rows[i]);
    return out;
}

} // namespace quillmar
