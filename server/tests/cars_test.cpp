// Stand-in server, end to end: a car's status and deletion, its running costs,
// its papers (multipart upload, served on the same origin) and its photos.
#include "server_fixture.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

namespace {

// One form-data part for the multipart helper; an empty fileName makes it a plain text field,
// otherwise a file field.
struct Part {
    QByteArray name;
    QByteArray fileName; ///< empty for a text field
    QByteArray data;
};

/// The fixture's server and token, for the helper below.
struct Access : ServerTest {
    // Absolute base URL of the running server; multipart() appends "/api/v1" and the target to it.
    static QString url() { return server().url(); }
    // Authorization header value built from the token the fixture currently holds, so a test that
    // replaces s_token also changes what later uploads send.
    static QByteArray bearer() { return "Bearer " + s_token.toLatin1(); }
};

// Builds a multipart/form-data POST from the parts, in their given order, and sends it to
// "/api/v1" plus target with the fixture's bearer token; an empty key sends no idempotency header.
HttpAnswer multipart(const QString& target, const QList<Part>& parts, const QByteArray& key)
{
    // Fixed boundary; the parts sent by these tests never contain it, which the body format relies
    // on.
    const QByteArray boundary = "----quillmar-cars";
    QByteArray body;
    for (const Part& p : parts) {
        // Each part opens with "--" and the boundary, then its disposition carrying the field
        // name.
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
        if (!p.fileName.isEmpty())
            body += "; filename=\"" + p.fileName + "\"";
        // A blank line separates the part's headers from its raw bytes, which are copied
        // unchanged.
        body += "\r\n\r\n" + p.data + "\r\n";
    }
    // The closing delimiter has a trailing "--"; without it the server would see an unfinished
    // body.
    body += "--" + boundary + "--\r\n";
    QList<QPair<QByteArray, QByteArray>> headers{{"Authorization", Access::bearer()}};
    if (!key.isEmpty())
        headers.append({"X-Idempotency-Key", key});
    return httpRequest(Access::url(), "POST", u"/api/v1"_s + target, body,
                       "multipart/form-data; boundary=" + boundary, headers);
}

// Minimal text with a PDF header and trailer, used as the uploaded document and compared byte for
// byte when served back.
const QByteArray kPdf = "%PDF-1.4\n1 0 obj <<>> endobj\n%%EOF\n";
// Fake photo bytes; only the leading bytes and the ".jpg" name are what the photo upload has to
// accept.
const QByteArray kJpeg = "\xFF\xD8\xFF\xE0 fake jpeg";

} // namespace

// A rented car refuses both a status change and deletion, while a newly created car moves through
// maintenance and available, is deleted once, and then answers 404 everywhere.
TEST_F(ServerTest, ARentedCarRefusesMaintenanceAndDeletionAndADeletedCarIsGone)
{
    // per_page=500 so the whole list arrives in one page; the seeded data must hold at least one
    // rented car.
    const QJsonArray rented = get(u"/agency/cars.php?status=rented&per_page=500"_s).json.value(u"data"_s).toArray();
    ASSERT_FALSE(rented.isEmpty());
    const qint64 busy = rented.first().toObject().value(u"id"_s).toInteger();
    // Putting a rented car into maintenance is refused with 409 and the error code car_rented.
    const HttpAnswer maintenance = send("PATCH", u"/agency/car_status.php?id=%1"_s.arg(busy),
                                        {{u"status"_s, u"maintenance"_s}}, newKey());
    EXPECT_EQ(maintenance.status, 409);
    EXPECT_EQ(maintenance.json.value(u"error"_s).toString(), u"car_rented"_s);
    // Deleting it is refused the same way, and the read-back status shows nothing changed.
    EXPECT_EQ(send("DELETE", u"/agency/cars.php?id=%1"_s.arg(busy), {}, newKey()).status, 409);
    EXPECT_EQ(car(busy).value(u"status"_s).toString(), u"rented"_s);

    // A fresh car is created so that deleting it leaves the seeded cars alone.
    const HttpAnswer created = send("POST", u"/agency/cars.php"_s,
                                    {{u"brand"_s, u"Dacia"_s}, {u"model"_s, u"Jogger"_s},
                                     {u"registration_number"_s, u"70001-B-6"_s}, {u"price_per_day"_s, u"350"_s}},
                                    newKey());
    ASSERT_EQ(created.status, 201) << created.body.toStdString();
    const qint64 id = created.json.value(u"id"_s).toInteger();
    // Two changes in turn; each must return 200 and be read back as the new status.
    for (const char* status : {"maintenance", "available"}) {
        const HttpAnswer a = send("PATCH", u"/agency/car_status.php?id=%1"_s.arg(id), {{u"status"_s, status}}, newKey());
        EXPECT_EQ(a.status, 200) << status;
        EXPECT_EQ(car(id).value(u"status"_s).toString(), QString::fromUtf8(status));
    }
    // The first delete succeeds; the repeat finds nothing and gives 404 with a non-empty message.
    EXPECT_EQ(send("DELETE", u"/agency/cars.php?id=%1"_s.arg(id), {}, newKey()).status, 200);
    const HttpAnswer again = send("DELETE", u"/agency/cars.php?id=%1"_s.arg(id), {}, newKey());
    EXPECT_EQ(again.status, 404);
    EXPECT_FALSE(again.json.value(u"message"_s).toString().isEmpty());
    // car() is expected to give an empty object for a car that no longer exists.
    EXPECT_TRUE(car(id).isEmpty());
    // Its papers and costs are not reachable any more either.
    EXPECT_EQ(get(u"/agency/car_maintenance.php?car_id=%1"_s.arg(id)).status, 404);
}

