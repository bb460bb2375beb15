/*
 * Builds paged, filtered JSON list endpoints over SQL SELECT statements. Each route is a ListSpec.
 * listReply reads page and per_page and seeds the bound values with the agency id, the current
 * minute and today (?1 to ?3). It then lets the spec's filter append " AND" conditions, counts the
 * matching rows, fetches one page and, on page 1 only, a summary. The filter helpers check their
 * query parameter and call fail with 400 invalid_parameter, which does not return. Each helper
 * pushes its value before writing "?n" from params.size(), so every placeholder number equals its
 * value's position.
 */
#include "lists.h"

#include "records.h"
#include "server.h"

#include <QDateTime>
#include <QRegularExpression>

namespace quillmar::server {

namespace {

[[noreturn]] void invalidParameter(const QString& name)
{
    fail(400, QStringLiteral("invalid_parameter"), QStringLiteral("Le paramètre « %1 » est invalide.").arg(name));
}

// An absent parameter gives the fallback. Text that is not 1 to 9 digits becomes 0 and is
// rejected, like "0" itself. Large values are capped, e.g. per_page=900 with max 500 gives 500.
// Nine digits keeps toInt inside the int range.
int pageParam(const Call& call, const QString& name, int fallback, int max)
{
    const QString raw = call.q(name);
    if (raw.isEmpty())
        return fallback;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    const int v = digits.match(raw).hasMatch() ? raw.toInt() : 0;
    if (v < 1)
        invalidParameter(name);
    return std::min(v, max);
}

} // namespace

QString nowMinute()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

void filterEquals(const Call& call, QString& where, Params& params, const QString& param, const QString& column,
                  const QStringList& allowed)
{
    const QString v = call.q(param);
    // Both an empty value and "all" mean no condition.
    if (v.isEmpty() || v == QLatin1String("all"))
        return;
    if (!allowed.contains(v))
        invalidParameter(param);
    // Pushed first so that params.size() is this value's placeholder. Behind the three base
    // values, the first filter value is ?4.
    params.push_back(v);
    where += QStringLiteral(" AND %1 = ?%2").arg(column).arg(params.size());
}

void filterId(const Call& call, QString& where, Params& params, const QString& param, const QString& column)
{
    // A condition is added only when an id is present.
    if (const auto id = call.queryOptionalId(param)) {
        params.push_back(*id);
        where += QStringLiteral(" AND %1 = ?%2").arg(column).arg(params.size());
    }
}

void filterPeriod(const Call& call, QString& where, Params& params, const QString& dateColumn)
{
    static const QRegularExpression year(QStringLiteral("^[0-9]{4}$"));
    static const QRegularExpression month(QStringLiteral("^[0-9]{1,2}$"));
    const QString y = call.q(QStringLiteral("year"));
    if (!y.isEmpty() && y != QLatin1String("all")) {
        if (!year.match(y).hasMatch())
            invalidParameter(QStringLiteral("year"));
        // Compares the first four characters of the "YYYY-MM-DD" text column, so no date functions
        // are involved.
        params.push_back(y);
        where += QStringLiteral(" AND substr(%1, 1, 4) = ?%2").arg(dateColumn).arg(params.size());
    }
    const QString m = call.q(QStringLiteral("month"));
    if (!m.isEmpty() && m != QLatin1String("all")) {
        if (!month.match(m).hasMatch() || m.toInt() < 1 || m.toInt() > 12)
            invalidParameter(QStringLiteral("month"));
        // Zero-padded to match characters 6 and 7 of the column: "3" and "03" both bind "03".
        params.push_back(QStringLiteral("%1").arg(m.toInt(), 2, 10, QLatin1Char('0')));
        where += QStringLiteral(" AND substr(%1, 6, 2) = ?%2").arg(dateColumn).arg(params.size());
    }
}

void filterSearch(const Call& call, QString& where, Params& params, const QStringList& columns)
{
    const QString q = call.q(QStringLiteral("q")).trimmed();
    if (q.isEmpty())
        return;
    // The length limit applies after trimming.
    if (q.size() > 100)
        invalidParameter(QStringLiteral("q"));
    // LIKE's own characters are taken literally.
    QString pattern = q;
    // Backslashes are escaped first; otherwise the backslashes added for % and _ would be doubled
    // again. For example, 50%_a becomes 50\%\_a before the surrounding % signs are added.
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    params.push_back(QLatin1Char('%') + pattern + QLatin1Char('%'));
    QStringList any;
    // Every column uses the same placeholder, the single value just pushed. COALESCE makes a NULL
    // column compare as empty text, so a NULL cannot turn the OR into NULL.
    for (const QString& column : columns)
        any << QStringLiteral("COALESCE(%1, '') LIKE ?%2 ESCAPE '\\'").arg(column).arg(params.size());
    where += QStringLiteral(" AND (") + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

Reply listReply(const Call& call, const ListSpec& spec)
{
    const int page = pageParam(call, QStringLiteral("page"), 1, 1'000'000);
    const int perPage = pageParam(call, QStringLiteral("per_page"), 50, 500);
    // The order is fixed, because every select and filter may refer to ?1, ?2 and ?3 by number.
    Params params{call.agencyId, nowMinute(), todayText()};
    QString where;
    if (spec.filter)
        spec.filter(call, where, params);
    const QString base = spec.select + where;

    // The guard is held until return, across the count, the page and the summary queries.
    auto guard = call.db.lock();
    // Counts the filtered rows by wrapping the statement as a subquery; no result counts as 0.
    const qint64 total = call.db.integer(QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(base), params).value_or(0);
    const QString sort = call.q(QStringLiteral("sort"));
    // An unknown sort key is refused. An empty key is not in the map, so value() falls back to
    // spec.orderBy.
    if (!sort.isEmpty() && !spec.sorts.contains(sort))
        invalidParameter(QStringLiteral("sort"));
    const QString order = spec.sorts.value(sort, spec.orderBy);
    // LIMIT and OFFSET go into a copy, so the summary below still binds only the filter values.
    Params pageParams = params;
    pageParams.push_back(perPage);
    // Widened before multiplying, because a page near 1,000,000 times 500 exceeds int. Page 3 with
    // per_page 50 gives offset 100.
    pageParams.push_back(qint64(page - 1) * perPage);
    // LIMIT and OFFSET take the last two placeholders; after 5 values they are ?6 and ?7.
    const QJsonArray rows = call.db.rows(QStringLiteral("%1 ORDER BY %2 LIMIT ?%3 OFFSET ?%4")
                                             .arg(base, order)
                                             .arg(pageParams.size() - 1)
                                             .arg(pageParams.size()),
                                         pageParams, spec.bools);
    // last_page is the ceiling of total divided by perPage, but at least 1: total 101 with 50 per
    // page gives 3, and total 0 gives 1.
    QJsonObject answer{
        {QStringLiteral("data"), rows},
        {QStringLiteral("meta"), QJsonObject{{QStringLiteral("total"), total},
                                             {QStringLiteral("page"), page},
                                             {QStringLiteral("per_page"), perPage},
                                             {QStringLiteral("last_page"), qint64(std::max<qint64>(1, (total + perPage - 1) / perPage))}}}};
    // The summary covers every filtered row, not just this page, and is sent only with page 1.
    if (page == 1 && !spec.summary.isEmpty())
        answer.insert(QStringLiteral("summary"),
                      call.db.row(QStringLiteral("SELECT %1 FROM (%2) AS t").arg(spec.summary, base), params)
                          .value_or(QJsonObject{}));
    return jsonReply(answer);
}

void addList(Router& r, const QString& path, ListSpec spec)
{
    // The spec is moved into the handler, so each route owns its own copy.
    r.get(path, [spec = std::move(spec)](Call& c) { return listReply(c, spec); });
}

void addListRoutes(Router& r)
{
    addList(r, QStringLiteral("/agency/contracts.php"),
            ListSpec{
                .select = records::kContractSelect,
                .orderBy = QStringLiteral("c.id DESC"),
                .sorts = {{QStringLiteral("start"), QStringLiteral("c.start_date DESC, c.id DESC")},
                          {QStringLiteral("end"), QStringLiteral("c.cur_end_date DESC, c.id DESC")}},
                .summary = QStringLiteral("COUNT(*) AS count, ROUND(COALESCE(SUM(t.total), 0), 2) AS total, "
                                          "ROUND(COALESCE(SUM(t.paid), 0), 2) AS paid, "
                                          "ROUND(COALESCE(SUM(t.rest), 0), 2) AS rest, "
                                          "COALESCE(SUM(t.status = 'active'), 0) AS active, "
                                          "COALESCE(SUM(t.overdue), 0) AS overdue"),
                .bools = {QStringLiteral("overdue")},
                .filter =
                    [](const Call& c, QString& where, Params& p) {
                        const QString status = c.q(QStringLiteral("status"));
                        // "open" and "overdue" are handled before filterEquals, which would refuse
                        // them. Overdue joins end date and time into "YYYY-MM-DD HH:MM" text and
                        // compares it with ?2, the current minute in the same fixed-width form, so
                        // text order follows time order.
                        if (status == QLatin1String("open"))
                            where += QStringLiteral(" AND c.status = 'active'");
                        else if (status == QLatin1String("overdue"))
                            where += QStringLiteral(" AND c.status = 'active' AND (c.cur_end_date || ' ' || c.cur_end_time) < ?2");
                        else
                            filterEquals(c, where, p, QStringLiteral("status"), QStringLiteral("c.status"),
                                         {QStringLiteral("active"), QStringLiteral("terminee"), QStringLiteral("annulee")});
                        // Each further filter pushes its own value in this order, so their
                        // placeholders follow on from whatever the status filter added.
                        filterId(c, where, p, QStringLiteral("id"), QStringLiteral("c.id"));
                        filterId(c, where, p, QStringLiteral("car_id"), QStringLiteral("c.car_id"));
                        filterId(c, where, p, QStringLiteral("customer_id"), QStringLiteral("c.customer_id"));
                        filterPeriod(c, where, p, QStringLiteral("c.start_date"));
                        filterSearch(c, where, p,
                                     {QStringLiteral("c.contract_number"), QStringLiteral("c.book_contract_number"),
                                      QStringLiteral("cu.first_name || ' ' || cu.last_name"),
                                      QStringLiteral("cu.phone"), QStringLiteral("ca.brand || ' ' || ca.model"),
                                      QStringLiteral("ca.registration_number"), QStringLiteral("c.agent_name")});
                    },
            });

    addList(r, QStringLiteral("/agency/cars.php"),
            ListSpec{
                .select = records::kCarSelect,
                .orderBy = QStringLiteral("brand, model, id"),
                .sorts = {},
                .summary = QStringLiteral("COUNT(*) AS count, COALESCE(SUM(t.status = 'available'), 0) AS available, "
                                          "COALESCE(SUM(t.status = 'rented'), 0) AS rented, "
                                          "COALESCE(SUM(t.status = 'maintenance'), 0) AS maintenance"),
                .bools = {},
                .filter =
                    [](const Call& c, QString& where, Params& p) {
                        // The car select is filtered on its bare column name, without a table
                        // alias.
                        filterEquals(c, where, p, QStringLiteral("status"), QStringLiteral("status"),
                                     {QStringLiteral("available"), QStringLiteral("rented"), QStringLiteral("maintenance")});
                    },
            });

    addList(r, QStringLiteral("/agency/customers.php"),
            ListSpec{
                .select = records::kCustomerSelect,
                .orderBy = QStringLiteral("cu.last_name, cu.first_name, cu.id"),
                .sorts = {{QStringLiteral("recent"), QStringLiteral("cu.id DESC")}},
                .summary = QStringLiteral("COUNT(*) AS count, COALESCE(SUM(t.is_blacklisted), 0) AS blacklisted"),
                .bools = {QStringLiteral("is_blacklisted")},
                .filter = {},
            });

    // Dividing by 100.0 rather than 100 keeps the price fractional instead of truncating it by
    // integer division.
    addList(r, QStringLiteral("/agency/reservations.php"),
            ListSpec{
                .select = QStringLiteral(
                    "SELECT r.id, cu.id AS \"customer.id\", TRIM(cu.first_name || ' ' || cu.last_name) AS \"customer.name\", "
                    "cu.phone AS \"customer.phone\", ca.id AS \"car.id\", ca.brand AS \"car.brand\", "
                    "ca.model AS \"car.model\", ca.registration_number AS \"car.registration\", r.customer_id, r.car_id, "
                    "r.start_date, r.end_date, r.total_c / 100.0 AS total_price, r.status, r.notes, r.created_at "
                    "FROM reservations r JOIN customers cu ON cu.id = r.customer_id JOIN cars ca ON ca.id = r.car_id "
                    "WHERE r.agency_id = ?1"),
                .orderBy = QStringLiteral("r.start_date DESC, r.id DESC"),
                .sorts = {},
                .summary = QStringLiteral("COUNT(*) AS count, COALESCE(SUM(t.status = 'en_attente'), 0) AS en_attente, "
                                          "COALESCE(SUM(t.status = 'validee'), 0) AS validee"),
                .bools = {},
                .filter =
                    [](const Call& c, QString& where, Params& p) {
                        // Only these four statuses are accepted; "all" or an empty value lists
                        // every reservation.
                        filterEquals(c, where, p, QStringLiteral("status"), QStringLiteral("r.status"),
                                     {QStringLiteral("en_attente"), QStringLiteral("validee"), QStringLiteral("annulee"),
                                      QStringLiteral("terminee")});
                    },
            });
}

} // namespace quillmar::server
