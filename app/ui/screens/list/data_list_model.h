#pragma once

#include <QAbstractTableModel>
#include <QJsonObject>
#include <QList>

#include "quillmar_export.h"
#include "ui/screens/list/columns.h"

namespace quillmar {

/// The table model of a list: rows by index, cells made by the columns.
class QUILLMAR_EXPORT DataListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int RowRole = Qt::UserRole + 1;
    static constexpr int PendingRole = Qt::UserRole + 2;

    explicit DataListModel(QList<Col> columns, QObject* parent = nullptr);
    /// Shows `rows` (a model reset).
    void setRows(QList<QJsonObject> rows);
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
    QList<Col> m_columns;
    QList<QJsonObject> m_rows;
};

} // namespace quillmar