// Costs are stored per car, listed with the latest cost_date first, and amounts and text come back
// exactly; bad input is refused naming its field and stores nothing.
TEST_F(ServerTest, CostsAreListedNewestFirstPerCarAndReadExactly)
{
    const qint64 id = availableCar().value(u"id"_s).toInteger();
    // The car may already have costs, so later counts are taken relative to this one.
    const qint64 before = get(u"/agency/car_maintenance.php?car_id=%1"_s.arg(id)).json.value(u"data"_s).toArray().size();
    // "80,50" uses a decimal comma; it must be read back as 80.5.
    const HttpAnswer older = send("POST", u"/agency/car_maintenance.php?car_id=%1"_s.arg(id),
                                  {{u"cost_type"_s, u"lavage"_s}, {u"amount"_s, u"80,50"_s}, {u"cost_date"_s, u"2031-01-02"_s}},
                                  newKey());
    ASSERT_EQ(older.status, 201) << older.body.toStdString();
    // No cost_type is given here, so the stored row takes the default type, and the description
    // keeps its newline.
    const HttpAnswer newer = send("POST", u"/agency/car_maintenance.php?car_id=%1"_s.arg(id),
                                  {{u"amount"_s, u"1200"_s}, {u"cost_date"_s, u"2031-03-04"_s},
                                   {u"description"_s, u"Vidange\nfiltres"_s}},
                                  newKey());
    ASSERT_EQ(newer.status, 201) << newer.body.toStdString();

    const HttpAnswer list = get(u"/agency/car_maintenance.php?car_id=%1"_s.arg(id));
    ASSERT_EQ(list.status, 200);
    const QJsonArray rows = list.json.value(u"data"_s).toArray();
    // Exactly two new rows; the later date (2031-03-04) lists first, the 2031-01-02 row second.
    ASSERT_EQ(rows.size(), before + 2);
    const QJsonObject first = rows.at(0).toObject(), second = rows.at(1).toObject();
    EXPECT_EQ(first.value(u"cost_type"_s).toString(), u"maintenance"_s); // the default type
    EXPECT_EQ(first.value(u"amount"_s).toDouble(), 1200);
    EXPECT_EQ(first.value(u"description"_s).toString(), u"Vidange\nfiltres"_s);
    EXPECT_EQ(second.value(u"amount"_s).toDouble(), 80.5);
    EXPECT_EQ(second.value(u"cost_date"_s).toString(), u"2031-01-02"_s);

    // Refusals name their field; nothing is stored.
    const struct {
        // Request body for one refused case.
        QJsonObject body;
        // Field name the 422 answer must report.
        const char* field;
    } bad[] = {
        {{{u"amount"_s, u"12.345"_s}}, "amount"},
        {{{u"amount"_s, u"10"_s}, {u"cost_type"_s, u"peinture"_s}}, "cost_type"},
        {{{u"amount"_s, u"10"_s}, {u"cost_date"_s, u"2031-02-30"_s}}, "cost_date"},
        {{{u"cost_type"_s, u"lavage"_s}}, "amount"},
    };
    // The cases are three decimals in an amount, a cost type outside the accepted set, a February
    // 30, and a missing amount.
    for (const auto& b : bad) {
        const HttpAnswer a = send("POST", u"/agency/car_maintenance.php?car_id=%1"_s.arg(id), b.body, newKey());
        EXPECT_EQ(a.status, 422) << b.field;
        EXPECT_EQ(a.json.value(u"field"_s).toString(), QString::fromUtf8(b.field));
    }
    // Same count as after the two valid posts, so no refused request stored a row.
    EXPECT_EQ(get(u"/agency/car_maintenance.php?car_id=%1"_s.arg(id)).json.value(u"data"_s).toArray().size(), before + 2);
    // An unknown car gives 404, while a non-numeric car_id is refused earlier with 400.
    EXPECT_EQ(send("POST", u"/agency/car_maintenance.php?car_id=99999999"_s, {{u"amount"_s, u"10"_s}}, newKey()).status, 404);
    EXPECT_EQ(get(u"/agency/car_maintenance.php?car_id=abc"_s).status, 400);
}

