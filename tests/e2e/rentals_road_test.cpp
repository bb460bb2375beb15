// The counter offline, against the stand-in agency server in its own process:
// a new customer, an accepted reservation and a refused booking request are
// shown at once, reach the server exactly once when it is back, and the
// calendar then shows the accepted reservation on each of its days.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "server_process.h"
#include "road_services.h"
#include "services.h"
#include "test_support.h"
#include "ui/form_dialog.h"
#include "ui/pages.h"
#include "ui/root.h"
#include "ui/screens/calendar/calendar_screen.h"
#include "ui/screens/customers/customers_screen.h"
#include "ui/screens/list/data_list.h"
#include "ui/screens/reservations/reservations_screen.h"
#include "ui/shell.h"

using namespace Qt::StringLiterals;
using namespace quillmar;
using namespace quillmar::test;

namespace {

struct RentalsRoad : ::testing::Test {
    ServerProcess server;
    QTemporaryDir dir;
    Services* services = nullptr;
    QuillmarApp* root = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.errorText().toStdString();
        services = signedInServices(server, dir.path());
        // Only a signed-in app gets the shell. Any other state gets a blank widget, so `shell()`
        // then returns null.
        QuillmarApp::setHomeFactory([](bool signedIn, QWidget* parent) -> QWidget* {
            return signedIn ? new Shell(parent) : new QWidget(parent);
        });
        Shell::setProcessPage(pageIndex(PageId::customers));
        root = new QuillmarApp(*services);
        root->resize(1500, 900);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    }

    // The app was built on `*services`, so it is deleted before the services end. The static
    // factory and the start page are reset so the next test starts from the defaults.
    void TearDown() override
    {
        delete root;
        endServices(services);
        QuillmarApp::setHomeFactory({});
        Shell::setProcessPage(0);
    }

    // The cast gives null whenever the home widget is not a `Shell`, for example the blank one
    // shown before sign-in.
    Shell* shell() { return qobject_cast<Shell*>(root->home()); }

    /// Opens a page and waits for its list.
    template <typename Screen>
    DataListScreen* open(PageId page)
    {
        // This polls until the current page has the requested screen type and its list has an
        // answer with at least one row, for up to 20 seconds. It uses `EXPECT_TRUE` because gtest
        // allows `ASSERT_*` only in functions that return void. A caller gets null if the page
        // never settles.
        shell()->selectPage(pageIndex(page));
        Screen* screen = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            screen = qobject_cast<Screen*>(shell()->currentPage());
            return screen && screen->list()->hasResult() && screen->list()->model()->rowCount() > 0;
        }, std::chrono::seconds(20)));
        return screen ? screen->list() : nullptr;
    }

    // This is a linear scan of every loaded row. A missing id gives an empty object, so checks
    // such as `contains("_queued")` on it are false rather than crashing.
    static QJsonObject rowOf(DataListScreen* list, qint64 id)
    {
        for (const QJsonObject& r : list->allRows())
            if (r.value(u"id"_s).toInteger() == id)
                return r;
        return {};
    }

    // Every menu entry whose label matches is tapped, not only the first. The confirmation dialog
    // is then awaited and confirmed. An `ASSERT` failing here returns from `decide` only, and the
    // test body carries on.
    void decide(const QList<MenuAction>& menu, const QString& entry)
    {
        for (const MenuAction& a : menu)
            if (a.label == entry)
                a.onTap();
        QDialog* ask = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (ask = root->findChild<QDialog*>(u"confirmDialog"_s)) && ask->isVisible(); }));
        ask->findChild<QPushButton*>(u"confirmButton"_s)->click();
        // Pending deferred deletions are run here so the confirmed dialog can leave the widget
        // tree before the wait below looks for it. Ordinary event processing does not run deferred
        // deletes.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(waitUntil([&] { return root->findChild<QDialog*>(u"confirmDialog"_s) == nullptr; }));
    }

    // This reads straight from the server with a fresh demo token. When the answer has no `data`
    // array, it gives an empty array.
    QJsonArray serverList(const QString& target)
    {
        return server.api("GET", target, server.demoToken()).json.value(u"data"_s).toArray();
    }
};

} // namespace

