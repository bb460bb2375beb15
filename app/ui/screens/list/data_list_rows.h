#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

#include "core/outbox.h"
#include "quillmar_export.h"

namespace quillmar {

/// How a list turns the server's rows and the queued operations into the rows
/// it shows. Pure: no widgets, no store.
struct QUILLMAR_EXPORT RowRules {
    /// Builds provisional rows from the queued operations (not blocked ones).
    std::function<QList<QJsonObject>(const QList<OutboxItem>&)> pendingRows;
    /// Adjusts the server rows for the queued operations. Depends on its two
    /// arguments alone: a rebuild over the same server rows and the same queue
    /// keeps the rows it gave last time.
    std::function<QList<QJsonObject>(const QList<QJsonObject>&, const QList<OutboxItem>&)> mergePending;
    /// Keeps only the rows it accepts.
    std::function<bool(const QJsonObject&)> rowFilter;
    /// The text of a row that the search box matches.
    std::function<QString(const QJsonObject&)> searchText;
};

/// The rows of one rebuild. A row's lower-cased search text is made the
/// first time a search needs it and kept, so that a keystroke only filters;
/// a rebuild keeps the texts of the server rows that did not change.
class QUILLMAR_EXPORT ListRows {
public:
    /// Provisional rows first (each with "_pending" = true), then the server
    /// rows as merged; the row filter applied. Blocked operations take no part.
    void rebuild(const RowRules& rules, const QList<QJsonObject>& serverRows, const QList<OutboxItem>& outbox);

    /// The rows whose search text contains `search` (trimmed, case-insensitive);
    /// all rows when it is empty.
    QList<QJsonObject> matching(const QString& search) const;
    /// Indexes into `all()` of the matching rows.
    QList<int> matchingIndexes(const QString& search) const;
    /// The `rowKey` of the rows of `all()` at `indexes`, each made once per row and kept.
    QList<QJsonValue> keysOf(const QList<int>& indexes) const;

    /// A row's identity in a list: its "id", else "local:" + the reference
    /// "_ref" of a provisional row; undefined when it has neither.
    static QJsonValue rowKey(const QJsonObject& row);

    const QList<QJsonObject>& all() const { return m_rows; }
    /// Changes whenever `all()` does: a rebuild that gives the same rows, the
    /// same objects in the same order, leaves it as it was.
    quint64 generation() const { return m_generation; }

private:
    struct Entry {
        QJsonObject row;
        QString search;
        bool searched = false;
        QJsonValue key;
        bool keyed = false;
        QJsonObject source; ///< a provisional row: what `RowRules::pendingRows` gave
    };
    const QString& searchOf(int entry) const;

    // Provisional rows, then the merged server rows, before filtering.
    mutable std::vector<Entry> m_entries;
    int m_pendingCount = 0;
    QList<int> m_kept;        ///< entries that passed the filter, in order
    QList<QJsonObject> m_rows; ///< their rows
    std::function<QString(const QJsonObject&)> m_searchText;
    quint64 m_generation = 0;
    // The last searches' answers, for the rows of `m_searchedGeneration`.
    mutable QList<std::pair<QString, QList<int>>> m_searches;
    mutable quint64 m_searchedGeneration = 0;
    // The last merge and what it was made from (the server rows are held, so
    // that their storage cannot be reused by other rows).
    QList<QJsonObject> m_mergedFrom;
    QList<OutboxItem> m_mergedQueue;
    QList<QJsonObject> m_merged;
    bool m_hasMerge = false;
};

} // namespace quillmar
