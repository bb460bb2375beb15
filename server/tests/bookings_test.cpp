// Stand-in server, end to end: booking requests, the reservations calendar and the customer's identity number.
#include "server_fixture.h"

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

namespace {

// Returns the "data" array, or an empty array when it is missing.
QJsonArray rowsOf(const HttpAnswer& a)
{
    return a.json.value(u"data"_s).toArray();
}

// Collects the distinct status values, so the order and repeats of rows do not matter.
QSet<QString> statusesOf(const QJsonArray& rows)
{
    QSet<QString> out;
    for (const QJsonValue v : rows)
        out.insert(v.toObject().value(u"status"_s).toString());
    return out;
}

} // namespace

TEST_F(ServerTest, BookingRequestsListWaitingOnesByDefaultAndEveryStatusWithAll)
{
    const HttpAnswer waiting = get(u"/agency/booking_requests.php?per_page=500"_s);
    ASSERT_EQ(waiting.status, 200) << waiting.body.toStdString();
    // Without a status filter, only pending requests are listed.
    EXPECT_EQ(statusesOf(rowsOf(waiting)), QSet<QString>{u"pending"_s});

    const HttpAnswer all = get(u"/agency/booking_requests.php?status=all&per_page=500"_s);
    ASSERT_EQ(all.status, 200);
    // status=all must show exactly these three statuses.
    EXPECT_EQ(statusesOf(rowsOf(all)), (QSet<QString>{u"pending"_s, u"accepted"_s, u"rejected"_s}));
    const QJsonObject row = rowsOf(all).first().toObject();
    // toVariant().toString() turns a numeric id into text too, so each field is checked as
    // non-empty whatever its JSON type.
    for (const char* key : {"id", "customer_name", "customer_phone", "car", "registration_number", "start_date", "end_date"})
        EXPECT_FALSE(row.value(QString::fromUtf8(key)).toVariant().toString().isEmpty()) << key;

    const HttpAnswer bad = get(u"/agency/booking_requests.php?status=maybe"_s);
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(bad.json.value(u"error"_s).toString(), u"invalid_parameter"_s);
}

TEST_F(ServerTest, ABookingDecisionAppliesOnceAndASecondOneIsAConflict)
{
    const QJsonArray waiting = rowsOf(get(u"/agency/booking_requests.php?per_page=500"_s));
    ASSERT_GE(waiting.size(), 2);
    const qint64 first = waiting.at(0).toObject().value(u"id"_s).toInteger();
    const qint64 second = waiting.at(1).toObject().value(u"id"_s).toInteger();
    const QString path = u"/agency/booking_requests.php?id=%1"_s;

    // Accepts the first waiting request and rejects the second, each with its own key.
    const HttpAnswer accepted = send("POST", path.arg(first), {{u"action"_s, u"accept"_s}}, newKey());
    ASSERT_EQ(accepted.status, 200) << accepted.body.toStdString();
    EXPECT_EQ(accepted.json.value(u"status"_s).toString(), u"accepted"_s);
    const HttpAnswer refused = send("POST", path.arg(second), {{u"action"_s, u"reject"_s}}, newKey());
    ASSERT_EQ(refused.status, 200);
    EXPECT_EQ(refused.json.value(u"status"_s).toString(), u"rejected"_s);

    // Whatever the second decision, a decided request keeps its first one.
    const HttpAnswer again = send("POST", path.arg(first), {{u"action"_s, u"reject"_s}}, newKey());
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.json.value(u"error"_s).toString(), u"already_decided"_s);
    // Reads the status back from the filtered listing to confirm that the refused second decision
    // changed nothing.
    QString stored;
    for (const QJsonValue v : rowsOf(get(u"/agency/booking_requests.php?status=accepted&per_page=500"_s)))
        if (v.toObject().value(u"id"_s).toInteger() == first)
            stored = v.toObject().value(u"status"_s).toString();
    EXPECT_EQ(stored, u"accepted"_s);

    struct Case {
        const char* target;
        QJsonObject body;
        int status;
    };
    const Case cases[] = {
        {"/agency/booking_requests.php?id=%1", {{u"action"_s, u"maybe"_s}}, 422},
        {"/agency/booking_requests.php?id=%1", {}, 422},
        {"/agency/booking_requests.php?id=999999", {{u"action"_s, u"accept"_s}}, 404},
        {"/agency/booking_requests.php", {{u"action"_s, u"accept"_s}}, 400},
    };
    // The third waiting request is untouched by the decisions above. The table's refusals come
    // from the body or the id alone.
    const qint64 third = waiting.at(2).toObject().value(u"id"_s).toInteger();
    for (const Case& c : cases) {
        // Fills in "%1" only when the target contains it, so the unknown-id and no-id targets stay
        // as written.
        const QString target = QString::fromUtf8(c.target).contains(u"%1"_s) ? QString::fromUtf8(c.target).arg(third)
                                                                           : QString::fromUtf8(c.target);
        EXPECT_EQ(send("POST", target, c.body, newKey()).status, c.status) << c.target;
    }
}

