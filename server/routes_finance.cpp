// Expenses, rental invoices, customer and supplier invoices, quotes, and
// their PDFs. Amounts are centimes; the VAT rules live in vat.cpp.
#include "lists.h"
#include "pdf.h"
#include "records.h"
#include "server.h"
#include "vat.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace quillmar::server {

namespace {

// Validates request fields and stores expenses, supplier invoices, customer invoices and quotes
// for one agency, and serves their lists, deletions and PDFs, with every amount held as integer
// centimes. Expense and supplier invoice creation first books an outgoing cash movement through
// records::addCash, then stores its id on the new row so deletion can remove both. Customer
// invoices, supplier invoices and quotes get "PREFIX-YEAR-NNNNN" numbers from nextNumber, counted
// per agency and year. Rental invoices are not stored: kRentalInvoiceSelect derives them from
// contracts. applyFinanceSchema must run before the routes from addFinanceRoutes or seedFinance
// touch the tables.
const QStringList kExpenseCategories{
    u"carburant"_s,        u"reparation"_s,      u"salaire"_s,    u"taxe_circulation"_s,
    u"visite_technique"_s, u"assurance"_s,       u"vidange"_s,    u"pneus"_s,
    u"lavage"_s,           u"parking"_s,         u"peage"_s,      u"amende"_s,
    u"piece_rechange"_s,   u"location_bureau"_s, u"fourniture"_s, u"autre"_s};
// Supplier invoice categories, used both to check new invoices and to filter the factures_in list.
const QStringList kSupplierCategories{u"carburant"_s, u"entretien"_s, u"assurance"_s,
                                      u"taxes"_s,     u"bureau"_s,    u"autre"_s};
// Quote statuses accepted by the status update and the list filter; new quotes are always stored
// as "en_attente".
const QStringList kQuoteStatuses{u"en_attente"_s, u"accepte"_s, u"refuse"_s, u"expire"_s};

/// Largest quantity of an invoice line, so that quantity × price stays exact.
constexpr qint64 kMaxQuantityHundredths = 100000 * 100;

/// The next number "PREFIX-YEAR-NNNNN" of a table's "numero" column.
QString nextNumber(Db& db, const QString& table, qint64 agencyId, const QString& prefix, int year)
{
    // The number is the prefix, the year and a zero-padded counter; with head "FC-YYYY-" (8
    // characters) the query compares substr(numero, 1, 8) to the head and casts substr(numero, 9)
    // to an integer. If the highest match is 41 the result ends in "-00041" + 1 = "-00042"; with
    // no match COALESCE gives 0, so the first number ends in "-00001".
    const QString head = u"%1-%2-"_s.arg(prefix).arg(year);
    // The table name comes from this file, never from the request.
    const qint64 last = db.integer(u"SELECT COALESCE(MAX(CAST(substr(numero, ?3) AS INTEGER)), 0) FROM %1 "
                                   "WHERE agency_id = ?1 AND substr(numero, 1, ?4) = ?2"_s.arg(table),
                                   {agencyId, head, qint64(head.size() + 1), qint64(head.size())})
                            .value_or(0);
    // The field width 5 is a minimum, so a counter past 99999 simply gets more digits.
    return head + u"%1"_s.arg(last + 1, 5, 10, QLatin1Char('0'));
}

/// The stored row of `table` with this id, or 404 with `missing`.
QJsonObject rowOf(Db& db, const QString& table, qint64 agencyId, qint64 id, const QString& missing)
{
    // Scoping by agency_id means an id from another agency is reported as missing.
    const auto row = db.row(u"SELECT * FROM %1 WHERE id = ?1 AND agency_id = ?2"_s.arg(table), {id, agencyId});
    // The row is dereferenced right after, so notFound is relied on to end the request.
    if (!row)
        notFound(missing);
    return *row;
}

/// Deletes a record and the cash movement it booked.
Reply deleteWithMovement(Call& c, const QString& table, const QString& missing, const QString& done)
{
    // The row is fetched first so that a record of another agency, or an unknown id, is rejected
    // before anything is deleted.
    const qint64 id = c.queryId();
    const QJsonObject row = rowOf(c.db, table, c.agencyId, id, missing);
    const QJsonValue movement = row.value(u"cash_movement_id"_s);
    // A record with a null or absent cash_movement_id deletes no movement.
    if (!movement.isNull() && !movement.isUndefined())
        c.db.run(u"DELETE FROM cash_movements WHERE id = ?1 AND agency_id = ?2"_s, {movement.toInteger(), c.agencyId});
    // The final delete needs only the id, since rowOf has already confirmed it belongs to this
    // agency.
    c.db.run(u"DELETE FROM %1 WHERE id = ?1"_s.arg(table), {id});
    return jsonReply({{u"id"_s, id}, {u"message"_s, done}});
}

// Binds a present string as its value and an absent one as SQL NULL.
Param optional(const std::optional<QString>& v)
{
    return v ? Param(*v) : Param(nullptr);
}

// ---------------------------------------------------------------- expenses

Reply createExpense(Call& c)
{
    // The category must be one of kExpenseCategories.
    const QString category = field::choice(c.arg(u"category"_s), u"category"_s, kExpenseCategories);
    const qint64 amount = field::requiredMoney(c.arg(u"amount"_s), u"amount"_s);
    // The VAT may be given explicitly but never above the total; when omitted it is the VAT
    // contained in the amount, computed by vat::included.
    const auto given = field::money(c.arg(u"tva_amount"_s), u"tva_amount"_s);
    if (given && *given > amount)
        invalid(u"tva_amount"_s, u"La TVA ne peut pas dépasser le montant TTC."_s);
    const qint64 tva = given.value_or(vat::included(amount));
    // The flag arrives as "1" or "0" (default "1") and is stored as the integer 1 or 0.
    const QString deductible = field::choice(c.arg(u"tva_deductible"_s), u"tva_deductible"_s, {u"1"_s, u"0"_s}, u"1"_s);
    const QString date =
        field::date(c.arg(u"expense_date"_s), u"expense_date"_s).value_or(QDate::currentDate()).toString(Qt::ISODate);
    const auto description = field::text(c.arg(u"description"_s), u"description"_s, 500, field::Lines::Many);
    const auto carId = field::id(c.arg(u"car_id"_s), u"car_id"_s);
    // The car is looked up within this agency before its id is stored; the returned row is not
    // used here.
    if (carId)
        records::carRaw(c.db, c.agencyId, *carId);
    // The cash movement is booked first so its id can be stored on the expense; without a
    // description it is labelled "Dépense — " plus the category.
    const qint64 movement = records::addCash(c.db, c.agencyId, u"sortie"_s, u"depense"_s, amount, u"especes"_s, date,
                                             description ? *description : u"Dépense — "_s + category);
    const qint64 id = c.db.insert(u"INSERT INTO expenses(agency_id, category, amount_c, tva_c, tva_deductible, "
                                  u"expense_date, description, car_id, "
                                  "cash_movement_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"_s,
                                  {c.agencyId, category, amount, tva, deductible.toLongLong(), date,
                                   optional(description), carId ? Param(*carId) : Param(nullptr), movement, nowIso()});
    // The reply turns the VAT centimes into a dirham value with dh.
    return jsonReply({{u"id"_s, id},
                      {u"cash_movement_id"_s, movement},
                      {u"tva_amount"_s, dh(tva)},
                      {u"message"_s, u"Dépense enregistrée."_s}},
                     201);
}

// Removes the expense together with the cash movement it booked.
Reply deleteExpense(Call& c)
{
    return deleteWithMovement(c, u"expenses"_s, u"Dépense introuvable."_s, u"Dépense supprimée."_s);
}

// ---------------------------------------------------------------- supplier invoices

Reply createSupplierInvoice(Call& c)
{
    // Supplier name and description are required; ICE and notes are optional and stored as NULL
    // when absent.
    const QString supplier = field::requiredText(c.arg(u"fournisseur_name"_s), u"fournisseur_name"_s, 200);
    const auto ice = field::text(c.arg(u"fournisseur_ice"_s), u"fournisseur_ice"_s, 40);
    const QDate date = field::requiredDate(c.arg(u"date_facture"_s), u"date_facture"_s);
    const QString categorie = field::choice(c.arg(u"categorie"_s), u"categorie"_s, kSupplierCategories);
    const qint64 amount = field::requiredMoney(c.arg(u"montant"_s), u"montant"_s);
    const QString description = field::requiredText(c.arg(u"description"_s), u"description"_s, 500, field::Lines::Many);
    const auto notes = field::text(c.arg(u"notes"_s), u"notes"_s, 2000, field::Lines::Many);
    const QString iso = date.toString(Qt::ISODate);
    // The invoice date's year, not today's, picks the number sequence, so a back-dated invoice
    // continues that year's series.
    const QString numero = nextNumber(c.db, u"factures_in"_s, c.agencyId, u"FF"_s, date.year());
    // The movement label carries the new number and supplier, tying the cash entry to the invoice.
    const qint64 movement = records::addCash(c.db, c.agencyId, u"sortie"_s, u"depense"_s, amount, u"especes"_s, iso,
                                             u"Facture fournisseur %1 — %2"_s.arg(numero, supplier));
    // The VAT is not an input here; it is always derived from the total with vat::included.
    const qint64 id = c.db.insert(u"INSERT INTO factures_in(agency_id, numero, fournisseur_name, fournisseur_ice, "
                                  u"date_facture, categorie, montant_c, "
                                  "tva_c, description, notes, cash_movement_id, created_at) VALUES (?1, ?2, ?3, ?4, "
                                  "?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                                  "?12)"_s,
                                  {c.agencyId, numero, supplier, optional(ice), iso, categorie, amount,
                                   vat::included(amount), description, optional(notes), movement, nowIso()});
    return jsonReply({{u"id"_s, id},
                      {u"numero"_s, numero},
                      {u"cash_movement_id"_s, movement},
                      {u"message"_s, u"Facture fournisseur enregistrée."_s}},
                     201);
}

