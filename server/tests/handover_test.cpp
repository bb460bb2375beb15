// Stand-in server, end to end: the marks and the signature of the departure
// and return reports, the car's known damage, the documents that draw them,
// and the damage price table of the agency settings.
#include "server_fixture.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

namespace {

// Builds a white RGB32 image of the given size with one diagonal line across it and returns it
// encoded as PNG bytes. The refused cases call it at 700 by 100 for a signature that is too large,
// and the departure calls it at 600 by 200.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The QPainter here is a temporary, so it is destroyed at the end of this statement. That ends
    // painting before the image is saved below.
    QPainter(&image).drawLine(5, height - 5, width - 5, 5);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds one damage mark with every key the server keeps, including an empty note and photo. The
// reports read back are compared whole against arrays of these objects, so each key must come back
// exactly as sent.
QJsonObject mark(const char* view, double x, double y, const char* kind, const char* size)
{
    return {{u"view"_s, QString::fromLatin1(view)},
            {u"x"_s, x},
            {u"y"_s, y},
            {u"kind"_s, QString::fromLatin1(kind)},
            {u"size"_s, QString::fromLatin1(size)},
            {u"note"_s, u""_s},
            {u"photo"_s, u""_s}};
}

/// A multipart report as the program queues it: text fields, then the signature part.
QByteArray multipart(const QList<QPair<QByteArray, QByteArray>>& fields, const QByteArray& signature,
                     const QByteArray& boundary)
{
    // Each field becomes its own form-data part, in the order given.
    QByteArray body;
    for (const auto& [name, value] : fields)
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    // A null QByteArray adds no signature part at all. The refused damage cases pass {} this way
    // to send a report without a signature.
    if (!signature.isNull())
        body += "--" + boundary
                + "\r\nContent-Disposition: form-data; name=\"signature\"; filename=\"signature.png\"\r\n\r\n"
                + signature + "\r\n";
    // The closing boundary, followed by "--", ends the body.
    return body + "--" + boundary + "--\r\n";
}

// Writes the PDF into a temporary directory and runs pdftotext with "-" as its output, so the text
// comes back on standard output. If the file cannot be opened, the result is an empty string, and
// every contains check on it then fails.
QString pdfText(const QByteArray& pdf)
{
    QTemporaryDir dir;
    QFile f(dir.path() + u"/doc.pdf"_s);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(pdf);
    f.close();
    const ProcessResult r = runProcess(u"pdftotext"_s, {f.fileName(), u"-"_s}, dir.path());
    return QString::fromUtf8(r.out);
}

} // namespace