TEST_F(ServerTest, TheCalendarListsReservationsButRefusedOnesWithTheColourOfTheirStatus)
{
    const HttpAnswer a = get(u"/agency/reservations_calendar.php?per_page=500"_s);
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    const QJsonArray rows = rowsOf(a);
    ASSERT_FALSE(rows.isEmpty());
    // Only these three statuses may appear, so a refused reservation in the calendar fails the
    // assertion.
    const QMap<QString, QString> colours{
        {u"en_attente"_s, u"#F59E0B"_s}, {u"validee"_s, u"#10B981"_s}, {u"terminee"_s, u"#6B7280"_s}};
    for (const QJsonValue v : rows) {
        const QJsonObject r = v.toObject();
        const QString status = r.value(u"status"_s).toString();
        ASSERT_TRUE(colours.contains(status)) << status.toStdString();
        EXPECT_EQ(r.value(u"color"_s).toString(), colours.value(status));
        // The first ten characters must form an ISO date, so a time part may follow.
        EXPECT_TRUE(QDate::fromString(r.value(u"start_date"_s).toString().left(10), Qt::ISODate).isValid());
        EXPECT_FALSE(r.value(u"customer_name"_s).toString().isEmpty());
        EXPECT_FALSE(r.value(u"car"_s).toString().isEmpty());
    }
}

TEST_F(ServerTest, AnEditThatWouldLeaveACustomerWithoutIdentityNumberIsRefusedAndChangesNothing)
{
    const QJsonArray customers = rowsOf(get(u"/agency/customers.php?per_page=500"_s));
    QJsonObject customer;
    // Looks for a customer who has a CIN and no passport number, so clearing the CIN would leave
    // no identity number.
    for (const QJsonValue v : customers)
        if (!v.toObject().value(u"cin"_s).toString().isEmpty() && v.toObject().value(u"passport_number"_s).isNull()) {
            customer = v.toObject();
            break;
        }
    ASSERT_FALSE(customer.isEmpty());
    const qint64 id = customer.value(u"id"_s).toInteger();
    const QString path = u"/agency/customers.php?id=%1"_s.arg(id);

    // This edit also changes the phone. The record read after shows that the phone is unchanged
    // too, so the whole edit is refused.
    const HttpAnswer cleared = send("PATCH", path, {{u"cin"_s, u""_s}, {u"phone"_s, u"+212 600 00 00 00"_s}}, newKey());
    EXPECT_EQ(cleared.status, 422) << cleared.body.toStdString();
    const QJsonObject stored = server().record(u"customers"_s, id);
    EXPECT_EQ(stored.value(u"cin"_s).toString(), customer.value(u"cin"_s).toString());
    EXPECT_EQ(stored.value(u"phone"_s).toString(), customer.value(u"phone"_s).toString());

    // Moving from the CIN to a passport in one edit is fine.
    const HttpAnswer moved = send("PATCH", path, {{u"cin"_s, u""_s}, {u"passport_number"_s, u"AB1234567"_s}}, newKey());
    EXPECT_EQ(moved.status, 200) << moved.body.toStdString();
    EXPECT_EQ(server().record(u"customers"_s, id).value(u"passport_number"_s).toString(), u"AB1234567"_s);
}

} // namespace quillmar::server_tests