// An uploaded document is listed with its type, name and expiry, is served from the same origin
// under /uploads/, and can be deleted only once.
TEST_F(ServerTest, ADocumentIsStoredServedOnTheSameOriginAndDeletedOnce)
{
    const qint64 id = availableCar().value(u"id"_s).toInteger();
    // The same target serves both the upload and the listing.
    const QString target = u"/agency/car_documents.php?car_id=%1"_s.arg(id);
    // Two text fields and one file field named "document"; the file name contains a space.
    const HttpAnswer up = multipart(target,
                                    {{"document_type", {}, "assurance"},
                                     {"expiry_date", {}, "2031-12-31"},
                                     {"document", "Assurance 2031.pdf", kPdf}},
                                    newKey());
    ASSERT_EQ(up.status, 201) << up.body.toStdString();
    const qint64 docId = up.json.value(u"id"_s).toInteger();

    // Finds the new row by id; if it is missing, doc stays empty and the checks below fail.
    QJsonObject doc;
    for (const QJsonValue v : get(target).json.value(u"data"_s).toArray())
        if (v.toObject().value(u"id"_s).toInteger() == docId)
            doc = v.toObject();
    EXPECT_EQ(doc.value(u"document_type"_s).toString(), u"assurance"_s);
    EXPECT_EQ(doc.value(u"document_name"_s).toString(), u"Assurance 2031.pdf"_s);
    EXPECT_EQ(doc.value(u"expiry_date"_s).toString(), u"2031-12-31"_s);
    const QString url = doc.value(u"url"_s).toString();
    // The URL is absolute and must start with this server's origin.
    ASSERT_TRUE(url.startsWith(server().url() + u"/uploads/"_s)) << url.toStdString();
    // Strips the origin to get the path and fetches it with the same bearer token the API uses.
    const HttpAnswer file = httpRequest(server().url(), "GET", url.mid(server().url().size()), {}, {},
                                        {{"Authorization", "Bearer " + s_token.toLatin1()}});
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, kPdf);
    EXPECT_EQ(file.header("Content-Type"), "application/pdf");

    // Refused: a program, an empty file, no file, a file under another name, no type.
    const struct {
        // Parts of one refused upload.
        QList<Part> parts;
        // Expected status: 422 for bad content or missing fields, 400 for a file name that climbs
        // out of its folder.
        int status;
    } bad[] = {
        {{{"document_type", {}, "autre"}, {"document", "facture.pdf.exe", "MZ\x90"}}, 422},
        {{{"document_type", {}, "autre"}, {"document", "vide.pdf", {}}}, 422},
        {{{"document_type", {}, "autre"}}, 422},
        {{{"document_type", {}, "autre"}, {"photos[]", "a.pdf", kPdf}}, 422},
        {{{"document", "a.pdf", kPdf}}, 422},
        {{{"document_type", {}, "autre"}, {"document", "../a.pdf", kPdf}}, 400},
    };
    // Count before the refused uploads, compared after them.
    const qsizetype stored = get(target).json.value(u"data"_s).toArray().size();
    for (const auto& b : bad)
        EXPECT_EQ(multipart(target, b.parts, newKey()).status, b.status) << b.parts.last().fileName.toStdString();
    EXPECT_EQ(get(target).json.value(u"data"_s).toArray().size(), stored);

    // The first delete succeeds, the second finds nothing.
    EXPECT_EQ(send("DELETE", u"/agency/car_documents.php?id=%1"_s.arg(docId), {}, newKey()).status, 200);
    EXPECT_EQ(send("DELETE", u"/agency/car_documents.php?id=%1"_s.arg(docId), {}, newKey()).status, 404);
    // The deleted id is gone from the listing.
    for (const QJsonValue v : get(target).json.value(u"data"_s).toArray())
        EXPECT_NE(v.toObject().value(u"id"_s).toInteger(), docId);
}

