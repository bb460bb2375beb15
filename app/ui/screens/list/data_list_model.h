#pragma once

#include <QAbstractTableModel>
#include <QJsonObject>
#include <QList>
#include <QJsonValue>

#include "quillmar_export.h"
#include "ui/screens/list/columns.h"

namespace quillmar {

/// The table model of a list: rows by index, cells made by the columns.
class QUILLMAR_EXPORT DataListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int RowRole = Qt::UserRole + 1;
    static constexpr int PendingRole = Qt::UserRole + 2;
    /// Past this many runs of rows removed or inserted, `setRows` changes the
    /// layout at once instead.
    static constexpr int kMaxRuns = 32;

    explicit DataListModel(QList<Col> columns, QObject* parent = nullptr);
    /// Shows `rows` in place of the current ones. Rows are known by their
    /// `rowKey`: those that stay keep their place in the view (current index,
    /// scroll), the others are removed and inserted with their own signals,
    /// and a row that stays but changed is announced by `dataChanged`. The
    /// rows change in one layout change (indexes held by the views following
    /// their row by key) when the rows that stay are in another order, keys
    /// repeat, or more than `kMaxRuns` runs of rows come and go (a search);
    /// the model is reset only from or to no rows.
    /// `keys` are the rows' `rowKey`s when the caller has them (else made here).
    void setRows(QList<QJsonObject> rows, QList<QJsonValue> keys = {});
    /// A row's identity: its "id", else "local:" + the reference "_ref" of a
    /// provisional row; undefined when it has neither (such rows never match).
    static QJsonValue rowKey(const QJsonObject& row);
    const QList<QJsonObject>& rows() const { return m_rows; }
    const QList<Col>& columns() const { return m_columns; }
    ListCell cellAt(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    /// Display and accessible text: a text cell's lines, a pill's label, "Actions"
    /// for a menu, a buttons cell's tooltips; `RowRole`, `PendingRole`.
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void replaceAll(QList<QJsonObject> rows, QList<QJsonValue> keys);
    /// Which rows stay by their keys (each once, in the same order on both
    /// sides); false when a reset serves better.
    bool matchByKey(const QList<QJsonValue>& keys, QList<bool>& oldStays, QList<bool>& newStays) const;
    /// Removes the rows that go and inserts those that come, in runs.
    void applyRuns(const QList<QJsonObject>& rows, const QList<QJsonValue>& keys, const QList<bool>& oldStays,
                   const QList<bool>& newStays);
    /// Takes the rows (matching the shown ones by key) and announces those that changed.
    void announceChanged(QList<QJsonObject> rows);

    QList<Col> m_columns;
    QList<QJsonObject> m_rows;
    QList<QJsonValue> m_keys; ///< `rowKey` of each row
};

} // namespace quillmar
