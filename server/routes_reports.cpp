// The dashboard's figures of the day, the monthly report, the accounting
// journals and the VAT statement. Every answer is written member by member, so
// its keys come in a fixed order (a journal's columns are the keys of its first
// line, in order); amounts are summed in centimes and written as exact dirhams.
#include "lists.h"
#include "server.h"
#include "vat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quillmar::server {

namespace {

/// A JSON value written as compact text (texts escaped by Qt's writer).
QByteArray valueText(const QJsonValue& v)
{
    // QJsonDocument writes only arrays and objects, so the value is wrapped in a one-element array
    // and the brackets are cut off: the text "a" becomes ["a"] and then "a", escaped by Qt.
    const QByteArray array = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

/// Centimes as a JSON number of dirhams, exactly ("-12.5", "1200", "0.05").
QByteArray moneyText(qint64 cents)
{
    // Amounts are split into whole dirhams and a two-digit remainder so that no floating point
    // ever touches them: -1250 gives "12", then ".50", then "12.5", then "-12.5".
    const bool negative = cents < 0;
    // The negation is done in unsigned arithmetic, which wraps modulo 2^64, so even the most
    // negative qint64 gets its true magnitude without signed overflow.
    const quint64 abs = negative ? 0 - quint64(cents) : quint64(cents);
    QByteArray out = QByteArray::number(abs / 100);
    // A zero remainder writes no fraction at all, so 120000 becomes "1200" rather than "1200.00".
    if (const quint64 rest = abs % 100) {
        // The remainder is padded to two digits so that 5 centimes reads ".05" and not ".5".
        out += '.' + QByteArray::number(rest).rightJustified(2, '0');
        // One chop is enough: the remainder is nonzero here, so the two digits can't both be zero,
        // and 10 becomes ".1".
        if (out.endsWith('0'))
            out.chop(1);
    }
    return negative ? '-' + out : out;
}

/// A JSON object written in the order its members are added.
class Ordered {
public:
    // The key is escaped through valueText, but json is appended exactly as given, so it must
    // already be valid JSON text. A comma goes before every member except the first.
    Ordered& raw(const char* key, const QByteArray& json)
    {
        m_text += (m_text.isEmpty() ? "" : ",") + valueText(QString::fromUtf8(key)) + ':' + json;
        return *this;
    }
    Ordered& value(const char* key, const QJsonValue& v) { return raw(key, valueText(v)); }
    Ordered& money(const char* key, qint64 cents) { return raw(key, moneyText(cents)); }
    Ordered& object(const char* key, const Ordered& o) { return raw(key, o.text()); }
    // An object with no members gives "{}".
    QByteArray text() const { return '{' + m_text + '}'; }

private:
    QByteArray m_text;
};

// Each item must already be JSON text; an empty list gives "[]".
QByteArray arrayText(const QList<QByteArray>& items)
{
    return '[' + items.join(',') + ']';
}

// The body is the text written in advance, so the member order survives; only body is set here.
Reply orderedReply(const Ordered& o)
{
    Reply reply;
    reply.body = o.text();
    return reply;
}

// When db.integer yields no value, the figure counts as 0.
qint64 integerOf(Db& db, const QString& sql, const Params& params)
{
    return db.integer(sql, params).value_or(0);
}

/// The car documents whose date is in the next 30 days or already past, by
/// date: the four expiry dates a car carries, each under its document kind.
QByteArray expiringDocuments(Db& db, qint64 agency, const QDate& today)
{
    // Each entry pairs a column of cars with the kind written to the client. Its position in this
    // table becomes the rank used to break ties.
    static const struct {
        const char* column;
        const char* kind;
    } kinds[] = {{"insurance_expiry", "insurance"},
                 {"technical_inspection_expiry", "technical_inspection"},
                 {"registration_expiry", "carte_grise"},
                 {"vignette_expiry", "vignette"}};
    QStringList parts;
    // Column and kind are pasted into the text from this fixed table, while agency and the limit
    // date are bound as ?1 and ?2. The second arg fills %3 with the number of parts built so far,
    // giving ranks 0 to 3. NULL and empty dates are skipped.
    for (const auto& k : kinds)
        parts << u"SELECT id, TRIM(brand || ' ' || model) || ' (' || registration_number || ')' AS car_label, "
                 "'%1' AS doc, %2 AS expires, %3 AS rank FROM cars WHERE agency_id = ?1 AND deleted = 0 "
                 "AND %2 IS NOT NULL AND %2 <> '' AND %2 <= ?2"_s.arg(QLatin1String(k.kind), QLatin1String(k.column))
                     .arg(parts.size());
    // ISO dates sort as text, so "<= today + 30 days" keeps everything already past and everything
    // up to the thirtieth day ahead, but not the thirty-first. The ORDER BY covers the whole UNION
    // ALL. When a car has two documents on the same date, rank keeps them in table order.
    const QJsonArray rows = db.rows(parts.join(u" UNION ALL "_s) + u" ORDER BY expires, car_label, id, rank"_s,
                                    {agency, today.addDays(30).toString(Qt::ISODate)});
    QList<QByteArray> items;
    // Only three columns are written out; id and rank serve only the ordering.
    for (const QJsonValue v : rows) {
        const QJsonObject r = v.toObject();
        items << Ordered()
                     .value("car_label", r.value(u"car_label"_s))
                     .value("doc", r.value(u"doc"_s))
                     .value("expires", r.value(u"expires"_s))
                     .text();
    }
    return arrayText(items);
}

Reply dashboard(Call& c)
{
    const qint64 a = c.agencyId;
    // The local date of the server is used, so "today" and the month follow its clock.
    const QDate today = QDate::currentDate();
    const QString day = today.toString(Qt::ISODate);
    const QString monthStart = QDate(today.year(), today.month(), 1).toString(Qt::ISODate);
    const QString monthEnd = QDate(today.year(), today.month(), today.daysInMonth()).toString(Qt::ISODate);
    // The guard lives until the function returns, so the expiring-documents query also runs under
    // it.
    const auto guard = c.db.lock(); // one state for every figure
    // The status is bound as ?2. The available, rented and maintenance counts need not add up to
    // cars_total, because a car with any other status is counted only in the total.
    const auto cars = [&](const char* status) {
        return integerOf(c.db, u"SELECT COUNT(*) FROM cars WHERE agency_id = ?1 AND deleted = 0 AND status = ?2"_s,
                         {a, QString::fromLatin1(status)});
    };
    Ordered o;
    // A pickup counts every contract starting today unless it is cancelled, whatever its other
    // status is.
    o.value("pickups_today", integerOf(c.db,
                                       u"SELECT COUNT(*) FROM contracts WHERE agency_id = ?1 AND status <> 'annulee' "
                                       "AND start_date = ?2"_s,
                                       {a, day}))
        .value("returns_today", integerOf(c.db,
                                          u"SELECT COUNT(*) FROM contracts WHERE agency_id = ?1 AND status = 'active' "
                                          "AND cur_end_date = ?2"_s,
                                          {a, day}))
        .value(
            "reservations_pending",
            integerOf(c.db, u"SELECT COUNT(*) FROM reservations WHERE agency_id = ?1 AND status = 'en_attente'"_s, {a}))
        // The whole register, as the cash register's own balance counts it.
        .money("caisse_balance",
               integerOf(c.db,
                         u"SELECT COALESCE(SUM(CASE WHEN type = 'entree' THEN montant_c ELSE -montant_c END), 0) "
                         "FROM cash_movements WHERE agency_id = ?1"_s,
                         {a}))
        .value("cars_available", cars("available"))
        .value("cars_total", integerOf(c.db, u"SELECT COUNT(*) FROM cars WHERE agency_id = ?1 AND deleted = 0"_s, {a}))
        .value("cars_rented", cars("rented"))
        .value("cars_maintenance", cars("maintenance"))
        // The rentals of the month: contracts starting in it, cancelled ones aside.
        .money("revenue_this_month", integerOf(c.db,
                                               u"SELECT COALESCE(SUM(total_c), 0) FROM contracts WHERE agency_id = ?1 "
                                               "AND status <> 'annulee' AND start_date BETWEEN ?2 AND ?3"_s,
                                               {a, monthStart, monthEnd}))
        .raw("expiring_documents", expiringDocuments(c.db, a, today));
    // The keys come out in the order they were chained above.
    return orderedReply(o);
}

// ---------------------------------------------------------------- monthly report and journals

/// The first and last day of the month asked for ("month=YYYY-MM"); 400 otherwise.
std::pair<QDate, QDate> monthOf(const Call& c)
{
    // The pattern admits only four digits, a dash and a month from 01 to 12, so "2024-13" or
    // "24-01" never reach QDate.
    static const QRegularExpression re(u"^([0-9]{4})-(0[1-9]|1[0-2])$"_s);
    const auto m = re.match(c.q(u"month"_s));
    // A failed match leaves an invalid QDate, which the check below rejects.
    const QDate first = m.hasMatch() ? QDate(m.captured(1).toInt(), m.captured(2).toInt(), 1) : QDate();
    // A year below 1000 ("0999-05") is rejected even though it matches the pattern.
    if (!first.isValid() || first.year() < 1000)
        fail(400, u"invalid_parameter"_s, u"Le paramètre « month » est invalide."_s);
    // The last day is taken as the first day of the next month minus one day, so for "-04" it is
    // the 30th, and for a leap-year February it is the 29th.
    return {first, first.addMonths(1).addDays(-1)};
}

// The order matches ?1 (agency), ?2 (first day) and ?3 (last day) in every query that takes these
// parameters; BETWEEN includes both ends.
Params monthParams(const Call& c, const std::pair<QDate, QDate>& month)
{
    return {c.agencyId, month.first.toString(Qt::ISODate), month.second.toString(Qt::ISODate)};
}

// For example "01/04/yyyy – 30/04/yyyy", with an en dash between the two dates.
QString periodLabel(const std::pair<QDate, QDate>& month)
{
    return month.first.toString(u"dd/MM/yyyy"_s) + u" – "_s + month.second.toString(u"dd/MM/yyyy"_s);
}

/// How the report names a cash category: the register's label for its own
/// codes, any other category as it was typed.
QString categoryLabel(const QString& code)
{
    static const QHash<QString, QString> labels = {{u"paiement_client"_s, u"Paiement client"_s},
                                                   {u"depense"_s, u"Dépense"_s},
                                                   {u"salaire"_s, u"Salaire"_s},
                                                   {u"autre"_s, u"Autre"_s},
                                                   {u"restitution_caution"_s, u"Restitution de caution"_s}};
    // An unknown code is returned unchanged, so an empty category stays empty.
    return labels.value(code, code);
}

Reply summary(Call& c)
{
    const auto month = monthOf(c);
    const Params p = monthParams(c, month);
    const auto guard = c.db.lock();
    // Each row holds one (type, category) pair with its summed amount, ordered by type and then
    // category.
    const QJsonArray categories =
        c.db.rows(u"SELECT categorie, type, SUM(montant_c) AS total_c FROM cash_movements WHERE agency_id = ?1 "
                  "AND date_mouvement BETWEEN ?2 AND ?3 GROUP BY type, categorie ORDER BY type, categorie"_s,
                  p);
    qint64 in = 0;
    qint64 out = 0;
    QList<QByteArray> byCategory;
    for (const QJsonValue v : categories) {
        const QJsonObject r = v.toObject();
        const qint64 total = r.value(u"total_c"_s).toInteger();
        // Any type other than "entree" is treated as money out, both in its label and in the
        // totals.
        const bool entry = r.value(u"type"_s).toString() == QLatin1String("entree");
        // Named so that "categorie type" reads as a label: "Salaire (sortie)".
        byCategory << Ordered()
                          .value("categorie", categoryLabel(r.value(u"categorie"_s).toString()))
                          .value("type", entry ? u"(entrée)"_s : u"(sortie)"_s)
                          .money("total", total)
                          .text();
        (entry ? in : out) += total;
    }
    // If no row comes back, the empty object makes both the count and the revenue read 0.
    const auto rentals = c.db.row(u"SELECT COUNT(*) AS n, COALESCE(SUM(total_c), 0) AS total_c FROM contracts "
                                  "WHERE agency_id = ?1 AND status <> 'annulee' AND start_date BETWEEN ?2 AND ?3"_s,
                                  p)
                             .value_or(QJsonObject());
    Ordered o;
    o.value("month", month.first.toString(u"yyyy-MM"_s))
        .value("period_label", periodLabel(month))
        .object("caisse", Ordered()
                              .money("total_entree", in)
                              .money("total_sortie", out)
                              .money("solde", in - out)
                              .raw("by_categorie", arrayText(byCategory)))
        // The rentals of the month: contracts starting in it, cancelled ones aside.
        .object("reservations", Ordered()
                                    .value("count", rentals.value(u"n"_s).toInteger())
                                    .money("revenue", rentals.value(u"total_c"_s).toInteger()));
    // Here the balance is in minus out for the month only, unlike the dashboard's caisse_balance.
    return orderedReply(o);
}

/// One accounting entry: an amount including VAT at 20 %, split as the VAT
/// rules say (the VAT given when the record holds one).
struct Entry {
    // Dates are kept as the database's ISO text, which the purchase sort compares.
    QString date;
    // The piece number is "DEP-<id>" for an expense, the invoice number for a supplier invoice,
    // and a contract number or "ENC-<id>" for a sale.
    QString piece;
    QString account;
    QString label;
    // The amount including VAT, in centimes; the amount before VAT is always derived as ttc - tva.
    qint64 ttc = 0;
    qint64 tva = 0;
    // When false, the VAT is still shown, but its deductible part is written as 0.
    bool deductible = true;
    // Only sales fill the payment mode.
    QString mode;
    // Together with id, this names the table and row the entry came from.
    QString table;
    qint64 id = 0;
};

/// The purchase account of a category of expense or supplier invoice.
QString purchaseAccount(const QString& category)
{
    // Several categories share one account.
    static const QHash<QString, QString> accounts = {
        {u"carburant"_s, u"6125"_s},       {u"fourniture"_s, u"6125"_s},       {u"bureau"_s, u"6125"_s},
        {u"location_bureau"_s, u"6131"_s}, {u"reparation"_s, u"6133"_s},       {u"vidange"_s, u"6133"_s},
        {u"pneus"_s, u"6133"_s},           {u"piece_rechange"_s, u"6133"_s},   {u"lavage"_s, u"6133"_s},
        {u"entretien"_s, u"6133"_s},       {u"assurance"_s, u"6134"_s},        {u"parking"_s, u"6142"_s},
        {u"peage"_s, u"6142"_s},           {u"taxe_circulation"_s, u"6167"_s}, {u"visite_technique"_s, u"6167"_s},
        {u"taxes"_s, u"6167"_s},           {u"amende"_s, u"6167"_s},           {u"salaire"_s, u"6171"_s},
    };
    // A category missing from the table, including an empty one, falls back to "6185".
    return accounts.value(category, u"6185"_s);
}

/// The month's purchases: expenses and supplier invoices, by date.
QList<Entry> purchases(Call& c, const Params& p)
{
    QList<Entry> entries;
    for (const QJsonValue v :
         c.db.rows(u"SELECT id, category, amount_c, tva_c, tva_deductible, expense_date, description "
                   "FROM expenses WHERE agency_id = ?1 AND expense_date BETWEEN ?2 AND ?3"_s,
                   p)) {
        const QJsonObject r = v.toObject();
        const QString description = r.value(u"description"_s).toString();
        // An expense with an empty description is labelled "Dépense — " followed by its raw
        // category code. A nonzero tva_deductible marks it as deductible.
        entries.append({r.value(u"expense_date"_s).toString(), u"DEP-%1"_s.arg(r.value(u"id"_s).toInteger()),
                        purchaseAccount(r.value(u"category"_s).toString()),
                        description.isEmpty() ? u"Dépense — "_s + r.value(u"category"_s).toString() : description,
                        r.value(u"amount_c"_s).toInteger(), r.value(u"tva_c"_s).toInteger(),
                        r.value(u"tva_deductible"_s).toInteger() != 0, QString(), u"expenses"_s,
                        r.value(u"id"_s).toInteger()});
    }
    for (const QJsonValue v :
         c.db.rows(u"SELECT id, numero, fournisseur_name, date_facture, categorie, montant_c, tva_c, "
                   "description FROM factures_in WHERE agency_id = ?1 "
                   "AND date_facture BETWEEN ?2 AND ?3"_s,
                   p)) {
        const QJsonObject r = v.toObject();
        // A supplier invoice is always entered as deductible.
        entries.append({r.value(u"date_facture"_s).toString(), r.value(u"numero"_s).toString(),
                        purchaseAccount(r.value(u"categorie"_s).toString()),
                        r.value(u"fournisseur_name"_s).toString() + u" — "_s + r.value(u"description"_s).toString(),
                        r.value(u"montant_c"_s).toInteger(), r.value(u"tva_c"_s).toInteger(), true, QString(),
                        u"factures_in"_s, r.value(u"id"_s).toInteger()});
    }
    // The sort compares dates only, and it is stable, so entries with the same date keep their
    // gathering order: expenses first, then invoices, each in the order the rows came back.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.date < b.date; });
    return entries;
}

/// The month's sales as cashed: every cash entry, its VAT included at 20 %.
QList<Entry> sales(Call& c, const Params& p)
{
    QList<Entry> entries;
    // Only incoming money counts as a sale. The LEFT JOIN keeps movements that have no contract,
    // and their contract number reads as empty.
    for (const QJsonValue v : c.db.rows(u"SELECT m.id, m.date_mouvement, m.montant_c, m.mode_paiement, m.description, "
                                        "m.categorie, k.contract_number FROM cash_movements m "
                                        "LEFT JOIN contracts k ON k.id = m.contract_id "
                                        "WHERE m.agency_id = ?1 AND m.type = 'entree' "
                                        "AND m.date_mouvement BETWEEN ?2 AND ?3 ORDER BY m.date_mouvement, m.id"_s,
                                        p)) {
        const QJsonObject r = v.toObject();
        const qint64 ttc = r.value(u"montant_c"_s).toInteger();
        const QString contract = r.value(u"contract_number"_s).toString();
        const QString description = r.value(u"description"_s).toString();
        // A movement with no contract gets the piece "ENC-<id>". Every sale goes to the fixed
        // account "7124", and its VAT comes from vat::included applied to the amount. Sales are
        // always marked deductible, which only the purchase columns read.
        entries.append({r.value(u"date_mouvement"_s).toString(),
                        contract.isEmpty() ? u"ENC-%1"_s.arg(r.value(u"id"_s).toInteger()) : contract, u"7124"_s,
                        description.isEmpty() ? r.value(u"categorie"_s).toString() : description, ttc,
                        vat::included(ttc), true, r.value(u"mode_paiement"_s).toString(), u"cash_movements"_s,
                        r.value(u"id"_s).toInteger()});
    }
    return entries;
}

Ordered entryLine(const Entry& e, bool purchase)
{
    Ordered line;
    // Purchase lines gain tva_deductible after tva, and sale lines gain mode_paiement after
    // montant_ttc. The two journals therefore have different columns, taken from the keys of their
    // first line.
    line.value("date", e.date)
        .value("numero_piece", e.piece)
        .value("compte", e.account)
        .value("libelle", e.label)
        .money("montant_ht", e.ttc - e.tva)
        .money("tva", e.tva);
    if (purchase)
        line.money("tva_deductible", e.deductible ? e.tva : 0);
    line.money("montant_ttc", e.ttc);
    if (!purchase)
        line.value("mode_paiement", e.mode);
    // Where the entry comes from: nested, so never a column.
    return line.object("source", Ordered().value("table", e.table).value("id", e.id));
}

// The totals are summed in centimes over the same list the lines came from, so they match the
// lines exactly.
struct Sums {
    qint64 ttc = 0;
    qint64 tva = 0;
    qint64 deductible = 0;
    explicit Sums(const QList<Entry>& entries)
    {
        for (const Entry& e : entries) {
            ttc += e.ttc;
            tva += e.tva;
            // deductible adds the VAT of deductible entries only; for sales it always equals tva.
            deductible += e.deductible ? e.tva : 0;
        }
    }
};

Reply journal(Call& c)
{
    const QString type = c.q(u"type"_s);
    // The type is checked before the month, so a request with both wrong reports the type.
    if (type != QLatin1String("achats") && type != QLatin1String("ventes") && type != QLatin1String("tva"))
        fail(400, u"invalid_parameter"_s, u"Le paramètre « type » est invalide."_s);
    const auto month = monthOf(c);
    const Params p = monthParams(c, month);
    const auto guard = c.db.lock();
    Ordered o;
    o.value("type", type).value("month", month.first.toString(u"yyyy-MM"_s)).value("period_label", periodLabel(month));
    if (type == QLatin1String("tva")) {
        // The VAT statement gathers both journals under the same lock and shows no lines, only
        // totals.
        const Sums in(sales(c, p));
        const Sums out(purchases(c, p));
        // The balance is sales VAT minus deductible purchase VAT; 2000 centimes against 1500 gives
        // "5". Non-deductible VAT does not reduce it.
        o.object("sales", Ordered().money("ttc", in.ttc).money("ht", in.ttc - in.tva).money("tva", in.tva))
            .object("purchases", Ordered()
                                     .money("ttc", out.ttc)
                                     .money("ht", out.ttc - out.tva)
                                     .money("tva", out.tva)
                                     .money("tva_non_deductible", out.tva - out.deductible)
                                     .money("tva_deductible", out.deductible))
            .money("balance", in.tva - out.deductible);
        return orderedReply(o);
    }
    const bool purchase = type == QLatin1String("achats");
    const QList<Entry> entries = purchase ? purchases(c, p) : sales(c, p);
    QList<QByteArray> lines;
    for (const Entry& e : entries)
        lines << entryLine(e, purchase).text();
    const Sums sums(entries);
    Ordered totals;
    // The totals keep the same order as the line columns: before VAT, VAT, deductible VAT for
    // purchases, then the total including VAT.
    totals.money("ht", sums.ttc - sums.tva).money("tva", sums.tva);
    if (purchase)
        totals.money("tva_deductible", sums.deductible);
    totals.money("ttc", sums.ttc);
    o.raw("lines", arrayText(lines)).object("totals", totals);
    return orderedReply(o);
}

} // namespace

void addReportRoutes(Router& r)
{
    r.get(u"/agency/dashboard.php"_s, dashboard);
    r.get(u"/agency/reports.php"_s, summary);
    r.get(u"/agency/comptabilite_journal.php"_s, journal);
}

} // namespace quillmar::server
