// Placing a year of traffic notices: 10 000 fines matched against 20 000 cached
// contracts (400 cars, swaps made by the server, 300 queued returns,
// extensions and swaps). Measures reading the contracts into spans, indexing
// them by car and matching every fine, against a plain scan of every span for
// a sample of the fines (the same answers, checked). Last line:
// "fines: match-10000=Tms" (spans, index and matches together; target ≤ 50 ms).
#include <QElapsedTimer>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_main.h"
#include "ui/screens/fines/fine_match.h"

using namespace Qt::StringLiterals;
using namespace quillmar;
using namespace quillmar::fines;

namespace {

// 20 000 contracts spread over 400 cars gives 50 contracts per car.
constexpr int kContracts = 20000;
constexpr int kCars = 400;
constexpr int kFines = 10000;
constexpr int kRuns = 21;

QList<QJsonObject> contractRows()
{
    QList<QJsonObject> rows;
    rows.reserve(kContracts);
    // A fixed seed yields the same rows on every run, so timings from different runs can be
    // compared.
    QRandomGenerator r(7);
    const QDate first(2024, 1, 1);
    for (int car = 1; car <= kCars; ++car) {
        // Each car's first contract starts 0 to 4 days after 2024-01-01.
        QDate day = first.addDays(r.bounded(0, 5));
        for (int j = 0; j < kContracts / kCars; ++j) {
            // bounded(1, 12) excludes its upper bound, so a rental lasts 1 to 11 days.
            const int days = r.bounded(1, 12);
            const QDate end = day.addDays(days);
            // Ids are grouped by car: car 1 has ids 1 to 50, car 2 has 51 to 100, and so on.
            const int id = (car - 1) * (kContracts / kCars) + j + 1;
            QJsonObject row{{u"id"_s, id},
                            {u"contract_number"_s, u"CT-%1"_s.arg(id)},
                            {u"car_id"_s, car},
                            {u"customer_id"_s, r.bounded(1, 5000)},
                            {u"customer_name"_s, u"Client %1"_s.arg(id)},
                            {u"start_date"_s, day.toString(Qt::ISODate)},
                            {u"start_time"_s, u"%1:30"_s.arg(r.bounded(8, 18), 2, 10, QLatin1Char('0'))},
                            {u"end_date"_s, end.toString(Qt::ISODate)},
                            {u"end_time"_s, u"18:00"_s},
                            {u"effective_end"_s, end.toString(Qt::ISODate) + u" 18:00:00"_s},
                            {u"status"_s, r.bounded(20) == 0 ? u"annulee"_s : u"terminee"_s},
                            {u"return_date"_s, end.toString(Qt::ISODate)},
                            {u"return_time"_s, u"%1:00"_s.arg(r.bounded(8, 20), 2, 10, QLatin1Char('0'))}};
            // About one contract in 50 records a swap at midday halfway through the rental, to the
            // next car; car 400 wraps to car 1.
            if (r.bounded(50) == 0)
                row.insert(u"car_swaps"_s, u"[{\"old_car_id\":%1,\"new_car_id\":%2,\"at\":\"%3 12:00\"}]"_s.arg(car)
                                               .arg(car % kCars + 1)
                                               .arg(day.addDays(days / 2).toString(Qt::ISODate)));
            rows.append(row);
            // The next rental of the same car starts 0 to 3 days after this one ends, so it may
            // begin on the same day.
            day = end.addDays(r.bounded(0, 4));
        }
    }
    return rows;
}

QList<OutboxItem> queued()
{
    QList<OutboxItem> items;
    // A different fixed seed from the rows, for a queue that repeats from run to run.
    QRandomGenerator r(11);
    for (int i = 0; i < 300; ++i) {
        OutboxItem item;
        item.createdAt = QDateTime(QDate(2025, 6, 1), QTime(10, 0)).toUTC();
        // Target ids run from 1 to 19 999 (upper bound excluded), so each one names an existing
        // contract.
        const QString id = QString::number(r.bounded(1, kContracts));
        // i % 3 gives 100 each of returns, extensions by two days, and swaps.
        switch (i % 3) {
        case 0:
            item.kind = u"contract.return"_s;
            item.path = u"/agency/contract_return.php?id="_s + id;
            item.body = {{u"return_date"_s, u"2025-06-01"_s}, {u"return_time"_s, u"10:00"_s}};
            break;
        case 1:
            item.kind = u"contract.extend"_s;
            item.path = u"/agency/contract_extend.php?id="_s + id;
            item.body = {{u"days_to_add"_s, 2}};
            break;
        default:
            item.kind = u"contract.swap"_s;
            item.path = u"/agency/contract_swap_car.php?id="_s + id;
            // The new car is picked from 1 to 399.
            item.body = {{u"new_car_id"_s, QString::number(r.bounded(1, kCars))}};
        }
        items.append(item);
    }
    return items;
}

struct Fine {
    QString car;
    qint64 minute;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    // Takes the element at index size / 2 after sorting: index 10 of the 21 runs.
    return v[v.size() / 2];
}

/// The plain way: every span looked at for every fine (the same rules).
FineMatch scan(const QList<ContractSpan>& spans, const Fine& f)
{
    // Keeps every span of the fine's car and builds a matcher over those spans alone, so its
    // answer comes from the same rules without an index over all cars.
    QList<ContractSpan> car;
    for (const ContractSpan& s : spans)
        if (s.carId == f.car)
            car.append(s);
    return FineMatcher(car).match(f.car, f.minute);
}

} // namespace

