// Traffic fines of the stand-in server (routes_fines.cpp).
#pragma once

#include <QDate>

namespace quillmar::server {

class Db;
class Router;

void applyFinesSchema(Db& db);
/// Demo fines over the last months: some inside returned contracts (at a
/// minute the car's tracker shows it driving), one between a same-day return
/// and departure, one while the car stood at the agency. Runs after the
/// contracts and trackers are seeded.
void seedFines(Db& db, qint64 agencyId, quint64 seed, const QDate& today);
/// "/agency/fines.php": GET (paged, filters), POST (create; "?action=update"), DELETE.
void addFineRoutes(Router& r);

} // namespace quillmar::server
