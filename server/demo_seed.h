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
} // namespace quillmar::server
