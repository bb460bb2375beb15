// The reservations and booking requests pages: decisions confirmed, queued and
// shown at once, and the menu back when the server refuses a decision.
#include "rentals_env.h"
#include "theme.h"
#include "ui/screens/reservations/reservations_screen.h"

using namespace Qt::StringLiterals;
using namespace quillmar;
using namespace quillmar::test;

namespace {

// Builds a reservation row with nested customer and car objects. Only the id and status vary; the
// customer name "Client <id>" is what the confirm message and the queued label are checked against
// below.
QJsonObject reservation(int id, const char* status)
{
    return {{u"id"_s, id},
            {u"customer"_s, QJsonObject{{u"name"_s, u"Client %1"_s.arg(id)}, {u"phone"_s, u"0661"_s}}},
            {u"car"_s, QJsonObject{{u"brand"_s, u"Dacia"_s}, {u"model"_s, u"Logan"_s}, {u"registration"_s, u"12-A-3"_s}}},
            {u"start_date"_s, u"2026-12-20"_s},
            {u"end_date"_s, u"2026-12-23"_s},
            {u"total_price"_s, 900},
            {u"status"_s, QString::fromUtf8(status)}};
}

// Builds a booking-request row with flat customer and car fields. The name "Demande <id>" is what
// the queued label "Demande refusée — Demande 5" is built from.
QJsonObject booking(int id, const char* status)
{
    return {{u"id"_s, id},
            {u"customer_name"_s, u"Demande %1"_s.arg(id)},
            {u"customer_phone"_s, u"0662"_s},
            {u"car"_s, u"Renault Clio"_s},
            {u"registration_number"_s, u"45-B-6"_s},
            {u"start_date"_s, u"2026-12-26"_s},
            {u"end_date"_s, u"2026-12-28"_s},
            {u"status"_s, QString::fromUtf8(status)}};
}

// Status defaults to pending, so a test sets an item aside only by passing needsResolution
// explicitly.
OutboxItem item(const char* kind, const QString& path, OutboxStatus status = OutboxStatus::pending)
{
    return outboxItem(QString::fromLatin1(kind), path).status(status);
}

} // namespace

TEST(ReservationRows, QueuedDecisionsMarkTheirRowsButSetAsideOnesDoNot)
{
    const QList<QJsonObject> rows{reservation(1, "en_attente"), reservation(2, "en_attente"), reservation(3, "validee")};
    // Three items reach three rows, and only the first marks its row. Reservation 2's reject is
    // needsResolution, so it is set aside. Reservation 3's item is a payment.create on another
    // path, so it is not a decision on that reservation.
    const QList<QJsonObject> marked = markQueuedReservations(
        rows, {item("reservation.approve", u"/agency/reservation_action.php?id=1&action=approve"_s),
               item("reservation.reject", u"/agency/reservation_action.php?id=2&action=reject"_s,
                    OutboxStatus::needsResolution),
               item("payment.create", u"/agency/payments.php?id=3"_s)});
    ASSERT_EQ(marked.size(), 3);
    EXPECT_EQ(marked[0].value(u"_queued"_s), QJsonValue(true));
    EXPECT_FALSE(marked[1].contains(u"_queued"_s));
    EXPECT_FALSE(marked[2].contains(u"_queued"_s));
    // The pill joins the queued decision's status with the waiting suffix. Row 2, whose decision
    // is set aside, keeps its own "En attente".
    EXPECT_EQ(reservationStatusCell(marked[0]).pillText, u"Acceptée · En attente d'envoi"_s);
    EXPECT_EQ(reservationStatusCell(marked[1]).pillText, u"En attente"_s);

    const QList<QJsonObject> requests{booking(5, "pending"), booking(6, "pending")};
    // Both items target request 5. The reject comes after the accept in the list, so it decides
    // the row's rewritten status. The marker `_queued` holds the waiting text rather than a bool
    // here.
    const QList<QJsonObject> decided = applyQueuedBookings(
        requests, {item("booking.accept", u"/agency/booking_requests.php?id=5"_s),
                   item("booking.reject", u"/agency/booking_requests.php?id=5"_s)});
    EXPECT_EQ(decided[0].value(u"status"_s).toString(), u"rejected"_s); // the later decision wins
    EXPECT_EQ(decided[0].value(u"_queued"_s).toString(), u"En attente d'envoi"_s);
    // A request with no queued item comes back unchanged, field for field.
    EXPECT_EQ(decided[1], requests[1]);
    const ListCell refused = bookingStatusCell(decided[0]);
    EXPECT_EQ(refused.pillText, u"Refusée · En attente d'envoi"_s);
    EXPECT_EQ(refused.tone, Tone::danger);
    EXPECT_EQ(bookingStatusCell(booking(7, "accepted")).pillText, u"Acceptée"_s);
    // A status the cell does not know falls back to the "Nouvelle" pill, the same as "pending".
    EXPECT_EQ(bookingStatusCell(booking(8, "whatever")).pillText, u"Nouvelle"_s);
}

