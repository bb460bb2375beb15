#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>

#include "quillmar_export.h"

namespace quillmar {

/// A line another feature adds to a list's rows (shown as the row's tooltip
/// where no cell shows one); "" for none.
using RowTooltip = std::function<QString(const QJsonObject& row)>;

/// Sets what the rows of the list `listId` (`DataListConfig::id`) show as
/// their tooltip; an empty function removes it.
QUILLMAR_EXPORT void setRowTooltip(const QString& listId, RowTooltip tooltip);
/// The tooltip of a row of the list `listId`; "" when none is set or it gives none.
QUILLMAR_EXPORT QString rowTooltip(const QString& listId, const QJsonObject& row);

} // namespace quillmar
