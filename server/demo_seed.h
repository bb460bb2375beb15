#pragma once

#include <QDate>
#include <QString>

#include <utility>

namespace quillmar::server {

class Db;

namespace demo {

/// How much activity the demo agency has: its years and contracts, and the
/// customers and reservations that go with them.
struct Scale {
    int years = 3;
    int contracts = 1500;
    int customers = 300;
    int pastReservations = 50;
    /// The small demo for (0, 0); otherwise `years` at 3000 contracts a year
    /// (an agency of forty cars), or `contracts` over them when given.
    static Scale of(int years, int contracts);
};

/// Makes the demo agency ready: seeds it in one transaction when the database
/// has none (the same data for the same seed, day and scale), otherwise gives
/// the demo account a fresh password. Returns the sign-in (e-mail, password);
/// the password is random and only its hash is stored.
std::pair<QString, QString> prepare(Db& db, quint64 seed, const QDate& today, const Scale& scale = {});

} // namespace demo

/// The running costs of the agency's cars over the last year (routes_cars.cpp).
void seedCarCosts(Db& db, qint64 agencyId, quint64 seed, const QDate& today);
} // namespace quillmar::server
