#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>

#include "quillmar_export.h"

class QWidget;

namespace quillmar {

class Services;

/// A line another feature adds to a list's rows, shown as the row's tooltip
/// where no cell shows one.
struct QUILLMAR_EXPORT RowTooltip {
    /// Called once by each list page `listId` made with services, with the page:
    /// reads what the lines need and keeps it up while the page lives. Optional.
    std::function<void(Services& services, QWidget* list)> attach;
    /// The line of a row; "" for none.
    std::function<QString(const QJsonObject& row)> text;
};

/// Sets what the rows of the list `listId` (`DataListConfig::id`) show as
/// their tooltip (registered by `registerFeatures`); an empty `text` removes it.
QUILLMAR_EXPORT void setRowTooltip(const QString& listId, RowTooltip tooltip);
/// Runs the `attach` of the list `listId`, if one is set.
QUILLMAR_EXPORT void attachRowTooltip(const QString& listId, Services& services, QWidget* list);
/// The tooltip of a row of the list `listId`; "" when none is set or it gives none.
QUILLMAR_EXPORT QString rowTooltip(const QString& listId, const QJsonObject& row);

} // namespace quillmar