// Two photos uploaded twice with the same key are stored once; the repeat is a replay; other file
// types and a form without photos are refused.
TEST_F(ServerTest, PhotosSentAgainUnderTheirKeyAreStoredOnce)
{
    const qint64 id = availableCar().value(u"id"_s).toInteger();
    const QString target = u"/agency/car_photos.php?car_id=%1"_s.arg(id);
    // Both files go under the array name "photos[]"; the second body differs by one trailing byte.
    const QList<Part> parts{{"photos[]", "avant.jpg", kJpeg}, {"photos[]", "arriere.jpg", kJpeg + "2"}};
    // One key for both sends, which is what makes the second one a replay.
    const QByteArray key = newKey();
    const HttpAnswer first = multipart(target, parts, key);
    ASSERT_EQ(first.status, 201) << first.body.toStdString();
    const HttpAnswer again = multipart(target, parts, key);
    // The replay answers 201 like the original, marked by X-Idempotent-Replay: true.
    EXPECT_EQ(again.status, 201);
    EXPECT_EQ(again.header("X-Idempotent-Replay"), "true");
    const QJsonArray photos = get(target).json.value(u"data"_s).toArray();
    // Exactly two rows, so the car is expected to have no photos from earlier tests.
    ASSERT_EQ(photos.size(), 2);
    // Rows keep the upload order and the file's original name.
    EXPECT_EQ(photos.at(0).toObject().value(u"original_name"_s).toString(), u"avant.jpg"_s);
    EXPECT_TRUE(photos.at(1).toObject().value(u"url"_s).toString().startsWith(server().url()));

    // A GIF is refused with 422.
    EXPECT_EQ(multipart(target, {{"photos[]", "plan.gif", "GIF89a"}}, newKey()).status, 422);
    // A form with only a text field and no photos is refused too.
    EXPECT_EQ(multipart(target, {{"note", {}, "x"}}, newKey()).status, 422);
    // Still two, so neither refused request stored anything.
    EXPECT_EQ(get(target).json.value(u"data"_s).toArray().size(), 2);
}

// The first five cars in the list each have at least one cost, every cost dated within the last
// year and with a positive amount.
TEST_F(ServerTest, TheDemoCarsHaveCostsOverTheLastYear)
{
    const QJsonArray cars = get(u"/agency/cars.php?per_page=500"_s).json.value(u"data"_s).toArray();
    ASSERT_GE(cars.size(), 5);
    // 366 days back so that a leap year still fits; the ISO form yyyy-MM-dd has fixed width, so
    // string order matches date order.
    const QString yearAgo = QDate::currentDate().addDays(-366).toString(Qt::ISODate);
    for (int i = 0; i < 5; ++i) {
        const HttpAnswer a = get(u"/agency/car_maintenance.php?car_id=%1"_s.arg(cars.at(i).toObject().value(u"id"_s).toInteger()));
        ASSERT_EQ(a.status, 200);
        const QJsonArray costs = a.json.value(u"data"_s).toArray();
        EXPECT_FALSE(costs.isEmpty()) << i;
        for (const QJsonValue v : costs) {
            // Plain string comparison of ISO dates: each cost must be dated strictly after the
            // cutoff.
            EXPECT_GT(v.toObject().value(u"cost_date"_s).toString(), yearAgo);
            EXPECT_GT(v.toObject().value(u"amount"_s).toDouble(), 0);
        }
    }
}

} // namespace quillmar::server_tests