TEST_F(ServerTest, DepartureAndReturnKeepTheirMarksAndSignatureAndThePdfsDrawThem)
{
    const QJsonObject k = freshOpenContract();
    ASSERT_FALSE(k.isEmpty());
    const QString id = QString::number(k.value(u"id"_s).toInteger());
    const QByteArray auth = "Bearer " + s_token.toUtf8();
    const QJsonArray departure{mark("dessus", 0.25, 0.3, "rayure", "petit"),
                               mark("gauche", 0.6, 0.5, "bosse", "moyen")};
    const QByteArray boundary = "----quillmar-handover";
    // Posts a partial departure report as multipart, straight through httpRequest with the bearer
    // header. The damages go as a text field, and the caller picks the idempotency key so that a
    // resend can reuse one.
    const auto upload = [&](const QByteArray& damages, const QByteArray& signature, const QByteArray& key) {
        return httpRequest(
            server().url(), "POST", u"/api/v1/agency/contract_damage.php?id="_s + id,
            multipart({{"partial", "1"}, {"report_type", "depart"}, {"damages", damages}}, signature, boundary),
            "multipart/form-data; boundary=" + boundary, {{"Authorization", auth}, {"X-Idempotency-Key", key}});
    };

    // Refused: each leaves no report behind.
    const struct {
        const char* name;
        QByteArray damages;
        QByteArray signature;
        // The field name the 422 answer must report for this case.
        const char* field;
    } refused[] = {
        {"unknown view", R"([{"view":"toit","x":0.5,"y":0.5,"kind":"rayure","size":"petit"}])", {}, "damages"},
        {"off the drawing", R"([{"view":"dessus","x":1.5,"y":0.5,"kind":"rayure","size":"petit"}])", {}, "damages"},
        {"unknown kind", R"([{"view":"dessus","x":0.5,"y":0.5,"kind":"tache","size":"petit"}])", {}, "damages"},
        {"not a list", "{\"x\": 1}", {}, "damages"},
        {"signature too large", "[]", png(700, 100), "signature"},
        {"signature not a PNG", "[]", QByteArray("\xFF\xD8\xFF\xE0 jpeg"), "signature"},
    };
    for (const auto& r : refused) {
        // Each refusal gets a new key, so none of them can be answered as a replay of an earlier
        // request.
        const HttpAnswer a = upload(r.damages, r.signature, newKey());
        EXPECT_EQ(a.status, 422) << r.name << ": " << a.body.left(200).toStdString();
        EXPECT_EQ(a.json.value(u"field"_s).toString(), QString::fromLatin1(r.field)) << r.name;
    }
    // After the six refusals the contract still lists no report, so a refused upload stores
    // nothing.
    EXPECT_TRUE(get(u"/agency/contract_damage.php?id="_s + id).json.value(u"data"_s).toArray().isEmpty());

    // The departure: two marks and the signature, no photo; sent twice under one key, kept once.
    const QByteArray key = newKey();
    const QByteArray damagesText = QJsonDocument(departure).toJson(QJsonDocument::Compact);
    // Two marks plus a 600 by 200 signature are answered with 201, a damage count of 2 and signed
    // true.
    const HttpAnswer first = upload(damagesText, png(600, 200), key);
    ASSERT_EQ(first.status, 201) << first.body.toStdString();
    EXPECT_EQ(first.json.value(u"damages"_s).toInteger(), 2);
    EXPECT_TRUE(first.json.value(u"signed"_s).toBool());
    const HttpAnswer again = upload(damagesText, png(600, 200), key);
    EXPECT_EQ(again.status, 201);
    EXPECT_EQ(again.json, first.json);

    // The return: the departure's marks and one new, as a JSON body.
    QJsonArray atReturn = departure;
    atReturn.append(mark("avant", 0.3, 0.6, "bris", "grand"));
    // The return goes as a JSON body through send, not as multipart, and carries no signature.
    const HttpAnswer back =
        send("POST", u"/agency/contract_damage.php?id="_s + id,
             {{u"partial"_s, u"1"_s}, {u"report_type"_s, u"retour"_s}, {u"damages"_s, atReturn}}, newKey());
    ASSERT_EQ(back.status, 201) << back.body.toStdString();

    // Reports come back in the order they were made: the departure, then the return.
    const QJsonArray reports = get(u"/agency/contract_damage.php?id="_s + id).json.value(u"data"_s).toArray();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.at(0).toObject().value(u"damages"_s).toArray(), departure);
    EXPECT_EQ(reports.at(1).toObject().value(u"damages"_s).toArray(), atReturn);
    // The return sent no signature, so its signature is null. The departure's stored file name
    // stays hidden and only a URL is exposed.
    EXPECT_TRUE(reports.at(1).toObject().value(u"signature"_s).isNull());
    EXPECT_FALSE(reports.at(0).toObject().contains(u"_signature_file"_s));
    const QString signatureUrl = reports.at(0).toObject().value(u"signature"_s).toString();
    ASSERT_TRUE(signatureUrl.startsWith(server().url())) << signatureUrl.toStdString();
    // The URL is made relative by cutting off the server's base URL, then fetched with the same
    // token. The decoded 600 by 200 size shows the stored image has the uploaded dimensions.
    const HttpAnswer signature =
        httpRequest(server().url(), "GET", signatureUrl.mid(server().url().size()), {}, {}, {{"Authorization", auth}});
    EXPECT_EQ(QImage::fromData(signature.body, "PNG").size(), QSize(600, 200));

    // The car's next departure starts from this return.
    const QJsonArray carReports = get(u"/agency/car_damages.php?car_id=%1"_s.arg(k.value(u"car_id"_s).toInteger()))
                                      .json.value(u"data"_s)
                                      .toArray();
    ASSERT_FALSE(carReports.isEmpty());
    // The car's latest report is this return, with all three marks, and an unknown car id is
    // answered with 404.
    EXPECT_EQ(carReports.last().toObject().value(u"type"_s).toString(), u"retour"_s);
    EXPECT_EQ(carReports.last().toObject().value(u"damages"_s).toArray(), atReturn);
    EXPECT_EQ(get(u"/agency/car_damages.php?car_id=99999999"_s).status, 404);

    // The inspection PDF draws and lists three marks, the third new at return.
    const QString inspection = pdfText(get(u"/agency/contract_damage_pdf.php?id="_s + id).body);
    // "Dégât 3" present and "Dégât 4" absent means exactly three marks are listed. One "new at
    // return" label matches the single added mark, and two signature captions match one per
    // report.
    EXPECT_TRUE(inspection.contains(u"Dégât 3"_s)) << inspection.toStdString();
    EXPECT_FALSE(inspection.contains(u"Dégât 4"_s));
    EXPECT_EQ(inspection.count(u"Nouveau au retour"_s), 1);
    EXPECT_EQ(inspection.count(u"Signature du locataire"_s), 2);
    // The contract PDF holds the signature as an image; a contract without one has its empty box only.
    const QByteArray signedPdf = get(u"/agency/contract_pdf.php?id="_s + id).body;
    // In the raw PDF bytes, "/Subtype /Image" marks an embedded image, which here is the
    // signature.
    EXPECT_TRUE(signedPdf.contains("/Subtype /Image"));
    // A second contract with no report at all gives a valid PDF that has the signature caption but
    // no image.
    const QJsonObject unsignedContract = freshOpenContract();
    const QByteArray unsignedPdf =
        get(u"/agency/contract_pdf.php?id=%1"_s.arg(unsignedContract.value(u"id"_s).toInteger())).body;
    EXPECT_TRUE(unsignedPdf.startsWith("%PDF"));
    EXPECT_FALSE(unsignedPdf.contains("/Subtype /Image"));
    EXPECT_TRUE(pdfText(unsignedPdf).contains(u"Signature du locataire"_s));
}

