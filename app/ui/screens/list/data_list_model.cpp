#include "ui/screens/list/data_list_model.h"

#include <QHash>
#include <QStringList>

#include "i18n.h"
#include "ui/screens/list/data_list_rows.h"

namespace quillmar {

DataListModel::DataListModel(QList<Col> columns, QObject* parent) : QAbstractTableModel(parent), m_columns(std::move(columns)) {}

QJsonValue DataListModel::rowKey(const QJsonObject& row)
{
    return ListRows::rowKey(row);
}

void DataListModel::replaceAll(QList<QJsonObject> rows, QList<QJsonValue> keys)
{
    if (m_rows.isEmpty() || rows.isEmpty()) {
        // Nothing to keep on one side: a reset costs least.
        beginResetModel();
        m_rows = std::move(rows);
        m_keys = std::move(keys);
        endResetModel();
        return;
    }
    // Another order, or rows coming and going in many places (a search): one
    // layout change. The views keep their current row, selection and scroll;
    // every index held (the current one, the selection's) follows its row by
    // key, and points nowhere once its row is gone.
    emit layoutAboutToBeChanged();
    const QModelIndexList held = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(held.size());
    if (!held.isEmpty()) {
        QHash<QJsonValue, int> newAt;
        newAt.reserve(keys.size());
        for (int j = 0; j < keys.size(); ++j)
            if (!keys[j].isUndefined())
                newAt.insert(keys[j], j); // a repeated key: its last row
        for (const QModelIndex& index : held) {
            const QJsonValue& key = m_keys.value(index.row());
            const auto at = key.isUndefined() ? newAt.constEnd() : newAt.constFind(key);
            moved.append(at == newAt.constEnd() ? QModelIndex() : createIndex(*at, index.column()));
        }
    }
    m_rows = std::move(rows);
    m_keys = std::move(keys);
    changePersistentIndexList(held, moved);
    emit layoutChanged();
}

namespace {

enum class Walk {
    notContained,
    tooManyRuns,
    contained
};

/// Whether `part` is `whole` with rows taken out (a search narrowing, or
/// widening the other way), walking both in order; `wholeStays` then marks
/// the rows of `whole` found in `part`. More than `maxRuns` runs of rows not
/// found are better served by a reset.
Walk containedIn(const QList<QJsonValue>& part, const QList<QJsonValue>& whole, QList<bool>& wholeStays, int maxRuns)
{
    wholeStays.fill(false, whole.size());
    qsizetype i = 0;
    int runs = 0;
    for (qsizetype j = 0; j < whole.size(); ++j) {
        if (i < part.size() && !part[i].isUndefined() && part[i] == whole[j]) {
            wholeStays[j] = true;
            ++i;
        } else if (j == 0 || wholeStays[j - 1]) {
            ++runs;
        }
    }
    if (i != part.size())
        return Walk::notContained;
    return runs > maxRuns ? Walk::tooManyRuns : Walk::contained;
}

} // namespace

void DataListModel::setRows(QList<QJsonObject> rows, QList<QJsonValue> keys)
{
    if (keys.size() != rows.size()) {
        keys.clear();
        keys.reserve(rows.size());
        for (const QJsonObject& row : rows)
            keys.append(rowKey(row));
    }

    if (keys != m_keys) {
        QList<bool> oldStays(m_keys.size(), true);
        QList<bool> newStays(keys.size(), true);
        // The common case first: the same rows with some taken out or added
        // (a search, a row created or deleted), walked in order.
        const Walk walk = keys.size() <= m_keys.size() ? containedIn(keys, m_keys, oldStays, kMaxRuns)
                                                       : containedIn(m_keys, keys, newStays, kMaxRuns);
        if (walk == Walk::tooManyRuns)
            return replaceAll(std::move(rows), std::move(keys));
        if (walk == Walk::notContained && !matchByKey(keys, oldStays, newStays))
            return replaceAll(std::move(rows), std::move(keys));
        applyRuns(rows, keys, oldStays, newStays);
    }
    announceChanged(std::move(rows));
}

bool DataListModel::matchByKey(const QList<QJsonValue>& keys, QList<bool>& oldStays, QList<bool>& newStays) const
{
    {
        // Which rows stay: keys met once on each side, in the same order.
        QHash<QJsonValue, int> newAt;
        newAt.reserve(keys.size());
        for (int j = 0; j < keys.size(); ++j) {
            if (keys[j].isUndefined())
                continue;
            if (newAt.contains(keys[j]))
                return false; // a key twice: no identity to keep
            newAt.insert(keys[j], j);
        }
        oldStays.fill(false, m_keys.size());
        newStays.fill(false, keys.size());
        int last = -1;
        for (int i = 0; i < m_keys.size(); ++i) {
            const auto at = m_keys[i].isUndefined() ? newAt.constEnd() : newAt.constFind(m_keys[i]);
            if (at == newAt.constEnd())
                continue;
            if (*at <= last || newStays[*at])
                return false; // reordered: another list
            last = *at;
            oldStays[i] = newStays[*at] = true;
        }
    }
    // Many scattered runs (a search narrowing thousands of rows) cost more
    // one by one than one layout change.
    const auto runs = [](const QList<bool>& stays) {
        int n = 0;
        for (int i = 0; i < stays.size(); ++i)
            n += !stays[i] && (i == 0 || stays[i - 1]);
        return n;
    };
    return runs(oldStays) + runs(newStays) <= kMaxRuns;
}

void DataListModel::applyRuns(const QList<QJsonObject>& rows, const QList<QJsonValue>& keys,
                              const QList<bool>& oldStays, const QList<bool>& newStays)
{
    {
        // Removals from the end, so that earlier positions hold.
        for (int i = int(oldStays.size()) - 1; i >= 0; --i) {
            if (oldStays[i])
                continue;
            int first = i;
            while (first > 0 && !oldStays[first - 1])
                --first;
            beginRemoveRows({}, first, i);
            m_rows.remove(first, i - first + 1);
            m_keys.remove(first, i - first + 1);
            endRemoveRows();
            i = first;
        }
        // Insertions in order: the rows before each run are already in place.
        for (int j = 0; j < newStays.size(); ++j) {
            if (newStays[j])
                continue;
            int end = j;
            while (end + 1 < newStays.size() && !newStays[end + 1])
                ++end;
            beginInsertRows({}, j, end);
            for (int k = j; k <= end; ++k) {
                m_rows.insert(k, rows[k]);
                m_keys.insert(k, keys[k]);
            }
            endInsertRows();
            j = end;
        }
    }
}

void DataListModel::announceChanged(QList<QJsonObject> rows)
{
    // The rows now match by key: announce those whose content changed, in runs.
    const int columns = int(m_columns.size());
    int run = -1;
    for (int i = 0; i <= rows.size(); ++i) {
        const bool changed = i < rows.size() && !(rows[i] == m_rows[i]);
        if (changed) {
            m_rows[i] = std::move(rows[i]);
            if (run < 0)
                run = i;
        } else if (run >= 0) {
            if (columns > 0)
                emit dataChanged(index(run, 0), index(i - 1, columns - 1));
            run = -1;
        }
    }
}

ListCell DataListModel::cellAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    const Col& col = m_columns[index.column()];
    return col.cell ? col.cell(m_rows[index.row()]) : ListCell();
}

int DataListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DataListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QJsonObject& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        const ListCell cell = cellAt(index);
        switch (cell.kind) {
        case ListCell::Kind::text:
            return cell.text.sub ? cell.text.main.text + QLatin1Char('\n') + cell.text.sub->text : cell.text.main.text;
        case ListCell::Kind::pill:
            return bidi(quillmar::tr(cell.pillText));
        case ListCell::Kind::menu:
            return quillmar::tr(QStringLiteral("Actions"));
        case ListCell::Kind::buttons: {
            QStringList tips;
            for (const RowButton& b : cell.buttons)
                tips << quillmar::tr(b.tooltip);
            return tips.join(QStringLiteral(", "));
        }
        }
        return {};
    }
    case RowRole:
        return row;
    case PendingRole:
        return row.value(QLatin1String("_pending")).toBool();
    default:
        return {};
    }
}

QVariant DataListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return quillmar::tr(m_columns[section].label).toUpper();
    return {};
}

} // namespace quillmar
