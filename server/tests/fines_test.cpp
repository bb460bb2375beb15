// Stand-in server, end to end: traffic fines (demo notices, creation with its
// scan, update, deletion, filters, refusals, idempotency).
#include "server_fixture.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

namespace {

/// The fixture's server and token, for the helpers below.
struct Access : ServerTest {
    using ServerTest::get;
    using ServerTest::newKey;
    // Base address of the server the fixture started; helpers prefix it to every request path they
    // send themselves.
    static QString url() { return server().url(); }
    // Builds the Authorization header value from the fixture's token, so raw requests carry the
    // same identity as the fixture's own get and send.
    static QByteArray bearer() { return "Bearer " + s_token.toLatin1(); }
};

/// POSTs a multipart body: the text fields, then the notice file under "notice".
HttpAnswer postNotice(const QList<std::pair<QByteArray, QByteArray>>& fields, const QByteArray& fileName,
                      const QByteArray& file)
{
    // The boundary is fixed, so the text of each field and the file bytes must not contain it, or
    // the server would split the body in the wrong place.
    const QByteArray boundary = "----quillmar-fines";
    QByteArray body;
    // Each text field becomes its own part, with headers and value separated by a blank line and
    // the part closed by CRLF before the next boundary.
    for (const auto& [name, value] : fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    // The file part comes last and is followed by the closing boundary with its trailing "--",
    // which ends the multipart body.
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"notice\"; filename=\"" + fileName
            + "\"\r\n\r\n" + file + "\r\n--" + boundary + "--\r\n";
    // The full API path is given here because httpRequest is called directly instead of through
    // the fixture's get and send. A fresh idempotency key on every call keeps two uploads from
    // being taken for one replayed request.
    return httpRequest(Access::url(), "POST", u"/api/v1/agency/fines.php"_s, body,
                       "multipart/form-data; boundary=" + boundary,
                       {{"Authorization", Access::bearer()}, {"X-Idempotency-Key", Access::newKey()}});
}

// Lists fines on a single page of up to 500 rows. The optional query must begin with "&", because
// it is appended after per_page, for example "&status=designe".
QJsonArray fines(const QString& query = {})
{
    return Access::get(u"/agency/fines.php?per_page=500"_s + query).json.value(u"data"_s).toArray();
}

// Returns the "data" object of one fine; for an unknown id, toObject on the missing value yields
// an empty object, so callers read empty or zero fields.
QJsonObject fine(qint64 id)
{
    return Access::get(u"/agency/fines.php?id=%1"_s.arg(id)).json.value(u"data"_s).toObject();
}

} // namespace

TEST_F(ServerTest, DemoFinesFallInsideContractsOnASameDayHandoverAndAtTheAgency)
{
    const QJsonArray all = fines();
    // At least eight demo notices must be present, or the counts and searches below have nothing
    // to check.
    ASSERT_GE(all.size(), 8);
    QSet<QString> statuses;
    int linked = 0;
    for (const QJsonValue v : all) {
        const QJsonObject f = v.toObject();
        statuses.insert(f.value(u"status"_s).toString());
        // isDouble is true only for a numeric contract_id, so a null contract adds 0 and a linked
        // one adds 1.
        linked += f.value(u"contract_id"_s).isDouble();
        EXPECT_FALSE(f.value(u"plate"_s).toString().isEmpty());
        // 16 characters is the length of a "YYYY-MM-DD HH:MM" timestamp, such as "2026-01-15
        // 10:42".
        EXPECT_EQ(f.value(u"occurred_at"_s).toString().size(), 16);
    }
    EXPECT_GE(linked, 4);
    EXPECT_TRUE(statuses.contains(u"a_traiter"_s));
    EXPECT_TRUE(statuses.contains(u"refacture"_s));

    // The notice at 12:20 on a day one contract brings the car back at 10:00 and another takes it at 14:00.
    bool handover = false;
    for (const QJsonValue v : all) {
        const QJsonObject f = v.toObject();
        // Only the notice at 12:20 is of interest; every other fine is skipped.
        if (!f.value(u"occurred_at"_s).toString().endsWith(u" 12:20"_s))
            continue;
        // The first ten characters are the date, for example "2026-01-15 12:20" gives
        // "2026-01-15", which is compared with the contract dates below.
        const QString day = f.value(u"occurred_at"_s).toString().left(10);
        bool back = false, out = false;
        // Every contract of the notice's car is scanned, so a return and a pick-up on that day can
        // be found in any order.
        for (const QJsonValue k :
             get(u"/agency/contracts.php?per_page=500&car_id=%1"_s.arg(f.value(u"car_id"_s).toInteger()))
                 .json.value(u"data"_s)
                 .toArray()) {
            const QJsonObject c = k.toObject();
            back |= c.value(u"return_date"_s).toString() == day && c.value(u"return_time"_s).toString() == u"10:00"_s;
            out |= c.value(u"start_date"_s).toString() == day && c.value(u"start_time"_s).toString() == u"14:00"_s;
        }
        // Both must hold for the same car and day; a return at 10:00 without a start at 14:00, or
        // the reverse, does not count.
        handover |= back && out;
    }
    EXPECT_TRUE(handover);
    // The notice of the night at the agency names no contract.
    bool night = false;
    // Both conditions are checked on the same row: the 03:15 timestamp and a null contract_id.
    for (const QJsonValue v : all)
        night |= v.toObject().value(u"occurred_at"_s).toString().endsWith(u" 03:15"_s)
                 && v.toObject().value(u"contract_id"_s).isNull();
    EXPECT_TRUE(night);
    // A contract row carries the swaps of its car ("car_swaps"), here none.
    const QJsonObject k = get(u"/agency/contracts.php?per_page=1"_s).json.value(u"data"_s).toArray().first().toObject();
    EXPECT_EQ(k.value(u"car_swaps"_s).toString(), u"[]"_s);
}

TEST_F(ServerTest, AFineIsRecordedOnceUpdatedWithItsContractAndDeleted)
{
    // A contract of its own keeps the customer and car of this test apart from rows that other
    // tests change.
    const QJsonObject k = freshOpenContract();
    const qint64 carId = k.value(u"car_id"_s).toInteger();
    // The total from meta counts every fine whatever the page size, so one row per page is enough
    // to read it.
    const qint64 before =
        get(u"/agency/fines.php?per_page=1"_s).json.value(u"meta"_s).toObject().value(u"total"_s).toInteger();
    // The same key is used for both POSTs below, which is what makes the second one a replay.
    const QByteArray key = newKey();
    const QJsonObject body{
        {u"car_id"_s, carId},       {u"occurred_at"_s, u"2026-01-15 10:42"_s}, {u"kind"_s, u"radar"_s},
        {u"amount"_s, u"300,50"_s}, {u"place"_s, u"Autoroute A7"_s},           {u"reference"_s, u"AV-2026-000117"_s}};
    const HttpAnswer created = send("POST", u"/agency/fines.php"_s, body, key);
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    const qint64 id = created.json.value(u"id"_s).toInteger();
    // Replaying the request with the same key returns the first id instead of creating a second
    // row; the total below rises by one, not by two.
    EXPECT_EQ(send("POST", u"/agency/fines.php"_s, body, key).json.value(u"id"_s).toInteger(), id);
    EXPECT_EQ(get(u"/agency/fines.php?per_page=1"_s).json.value(u"meta"_s).toObject().value(u"total"_s).toInteger(),
              before + 1);
    QJsonObject f = fine(id);
    // The amount was sent as "300,50" with a comma, and is read back as the number 300.5.
    EXPECT_EQ(f.value(u"amount"_s).toDouble(), 300.5);
    EXPECT_EQ(f.value(u"status"_s).toString(), u"a_traiter"_s);
    // The plate is not part of the request; the server copies it from the car's registration
    // number.
    EXPECT_EQ(f.value(u"plate"_s).toString(), car(carId).value(u"registration_number"_s).toString());

    // The contract names its customer; the notes stay as sent.
    const HttpAnswer designated = send("POST", u"/agency/fines.php?action=update&id=%1"_s.arg(id),
                                       {{u"status"_s, u"designe"_s}, {u"contract_id"_s, k.value(u"id"_s)}}, newKey());
    ASSERT_EQ(designated.status, 200) << designated.body.toStdString();
    f = fine(id);
    EXPECT_EQ(f.value(u"status"_s).toString(), u"designe"_s);
    EXPECT_EQ(f.value(u"contract_id"_s).toInteger(), k.value(u"id"_s).toInteger());
    // Customer id and name are not sent; the server takes them from the contract that was just
    // linked.
    EXPECT_EQ(f.value(u"customer_id"_s).toInteger(), k.value(u"customer_id"_s).toInteger());
    EXPECT_EQ(f.value(u"customer_name"_s).toString(), k.value(u"customer_name"_s).toString());
    EXPECT_EQ(fines(u"&status=designe&car_id=%1"_s.arg(carId)).size(), 1);
    // from and to both include the day given, so a fine at 10:42 on 2026-01-15 matches
    // from=to=2026-01-15.
    EXPECT_EQ(fines(u"&car_id=%1&from=2026-01-15&to=2026-01-15"_s.arg(carId)).size(), 1);
    // A from date one day later leaves the fine out, which shows the filter works on the date of
    // the offence.
    EXPECT_EQ(fines(u"&car_id=%1&from=2026-01-16"_s.arg(carId)).size(), 0);

    const HttpAnswer gone = send("DELETE", u"/agency/fines.php?id=%1"_s.arg(id), {}, newKey());
    EXPECT_EQ(gone.status, 200);
    // Once deleted, the fine can no longer be updated, and the server answers 404 rather than 422.
    EXPECT_EQ(send("POST", u"/agency/fines.php?action=update&id=%1"_s.arg(id), {{u"status"_s, u"conteste"_s}}, newKey())
                  .status,
              404);
    EXPECT_EQ(get(u"/agency/fines.php?id=%1"_s.arg(id)).status, 404);
}

TEST_F(ServerTest, FineInputsAreStrict)
{
    // Any available car will do, since the requests below should all be refused before anything is
    // stored.
    const qint64 carId = availableCar().value(u"id"_s).toInteger();
    // A body the server accepts; each case below breaks exactly one field of it.
    const QJsonObject good{{u"car_id"_s, carId}, {u"occurred_at"_s, u"2026-01-15 10:42"_s}, {u"amount"_s, 150}};
    const struct {
        const char* key;
        QJsonValue value;
        int status;
    } cases[] = {
        {"occurred_at", u"2026-01-15"_s, 422},
        {"occurred_at", u"2026-02-30 10:00"_s, 422},
        {"occurred_at", u"15/01/2026 10:42"_s, 422},
        {"occurred_at", u"2099-01-01 10:00"_s, 422},
        {"kind", u"vitesse"_s, 422},
        {"status", u"paye"_s, 422},
        {"amount", -5, 422},
        {"amount", u"abc"_s, 422},
        {"car_id", 999999, 404},
        {"car_id", u"3 OR 1"_s, 422},
        {"contract_id", 999999, 404},
        {"place", u"Rue\u0001"_s, 422},
    };
    for (const auto& c : cases) {
        // The trace names only the key, so the cases that share occurred_at or amount are told
        // apart by the order of their failures.
        SCOPED_TRACE(c.key);
        QJsonObject body = good;
        // insert replaces the existing value, so the body keeps every other good field and only
        // the one under test changes.
        body.insert(QString::fromLatin1(c.key), c.value);
        // A well-formed id of an unknown car or contract gives 404, while a malformed value gives
        // 422.
        EXPECT_EQ(send("POST", u"/agency/fines.php"_s, body, newKey()).status, c.status);
    }
    QJsonObject noAmount = good;
    noAmount.remove(u"amount"_s);
    // amount is required; leaving it out is refused like a bad value.
    EXPECT_EQ(send("POST", u"/agency/fines.php"_s, noAmount, newKey()).status, 422);
    // An unknown action is refused with 400 before the body is looked at.
    EXPECT_EQ(send("POST", u"/agency/fines.php?action=pay&id=1"_s, {{u"status"_s, u"designe"_s}}, newKey()).status,
              400);
    // Any existing fine will do, because the update below must be refused for its empty body
    // alone.
    const qint64 any = fines().first().toObject().value(u"id"_s).toInteger();
    EXPECT_EQ(send("POST", u"/agency/fines.php?action=update&id=%1"_s.arg(any), {}, newKey()).status, 422);
    // On the list, an unknown status or an invalid month such as 13 gives 400, not 422 as on
    // creation.
    EXPECT_EQ(get(u"/agency/fines.php?status=paye"_s).status, 400);
    EXPECT_EQ(get(u"/agency/fines.php?from=2026-13-01"_s).status, 400);
}

TEST_F(ServerTest, ANoticeScanIsUploadedWithTheFineAndServedBack)
{
    const qint64 carId = availableCar().value(u"id"_s).toInteger();
    // A small PDF body whose bytes are compared with the served file at the end.
    const QByteArray pdf = "%PDF-1.4\n1 0 obj <<>> endobj\n%%EOF\n";
    const QList<std::pair<QByteArray, QByteArray>> fields{{"car_id", QByteArray::number(carId)},
                                                          {"occurred_at", "2026-02-02 08:05"},
                                                          {"amount", "700"},
                                                          {"kind", "feu_rouge"}};
    // The refusal is decided from the file name and content; the error code is checked as well as
    // the status.
    const HttpAnswer refused = postNotice(fields, "avis.exe", "MZ");
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(refused.json.value(u"error"_s).toString(), u"invalid_file_type"_s);
    const HttpAnswer created = postNotice(fields, "avis.pdf", pdf);
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    // notice_url is an absolute URL on the same server, under /uploads/.
    const QString url = fine(created.json.value(u"id"_s).toInteger()).value(u"notice_url"_s).toString();
    ASSERT_TRUE(url.startsWith(server().url() + u"/uploads/"_s)) << url.toStdString();
    // The server's base address is cut off to get the path that httpRequest expects, and the
    // bearer header is sent because the upload is not fetched without a token here.
    const HttpAnswer file = httpRequest(server().url(), "GET", url.mid(server().url().size()), {}, {},
                                        {{"Authorization", Access::bearer()}});
    EXPECT_EQ(file.status, 200);
    // The served bytes must equal the uploaded ones exactly.
    EXPECT_EQ(file.body, pdf);
}

} // namespace quillmar::server_tests
