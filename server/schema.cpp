/*
 * Creates or completes the agency database on each start. One script of CREATE … IF NOT EXISTS
 * statements builds the tables and indexes. The inspections table gains its damages and signature
 * columns when an older file lacks them. The finance, car and GPS table groups follow. Idempotency
 * rows still marked 'processing' are then deleted so their keys can be claimed again. Each shown
 * step leaves an existing table and its rows as they are, so applySchema runs the same way on a
 * new file and on one that already holds data.
 */
#include "gps.h"
#include "server.h"

namespace quillmar::server {

// Money is kept in integer centimes ("_c" columns) and answered in dirhams.
// Times of the token tables are milliseconds since 1970; dates are text.
void applySchema(Db& db)
{
    // Every statement is guarded by IF NOT EXISTS, so rerunning the script on a filled database
    // changes nothing and a table that already exists keeps its old columns; that is why new
    // columns need the ALTER step below. The cars_plate index is partial: a plate must be unique
    // within an agency only among cars with deleted = 0, so a deleted car's plate can be
    // registered again. Idempotency keys are unique per (agency_id, idem_key), so two agencies can
    // use the same key independently. AUTOINCREMENT on op_log.seq keeps sequence numbers rising
    // and never reuses one after a delete.
    db.exec(QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS agencies(
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, city TEXT, address TEXT, phone TEXT, email TEXT,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL REFERENCES agencies(id),
  email TEXT NOT NULL UNIQUE COLLATE NOCASE, first_name TEXT NOT NULL, last_name TEXT NOT NULL,
  role TEXT NOT NULL DEFAULT 'admin', password_hash TEXT NOT NULL, is_demo INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS access_tokens(
  token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL, agency_id INTEGER NOT NULL, expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS refresh_tokens(
  token_hash TEXT PRIMARY KEY, user_id INTEGER NOT NULL, agency_id INTEGER NOT NULL,
  expires_at INTEGER NOT NULL, used_at INTEGER);
CREATE TABLE IF NOT EXISTS sign_ins(
  id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, device_name TEXT, os_version TEXT, app_version TEXT,
  at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS cars(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL REFERENCES agencies(id),
  brand TEXT NOT NULL, model TEXT NOT NULL, year INTEGER, registration_number TEXT NOT NULL,
  price_c INTEGER NOT NULL, weekly_c INTEGER, monthly_c INTEGER, fuel_type TEXT, transmission TEXT,
  color TEXT, seats INTEGER, doors INTEGER, mileage INTEGER NOT NULL DEFAULT 0,
  insurance_expiry TEXT, technical_inspection_expiry TEXT, registration_expiry TEXT, vignette_expiry TEXT,
  status TEXT NOT NULL DEFAULT 'available', deleted INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS cars_plate ON cars(agency_id, registration_number) WHERE deleted = 0;
CREATE TABLE IF NOT EXISTS customers(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL REFERENCES agencies(id),
  first_name TEXT NOT NULL, last_name TEXT NOT NULL, phone TEXT NOT NULL, email TEXT, cin TEXT,
  passport_number TEXT, birth_date TEXT, license_number TEXT, license_date TEXT, address TEXT, city TEXT,
  is_blacklisted INTEGER NOT NULL DEFAULT 0, blacklist_reason TEXT, created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS customers_agency ON customers(agency_id, last_name);
CREATE TABLE IF NOT EXISTS contracts(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL REFERENCES agencies(id),
  contract_number TEXT NOT NULL, book_contract_number TEXT,
  car_id INTEGER NOT NULL REFERENCES cars(id), customer_id INTEGER NOT NULL REFERENCES customers(id),
  agent_name TEXT, start_date TEXT NOT NULL, start_time TEXT NOT NULL, end_date TEXT NOT NULL,
  end_time TEXT NOT NULL, cur_end_date TEXT NOT NULL, cur_end_time TEXT NOT NULL, days INTEGER NOT NULL,
  price_c INTEGER NOT NULL, total_c INTEGER NOT NULL, paid_c INTEGER NOT NULL DEFAULT 0,
  deposit_c INTEGER NOT NULL DEFAULT 0, deposit_refunded_c INTEGER NOT NULL DEFAULT 0,
  extra_c INTEGER NOT NULL DEFAULT 0, extra_reason TEXT, discount_c INTEGER NOT NULL DEFAULT 0,
  pickup_location TEXT, dropoff_location TEXT, km_depart INTEGER, km_return INTEGER,
  fuel_depart TEXT, fuel_return TEXT, return_date TEXT, return_time TEXT,
  exterior_notes TEXT, interior_notes TEXT, general_notes TEXT, notes TEXT,
  status TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS contracts_agency_start ON contracts(agency_id, start_date);
CREATE INDEX IF NOT EXISTS contracts_car ON contracts(car_id, status);
CREATE INDEX IF NOT EXISTS contracts_customer ON contracts(customer_id);
CREATE TABLE IF NOT EXISTS contract_extensions(
  id INTEGER PRIMARY KEY, contract_id INTEGER NOT NULL REFERENCES contracts(id), days_added INTEGER NOT NULL,
  old_end_date TEXT NOT NULL, new_end_date TEXT NOT NULL, price_c INTEGER NOT NULL,
  discount_c INTEGER NOT NULL DEFAULT 0, discount_reason TEXT, amount_c INTEGER NOT NULL, notes TEXT,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS contract_swaps(
  id INTEGER PRIMARY KEY, contract_id INTEGER NOT NULL REFERENCES contracts(id),
  old_car_id INTEGER NOT NULL, new_car_id INTEGER NOT NULL, reason TEXT, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS payments(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, contract_id INTEGER NOT NULL REFERENCES contracts(id),
  amount_c INTEGER NOT NULL, method TEXT NOT NULL, date TEXT NOT NULL, notes TEXT, source TEXT NOT NULL,
  created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS payments_contract ON payments(contract_id);
CREATE TABLE IF NOT EXISTS cash_movements(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, type TEXT NOT NULL, categorie TEXT NOT NULL,
  montant_c INTEGER NOT NULL, mode_paiement TEXT, date_mouvement TEXT NOT NULL, description TEXT,
  contract_id INTEGER, payment_id INTEGER, created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS cash_agency_date ON cash_movements(agency_id, date_mouvement);
CREATE TABLE IF NOT EXISTS reservations(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, customer_id INTEGER NOT NULL REFERENCES customers(id),
  car_id INTEGER NOT NULL REFERENCES cars(id), start_date TEXT NOT NULL, end_date TEXT NOT NULL,
  total_c INTEGER NOT NULL, status TEXT NOT NULL, notes TEXT, created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS reservations_agency ON reservations(agency_id, start_date);
CREATE TABLE IF NOT EXISTS inspections(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, contract_id INTEGER NOT NULL REFERENCES contracts(id),
  type TEXT NOT NULL, mileage INTEGER, fuel_level TEXT, created_at TEXT NOT NULL, damages TEXT, signature TEXT);
CREATE TABLE IF NOT EXISTS inspection_photos(
  id INTEGER PRIMARY KEY, inspection_id INTEGER NOT NULL REFERENCES inspections(id),
  caption TEXT NOT NULL, original_name TEXT NOT NULL, stored_name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS idempotency(
  agency_id INTEGER NOT NULL, idem_key TEXT NOT NULL, request_hash TEXT NOT NULL, state TEXT NOT NULL,
  status INTEGER, content_type TEXT, body BLOB, created_at TEXT NOT NULL,
  PRIMARY KEY(agency_id, idem_key));
CREATE TABLE IF NOT EXISTS op_log(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, agency_id INTEGER NOT NULL, idem_key TEXT, method TEXT NOT NULL,
  path TEXT NOT NULL, status INTEGER NOT NULL, record_id TEXT, body TEXT, applied_at TEXT NOT NULL);
)SQL"));
    // The marks and the signature of a report (older files lack the columns).
    for (const QString& column : {QStringLiteral("damages"), QStringLiteral("signature")})
        if (!db.integer(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('inspections') WHERE name = ?1"),
                        {column})
                 .value_or(0))
            db.exec(QStringLiteral("ALTER TABLE inspections ADD COLUMN %1 TEXT").arg(column));
    // The other table groups are applied only after the base tables exist and inspections has both
    // added columns.
    applyFinanceSchema(db);
    applyCarSchema(db);
    // The GPS tables are the last group created before stale 'processing' idempotency rows are
    // cleared.
    applyGpsSchema(db);
    // Keys whose first sending was cut short by a stop of the server are free again.
    db.run(QStringLiteral("DELETE FROM idempotency WHERE state = 'processing'"));
}

} // namespace quillmar::server
