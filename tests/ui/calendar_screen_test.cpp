// The calendar: the month grid, the days of each reservation, the chips, the
// navigation between months and the states of the read.
#include "outbox_item.h"
#include "rentals_env.h"
#include "ui/screens/calendar/calendar_screen.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;
using namespace quillmar;
using namespace quillmar::test;

namespace {

// Builds one calendar row as the server would send it: the customer name is "Client " plus the
// car, and the colour defaults to "#10B981". Start and end are passed through as given, so tests
// can feed dates that are malformed or have a time part.
QJsonObject booked(const char* car, const char* start, const char* end, const char* color = "#10B981")
{
    return {{u"customer_name"_s, u"Client "_s + QString::fromUtf8(car)},
            {u"car"_s, QString::fromUtf8(car)},
            {u"start_date"_s, QString::fromUtf8(start)},
            {u"end_date"_s, QString::fromUtf8(end)},
            {u"color"_s, QString::fromUtf8(color)}};
}

// Lists, in grid order, the day of month of every cell whose set holds span index `row`. That
// index is the span's position in the list given to build(). For May 2024 the grid opens on 29
// April, so a span covering 29 April to 1 May yields {29, 30, 1}.
QList<int> daysOf(const CalendarMonth& m, int row)
{
    QList<int> out;
    for (int i = 0; i < CalendarMonth::kCells; ++i)
        if (m.days[size_t(i)].contains(row))
            out.append(m.first.addDays(i).day());
    return out;
}

/// Which way the chevron drawn on `button` points: +1 right, -1 left. Its tip
/// is the ink on the middle row farthest from the ink's centre.
int drawnWay(QWidget* button)
{
    // Any pixel with grey value below 128 counts as ink. left and right bound all the ink, while
    // tipLeft and tipRight bound only the ink within one pixel of the middle row.
    const QImage im = button->grab().toImage();
    int left = im.width(), right = -1, tipLeft = im.width(), tipRight = -1;
    for (int y = 0; y < im.height(); ++y)
        for (int x = 0; x < im.width(); ++x)
            if (qGray(im.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                if (std::abs(y - im.height() / 2) <= 1) {
                    tipLeft = std::min(tipLeft, x);
                    tipRight = std::max(tipRight, x);
                }
            }
    // No dark pixel at all gives 0, which matches neither side, so a blank button fails the
    // caller's check.
    if (right < 0)
        return 0;
    // A ">" reaches its right edge on the middle row, a "<" its left edge.
    return (right - tipRight) < (tipLeft - left) ? 1 : -1;
}

} // namespace

// Case two works out as follows: 1 September 2024 is a Sunday, so the Monday on or before it is 26
// August, six days earlier. build() with no spans must agree with gridStart(). monthName() gives
// an empty string for a month number outside 1 to 12.
TEST(CalendarMonthTest, TheGridStartsOnTheMondayOnOrBeforeTheFirst)
{
    struct Case {
        QDate month;
        QDate first;
    };
    const Case cases[] = {
        {QDate(2024, 7, 15), QDate(2024, 7, 1)},   // the 1st is a Monday
        {QDate(2024, 9, 30), QDate(2024, 8, 26)},  // the 1st is a Sunday: six days before
        {QDate(2026, 1, 1), QDate(2025, 12, 29)},  // across the year
        {QDate(2026, 12, 14), QDate(2026, 11, 30)}, // a Tuesday
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gridStart(c.month), c.first) << c.month.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(CalendarMonth::build({}, c.month).first, c.first);
    }
    EXPECT_EQ(monthName(1), u"Janvier"_s);
    EXPECT_EQ(monthName(12), u"Décembre"_s);
    EXPECT_EQ(monthName(13), QString());
}

// Rows D, E and F cannot be read as dates, so only A, B and C survive, as spans 0, 1 and 2 in that
// order. B is clipped at the grid's first cell, 29 April, and C at the last, 9 June. That makes
// six weeks of cells.
TEST(CalendarMonthTest, EachReservationLandsOnEveryDayItCoversAndUnreadableOnesNowhere)
{
    const QList<QJsonObject> rows{
        booked("A", "2024-05-10", "2024-05-12"),
        booked("B", "2024-04-28 09:00:00", "2024-05-01"), // starts in the grid before the month
        booked("C", "2024-05-31", "2024-07-20"),           // runs past the grid
        booked("D", "2024-5-3", "2024-05-04"),             // not YYYY-MM-DD
        booked("E", "2024-05-20", ""),                     // no end
        booked("F", "2024-02-30", "2024-05-04"),           // no such day
    };
    const QList<CalendarSpan> spans = calendarSpans(rows);
    ASSERT_EQ(spans.size(), 3);
    const CalendarMonth may = CalendarMonth::build(spans, QDate(2024, 5, 1));
    EXPECT_EQ(may.first, QDate(2024, 4, 29));
    EXPECT_EQ(daysOf(may, 0), (QList<int>{10, 11, 12}));
    EXPECT_EQ(daysOf(may, 1), (QList<int>{29, 30, 1}));
    EXPECT_EQ(daysOf(may, 2), (QList<int>{31, 1, 2, 3, 4, 5, 6, 7, 8, 9})); // to the grid's last day, 9 June
}

