#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"

class QWidget;

namespace quillmar {

/// One rental of a customer's history as its two lines: "car · plate", then
/// "start → end  ·  status" (French dates).
QUILLMAR_EXPORT std::pair<QString, QString> historyLines(const QJsonObject& rental);

/// The rentals of customer `id` in a dialog titled "Historique — name", read
/// through the cached reader (the last copy serves offline). Ends when closed.
QUILLMAR_EXPORT QCoro::Task<> runCustomerHistory(QWidget* context, QString id, QString name);

} // namespace quillmar