TEST_F(ServerTest, TheDamagePriceTableIsAnAgencySetting)
{
    // Prices may be numbers or numeric strings, and zero is allowed.
    const QJsonObject table{{u"rayure"_s, QJsonObject{{u"petit"_s, 250}, {u"grand"_s, u"1500.50"_s}}},
                            {u"bris"_s, QJsonObject{{u"moyen"_s, 0}}}};
    const HttpAnswer saved = send("PATCH", u"/agency/settings.php"_s, {{u"damage_prices"_s, table}}, newKey());
    ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
    const QJsonObject read =
        get(u"/agency/settings.php"_s).json.value(u"data"_s).toObject().value(u"damage_prices"_s).toObject();
    // Read back, "1500.50" has become the number 1500.5, so strings are stored as numbers.
    EXPECT_EQ(read, (QJsonObject{{u"rayure"_s, QJsonObject{{u"petit"_s, 250}, {u"grand"_s, 1500.5}}},
                                 {u"bris"_s, QJsonObject{{u"moyen"_s, 0}}}}));
    // An unknown kind, an unknown size and a negative price are each refused with 422.
    for (const QJsonObject& bad : {QJsonObject{{u"tache"_s, QJsonObject{{u"petit"_s, 1}}}},
                                   QJsonObject{{u"rayure"_s, QJsonObject{{u"enorme"_s, 1}}}},
                                   QJsonObject{{u"rayure"_s, QJsonObject{{u"petit"_s, -5}}}}}) {
        const HttpAnswer a = send("PATCH", u"/agency/settings.php"_s, {{u"damage_prices"_s, bad}}, newKey());
        EXPECT_EQ(a.status, 422) << jsonText(bad).toStdString();
    }
    // After the refusals the stored table is still the one saved first.
    EXPECT_EQ(get(u"/agency/settings.php"_s).json.value(u"data"_s).toObject().value(u"damage_prices"_s).toObject(),
              read);
}

} // namespace quillmar::server_tests
