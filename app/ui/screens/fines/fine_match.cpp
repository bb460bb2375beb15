/*
 * Works out which contract held a car at a given minute, using cached contract rows and queued
 * outbox operations. Every time is a count of minutes: the Julian day times 1440, plus the minute
 * of the day. That makes comparisons and day boundaries plain integer arithmetic. contractSpans
 * builds a Plan per contract with planOf, applies that contract's queued changes in queue order,
 * then cuts its period at each car swap. FineMatcher groups the resulting spans by car and answers
 * match calls; tripAt reads GPS trips on the same minute scale.
 */
#include "ui/screens/fines/fine_match.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

#include "core/values.h"

using namespace Qt::StringLiterals;

namespace quillmar::fines {

namespace {

// Minutes per day: the unit of every minute value here, and the divisor that splits one into a
// Julian day and a minute of the day.
constexpr qint64 kDay = 24 * 60;

/// The number written by `count` digits at `at`; -1 when one is not a digit.
int digits(QStringView text, qsizetype at, int count)
{
    // A run that would pass the end is refused before any read; e.g. digits(u"12:5", 3, 2) returns
    // -1, since 3 + 2 exceeds the size 4.
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// Gives the Julian day of a leading "YYYY-MM-DD". The dashes are checked here. A non-digit field
// becomes -1 through digits, which makes the QDate invalid, so both cases give none. Characters
// after the tenth are ignored.
std::optional<qint64> dayOf(QStringView date)
{
    if (date.size() < 10 || date[4] != u'-' || date[7] != u'-')
        return std::nullopt;
    const QDate d(digits(date, 0, 4), digits(date, 5, 2), digits(date, 8, 2));
    if (!d.isValid())
        return std::nullopt;
    return d.toJulianDay();
}

/// Minutes into the day of "H:MM" or "HH:MM"; none when unreadable.
std::optional<qint64> timeOf(QStringView time)
{
    const qsizetype colon = time.indexOf(u':');
    // Only one- or two-digit hours are accepted: the colon must be the second or third character.
    // When there is no colon, indexOf returns -1 and is refused too.
    if (colon < 1 || colon > 2)
        return std::nullopt;
    const int h = digits(time, 0, int(colon));
    const int m = digits(time, colon + 1, 2);
    // digits returns -1 on bad input, so the lower bounds also reject non-digits. "9:05" gives
    // 9*60+5 = 545. Anything after the two minute digits, such as seconds, is never read.
    if (h < 0 || h > 23 || m < 0 || m > 59)
        return std::nullopt;
    return h * 60 + m;
}

// "car_swaps" may come as a JSON array or as a string holding one. A string that does not parse as
// an array, or any other type, gives an empty array, and the contract keeps its first car
// throughout.
QJsonArray swapsOf(const QJsonValue& v)
{
    if (v.isArray())
        return v.toArray();
    if (v.isString())
        return QJsonDocument::fromJson(v.toString().toUtf8()).array();
    return {};
}

/// A contract's period and cars as the rows and the queue give them.
struct Plan {
    QJsonObject row;
    qint64 start = 0;
    qint64 end = 0;
    bool running = false;
    bool queued = false;
    QString firstCar;
    QList<std::pair<qint64, QString>> swaps; ///< (minute, new car)
};

// The end is taken from the first of three sources that reads: a recorded return, then
// "effective_end", then the planned end date. Missing times default to 09:00 for the start and
// 18:00 for an end. A cancelled row, or one whose start or every end source is unreadable, yields
// none and so holds no car.
std::optional<Plan> planOf(const QJsonObject& row)
{
    const QString status = textOf(row, "status");
    if (status == QLatin1String("annulee"))
        return std::nullopt;
    Plan p;
    p.row = row;
    const auto start = minuteOf(textOf(row, "start_date"), textOf(row, "start_time"), u"09:00");
    std::optional<qint64> end;
    if (!textOf(row, "return_date").isEmpty())
        end = minuteOf(textOf(row, "return_date"), textOf(row, "return_time"), u"18:00");
    if (!end)
        end = minuteOf(textOf(row, "effective_end"));
    if (!end)
        end = minuteOf(textOf(row, "end_date"), textOf(row, "end_time"), u"18:00");
    if (!start || !end)
        return std::nullopt;
    p.start = *start;
    p.end = *end;
    p.running = status == QLatin1String("active");
    p.firstCar = textOf(row, "car_id");
    const QJsonArray swaps = swapsOf(row.value(u"car_swaps"_s));
    for (qsizetype i = 0; i < swaps.size(); ++i) {
        const QJsonObject s = swaps.at(i).toObject();
        const auto at = minuteOf(textOf(s, "at"));
        if (!at)
            continue;
        // When the row lists readable swaps, the old car of the first one in array order replaces
        // car_id as the car held from the start.
        if (p.swaps.isEmpty())
            p.firstCar = textOf(s, "old_car_id");
        p.swaps.append({*at, textOf(s, "new_car_id")});
    }
    return p;
}

qint64 localMinute(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    return local.date().toJulianDay() * kDay + local.time().hour() * 60 + local.time().minute();
}

/// A queued return, extension or car swap applied to the contract's plan.
void applyChange(Plan& p, const OutboxItem& item)
{
    const QJsonObject& b = item.body;
    if (item.kind == QLatin1String("contract.return")) {
        if (const auto end = minuteOf(textOf(b, "return_date"), textOf(b, "return_time"), u"18:00")) {
            p.end = *end;
            p.running = false;
            p.queued = true;
        }
    } else if (item.kind == QLatin1String("contract.extend")) {
        const qint64 days = qint64(numberOf(b.value(u"days_to_add"_s)));
        // Only positive day counts apply. Example: an end on day D at 18:00 is D*1440+1080. Adding
        // two days gives (D+2)*1440+1080, and a new_end_time of "10:30" then replaces the time of
        // day, giving (D+2)*1440+630.
        if (days > 0) {
            p.end += days * kDay;
            if (const auto time = timeOf(textOf(b, "new_end_time")))
                p.end = p.end - p.end % kDay + *time;
            p.queued = true;
        }
    } else if (item.kind == QLatin1String("contract.swap")) {
        const QString car = textOf(b, "new_car_id");
        if (!car.isEmpty()) {
            // The new car holds from the minute the swap was queued, but never before the contract
            // starts. A swap queued ahead of the start therefore gives the new car the whole
            // period.
            p.swaps.append({std::max(p.start, localMinute(item.createdAt)), car});
            p.queued = true;
        }
    }
}

} // namespace

std::optional<qint64> minuteOf(QStringView dateTime)
{
    const auto day = dayOf(dateTime);
    if (!day || dateTime.size() < 16 || (dateTime[10] != u' ' && dateTime[10] != u'T'))
        return std::nullopt;
    const auto time = timeOf(dateTime.mid(11, 5));
    if (!time)
        return std::nullopt;
    return *day * kDay + *time;
}

// The fallback is tried only when the given time does not parse, so an empty time and a malformed
// one both take it. An unreadable date gives none whatever the times.
std::optional<qint64> minuteOf(QStringView date, QStringView time, QStringView fallbackTime)
{
    const auto day = dayOf(date);
    if (!day)
        return std::nullopt;
    auto t = timeOf(time);
    if (!t)
        t = timeOf(fallbackTime);
    if (!t)
        return std::nullopt;
    return *day * kDay + *t;
}

QString minuteText(qint64 minute)
{
    const QDate d = QDate::fromJulianDay(minute / kDay);
    const qint64 m = minute % kDay;
    return d.toString(Qt::ISODate) + u' '
           + u"%1:%2"_s.arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

QList<ContractSpan> contractSpans(const QList<QJsonObject>& contracts, const QList<OutboxItem>& queued, qint64 now)
{
    // What the queue changes, by contract and in its order, and the contracts it creates:
    // a few hundred at most, looked up once per cached row.
    QHash<QString, QList<const OutboxItem*>> changes;
    QList<QJsonObject> created;
    for (const OutboxItem& item : queued) {
        if (item.kind == QLatin1String("contract.quick") && item.localRef) {
            const QJsonObject& b = item.body;
            QJsonObject row = b;
            row.insert(u"id"_s, u"local:"_s + *item.localRef);
            row.insert(u"status"_s, u"active"_s);
            if (!row.contains(u"customer_name"_s))
                row.insert(u"customer_name"_s,
                           (textOf(b, "new_first_name") + u' ' + textOf(b, "new_last_name")).trimmed());
            created.append(std::move(row));
        } else if (item.kind == QLatin1String("contract.return") || item.kind == QLatin1String("contract.extend")
                   || item.kind == QLatin1String("contract.swap")) {
            // Changes are keyed by the contract id in the operation's path and kept in queue
            // order. applyChange relies on that order: an extension queued after a return adds
            // days to the returned end.
            changes[pathQueryId(item.path)].append(&item);
        }
    }

    QList<ContractSpan> spans;
    spans.reserve(contracts.size() + created.size());
    const auto add = [&](const QJsonObject& row, bool createdHere) {
        std::optional<Plan> p = planOf(row);
        if (!p)
            return;
        p->queued = createdHere;
        const QString id = textOf(row, "id");
        if (const auto found = changes.constFind(id); found != changes.cend())
            for (const OutboxItem* item : *found)
                applyChange(*p, *item);
        // A running contract whose planned end has passed holds its car up to now. A period ending
        // before it starts is dropped.
        const qint64 end = p->running ? std::max(p->end, now) : p->end;
        if (end < p->start)
            return;
        // The sort is stable, so swaps at the same minute keep their order (the row's own, then
        // queued ones), and the last of them decides the car that follows.
        std::stable_sort(p->swaps.begin(), p->swaps.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        qint64 from = p->start;
        QString car = p->firstCar;
        // Cuts the period at each swap. Example: start 1000, end 5000 and one swap at 3000 to car
        // B give (first car, 1000, 3000) and (B, 3000, 5000); the swap minute belongs to both
        // spans. A swap at or before the current start emits nothing for the old car and only
        // changes the car that follows.
        for (const auto& [minute, next] : std::as_const(p->swaps)) {
            if (minute > from && minute <= end)
                spans.append({id, car, from, std::min(minute, end), p->row, p->queued});
            from = std::max(from, minute);
            car = next;
        }
        if (from <= end)
            spans.append({id, std::move(car), from, end, std::move(p->row), p->queued});
    };
    for (const QJsonObject& row : contracts)
        add(row, false);
    for (const QJsonObject& row : std::as_const(created))
        add(row, true);
    return spans;
}

// Groups spans per car, sorts each group by start and records the running maximum of ends.
// Example: ends 500, 300, 900 give maxEnd 500, 500, 900.
FineMatcher::FineMatcher(const QList<ContractSpan>& spans)
{
    for (const ContractSpan& s : spans)
        m_byCar[s.carId].spans.push_back(s);
    for (CarSpans& car : m_byCar) {
        std::sort(car.spans.begin(), car.spans.end(),
                  [](const ContractSpan& a, const ContractSpan& b) { return a.start < b.start; });
        car.maxEnd.reserve(car.spans.size());
        qint64 latest = std::numeric_limits<qint64>::min();
        for (const ContractSpan& s : car.spans)
            car.maxEnd.push_back(latest = std::max(latest, s.end));
    }
}

FineMatch FineMatcher::match(const QString& carId, qint64 minute) const
{
    FineMatch result;
    const auto found = m_byCar.constFind(carId);
    if (found == m_byCar.cend())
        return result;
    const CarSpans& car = *found;
    const qint64 dayStart = minute - minute % kDay;
    const qint64 dayEnd = dayStart + kDay - 1;
    // The spans that touch the minute's day: started by its end, ended after its start.
    auto last = std::upper_bound(car.spans.begin(), car.spans.end(), dayEnd,
                                 [](qint64 value, const ContractSpan& s) { return value < s.start; });
    QList<const ContractSpan*> day;
    // Walks back from the last span that starts by the day's end. Once the prefix maximum falls
    // before the day's start, every earlier span ended before the day, so the loop stops there.
    // prepend keeps the start order.
    for (auto i = qsizetype(last - car.spans.begin()) - 1; i >= 0 && car.maxEnd[size_t(i)] >= dayStart; --i)
        if (car.spans[size_t(i)].end >= dayStart)
            day.prepend(&car.spans[size_t(i)]);
    bool returned = false, leaving = false;
    for (const ContractSpan* s : std::as_const(day)) {
        returned |= s->end <= dayEnd;
        leaving |= s->start >= dayStart;
    }
    // Same-day return and departure: everything that day, the user chooses.
    const bool handover = returned && leaving && day.size() > 1;
    QSet<QString> seen;
    for (const ContractSpan* s : std::as_const(day)) {
        // Outside a handover, only spans that hold the exact minute count. Example: A returns the
        // car at 10:00 and B takes it at 14:00. A fine at 12:00 is held by neither, but the
        // handover offers both, kind several. With A alone ending at 10:00, the same fine gives
        // none.
        const bool covers = s->start <= minute && minute <= s->end;
        const bool changesHands = s->end <= dayEnd || s->start >= dayStart;
        if ((covers || (handover && changesHands)) && !seen.contains(s->contractId)) {
            seen.insert(s->contractId);
            result.candidates.append(*s);
        }
    }
    result.kind = result.candidates.isEmpty()     ? MatchKind::none
                  : result.candidates.size() == 1 ? MatchKind::one
                                                  : MatchKind::several;
    return result;
}

std::optional<QJsonObject> tripAt(const QList<QJsonObject>& trips, qint64 minute)
{
    const auto read = [](const QString& text) -> std::optional<qint64> {
        // "dd/MM/yyyy HH:mm"
        if (text.size() < 16 || text[2] != u'/' || text[5] != u'/')
            return std::nullopt;
        // Reorders "dd/MM/yyyy HH:mm" into the "YYYY-MM-DD HH:mm" that minuteOf reads. Day, month
        // and year are taken by position, and the rest from the space on is kept as it is.
        const QString iso = text.mid(6, 4) + u'-' + text.mid(3, 2) + u'-' + text.left(2) + text.mid(10);
        return minuteOf(iso);
    };
    for (const QJsonObject& trip : trips) {
        const auto start = read(textOf(trip, "start"));
        const auto end = read(textOf(trip, "end"));
        if (start && end && *start <= minute && minute <= *end)
            return trip;
    }
    return std::nullopt;
}

} // namespace quillmar::fines