// Removes the supplier invoice together with its cash movement.
Reply deleteSupplierInvoice(Call& c)
{
    return deleteWithMovement(c, u"factures_in"_s, u"Facture introuvable."_s, u"Facture supprimée."_s);
}

// ---------------------------------------------------------------- customer invoices

Reply createCustomerInvoice(Call& c)
{
    // Unlike supplier invoices, customer invoices book no cash movement.
    const QString client = field::requiredText(c.arg(u"client_name"_s), u"client_name"_s, 200);
    const auto ice = field::text(c.arg(u"client_ice"_s), u"client_ice"_s, 40);
    const auto address = field::text(c.arg(u"client_address"_s), u"client_address"_s, 300, field::Lines::Many);
    const QDate date = field::date(c.arg(u"date_facture"_s), u"date_facture"_s).value_or(QDate::currentDate());
    const auto notes = field::text(c.arg(u"notes"_s), u"notes"_s, 2000, field::Lines::Many);
    const QJsonValue itemsValue = c.arg(u"items"_s);
    // Items must be a JSON array of 1 to 50 entries.
    if (!itemsValue.isArray() || itemsValue.toArray().isEmpty() || itemsValue.toArray().size() > 50)
        invalid(u"items"_s, u"La facture doit avoir entre 1 et 50 lignes."_s);
    // A validated invoice line kept in memory until the invoice header exists; quantity is in
    // hundredths and prices and total are in centimes.
    struct Line {
        QString designation;
        qint64 quantity;
        qint64 price;
        qint64 total;
    };
    // All lines are validated before anything is written, so a bad line rejects the invoice with
    // nothing stored.
    std::vector<Line> lines;
    qint64 ht = 0;
    for (const QJsonValue v : itemsValue.toArray()) {
        if (!v.isObject())
            invalid(u"items"_s, u"Chaque ligne de la facture est un objet."_s);
        const QJsonObject item = v.toObject();
        Line line;
        line.designation = field::requiredText(item.value(u"designation"_s), u"designation"_s, 300);
        // The quantity goes through the money parser, so it is read with two decimals into
        // hundredths, matching the quantite_h column.
        line.quantity = field::requiredMoney(item.value(u"quantite"_s), u"quantite"_s);
        // The cap is 10,000,000 hundredths, that is 100,000 units.
        if (line.quantity > kMaxQuantityHundredths)
            invalid(u"quantite"_s, u"La quantité est trop grande."_s);
        line.price = field::requiredMoney(item.value(u"prix_unitaire"_s), u"prix_unitaire"_s, false);
        // The line total comes from vat::lineTotal and the HT total is their sum.
        line.total = vat::lineTotal(line.quantity, line.price);
        ht += line.total;
        lines.push_back(line);
    }
    // Customer invoice VAT is added on top of the HT total, and TTC is HT plus that VAT.
    const qint64 tva = vat::added(ht);
    const QString numero = nextNumber(c.db, u"factures_out"_s, c.agencyId, u"FC"_s, date.year());
    const qint64 id = c.db.insert(
        u"INSERT INTO factures_out(agency_id, numero, client_name, client_ice, client_address, date_facture, notes, "
        "montant_ht_c, tva_c, montant_ttc_c, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"_s,
        {c.agencyId, numero, client, optional(ice), optional(address), date.toString(Qt::ISODate), optional(notes), ht,
         tva, ht + tva, nowIso()});
    // Lines are inserted after the header because each needs the new invoice id.
    for (const Line& line : lines)
        c.db.run(u"INSERT INTO facture_out_items(facture_id, designation, quantite_h, prix_unitaire_c, total_ht_c) "
                 "VALUES (?1, ?2, ?3, ?4, ?5)"_s,
                 {id, line.designation, line.quantity, line.price, line.total});
    return jsonReply({{u"id"_s, id},
                      {u"numero"_s, numero},
                      {u"montant_ht"_s, dh(ht)},
                      {u"montant_tva"_s, dh(tva)},
                      {u"montant_ttc"_s, dh(ht + tva)},
                      {u"message"_s, u"Facture enregistrée."_s}},
                     201);
}