TEST_F(RentalsRoad, DecisionsAndANewCustomerMadeOfflineReachTheServerOnceAndTheCalendarShowsTheReservation)
{
    // Read once online: the three lists the counter works on.
    ASSERT_NE(open<CustomersScreen>(PageId::customers), nullptr);
    // The first reservation waiting for a decision is kept, because of the `break`.
    DataListScreen* reservations = open<ReservationsScreen>(PageId::reservations);
    ASSERT_NE(reservations, nullptr);
    qint64 reservationId = 0;
    for (const QJsonObject& r : reservations->allRows())
        if (r.value(u"status"_s).toString() == u"en_attente"_s) {
            reservationId = r.value(u"id"_s).toInteger();
            break;
        }
    ASSERT_GT(reservationId, 0);
    DataListScreen* requests = open<BookingRequestsScreen>(PageId::bookingRequests);
    ASSERT_NE(requests, nullptr);
    // There is no `break` here, so the last pending booking request in list order is the one kept.
    qint64 requestId = 0;
    for (const QJsonObject& r : requests->allRows())
        if (r.value(u"status"_s).toString() == u"pending"_s)
            requestId = r.value(u"id"_s).toInteger();
    ASSERT_GT(requestId, 0);

    ASSERT_EQ(server.goDown().status, 200);
    // This is the sequence number of the last operation the server has applied so far, or 0 when
    // there is none. `appliedOps(since)` later lists only what this test sent after coming back
    // up.
    const QJsonArray before = server.appliedOps();
    const qint64 since = before.isEmpty() ? 0 : before.last().toObject().value(u"seq"_s).toInteger();

    // A new customer without identity papers at hand.
    DataListScreen* customers = open<CustomersScreen>(PageId::customers);
    ASSERT_NE(customers, nullptr);
    root->findChild<QPushButton*>(u"newCustomerButton"_s)->click();
    FormDialog* form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = root->findChild<FormDialog*>(u"formDialog"_s)) != nullptr; }));
    form->setText(u"first_name"_s, u"Rachid"_s);
    form->setText(u"last_name"_s, u"Mansouri"_s);
    form->setText(u"phone"_s, u"06 44 55 66 77"_s);
    // The form is submitted only once the session itself sees the server as down, so the creation
    // goes to the outbox instead of the network.
    ASSERT_TRUE(waitUntil([&] { return !services->session().online(); }));
    form->submit();
    // The offline customer shows at the top of the list, marked `_pending`, before the server has
    // seen it.
    ASSERT_TRUE(waitUntil([&] { return customers->allRows().first().value(u"_pending"_s).toBool(); }));
    const auto notices = root->findChildren<QLabel*>(u"snack"_s);
    ASSERT_FALSE(notices.isEmpty());
    EXPECT_EQ(notices.last()->text(), u"Client enregistré sur cet ordinateur. Il sera envoyé au retour de la connexion."_s);
    // The temporary `TMP-` identity number given offline is kept so the server's list can later be
    // searched for it.
    const QString cin = customers->allRows().first().value(u"cin"_s).toString();
    EXPECT_TRUE(cin.startsWith(u"TMP-"_s));

    // A reservation accepted and a booking request refused, both shown at once.
    reservations = open<ReservationsScreen>(PageId::reservations);
    ASSERT_NE(reservations, nullptr);
    decide(reservationMenu(reservations, rowOf(reservations, reservationId)), u"Accepter"_s);
    ASSERT_TRUE(waitUntil([&] { return rowOf(reservations, reservationId).contains(u"_queued"_s); }));
    // While the decision waits to be sent, the reservation offers no further actions.
    EXPECT_TRUE(reservationMenu(reservations, rowOf(reservations, reservationId)).isEmpty());
    requests = open<BookingRequestsScreen>(PageId::bookingRequests);
    ASSERT_NE(requests, nullptr);
    decide(bookingMenu(requests, rowOf(requests, requestId)), u"Refuser"_s);
    ASSERT_TRUE(waitUntil([&] { return rowOf(requests, requestId).contains(u"_queued"_s); }));
    EXPECT_EQ(bookingStatusCell(rowOf(requests, requestId)).pillText, u"Refusée · En attente d'envoi"_s);
    // Three queued operations: the customer, the acceptance and the refusal.
    EXPECT_EQ(services->store().outboxAll().size(), 3);

    // Back up: sent once each, in order.
    ASSERT_EQ(server.comeUp().status, 200);
    // The automatic pass that follows the reconnection is allowed to finish first. An explicit
    // shell sync then runs, and the outbox must drain within 20 seconds.
    waitUntil([&] { return !services->syncService().busy(); });
    awaitVoid(shell()->sync(), std::chrono::seconds(30));
    ASSERT_TRUE(waitUntil([&] { return services->store().outboxAll().isEmpty(); }, std::chrono::seconds(20)));
    // Each operation becomes "METHOD path". The exact list proves each one was applied once, in
    // the order it was made offline.
    QStringList applied;
    for (const QJsonValue v : server.appliedOps(since))
        applied << v.toObject().value(u"method"_s).toString() + u" "_s + v.toObject().value(u"path"_s).toString();
    EXPECT_EQ(applied, (QStringList{u"POST /agency/customers.php"_s,
                                    u"POST /agency/reservation_action.php?id=%1&action=approve"_s.arg(reservationId),
                                    u"POST /agency/booking_requests.php?id=%1"_s.arg(requestId)}));
    // Exactly one customer on the server carries the temporary number, which shows the creation
    // was not duplicated.
    int named = 0;
    for (const QJsonValue v : serverList(u"/agency/customers.php?per_page=500"_s))
        named += v.toObject().value(u"cin"_s).toString() == cin;
    EXPECT_EQ(named, 1);
    // `requestId` is reused as a flag: it drops to 0 only if the request shows up among the
    // rejected ones.
    for (const QJsonValue v : serverList(u"/agency/booking_requests.php?status=rejected&per_page=500"_s))
        if (v.toObject().value(u"id"_s).toInteger() == requestId)
            requestId = 0;
    EXPECT_EQ(requestId, 0) << "the request is refused on the server";

    // The calendar: the accepted reservation on each of its days, in green.
    const QJsonArray calendarRows = serverList(u"/agency/reservations_calendar.php?per_page=500"_s);
    QJsonObject mine;
    for (const QJsonValue v : calendarRows)
        if (v.toObject().value(u"id"_s).toInteger() == reservationId)
            mine = v.toObject();
    // The server has turned the accepted reservation into `validee`.
    ASSERT_EQ(mine.value(u"status"_s).toString(), u"validee"_s);
    shell()->selectPage(pageIndex(PageId::calendar));
    CalendarScreen* calendar = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        calendar = qobject_cast<CalendarScreen*>(shell()->currentPage());
        return calendar && calendar->board();
    }, std::chrono::seconds(20)));
    // `left(10)` keeps the date part of a value that may also carry a time.
    const QDate start = QDate::fromString(mine.value(u"start_date"_s).toString().left(10), Qt::ISODate);
    const QDate end = QDate::fromString(mine.value(u"end_date"_s).toString().left(10), Qt::ISODate);
    ASSERT_TRUE(start.isValid() && end >= start);
    for (QDate day = start; day <= end; day = day.addDays(1)) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        // Where the row stands among the reservations of that day, in list order.
        int position = 0;
        int onDay = 0;
        for (const QJsonValue v : calendarRows) {
            const QJsonObject s = v.toObject();
            if (QDate::fromString(s.value(u"start_date"_s).toString().left(10), Qt::ISODate) <= day
                && QDate::fromString(s.value(u"end_date"_s).toString().left(10), Qt::ISODate) >= day) {
                if (s.value(u"id"_s).toInteger() == reservationId)
                    position = onDay;
                ++onDay;
            }
        }
        calendar->board()->showMonth(day);
        CalendarDay* cell = nullptr;
        for (CalendarDay* d : calendar->board()->days())
            if (d->date() == day)
                cell = d;
        ASSERT_NE(cell, nullptr);
        // A day cell shows chips for its first three reservations only. If this one is fourth or
        // later, the cell shows "+N" instead, with N = onDay − 3. For example, five reservations
        // on the day with this one at position 3 give "+2" and no chip for it.
        if (position < 3) {
            ASSERT_GT(cell->chips().size(), position);
            EXPECT_EQ(cell->chips()[position]->text(), mine.value(u"car"_s).toString());
            EXPECT_EQ(cell->chips()[position]->color(), QColor(0x10, 0xB9, 0x81, 230));
        } else {
            EXPECT_EQ(cell->moreText(), u"+%1"_s.arg(onDay - 3));
        }
    }
}
