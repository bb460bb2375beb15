#pragma once

#include <QColor>
#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <array>

#include "core/outbox.h"
#include "i18n.h" // monthName, periodText
#include "quillmar_export.h"

namespace quillmar {


/// The first day of the month grid: the Monday on or before the 1st of
/// `month`'s month.
QUILLMAR_EXPORT QDate gridStart(const QDate& month);

/// The colour of a reservation's chip: `color` read as "#RRGGBB", "RRGGBB" or
/// "AARRGGBB" (every "#" removed); any other text, a length other than six or
/// eight digits included, is indigo. Drawn at alpha 230 in every case.
QUILLMAR_EXPORT QColor chipColor(const QJsonValue& color);

/// The calendar as the queue will leave it (items set aside take no part):
/// the server's reservations with their queued decision ("reservation."
/// + approve, reject or complete; the last one queued wins) shown in the
/// colour of the status it leads to, then one row per queued new contract
/// ("contract.quick": car and customer from its label, its dates). Every row
/// the queue made or changed carries "_queued" (true): a provisional chip.
QUILLMAR_EXPORT QList<QJsonObject> calendarWithQueued(const QList<QJsonObject>& rows, const QList<OutboxItem>& items);

/// A calendar row whose dates could be read: its index in the list and its
/// first and last day.
struct QUILLMAR_EXPORT CalendarSpan {
    int row = 0;
    QDate start;
    QDate end;
};

/// The rows with readable dates (at least ten characters each, the first ten
/// a real YYYY-MM-DD date), in list order. Read once per list.
QUILLMAR_EXPORT QList<CalendarSpan> calendarSpans(const QList<QJsonObject>& rows);

/// One month grid: 6 weeks of 7 days from `first`, and for each cell the rows
/// on that day (both ends included), in list order.
struct QUILLMAR_EXPORT CalendarMonth {
    static constexpr int kCells = 42;
    QDate month; ///< first day of the shown month
    QDate first; ///< first cell
    std::array<QList<int>, kCells> days;

    /// Buckets the spans per day: each span touches only the cells it covers.
    static CalendarMonth build(const QList<CalendarSpan>& spans, const QDate& month);
};

} // namespace quillmar