// Items are deleted before the invoice because facture_out_items.facture_id references
// factures_out(id).
Reply deleteCustomerInvoice(Call& c)
{
    const qint64 id = c.queryId();
    rowOf(c.db, u"factures_out"_s, c.agencyId, id, u"Facture introuvable."_s);
    c.db.run(u"DELETE FROM facture_out_items WHERE facture_id = ?1"_s, {id});
    c.db.run(u"DELETE FROM factures_out WHERE id = ?1"_s, {id});
    return jsonReply({{u"id"_s, id}, {u"message"_s, u"Facture supprimée."_s}});
}

// ---------------------------------------------------------------- quotes

Reply createQuote(Call& c)
{
    // Name and description are required; phone and ICE are optional.
    const QString client = field::requiredText(c.arg(u"client_name"_s), u"client_name"_s, 200);
    const auto phone = field::text(c.arg(u"client_phone"_s), u"client_phone"_s, 40);
    const auto ice = field::text(c.arg(u"client_ice"_s), u"client_ice"_s, 40);
    const QDate date = field::date(c.arg(u"date_devis"_s), u"date_devis"_s).value_or(QDate::currentDate());
    // Validity defaults to 15 days after the quote date and may equal that date but not precede
    // it.
    const QDate validity = field::date(c.arg(u"date_validite"_s), u"date_validite"_s).value_or(date.addDays(15));
    if (validity < date)
        invalid(u"date_validite"_s, u"La date de validité ne peut pas précéder la date du devis."_s);
    const auto price = field::money(c.arg(u"price_per_day"_s), u"price_per_day"_s);
    // Days are accepted from 0 to 3650.
    const auto days = field::integer(c.arg(u"days"_s), u"days"_s, 0, 3650);
    const auto given = field::money(c.arg(u"montant"_s), u"montant"_s);
    // A total given wins over price × days.
    qint64 total = 0;
    // Only positive values count: for example price 30000 centimes and 4 days with no total give
    // 120000 centimes, while a total of 0 falls through to price × days, and neither path leads to
    // a rejection.
    if (given && *given > 0)
        total = *given;
    else if (price && days && *price > 0 && *days > 0)
        total = *price * *days;
    else
        invalid(u"montant"_s, u"Indiquez le prix par jour et le nombre de jours, ou le montant total."_s);
    const QString description = field::requiredText(c.arg(u"description"_s), u"description"_s, 500, field::Lines::Many);
    const auto notes = field::text(c.arg(u"notes"_s), u"notes"_s, 2000, field::Lines::Many);
    // The number sequence follows the quote date's year.
    const QString numero = nextNumber(c.db, u"devis"_s, c.agencyId, u"DV"_s, date.year());
    // Price and days are stored only when positive, otherwise NULL, and the status always starts
    // as "en_attente".
    const qint64 id = c.db.insert(
        u"INSERT INTO devis(agency_id, numero, date_devis, date_validite, client_name, client_phone, client_ice, "
        "price_per_day_c, days, montant_c, description, notes, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
        "?8, ?9, ?10, ?11, ?12, 'en_attente', ?13)"_s,
        {c.agencyId, numero, date.toString(Qt::ISODate), validity.toString(Qt::ISODate), client, optional(phone),
         optional(ice), price && *price > 0 ? Param(*price) : Param(nullptr),
         days && *days > 0 ? Param(*days) : Param(nullptr), total, description, optional(notes), nowIso()});
    return jsonReply(
        {{u"id"_s, id}, {u"numero"_s, numero}, {u"montant"_s, dh(total)}, {u"message"_s, u"Devis créé."_s}}, 201);
}

