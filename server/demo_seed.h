#pragma once

#include <QDate>
#include <QString>

#include <utility>

namespace quillmar::server {

class Db;

namespace demo {

/// Makes the demo agency ready: seeds it in one transaction when the database
/// has none (the same data for the same seed and day), otherwise gives the demo
/// account a fresh password. Returns the sign-in (e-mail, password); the
/// password is random and only its hash is stored.
std::pair<QString, QString> prepare(Db& db, quint64 seed, const QDate& today);

} // namespace demo

/// The running costs of the agency's cars over the last year (routes_cars.cpp).
void seedCarCosts(Db& db, qint64 agencyId, quint64 seed, const QDate& today);
} // namespace quillmar::server