int main(int argc, char** argv)
{
    return bench::runMeasure(argc, argv, "fines", [] {
        const QList<QJsonObject> rows = contractRows();
        const QList<OutboxItem> queue = queued();
        std::vector<Fine> fines;
        QRandomGenerator r(3);
        // minuteOf returns an optional; these fixed strings are dereferenced directly.
        const qint64 first = *minuteOf(u"2024-01-01 00:00");
        const qint64 last = *minuteOf(u"2026-09-01 00:00");
        for (int i = 0; i < kFines; ++i)
            fines.push_back(
                {QString::number(r.bounded(1, kCars + 1)), first + qint64(r.bounded(quint32(last - first)))});
        // "Now" lies after every fine, so every fine is in the past.
        const qint64 now = *minuteOf(u"2026-12-14 12:00");

        std::vector<double> spansMs, indexMs, matchMs, totalMs;
        int found = 0;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            // a, b and c are read from the same running timer, so each phase is the difference
            // between two readings and c is the total.
            const QList<ContractSpan> spans = contractSpans(rows, queue, now);
            const qint64 a = t.nsecsElapsed();
            const FineMatcher matcher(spans);
            const qint64 b = t.nsecsElapsed();
            found = 0;
            for (const Fine& f : fines)
                found += matcher.match(f.car, f.minute).kind != MatchKind::none;
            const qint64 c = t.nsecsElapsed();
            spansMs.push_back(a / 1e6);
            indexMs.push_back((b - a) / 1e6);
            matchMs.push_back((c - b) / 1e6);
            totalMs.push_back(c / 1e6);
        }

        // The plain scan on a sample, checked against the matcher.
        const QList<ContractSpan> spans = contractSpans(rows, queue, now);
        const FineMatcher matcher(spans);
        constexpr int kSample = 200;
        QElapsedTimer t;
        t.start();
        int same = 0;
        for (int i = 0; i < kSample; ++i) {
            const FineMatch plain = scan(spans, fines[size_t(i)]);
            const FineMatch fast = matcher.match(fines[size_t(i)].car, fines[size_t(i)].minute);
            // Equal means the same kind and the same candidate contract ids in the same order.
            bool equal = plain.kind == fast.kind && plain.candidates.size() == fast.candidates.size();
            for (qsizetype k = 0; equal && k < plain.candidates.size(); ++k)
                equal = plain.candidates[k].contractId == fast.candidates[k].contractId;
            same += equal;
        }
        // The timer covers the plain scan and also the matcher's answer for each sampled fine, so
        // this figure is slightly higher than the scan alone.
        const double scanPerFine = t.nsecsElapsed() / 1e6 / kSample;
        // Any disagreement ends the benchmark with exit code 1 before figures are printed.
        if (same != kSample) {
            std::fprintf(stderr, "fines: the matcher and the plain scan disagree on %d of %d fines\n", kSample - same,
                         kSample);
            return 1;
        }
        // The median time of the 10 000 matches divided by their number; the speed-up printed
        // below compares against this.
        const double perFine = median(matchMs) / kFines;
        std::printf("contracts %d (spans %lld), cars %d, queued %lld, fines %d, matched to a contract %d\n", kContracts,
                    static_cast<long long>(spans.size()), kCars, static_cast<long long>(queue.size()), kFines, found);
        std::printf("spans from rows and queue: median %.2f ms\n", median(spansMs));
        std::printf("index by car:              median %.2f ms\n", median(indexMs));
        std::printf("10000 matches:             median %.2f ms (%.2f us per fine)\n", median(matchMs), perFine * 1000);
        std::printf("plain scan of every span:  %.3f ms per fine (%d fines), %.0fx the matcher's\n", scanPerFine,
                    kSample, scanPerFine / perFine);
        // Spans, index and matches together: the median of the total time of each run.
        std::printf("fines: match-10000=%.0fms\n", median(totalMs));
        return 0;
    });
}