TEST_F(RentalsEnv, AnAcceptedReservationShowsItsDecisionAtOnceAndItsMenuComesBackWhenRefused)
{
    auto* screen = showPage<ReservationsScreen>(
        u"/agency/reservations.php"_s,
        {reservation(1, "en_attente"), reservation(2, "validee"), reservation(3, "annulee"), reservation(4, "terminee")});
    ASSERT_NE(screen, nullptr);
    DataListScreen* list = screen->list();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 4; }));
    // cellOf takes a row's id, not its position. Column 6 holds the actions: a pending reservation
    // offers accept and a danger-styled refuse, a validated one offers only "Terminer", and
    // cancelled or finished ones show plain text.
    EXPECT_EQ(labels(cellOf(list, 1, 6).actions), (QStringList{u"Accepter"_s, u"Refuser (danger)"_s}));
    EXPECT_EQ(labels(cellOf(list, 2, 6).actions), QStringList{u"Terminer"_s});
    EXPECT_EQ(cellOf(list, 3, 6).kind, ListCell::Kind::text);
    EXPECT_EQ(cellOf(list, 4, 6).kind, ListCell::Kind::text);

    // Cancelling queues nothing.
    tap(cellOf(list, 1, 6).actions, u"Accepter"_s);
    // Answering false cancels the question, and the outbox must stay empty.
    answer(question(), false);
    EXPECT_TRUE(queued().isEmpty());

    tap(cellOf(list, 1, 6).actions, u"Accepter"_s);
    QDialog* ask = question();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->windowTitle(), u"Accepter la réservation"_s);
    EXPECT_EQ(ask->findChild<QLabel*>(u"confirmMessage"_s)->text(), u"Client 1 — Dacia Logan"_s);
    answer(ask, true);
    ASSERT_EQ(queued().size(), 1);
    EXPECT_EQ(queued()[0].kind, u"reservation.approve"_s);
    EXPECT_EQ(queued()[0].label, u"Accepter — réservation de Client 1"_s);
    EXPECT_EQ(queued()[0].path, u"/agency/reservation_action.php?id=1&action=approve"_s);

    // Shown at once as the decision waiting, without a menu.
    ASSERT_TRUE(waitUntil([&] { return cellOf(list, 1, 5).pillText == u"Acceptée · En attente d'envoi"_s; }));
    EXPECT_EQ(cellOf(list, 1, 6).kind, ListCell::Kind::text);

    // The server refuses it (someone decided first): set aside, the menu comes back.
    server.on(u"/api/v1/agency/reservation_action.php"_s,
              ScriptedReply::json(409, {{u"error"_s, u"invalid_transition"_s},
                                        {u"message"_s, u"Cette réservation ne peut plus recevoir cette décision."_s}}));
    // The flush waits for any sync already under way, so the scripted 409 is what the queued
    // approve receives.
    waitUntil([&] { return !sync().busy(); });
    awaitVoid(sync().flush());
    // A 409 with invalid_transition turns the item into a blocked one rather than retrying it. The
    // sync runs over the network, hence the longer timeout.
    ASSERT_TRUE(waitUntil([&] { return sync().blocked() == 1; }, std::chrono::seconds(10)));
    // Once the item is blocked it no longer marks the row, as in the first test, so the menu and
    // the original status come back.
    ASSERT_TRUE(waitUntil([&] { return cellOf(list, 1, 6).kind == ListCell::Kind::menu; }));
    EXPECT_EQ(labels(cellOf(list, 1, 6).actions), (QStringList{u"Accepter"_s, u"Refuser (danger)"_s}));
    EXPECT_EQ(cellOf(list, 1, 5).pillText, u"En attente"_s);
}

TEST_F(RentalsEnv, ARefusedBookingRequestIsConfirmedInDangerStyleAndShownWaiting)
{
    auto* screen = showPage<BookingRequestsScreen>(
        u"/agency/booking_requests.php"_s, {booking(5, "pending"), booking(6, "accepted"), booking(7, "rejected")});
    ASSERT_NE(screen, nullptr);
    DataListScreen* list = screen->list();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 3; }));
    const auto reads = server.requestsTo(u"/api/v1/agency/booking_requests.php"_s);
    ASSERT_FALSE(reads.isEmpty());
    // The list is read with status=all, so decided requests (6 and 7) are listed alongside new
    // ones.
    EXPECT_TRUE(reads.first().queryItems().contains(std::pair(u"status"_s, u"all"_s)));
    EXPECT_EQ(cellOf(list, 5, 3).pillText, u"Nouvelle"_s);
    // On this page the status is column 3 and the actions are column 4.
    EXPECT_EQ(cellOf(list, 6, 4).kind, ListCell::Kind::text); // decided: no menu
    EXPECT_EQ(cellOf(list, 7, 4).kind, ListCell::Kind::text);

    tap(cellOf(list, 5, 4).actions, u"Refuser"_s);
    QDialog* ask = question();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->windowTitle(), u"Refuser la demande ?"_s);
    // The refuse confirmation is drawn in danger style: the confirm button's style sheet carries
    // the theme's error colour.
    EXPECT_TRUE(ask->findChild<QPushButton*>(u"confirmButton"_s)->styleSheet().contains(AppTheme::error.name()));
    answer(ask, true);
    ASSERT_EQ(queued().size(), 1);
    EXPECT_EQ(queued()[0].kind, u"booking.reject"_s);
    EXPECT_EQ(queued()[0].label, u"Demande refusée — Demande 5"_s);
    EXPECT_EQ(queued()[0].path, u"/agency/booking_requests.php?id=5"_s);
    // The request id travels in the path, and the decision travels in the JSON body.
    EXPECT_EQ(queued()[0].body, (QJsonObject{{u"action"_s, u"reject"_s}}));

    ASSERT_TRUE(waitUntil([&] { return cellOf(list, 5, 3).pillText == u"Refusée · En attente d'envoi"_s; }));
    EXPECT_EQ(cellOf(list, 5, 3).tone, Tone::danger);
    EXPECT_EQ(cellOf(list, 5, 4).kind, ListCell::Kind::text);
}
