#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

#include "core/outbox.h"
#include "quillmar_export.h"

namespace quillmar {

/// How a list turns the server's rows and the queued operations into the rows
/// it shows. Pure: no widgets, no store.
struct QUILLMAR_EXPORT RowRules {
    /// Builds provisional rows from the queued operations (not blocked ones).
    std::function<QList<QJsonObject>(const QList<OutboxItem>&)> pendingRows;
    /// Adjusts the server rows for the queued operations.
    std::function<QList<QJsonObject>(const QList<QJsonObject>&, const QList<OutboxItem>&)> mergePending;
    /// Keeps only the rows it accepts.
    std::function<bool(const QJsonObject&)> rowFilter;
    /// The text of a row that the search box matches.
    std::function<QString(const QJsonObject&)> searchText;
};

/// The rows of one rebuild, with each row's lower-cased search text kept so
/// that a keystroke only filters.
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

    const QList<QJsonObject>& all() const { return m_rows; }

private:
    QList<QJsonObject> m_rows;
    QList<QString> m_search;
};

} // namespace quillmar