// The cases show what chipColor() accepts: six hex digits, with or without '#', or eight digits
// whose leading alpha pair is dropped. Both kinds come out at alpha 230. Any other string or a
// non-string value falls back to the indigo below. rgba() is compared so that alpha counts too.
TEST(CalendarMonthTest, AChipColourIsAWholeHexColourAtAlpha230OrIndigo)
{
    struct Case {
        QJsonValue color;
        QColor expected;
    };
    const QColor indigo(0x4F, 0x46, 0xE5, 230);
    const Case cases[] = {
        {u"#10B981"_s, QColor(0x10, 0xB9, 0x81, 230)},
        {u"10b981"_s, QColor(0x10, 0xB9, 0x81, 230)},
        {u"#80FF0000"_s, QColor(0xFF, 0, 0, 230)},
        {u""_s, indigo},
        {u"#F00"_s, indigo},     // three digits: not a whole colour
        {u"1234567"_s, indigo},  // seven
        {u"#12345G"_s, indigo},
        {QJsonValue(), indigo},
        {QJsonValue(0x10B981), indigo},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chipColor(c.color).rgba(), c.expected.rgba()) << c.color.toVariant().toString().toStdString();
}

// Five reservations all fall on today, using a colour without '#'. The cell keeps three chips in
// row order and reports the other two as "+2". The tooltip joins customer and car, then the French
// start and end dates.
TEST_F(RentalsEnv, TheGridShowsThreeChipsThenTheOthersAndMovesBetweenMonths)
{
    const QDate now = QDate::currentDate();
    const QString day = now.toString(Qt::ISODate);
    QList<QJsonObject> rows;
    for (const char* car : {"Clio", "Logan", "Polo", "Sandero", "Duster"})
        rows.append(booked(car, day.toUtf8().constData(), day.toUtf8().constData(), "F59E0B"));
    auto* screen = showPage<CalendarScreen>(u"/agency/reservations_calendar.php"_s, rows);
    ASSERT_NE(screen, nullptr);
    // The board exists only once the read has finished, so the test polls for it instead of
    // reading it at once.
    ASSERT_TRUE(waitUntil([&] { return screen->board() != nullptr; }));
    CalendarBoard* board = screen->board();
    EXPECT_EQ(board->freshness()->fr(), u"À jour"_s);
    EXPECT_EQ(board->month(), QDate(now.year(), now.month(), 1));
    EXPECT_EQ(board->days().first()->date(), gridStart(now));

    CalendarDay* todayCell = nullptr;
    for (CalendarDay* d : board->days())
        if (d->isToday())
            todayCell = d;
    ASSERT_NE(todayCell, nullptr);
    EXPECT_EQ(todayCell->date(), now);
    const QList<CalendarChip*> chips = todayCell->chips();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips[0]->text(), u"Clio"_s);
    EXPECT_EQ(chips[0]->color(), QColor(0xF5, 0x9E, 0x0B, 230));
    const QString fr = frDate(day);
    EXPECT_EQ(chips[0]->toolTip(), u"Client Clio · Clio\n"_s + fr + u" → "_s + fr);
    EXPECT_EQ(todayCell->moreText(), u"+2"_s);

    // January minus one month is December of the year before, and back.
    board->showMonth(QDate(2027, 1, 1));
    board->previous();
    EXPECT_EQ(board->month(), QDate(2026, 12, 1));
    EXPECT_EQ(board->title(), u"Décembre 2026"_s);
    board->next();
    EXPECT_EQ(board->title(), u"Janvier 2027"_s);
    // "Aujourd'hui" returns to the current month however far the board was moved.
    root->findChild<QPushButton*>(u"todayButton"_s)->click();
    EXPECT_EQ(board->month(), QDate(now.year(), now.month(), 1));
    // Moving reads nothing again.
    EXPECT_EQ(server.requestsTo(u"/api/v1/agency/reservations_calendar.php"_s).size(), 1);

    // In Arabic the month's name follows at once.
    AppLang::set(u"ar"_s);
    // Flushing posted events lets the language change reach the title before it is read. The
    // expected Arabic letters are those in the U+0600 to U+06FF range.
    QCoreApplication::sendPostedEvents();
    const QString shown = root->findChild<Text*>(u"monthTitle"_s)->text();
    EXPECT_EQ(shown, monthName(now.month()) + u" "_s + QString::number(now.year()));
    EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; }))
        << shown.toStdString();
}