// Changes only a quote's status, after checking the quote belongs to this agency.
Reply setQuoteStatus(Call& c)
{
    const qint64 id = c.queryId();
    rowOf(c.db, u"devis"_s, c.agencyId, id, u"Devis introuvable."_s);
    const QString status = field::choice(c.arg(u"status"_s), u"status"_s, kQuoteStatuses);
    c.db.run(u"UPDATE devis SET status = ?2 WHERE id = ?1"_s, {id, status});
    return jsonReply({{u"id"_s, id}, {u"status"_s, status}, {u"message"_s, u"Devis modifié."_s}});
}

// Deletes a quote after checking it belongs to this agency; quotes have no cash movement or child
// rows.
Reply deleteQuote(Call& c)
{
    const qint64 id = c.queryId();
    rowOf(c.db, u"devis"_s, c.agencyId, id, u"Devis introuvable."_s);
    c.db.run(u"DELETE FROM devis WHERE id = ?1"_s, {id});
    return jsonReply({{u"id"_s, id}, {u"message"_s, u"Devis supprimé."_s}});
}

// ---------------------------------------------------------------- rental invoices and PDFs

/// Rental invoices: one per contract that was not cancelled.
const QString kRentalInvoiceSelect =
    u"SELECT k.id, 'FA-' || substr(k.contract_number, 4) AS invoice_number, k.start_date AS invoice_date, "
    "k.contract_number, TRIM(cu.first_name || ' ' || cu.last_name) AS customer_name, "
    "TRIM(ca.brand || ' ' || ca.model) || ' — ' || ca.registration_number AS car, k.start_date, "
    "k.cur_end_date AS end_date, k.days, k.price_c / 100.0 AS price_per_day, k.total_c / 100.0 AS total_amount, "
    "k.paid_c / 100.0 AS paid_amount, k.total_c, k.paid_c, "
    "CASE WHEN k.paid_c >= k.total_c THEN 'paye' WHEN k.paid_c > 0 THEN 'partiel' ELSE 'impaye' END AS status "
    "FROM contracts k JOIN customers cu ON cu.id = k.customer_id JOIN cars ca ON ca.id = k.car_id "
    "WHERE k.status != 'annulee' AND k.agency_id = ?1"_s;

// The agency header for PDFs; an unknown agency yields an empty object, not an error.
QJsonObject agencyOf(Call& c)
{
    return c.db.row(u"SELECT name, city, address, phone, email FROM agencies WHERE id = ?1"_s, {c.agencyId})
        .value_or(QJsonObject{});
}

