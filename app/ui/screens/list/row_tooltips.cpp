#include "ui/screens/list/row_tooltips.h"

#include <QHash>

namespace quillmar {

namespace {

QHash<QString, RowTooltip>& tooltips()
{
    static QHash<QString, RowTooltip> table;
    return table;
}

} // namespace

void setRowTooltip(const QString& listId, RowTooltip tooltip)
{
    if (tooltip)
        tooltips().insert(listId, std::move(tooltip));
    else
        tooltips().remove(listId);
}

QString rowTooltip(const QString& listId, const QJsonObject& row)
{
    const auto found = tooltips().constFind(listId);
    return found == tooltips().cend() ? QString() : (*found)(row);
}

} // namespace quillmar
