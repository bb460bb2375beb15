// The calendar of a large agency: 5000 reservations over two years. Measures
// building one month from the list (dates read, rows bucketed per day) and
// moving the grid to another month (buckets and the 42 day cells updated).
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "theme.h"
#include "ui/screens/calendar/calendar_screen.h"

using namespace quillmar;

namespace {

constexpr int kReservations = 5000;
constexpr int kRuns = 41;

QList<QJsonObject> reservations()
{
    QList<QJsonObject> rows;
    const QDate first(2025, 1, 1);
    // Rows take these five colour strings in turn (i % 5), so every fifth reservation carries the
    // same string, including the two that are not in "#" plus hex form.
    static const char* colors[] = {"#10B981", "#F59E0B", "6B7280", "#0EA5E9", "bad"};
    for (int i = 0; i < kReservations; ++i) {
        // Starts are spread over the two years from 2025-01-01: 730 = 2 × 5 × 73 shares no factor
        // with 37, so the 730 first rows land on 730 different days; for example, i = 20 gives 740
        // % 730 = 10, which is 2025-01-11.
        const QDate start = first.addDays((i * 37) % 730);
        rows.append({{QStringLiteral("customer_name"), QStringLiteral("Client %1").arg(i)},
                     {QStringLiteral("car"), QStringLiteral("Dacia Logan · %1-A-6").arg(10000 + i % 80)},
                     {QStringLiteral("start_date"), start.toString(Qt::ISODate)},
                     {QStringLiteral("end_date"), start.addDays(2 + i % 9).toString(Qt::ISODate) + QStringLiteral(" 18:00:00")},
                     {QStringLiteral("color"), QString::fromLatin1(colors[i % 5])}});
    }
    return rows;
}

struct Figure {
    double median = 0;
    double best = 0;
};

Figure measure(const std::function<void(int)>& run)
{
    std::vector<double> samples;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        run(i);
        samples.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    // With 41 runs, index 20 of the sorted samples is the median, and the first sample is the
    // fastest run.
    return {samples[samples.size() / 2], samples.front()};
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform is forced here even when one is already set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    const QList<QJsonObject> rows = reservations();

    int onDays = 0;
    const Figure month = measure([&](int run) {
        // The month moves through the 24 months from January 2025 (run % 24), and calendarSpans
        // reads the rows again on every run, so each timing includes reading the dates.
        const CalendarMonth m = CalendarMonth::build(calendarSpans(rows), QDate(2025, 1, 1).addMonths(run % 24));
        // The count is reset on every run, so it ends up holding the last run only: run 40 is
        // month 40 % 24 = 16, May 2026.
        onDays = 0;
        for (const auto& day : m.days)
            onDays += int(day.size());
    });

    QDate shown(2025, 1, 1);
    CalendarBoard board(rows, false, &shown);
    board.resize(1200, 760);
    board.show();
    // Processing the pending events lets the board lay out and paint once before any timing
    // starts.
    QCoreApplication::processEvents();
    const Figure move = measure([&](int run) { board.showMonth(QDate(2025, 1, 1).addMonths(run % 24)); });
    const Figure drawn = measure([&](int run) {
        board.showMonth(QDate(2025, 1, 1).addMonths(run % 24));
        // repaint draws at once instead of scheduling a paint, so the drawing falls inside the
        // timed run.
        board.repaint();
    });

    std::printf("%d reservations, %d placed on the days of the last month built\n", kReservations, onDays);
    std::printf("median (best), ms\n");
    std::printf("  month built from the list (dates read, rows bucketed): %.2f (%.2f)\n", month.median, month.best);
    std::printf("  grid moved to another month (buckets and 42 cells updated): %.2f (%.2f)\n", move.median, move.best);
    std::printf("  the same, then drawn: %.2f (%.2f)\n", drawn.median, drawn.best);
    std::printf("calendar: month=%.2fms\n", month.median);
    return 0;
}