// The same check runs in a left-to-right and a right-to-left language. Each month button is placed
// against the title's centre, and its drawn chevron must point to that same side, away from the
// title.
TEST_F(RentalsEnv, TheMonthChevronsPointAwayFromTheTitleInBothDirections)
{
    for (const QString& lang : {u"fr"_s, u"ar"_s}) {
        // A page is built in the language chosen, as the shell rebuilds its pages.
        AppLang::set(lang);
        auto* screen = showPage<CalendarScreen>(u"/agency/reservations_calendar.php"_s, {});
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitUntil([&] { return screen->board() != nullptr; }));
        // Pending events run before the positions are measured with mapTo().
        QCoreApplication::processEvents();
        auto* title = root->findChild<QWidget*>(u"monthTitle"_s);
        const int titleX = title->mapTo(root, title->rect().center()).x();
        for (const QString& name : {u"previousMonth"_s, u"nextMonth"_s}) {
            auto* button = root->findChild<QWidget*>(name);
            ASSERT_NE(button, nullptr);
            const int side = button->mapTo(root, button->rect().center()).x() < titleX ? -1 : 1;
            // Previous sits where one reads from (left in French, right in Arabic).
            EXPECT_EQ(side, (name == u"previousMonth"_s) == (lang == u"fr"_s) ? -1 : 1) << qPrintable(lang + name);
            EXPECT_EQ(drawnWay(button), side) << qPrintable(lang + u" "_s + name);
        }
    }
    // French is set back explicitly, because the loop leaves Arabic as the current language.
    AppLang::set(u"fr"_s);
}

// calendarWithQueued() merges outbox items into the rows. The approval for id 7 marks row 0 as
// queued and recolours it to "#10B981". The rejection for id 8 is in needsResolution, so row 1
// stays identical. The quick contract becomes a new queued row, with car and customer split from
// its label and its dates taken from the body.
TEST(CalendarMonthTest, QueuedContractsAndDecisionsAreProvisionalRows)
{
    QJsonObject waiting = booked("Clio", "2024-05-10", "2024-05-12", "#F59E0B");
    waiting.insert(u"id"_s, 7);
    QJsonObject other = booked("Polo", "2024-05-11", "2024-05-11", "#F59E0B");
    other.insert(u"id"_s, 8);
    const QList<OutboxItem> items{
        outboxItem(u"reservation.approve"_s, u"/agency/reservation_action.php?id=7&action=approve"_s),
        outboxItem(u"contract.quick"_s, u"/agency/quick_contract.php"_s,
                   {{u"car_id"_s, 5}, {u"start_date"_s, u"2024-05-20"_s}, {u"end_date"_s, u"2024-05-22"_s}})
            .label(u"Contrat Dacia Logan — Salma Bennani"_s),
        // Set aside: it shows nothing.
        outboxItem(u"reservation.reject"_s, u"/agency/reservation_action.php?id=8&action=reject"_s)
            .status(OutboxStatus::needsResolution),
    };
    const QList<QJsonObject> rows = calendarWithQueued({waiting, other}, items);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].value(u"_queued"_s).toBool());
    EXPECT_EQ(chipColor(rows[0].value(u"color"_s)), QColor(0x10, 0xB9, 0x81, 230)) << "accepted: validated green";
    EXPECT_EQ(rows[1], other);
    EXPECT_TRUE(rows[2].value(u"_queued"_s).toBool());
    EXPECT_EQ(rows[2].value(u"car"_s).toString(), u"Dacia Logan"_s);
    EXPECT_EQ(rows[2].value(u"customer_name"_s).toString(), u"Salma Bennani"_s);
    EXPECT_EQ(daysOf(CalendarMonth::build(calendarSpans(rows), QDate(2024, 5, 1)), 2), (QList<int>{20, 21, 22}));
}

