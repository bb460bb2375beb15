#pragma once

#include <QDate>
#include <QJsonValue>
#include <QString>

namespace quillmar::server {

class Db;
class Router;

// The agency's administration and day-to-day management: staff, accounts,
// branches, activity, seasons, agency details, reminder settings (routes_admin.cpp);
// salaries, stock, reviews, notifications (routes_management.cpp).

/// Tables of the administration (idempotent; an older op_log gets its user column).
void applyAdminSchema(Db& db);
/// Demo staff, branch, seasons, stock, reviews and notifications of the agency.
void seedAdministration(Db& db, qint64 agencyId, quint64 seed, const QDate& today);
void addAdminRoutes(Router& r);
void addManagementRoutes(Router& r);
/// "/control/notify_test": the answer the next channel tests give.
void addAdminControlRoutes(Router& r);

namespace admin {
/// Whether the account may sign in (true when no state was ever stored).
bool accountActive(Db& db, qint64 userId);
/// A signed amount with at most two decimals ("-12.5", -100) → hundredths.
qint64 signedHundredths(const QJsonValue& v, const QString& name, qint64 minimum, qint64 maximum);
} // namespace admin

} // namespace quillmar::server
