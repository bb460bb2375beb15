#pragma once

#include "db.h"
#include "http.h"

#include <QMap>
#include <QSet>

#include <functional>

namespace quillmar::server {

/// A paged list endpoint: "data", "meta" {"total", "page", "per_page",
/// "last_page"} and, on page 1, "summary".
///
/// `select` is a SELECT whose WHERE clause ends the statement and may use the
/// bound values ?1 = the caller's agency id, ?2 = now as "YYYY-MM-DD HH:MM",
/// ?3 = today as "YYYY-MM-DD". `filter` may append " AND …" conditions with
/// further values (?4, ?5, … in order). `summary` is a select list evaluated
/// over all filtered rows, available as "t".
struct ListSpec {
    QString select{};
    QString orderBy{};
    QMap<QString, QString> sorts{}; ///< the query's "sort" value → ORDER BY text
    QString summary{};
    QSet<QString> bools{};
    std::function<void(const Call&, QString& where, Params& params)> filter{};
};

/// Registers GET `path` answering the list.
void addList(Router& r, const QString& path, ListSpec spec);
Reply listReply(const Call& call, const ListSpec& spec);

/// Values for ?2 and ?3 of list statements.
QString nowMinute();

/// Adds "AND column = ?n" when the query has `param` among `allowed`.
void filterEquals(const Call& call, QString& where, Params& params, const QString& param, const QString& column,
                  const QStringList& allowed);
/// Adds the period of the query's "year" (four digits) and "month" (1–12) on a
/// "YYYY-MM-DD" column; 400 `invalid_parameter` for other values.
void filterPeriod(const Call& call, QString& where, Params& params, const QString& dateColumn);
/// Keeps the rows where one of `columns` contains the query's "q" (case-insensitive
/// for ASCII letters, at most 100 characters).
void filterSearch(const Call& call, QString& where, Params& params, const QStringList& columns);
/// Adds "AND column = ?n" when the query has the id `param` (400 when it is not an id).
void filterId(const Call& call, QString& where, Params& params, const QString& param, const QString& column);

} // namespace quillmar::server