// Wraps PDF bytes with the PDF content type and an inline Content-Disposition carrying the quoted
// file name.
Reply pdfAnswer(QByteArray body, const QString& fileName)
{
    Reply r;
    r.body = std::move(body);
    r.contentType = "application/pdf";
    r.headers["Content-Disposition"] = "inline; filename=\"" + fileName.toStdString() + "\"";
    return r;
}

// The extra condition binds the contract id as ?2 after the agency id bound as ?1 in
// kRentalInvoiceSelect.
Reply rentalInvoicePdfReply(Call& c)
{
    const qint64 id = c.queryId();
    const auto row = c.db.row(kRentalInvoiceSelect + u" AND k.id = ?2"_s, {c.agencyId, id});
    if (!row)
        notFound(u"Facture introuvable."_s);
    QJsonObject invoice = *row;
    // The contract total is treated as TTC, and VAT is taken out of it: if vat::included returns
    // 20000 for 120000, HT is 100000.
    const qint64 ttc = invoice.value(u"total_c"_s).toInteger();
    invoice.insert(u"total_tva"_s, dh(vat::included(ttc)));
    invoice.insert(u"total_ht"_s, dh(ttc - vat::included(ttc)));
    return pdfAnswer(invoicePdf(agencyOf(c), invoice), u"facture_%1.pdf"_s.arg(id));
}

// The quote total is treated as TTC and split into VAT and HT the same way as rental invoices.
Reply quotePdfReply(Call& c)
{
    const qint64 id = c.queryId();
    QJsonObject quote = rowOf(c.db, u"devis"_s, c.agencyId, id, u"Devis introuvable."_s);
    const qint64 ttc = quote.value(u"montant_c"_s).toInteger();
    quote.insert(u"montant"_s, dh(ttc));
    quote.insert(u"montant_tva"_s, dh(vat::included(ttc)));
    quote.insert(u"montant_ht"_s, dh(ttc - vat::included(ttc)));
    // Only quotes stored with a price per day get a price_per_day value for the PDF.
    if (!quote.value(u"price_per_day_c"_s).isNull())
        quote.insert(u"price_per_day"_s, dh(quote.value(u"price_per_day_c"_s).toInteger()));
    return pdfAnswer(devisPdf(agencyOf(c), quote), u"devis_%1.pdf"_s.arg(id));
}

// Adds optional inclusive from/to bounds on an ISO date column; ISO strings sort like the dates
// they hold.
void dateRange(const Call& c, QString& where, Params& p, const QString& column)
{
    // Each placeholder number is the parameter count right after the push, so each value binds to
    // its own ?N after any already in p.
    if (const auto from = c.queryDate(u"from"_s)) {
        p.push_back(from->toString(Qt::ISODate));
        where += u" AND %1 >= ?%2"_s.arg(column).arg(p.size());
    }
    if (const auto to = c.queryDate(u"to"_s)) {
        p.push_back(to->toString(Qt::ISODate));
        where += u" AND %1 <= ?%2"_s.arg(column).arg(p.size());
    }
}

} // namespace

