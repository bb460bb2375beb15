/*
 * Prepares calendar data: it merges the server's rows with operations still in the outbox, turns
 * rows into dated spans and lays those spans onto a month grid. calendarWithQueued recolours rows
 * that have a queued decision and appends provisional quick contracts. calendarSpans keeps the
 * rows whose start and end dates are readable, recording each row's index. CalendarMonth::build
 * then lists, for each grid cell, the indices of the rows covering that day.
 */
#include "ui/screens/calendar/calendar_month.h"

#include <QHash>

#include "core/values.h"
#include "i18n.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

const QColor kIndigo{0x4F, 0x46, 0xE5};

/// The date in the first ten characters of `text`, if they are one.
QDate leadingDate(const QString& text)
{
    // Shorter text cannot hold a full ISO date and gives an invalid date; longer text, such as a
    // timestamp, is cut to its date part.
    if (text.size() < 10)
        return {};
    return QDate::fromString(QStringView(text).left(10), Qt::ISODate);
}

} // namespace

QDate gridStart(const QDate& month)
{
    const QDate firstDay(month.year(), month.month(), 1);
    // The grid starts on a Monday: dayOfWeek is 1 for Monday, so a month that begins on a Thursday
    // (4) starts three days earlier, and one that begins on a Monday starts on its first day.
    return firstDay.addDays(-(firstDay.dayOfWeek() - 1));
}

QColor chipColor(const QJsonValue& color)
{
    QString text = color.isString() ? color.toString() : QString();
    text.remove(QLatin1Char('#'));
    // Only a whole colour is one: six digits (opaque) or eight (with alpha).
    QColor c = text.size() == 6 || text.size() == 8 ? hexColor(text) : kIndigo;
    // A fixed alpha of 230 replaces whatever alpha the parsed colour had.
    c.setAlpha(230);
    return c;
}

QList<QJsonObject> calendarWithQueued(const QList<QJsonObject>& rows, const QList<OutboxItem>& items)
{
    QHash<QString, QString> decisions;
    QList<QJsonObject> contracts;
    for (const OutboxItem& item : items) {
        if (item.status == OutboxStatus::needsResolution)
            continue;
        if (item.kind.startsWith(QLatin1String("reservation."))) {
            // The text after "reservation." (12 characters) is the decision, keyed by the id in
            // the item's path; a later item for the same id replaces an earlier one.
            decisions.insert(pathQueryId(item.path), item.kind.mid(12));
        } else if (item.kind == QLatin1String("contract.quick")) {
            // The label names them: "Contrat ‹car› — … — ‹customer›".
            const QString separator = u" — "_s;
            // With no separator in the label, the customer is left empty and the whole label,
            // minus a leading "Contrat ", becomes the car.
            const qsizetype last = item.label.lastIndexOf(separator);
            QString car = item.label.section(separator, 0, 0);
            if (car.startsWith(u"Contrat "_s))
                car.remove(0, 8);
            contracts.append({{u"customer_name"_s, last >= 0 ? item.label.mid(last + separator.size()) : QString()},
                              {u"car"_s, car},
                              {u"start_date"_s, textOf(item.body, "start_date")},
                              {u"end_date"_s, textOf(item.body, "end_date")},
                              {u"color"_s, u"#10B981"_s},
                              {u"_queued"_s, true}});
        }
    }
    // With nothing queued, the rows come back unchanged.
    if (decisions.isEmpty() && contracts.isEmpty())
        return rows;
    QList<QJsonObject> out = rows;
    if (!decisions.isEmpty())
        for (QJsonObject& row : out) {
            const auto it = decisions.constFind(recordText(row.value(u"id"_s)));
            if (it == decisions.cend())
                continue;
            // Accepted: validated green; refused or finished: grey, as the server will show it.
            row.insert(u"color"_s, *it == QLatin1String("approve") ? u"#10B981"_s : u"#6B7280"_s);
            row.insert(u"_queued"_s, true);
        }
    // Queued contracts follow the server rows, so the row indices of existing rows stay the same.
    return out + contracts;
}

QList<CalendarSpan> calendarSpans(const QList<QJsonObject>& rows)
{
    QList<CalendarSpan> spans;
    spans.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject& row = rows[i];
        const QDate start = leadingDate(row.value("start_date"_L1).toString());
        const QDate end = leadingDate(row.value("end_date"_L1).toString());
        if (start.isValid() && end.isValid())
            spans.append({i, start, end});
    }
    return spans;
}

CalendarMonth CalendarMonth::build(const QList<CalendarSpan>& spans, const QDate& month)
{
    CalendarMonth m;
    m.month = QDate(month.year(), month.month(), 1);
    m.first = gridStart(m.month);
    const qint64 first = m.first.toJulianDay();
    const qint64 last = first + kCells - 1;
    for (const CalendarSpan& s : spans) {
        // Spans are clipped to the grid. A span wholly outside it, or one whose end comes before
        // its start, gives from greater than to and adds nothing.
        const qint64 from = std::max(s.start.toJulianDay(), first);
        const qint64 to = std::min(s.end.toJulianDay(), last);
        for (qint64 day = from; day <= to; ++day)
            m.days[size_t(day - first)].append(s.row);
    }
    return m;
}

} // namespace quillmar