// This runs the same merge through the live screen. Queuing operations must redraw the board from
// the outbox alone, and only a revision bump may read the server again.
TEST_F(RentalsEnv, TheCalendarFollowsTheRevisionAndShowsWhatIsQueuedAsProvisional)
{
    const QDate now = QDate::currentDate();
    const QString day = now.toString(Qt::ISODate);
    QJsonObject waiting = booked("Clio", day.toUtf8().constData(), day.toUtf8().constData(), "#F59E0B");
    waiting.insert(u"id"_s, 7);
    auto* screen = showPage<CalendarScreen>(u"/agency/reservations_calendar.php"_s, {waiting});
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->board() != nullptr; }));
    const auto todayChips = [&] {
        for (CalendarDay* d : screen->board()->days())
            if (d->isToday())
                return d->chips();
        return QList<CalendarChip*>();
    };
    ASSERT_EQ(todayChips().size(), 1);
    EXPECT_FALSE(todayChips()[0]->isProvisional());

    // A decision and a contract queued here show at once, without a read.
    addItem(u"Accepter — réservation"_s, u"/agency/reservation_action.php?id=7&action=approve"_s, OutboxStatus::pending,
            0, {}, {}, u"reservation.approve"_s);
    addItem(u"Contrat Dacia Logan — Salma Bennani"_s, u"/agency/quick_contract.php"_s, OutboxStatus::pending, 0, {},
            {{u"car_id"_s, 5}, {u"start_date"_s, day}, {u"end_date"_s, now.addDays(2).toString(Qt::ISODate)}},
            u"contract.quick"_s);
    // Two chips are expected, not three, because the approval changes the existing chip while the
    // contract adds one. Both end up provisional.
    ASSERT_TRUE(waitUntil([&] { return todayChips().size() == 2; }));
    for (CalendarChip* chip : todayChips()) {
        EXPECT_TRUE(chip->isProvisional()) << chip->text().toStdString();
        EXPECT_TRUE(chip->toolTip().endsWith(u"En attente d'envoi"_s));
    }
    EXPECT_EQ(todayChips()[1]->text(), u"Dacia Logan"_s);
    EXPECT_EQ(server.requestsTo(u"/api/v1/agency/reservations_calendar.php"_s).size(), 1);

    // A sync or "Actualiser" raises the revision: the calendar reads again.
    services->bumpRevision();
    // bumpRevision() triggers a second request. The queued items are still pending, so the reread
    // board still shows two chips.
    ASSERT_TRUE(
        waitUntil([&] { return server.requestsTo(u"/api/v1/agency/reservations_calendar.php"_s).size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return screen->board() && todayChips().size() == 2; }));
}

// An HTTP 500 must put the view in the failed state, not offline. The empty state then repeats the
// server's own message.
TEST_F(RentalsEnv, AServerErrorIsNotTakenForAMissingOfflineCopy)
{
    server.on(u"/api/v1/agency/reservations_calendar.php"_s,
              ScriptedReply::json(500, {{u"message"_s, u"Base de données indisponible"_s}}));
    showRoot([this](bool, QWidget* parent) -> QWidget* { return new CalendarScreen(*services, parent); });
    auto* screen = qobject_cast<CalendarScreen*>(root->home());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->view()->state() == CachedObjectView::State::failed; }));
    auto* state = screen->view()->findChild<EmptyState*>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->title()->fr(), u"Chargement impossible"_s);
    EXPECT_TRUE(state->message()->text().contains(u"Base de données indisponible"_s));
}

TEST_F(RentalsEnv, OfflineWithoutACopyTheCalendarSaysSoAndWithOneItSaysItIsACopy)
{
    // With the server closed and nothing cached, the view reaches the offline state and reports
    // that there is no copy yet.
    server.close();
    showRoot([this](bool, QWidget* parent) -> QWidget* { return new CalendarScreen(*services, parent); });
    auto* screen = qobject_cast<CalendarScreen*>(root->home());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->view()->state() == CachedObjectView::State::offline; }));
    EXPECT_EQ(screen->view()->findChild<EmptyState*>()->title()->fr(), u"Pas encore de copie hors ligne"_s);

    // The cached copy is stored under "list:" plus the endpoint path, as a JSON array of rows.
    // That is the form the reader finds when it is offline.
    store().cachePut(u"list:/agency/reservations_calendar.php"_s,
                  QString::fromUtf8(QJsonDocument(QJsonArray{booked("Clio", "2024-05-10", "2024-05-12")}).toJson()));
    delete root;
    // root is cleared after deletion because both showRoot() and the fixture's destructor use it,
    // and the destructor deletes it.
    root = nullptr;
    showRoot([this](bool, QWidget* parent) -> QWidget* { return new CalendarScreen(*services, parent); });
    screen = qobject_cast<CalendarScreen*>(root->home());
    ASSERT_TRUE(waitUntil([&] { return screen->board() != nullptr; }));
    // Rows that come only from the cache are marked as an offline copy rather than up to date.
    EXPECT_EQ(screen->board()->freshness()->fr(), u"Copie hors ligne"_s);
}
