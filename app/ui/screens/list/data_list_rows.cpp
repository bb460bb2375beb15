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
    // The merge depends on the server rows and the queue alone: the same two
    // give the rows of last time, shared, which every step below then
    // recognises at once.
    QList<QJsonObject> merged;
    bool mergedNow = false;
    if (!rules.mergePending) {
        merged = serverRows;
        m_hasMerge = false;
    } else if (m_hasMerge && serverRows.constData() == m_mergedFrom.constData()
               && serverRows.size() == m_mergedFrom.size() && queued == m_mergedQueue) {
        merged = m_merged;
    } else {
        merged = rules.mergePending(serverRows, queued);
        mergedNow = true;
        m_mergedFrom = serverRows;
        m_mergedQueue = queued;
        m_merged = merged;
        m_hasMerge = true;
    }

    std::vector<Entry> entries;
    entries.reserve(size_t(pending.size() + merged.size()));
    // A row equal to the one at its place last time keeps that entry: the
    // same object, its search text and key (rows the merge left alone share
    // their data with the last ones, so the test is cheap for them).
    const bool sameSearch = !m_searchText == !rules.searchText;
    bool same = sameSearch && pending.size() == m_pendingCount
                && pending.size() + merged.size() == qsizetype(m_entries.size());
    const auto take = [&](QJsonObject row, size_t before) {
        if (sameSearch && before < m_entries.size() && m_entries[before].row == row) {
            entries.push_back(std::move(m_entries[before]));
            same = same && entries.size() - 1 == before;
        } else {
            entries.push_back(Entry{std::move(row), {}, false, {}, false});
            same = false;
        }
    };
    for (qsizetype i = 0; i < pending.size(); ++i) {
        // A provisional row made from the same operation as last time (often
        // its very body) keeps its entry without being made again.
        if (sameSearch && i < m_pendingCount && m_entries[size_t(i)].source == pending[i]) {
            entries.push_back(std::move(m_entries[size_t(i)]));
            continue;
        }
        QJsonObject row = pending[i];
        row.insert(QStringLiteral("_pending"), true);
        take(std::move(row), i < m_pendingCount ? size_t(i) : m_entries.size());
        entries.back().source = pending[i];
    }
    for (qsizetype j = 0; j < merged.size(); ++j)
        take(merged[j], size_t(m_pendingCount + j));
    if (mergedNow) {
        // The merge's rows as kept: an equal row keeps the object of last time,
        // and the next rebuild over the same inputs finds those very objects
        // (a reused merge holds them already).
        for (qsizetype j = 0; j < m_merged.size(); ++j)
            m_merged[j] = entries[size_t(pending.size() + j)].row;
    }
    m_entries = std::move(entries);
    m_pendingCount = int(pending.size());
    m_searchText = rules.searchText;

    QList<int> kept;
    kept.reserve(qsizetype(m_entries.size()));
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (!rules.rowFilter || rules.rowFilter(m_entries[i].row))
            kept.append(int(i));
    if (same && kept == m_kept)
        return; // the same rows: `all()` and its generation stay
    m_kept = std::move(kept);
    m_rows.clear();
    m_rows.reserve(m_kept.size());
    for (int i : m_kept)
        m_rows.append(m_entries[size_t(i)].row);
    ++m_generation;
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
    if (needle.isEmpty()) {
        out.reserve(m_rows.size());
        for (int i = 0; i < m_rows.size(); ++i)
            out.append(i);
        return out;
    }
    // The answers of the last searches over these rows: typing back a letter
    // finds its answer again, and a longer word only looks among the rows of a
    // word it contains.
    if (m_searchedGeneration != m_generation) {
        m_searches.clear();
        m_searchedGeneration = m_generation;
    }
    const QList<int>* among = nullptr;
    qsizetype longest = -1;
    for (const auto& [word, found] : m_searches) {
        if (word == needle)
            return found;
        if (word.size() > longest && needle.contains(word)) {
            among = &found;
            longest = word.size();
        }
    }
    if (among) {
        for (int i : *among)
            if (searchOf(m_kept[i]).contains(needle))
                out.append(i);
    } else {
        for (int i = 0; i < m_rows.size(); ++i)
            if (searchOf(m_kept[i]).contains(needle))
                out.append(i);
    }
    constexpr qsizetype kKeptSearches = 16;
    if (m_searches.size() >= kKeptSearches)
        m_searches.removeFirst();
    m_searches.append({needle, out});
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