// Every statement uses IF NOT EXISTS, so running this again on an existing database changes
// nothing; amounts are integer centimes and quantite_h is hundredths, and each index pairs
// agency_id with the date the matching list orders by.
void applyFinanceSchema(Db& db)
{
    db.exec(uR"SQL(
CREATE TABLE IF NOT EXISTS expenses(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, category TEXT NOT NULL, amount_c INTEGER NOT NULL,
  tva_c INTEGER NOT NULL, tva_deductible INTEGER NOT NULL DEFAULT 1, expense_date TEXT NOT NULL, description TEXT,
  car_id INTEGER, cash_movement_id INTEGER, created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS expenses_agency_date ON expenses(agency_id, expense_date);
CREATE TABLE IF NOT EXISTS factures_in(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, numero TEXT NOT NULL, fournisseur_name TEXT NOT NULL,
  fournisseur_ice TEXT, date_facture TEXT NOT NULL, categorie TEXT NOT NULL, montant_c INTEGER NOT NULL,
  tva_c INTEGER NOT NULL, description TEXT NOT NULL, notes TEXT, cash_movement_id INTEGER, created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS factures_in_agency_date ON factures_in(agency_id, date_facture);
CREATE TABLE IF NOT EXISTS factures_out(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, numero TEXT NOT NULL, client_name TEXT NOT NULL,
  client_ice TEXT, client_address TEXT, date_facture TEXT NOT NULL, notes TEXT, montant_ht_c INTEGER NOT NULL,
  tva_c INTEGER NOT NULL, montant_ttc_c INTEGER NOT NULL, created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS factures_out_agency_date ON factures_out(agency_id, date_facture);
CREATE TABLE IF NOT EXISTS facture_out_items(
  id INTEGER PRIMARY KEY, facture_id INTEGER NOT NULL REFERENCES factures_out(id), designation TEXT NOT NULL,
  quantite_h INTEGER NOT NULL, prix_unitaire_c INTEGER NOT NULL, total_ht_c INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS devis(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, numero TEXT NOT NULL, date_devis TEXT NOT NULL,
  date_validite TEXT, client_name TEXT NOT NULL, client_phone TEXT, client_ice TEXT, price_per_day_c INTEGER,
  days INTEGER, montant_c INTEGER NOT NULL, description TEXT NOT NULL, notes TEXT, status TEXT NOT NULL,
  created_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS devis_agency_date ON devis(agency_id, date_devis);
)SQL"_s);
}

// Each resource has one path: GET lists through addList, POST creates, DELETE removes, and quotes
// also take PATCH for status and a separate PDF path; rental invoices are read-only.
void addFinanceRoutes(Router& r)
{
    // The summary reads the select's output aliases through t, so renaming a column alias in the
    // select breaks the totals.
    addList(r, u"/agency/expenses.php"_s,
            ListSpec{
                .select = u"SELECT e.id, e.category, e.amount_c / 100.0 AS amount, e.tva_c / 100.0 AS tva_amount, "
                          "e.tva_deductible, e.expense_date, e.description, e.car_id, "
                          "CASE WHEN ca.id IS NULL THEN NULL ELSE TRIM(ca.brand || ' ' || ca.model) || ' — ' || "
                          "ca.registration_number END AS car_info, NULL AS employee_name, e.cash_movement_id "
                          "FROM expenses e LEFT JOIN cars ca ON ca.id = e.car_id WHERE e.agency_id = ?1"_s,
                .orderBy = u"e.expense_date DESC, e.id DESC"_s,
                .sorts = {},
                .summary = u"COUNT(*) AS count, ROUND(COALESCE(SUM(t.amount), 0), 2) AS total, "
                           "ROUND(COALESCE(SUM(t.tva_amount), 0), 2) AS total_tva"_s,
                .bools = {u"tva_deductible"_s},
                .filter =
                    [](const Call& c, QString& where, Params& p) {
                        // The category filter only accepts the known expense categories.
                        filterEquals(c, where, p, u"category"_s, u"e.category"_s, kExpenseCategories);
                        dateRange(c, where, p, u"e.expense_date"_s);
                    },
            });
    r.post(u"/agency/expenses.php"_s, createExpense);
    r.del(u"/agency/expenses.php"_s, deleteExpense);

    // The list reuses kRentalInvoiceSelect, so every contract that is not cancelled appears as an
    // invoice.
    addList(r, u"/agency/invoices.php"_s,
            ListSpec{
                .select = kRentalInvoiceSelect,
                .orderBy = u"k.start_date DESC, k.id DESC"_s,
                .sorts = {},
                .summary = u"COUNT(*) AS count, ROUND(COALESCE(SUM(t.total_amount), 0), 2) AS total, "
                           "ROUND(COALESCE(SUM(t.paid_amount), 0), 2) AS paid"_s,
                .bools = {},
                .filter =
                    [](const Call& c, QString& where, Params& p) {
                        // The filter repeats the status CASE expression so it matches the computed
                        // status column.
                        filterEquals(c, where, p, u"status"_s,
                                     u"(CASE WHEN k.paid_c >= k.total_c THEN 'paye' WHEN k.paid_c > 0 THEN 'partiel' "
                                     "ELSE 'impaye' END)"_s,
                                     {u"paye"_s, u"partiel"_s, u"impaye"_s});
                        filterId(c, where, p, u"id"_s, u"k.id"_s);
                        dateRange(c, where, p, u"k.start_date"_s);
                    },
            });
    r.get(u"/agency/invoice_pdf.php"_s, rentalInvoicePdfReply);

    // Amounts are listed in dirhams by dividing the centime columns by 100.0.
    addList(r, u"/agency/factures_out.php"_s,
            ListSpec{
                .select = u"SELECT id, numero, date_facture, client_name, client_ice, client_address, notes, "
                          "montant_ht_c / 100.0 AS montant_ht, tva_c / 100.0 AS montant_tva, "
                          "montant_ttc_c / 100.0 AS montant_ttc FROM factures_out WHERE agency_id = ?1"_s,
                .orderBy = u"date_facture DESC, id DESC"_s,
                .sorts = {},
                .summary = u"COUNT(*) AS count, ROUND(COALESCE(SUM(t.montant_ht), 0), 2) AS total_ht, "
                           "ROUND(COALESCE(SUM(t.montant_tva), 0), 2) AS total_tva, "
                           "ROUND(COALESCE(SUM(t.montant_ttc), 0), 2) AS total_ttc"_s,
                .bools = {},
                .filter = [](const Call& c, QString& where, Params& p) { dateRange(c, where, p, u"date_facture"_s); },
            });
    r.post(u"/agency/factures_out.php"_s, createCustomerInvoice);
    r.del(u"/agency/factures_out.php"_s, deleteCustomerInvoice);

    // The ICE and notes columns may be NULL, as createSupplierInvoice and seedFinance leave them
    // unset when absent.
    addList(r, u"/agency/factures_in.php"_s,
            ListSpec{
                .select =
                    u"SELECT id, numero, fournisseur_name, fournisseur_ice, date_facture, categorie, description, "
                    "notes, montant_c / 100.0 AS montant, tva_c / 100.0 AS montant_tva, cash_movement_id "
                    "FROM factures_in WHERE agency_id = ?1"_s,
                .orderBy = u"date_facture DESC, id DESC"_s,
                .sorts = {},
                .summary = u"COUNT(*) AS count, ROUND(COALESCE(SUM(t.montant), 0), 2) AS total, "
                           "ROUND(COALESCE(SUM(t.montant_tva), 0), 2) AS total_tva"_s,
                .bools = {},
                .filter =
                    [](const Call& c, QString& where, Params& p) {
                        filterEquals(c, where, p, u"categorie"_s, u"categorie"_s, kSupplierCategories);
                        dateRange(c, where, p, u"date_facture"_s);
                    },
            });
    r.post(u"/agency/factures_in.php"_s, createSupplierInvoice);
    r.del(u"/agency/factures_in.php"_s, deleteSupplierInvoice);

    // Each comparison such as t.status = 'en_attente' gives 1 or 0, so SUM counts the quotes in
    // that status.
    addList(r, u"/agency/devis.php"_s,
            ListSpec{
                .select = u"SELECT id, numero, date_devis, date_validite, client_name, client_phone, client_ice, "
                          "price_per_day_c / 100.0 AS price_per_day, days, montant_c / 100.0 AS montant, description, "
                          "notes, status FROM devis WHERE agency_id = ?1"_s,
                .orderBy = u"date_devis DESC, id DESC"_s,
                .sorts = {},
                .summary = u"COUNT(*) AS count, ROUND(COALESCE(SUM(t.montant), 0), 2) AS total, "
                           "COALESCE(SUM(t.status = 'en_attente'), 0) AS en_attente, "
                           "COALESCE(SUM(t.status = 'accepte'), 0) AS accepte"_s,
                .bools = {},
                .filter = [](const Call& c, QString& where,
                             Params& p) { filterEquals(c, where, p, u"status"_s, u"status"_s, kQuoteStatuses); },
            });
    r.post(u"/agency/devis.php"_s, createQuote);
    r.patch(u"/agency/devis.php"_s, setQuoteStatus);
    r.del(u"/agency/devis.php"_s, deleteQuote);
    r.get(u"/agency/devis_pdf.php"_s, quotePdfReply);
}

// The same seed always produces the same data, as long as the order and number of next() calls
// stay the same; adding or moving a draw changes every value after it.
void seedFinance(Db& db, qint64 agencyId, quint64 seed, const QDate& today)
{
    // A small deterministic walk (linear congruential) over the seed.
    quint64 state = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // next returns a value from lo to hi inclusive, taken from the state's upper 31 bits modulo
    // the range size.
    const auto next = [&](qint64 lo, qint64 hi) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return lo + qint64((state >> 33) % quint64(hi - lo + 1));
    };
    const QString now = nowIso();
    const QJsonArray cars = db.rows(u"SELECT id FROM cars WHERE agency_id = ?1 ORDER BY id"_s, {agencyId});
    static const char* notes[] = {"Plein gasoil",
                                  "Remplacement plaquettes",
                                  "Vignette annuelle",
                                  "Contrôle périodique",
                                  "Assurance trimestrielle",
                                  "Vidange 10 000 km",
                                  "Deux pneus avant",
                                  "Lavage complet",
                                  "Parking aéroport",
                                  "Autoroute Casablanca",
                                  "Excès de vitesse",
                                  "Filtre à air",
                                  "Loyer du bureau",
                                  "Papeterie",
                                  "Divers"};
    // At most 60 expenses: draws of "salaire" are skipped, leaving fewer rows.
    for (int i = 0; i < 60; ++i) {
        const QDate d = today.addDays(-next(0, 360));
        const qint64 category = next(0, kExpenseCategories.size() - 1);
        if (kExpenseCategories[category] == QLatin1String("salaire"))
            continue;
        // Whole dirhams from 50 to 4000, and one draw in four adds 1–99 centimes: 125 and 37 give
        // 12537.
        const qint64 amount = next(50, 4000) * 100 + (next(0, 3) == 0 ? next(1, 99) : 0);
        const QString iso = d.toString(Qt::ISODate);
        const QString description = QString::fromUtf8(notes[next(0, 14)]);
        const qint64 movement =
            records::addCash(db, agencyId, u"sortie"_s, u"depense"_s, amount, u"especes"_s, iso, description);
        // With no cars no draw is made, because || stops before next(0, 1); otherwise half the
        // expenses get a random car.
        const Param car = cars.isEmpty() || next(0, 1) == 0
                              ? Param(nullptr)
                              : Param(cars.at(next(0, cars.size() - 1)).toObject().value(u"id"_s).toInteger());
        db.run(u"INSERT INTO expenses(agency_id, category, amount_c, tva_c, tva_deductible, expense_date, description, "
               "car_id, cash_movement_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"_s,
               {agencyId, kExpenseCategories[category], amount, vat::included(amount), next(0, 4) == 0 ? 0 : 1, iso,
                description, car, movement, now});
    }
    static const char* suppliers[] = {"Afriquia SMDC",         "Garage Al Amal", "Wafa Assurance",
                                      "Bureau Plus Marrakech", "Pneus Atlas",    "Direction des Impôts"};
    // The two arrays are parallel: index s picks a supplier and its category together.
    static const char* supplierCategories[] = {"carburant", "entretien", "assurance", "bureau", "entretien", "taxes"};
    for (int i = 0; i < 18; ++i) {
        const QDate d = today.addDays(-next(0, 300));
        const qint64 s = next(0, 5);
        // Supplier totals are whole dirhams from 300 to 9000.
        const qint64 amount = next(300, 9000) * 100;
        // nextNumber runs before each insert, so numbers increase within each year.
        const QString numero = nextNumber(db, u"factures_in"_s, agencyId, u"FF"_s, d.year());
        const QString supplier = QString::fromUtf8(suppliers[s]);
        const qint64 movement =
            records::addCash(db, agencyId, u"sortie"_s, u"depense"_s, amount, u"especes"_s, d.toString(Qt::ISODate),
                             u"Facture fournisseur %1 — %2"_s.arg(numero, supplier));
        db.run(
            u"INSERT INTO factures_in(agency_id, numero, fournisseur_name, date_facture, categorie, montant_c, tva_c, "
            "description, cash_movement_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"_s,
            {agencyId, numero, supplier, d.toString(Qt::ISODate), QString::fromUtf8(supplierCategories[s]), amount,
             vat::included(amount), u"Facture n° %1"_s.arg(next(1000, 9999)), movement, now});
    }
    static const char* clients[] = {"Société Atlas Tours", "Riad Dar Zitoun", "Hôtel Les Palmiers",
                                    "Sahara Events SARL", "شركة الأطلس للسياحة"};
    static const char* lines[] = {"Location longue durée - mars", "Transfert aéroport", "Mise à disposition chauffeur",
                                  "Location minibus 3 jours"};
    for (int i = 0; i < 10; ++i) {
        const QDate d = today.addDays(-next(0, 200));
        // Each seeded invoice has one line: 1–5 units in hundredths at a price from 200 to 2000
        // dirhams in steps of 50 (next(4, 40) × 5000 centimes), so the line total is the invoice
        // HT.
        const qint64 quantity = next(1, 5) * 100;
        const qint64 price = next(4, 40) * 5000;
        const qint64 ht = vat::lineTotal(quantity, price);
        const qint64 tva = vat::added(ht);
        const qint64 id = db.insert(
            u"INSERT INTO factures_out(agency_id, numero, client_name, client_ice, date_facture, montant_ht_c, tva_c, "
            "montant_ttc_c, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"_s,
            {agencyId, nextNumber(db, u"factures_out"_s, agencyId, u"FC"_s, d.year()),
             QString::fromUtf8(clients[next(0, 4)]),
             u"00%1"_s.arg(next(1000000, 9999999)) + u"000"_s + QString::number(next(10, 99)), d.toString(Qt::ISODate),
             ht, tva, ht + tva, now});
        db.run(u"INSERT INTO facture_out_items(facture_id, designation, quantite_h, prix_unitaire_c, total_ht_c) "
               "VALUES (?1, ?2, ?3, ?4, ?5)"_s,
               {id, QString::fromUtf8(lines[next(0, 3)]), quantity, price, ht});
    }
    static const char* prospects[] = {"Karim Alaoui", "Sophie Martin", "Nadia Bennani",
                                      "Jean Dupont",  "يوسف الإدريسي", "Hamza Tazi"};
    for (int i = 0; i < 14; ++i) {
        const QDate d = today.addDays(-next(0, 90));
        const qint64 days = next(2, 14);
        const qint64 price = next(22, 60) * 1000;
        // Quotes older than 15 days split evenly across "expire", "accepte" and "refuse"; newer
        // ones are "accepte" one time in four and otherwise "en_attente".
        const QString status = d < today.addDays(-15) ? (next(0, 2) == 0   ? u"expire"_s
                                                         : next(0, 1) == 0 ? u"accepte"_s
                                                                           : u"refuse"_s)
                                                      : (next(0, 3) == 0 ? u"accepte"_s : u"en_attente"_s);
        // Validity is 15 days after the quote date, the price is 220 to 600 dirhams per day in
        // steps of 10, and the total is price × days.
        db.run(u"INSERT INTO devis(agency_id, numero, date_devis, date_validite, client_name, client_phone, "
               "price_per_day_c, days, montant_c, description, status, created_at) "
               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)"_s,
               {agencyId, nextNumber(db, u"devis"_s, agencyId, u"DV"_s, d.year()), d.toString(Qt::ISODate),
                d.addDays(15).toString(Qt::ISODate), QString::fromUtf8(prospects[next(0, 5)]),
                u"+212 6%1 %2 %3 %4"_s.arg(next(10, 99)).arg(next(10, 99)).arg(next(10, 99)).arg(next(10, 99)), price,
                days, price * days, u"Location %1 jours"_s.arg(days), status, now});
    }
}

} // namespace quillmar::server
