#pragma once

// Customer rows as the queue will leave them, for every page that reads
// customers (the customers' list, the new contract dialog's checks).

#include <QJsonObject>
#include <QList>

#include "core/outbox.h"
#include "quillmar_export.h"

namespace quillmar {

/// The server's customers with what is queued for each applied on copies
/// (items set aside take no part): the fields of its "customer.update"s in
/// queue order, and `is_blacklisted` as its last "customer.blacklist" or
/// "customer.unblacklist" leaves it. A row changed so carries the waiting
/// mark "_queued" (true).
QUILLMAR_EXPORT QList<QJsonObject> applyQueuedCustomers(const QList<QJsonObject>& rows, const QList<OutboxItem>& items);

} // namespace quillmar
