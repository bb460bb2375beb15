// The dashboard's figures of the day, the monthly report, the accounting
// journals and the VAT statement. Every answer is written member by member, so
// its keys come in a fixed order (a journal's columns are the keys of its first
// line, in order); amounts are summed in centimes and written as exact dirhams.
#include "lists.h"
#include "server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace quillmar::server {

namespace {

/// A JSON value written as compact text (texts escaped by Qt's writer).
QByteArray valueText(const QJsonValue& v)
{
    const QByteArray array = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

/// Centimes as a JSON number of dirhams, exactly ("-12.5", "1200", "0.05").
QByteArray moneyText(qint64 cents)
{
    const bool negative = cents < 0;
    const quint64 abs = negative ? 0 - quint64(cents) : quint64(cents);
    QByteArray out = QByteArray::number(abs / 100);
    if (const quint64 rest = abs % 100) {
        out += '.' + QByteArray::number(rest).rightJustified(2, '0');
        if (out.endsWith('0'))
            out.chop(1);
    }
    return negative ? '-' + out : out;
}

/// A JSON object written in the order its members are added.
class Ordered {
public:
    Ordered& raw(const char* key, const QByteArray& json)
    {
        m_text += (m_text.isEmpty() ? "" : ",") + valueText(QString::fromUtf8(key)) + ':' + json;
        return *this;
    }
    Ordered& value(const char* key, const QJsonValue& v) { return raw(key, valueText(v)); }
    Ordered& money(const char* key, qint64 cents) { return raw(key, moneyText(cents)); }
    Ordered& object(const char* key, const Ordered& o) { return raw(key, o.text()); }
    QByteArray text() const { return '{' + m_text + '}'; }

private:
    QByteArray m_text;
};

QByteArray arrayText(const QList<QByteArray>& items)
{
    return '[' + items.join(',') + ']';
}

Reply orderedReply(const Ordered& o)
{
    Reply reply;
    reply.body = o.text();
    return reply;
}

qint64 integerOf(Db& db, const QString& sql, const Params& params)
{
    return db.integer(sql, params).value_or(0);
}

/// The car documents whose date is in the next 30 days or already past, by
/// date: the four expiry dates a car carries, each under its document kind.
QByteArray expiringDocuments(Db& db, qint64 agency, const QDate& today)
{
    static const struct {
        const char* column;
        const char* kind;
    } kinds[] = {{"insurance_expiry", "insurance"},
                 {"technical_inspection_expiry", "technical_inspection"},
                 {"registration_expiry", "carte_grise"},
                 {"vignette_expiry", "vignette"}};
    QStringList parts;
    for (const auto& k : kinds)
        parts << u"SELECT id, TRIM(brand || ' ' || model) || ' (' || registration_number || ')' AS car_label, "
                 "'%1' AS doc, %2 AS expires, %3 AS rank FROM cars WHERE agency_id = ?1 AND deleted = 0 "
                 "AND %2 IS NOT NULL AND %2 <> '' AND %2 <= ?2"_s.arg(QLatin1String(k.kind), QLatin1String(k.column))
                     .arg(parts.size());
    const QJsonArray rows = db.rows(parts.join(u" UNION ALL "_s) + u" ORDER BY expires, car_label, id, rank"_s,
                                    {agency, today.addDays(30).toString(Qt::ISODate)});
    QList<QByteArray> items;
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
    const QDate today = QDate::currentDate();
    const QString day = today.toString(Qt::ISODate);
    const QString monthStart = QDate(today.year(), today.month(), 1).toString(Qt::ISODate);
    const QString monthEnd = QDate(today.year(), today.month(), today.daysInMonth()).toString(Qt::ISODate);
    const auto guard = c.db.lock(); // one state for every figure
    const auto cars = [&](const char* status) {
        return integerOf(c.db, u"SELECT COUNT(*) FROM cars WHERE agency_id = ?1 AND deleted = 0 AND status = ?2"_s,
                         {a, QString::fromLatin1(status)});
    };
    Ordered o;
    o.value("pickups_today", integerOf(c.db,
                                       u"SELECT COUNT(*) FROM contracts WHERE agency_id = ?1 AND status <> 'annulee' "
                                       "AND start_date = ?2"_s,
                                       {a, day}))
        .value("returns_today", integerOf(c.db,
                                          u"SELECT COUNT(*) FROM contracts WHERE agency_id = ?1 AND status = 'active' "
                                          "AND cur_end_date = ?2"_s,
                                          {a, day}))
        .value("reservations_pending",
               integerOf(c.db, u"SELECT COUNT(*) FROM reservations WHERE agency_id = ?1 AND status = 'en_attente'"_s, {a}))
        // The whole register, as the cash register's own balance counts it.
        .money("caisse_balance",
               integerOf(c.db,
                         u"SELECT COALESCE(SUM(CASE WHEN type = 'entree' THEN montant_c ELSE -montant_c END), 0) "
                         "FROM cash_movements WHERE agency_id = ?1"_s,
                         {a}))
        .value("cars_available", cars("available"))
        .value("cars_total",
               integerOf(c.db, u"SELECT COUNT(*) FROM cars WHERE agency_id = ?1 AND deleted = 0"_s, {a}))
        .value("cars_rented", cars("rented"))
        .value("cars_maintenance", cars("maintenance"))
        // The rentals of the month: contracts starting in it, cancelled ones aside.
        .money("revenue_this_month",
               integerOf(c.db,
                         u"SELECT COALESCE(SUM(total_c), 0) FROM contracts WHERE agency_id = ?1 "
                         "AND status <> 'annulee' AND start_date BETWEEN ?2 AND ?3"_s,
                         {a, monthStart, monthEnd}))
        .raw("expiring_documents", expiringDocuments(c.db, a, today));
    return orderedReply(o);
}

} // namespace

void addReportRoutes(Router& r)
{
    r.get(u"/agency/dashboard.php"_s, dashboard);
}

} // namespace quillmar::server
