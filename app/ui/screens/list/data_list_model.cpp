#include "ui/screens/list/data_list_model.h"

#include <QStringList>

#include "i18n.h"

namespace quillmar {

DataListModel::DataListModel(QList<Col> columns, QObject* parent) : QAbstractTableModel(parent), m_columns(std::move(columns)) {}

void DataListModel::setRows(QList<QJsonObject> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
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
