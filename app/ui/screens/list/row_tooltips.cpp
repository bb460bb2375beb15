/*
 * Keeps one table of row tooltips for the whole process, keyed by list id. setRowTooltip fills it;
 * the other two functions read it.
 */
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
    if (tooltip.text)
        tooltips().insert(listId, std::move(tooltip));
    else
        tooltips().remove(listId);
}

void attachRowTooltip(const QString& listId, Services& services, QWidget* list)
{
    const auto found = tooltips().constFind(listId);
    if (found != tooltips().cend() && found->attach)
        found->attach(services, list);
}

QString rowTooltip(const QString& listId, const QJsonObject& row)
{
    const auto found = tooltips().constFind(listId);
    // text is called without a check because an entry is stored only when its text is set.
    return found == tooltips().cend() ? QString() : found->text(row);
}

} // namespace quillmar
