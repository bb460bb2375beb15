// The identity-document reader: it answers what the control call set, keeps
// the picture, and refuses a request without a usable image.
#include "server_fixture.h"

namespace quillmar::server_tests {

namespace {

// Builds the multipart body by hand: a doc_type field, then the file under the part name `part`
// with the given file name and no content type of its own. It is posted with the bearer token to
// the scan path under /api/v1.
HttpAnswer scanUpload(const QString& url, const QString& token, const QByteArray& fileName, const QByteArray& content,
                      const QByteArray& docType = "auto", const QByteArray& part = "image")
{
    // The boundary must not occur in any field or file content; it does not occur in the payloads
    // sent here.
    const QByteArray boundary = "----quillmar-scan";
    QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"doc_type\"\r\n\r\n" + docType + "\r\n";
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part + "\"; filename=\"" + fileName
        + "\"\r\n\r\n" + content + "\r\n--" + boundary + "--\r\n";
    return httpRequest(url, "POST", u"/api/v1/agency/customer_scan_id.php"_s, body,
                       "multipart/form-data; boundary=" + boundary, {{"Authorization", "Bearer " + token.toLatin1()}});
}

} // namespace

// With nothing set, the reader returns no fields. Once fields and a type are set, it returns them
// and stores the picture under uploads/. It refuses a missing image part, a file name of the wrong
// type or an empty file with 422.
TEST_F(ServerTest, TheDocumentReaderAnswersWhatTheControlCallSet)
{
    const QByteArray jpeg("\xFF\xD8\xFF\xE0 scanned card", 17);
    const HttpAnswer nothing = scanUpload(server().url(), s_token, "cin.jpg", jpeg);
    ASSERT_EQ(nothing.status, 200) << nothing.body.toStdString();
    EXPECT_TRUE(nothing.json.value(u"fields"_s).toObject().isEmpty()) << "nothing set: nothing read";

    const QJsonObject fields{{u"first_name"_s, u"Salma"_s}, {u"cin"_s, u"BE 482913"_s}, {u"birth_date"_s, u"1991-03-14"_s}};
    // The fields and doc_type set here are what the next scan reports, whatever picture is sent.
    ASSERT_EQ(server().control("POST", u"/control/scan"_s, {{u"fields"_s, fields}, {u"doc_type"_s, u"permis"_s}}).status, 200);
    const HttpAnswer read = scanUpload(server().url(), s_token, "permis.png", jpeg);
    ASSERT_EQ(read.status, 200);
    EXPECT_EQ(read.json.value(u"fields"_s).toObject(), fields);
    EXPECT_EQ(read.json.value(u"doc_type"_s).toString(), u"permis"_s);
    const QString path = read.json.value(u"document_path"_s).toString();
    ASSERT_TRUE(path.startsWith(u"uploads/"_s)) << path.toStdString();
    // The stored picture is fetched back with the same token and must equal the uploaded bytes.
    const HttpAnswer kept = httpRequest(server().url(), "GET", u"/"_s + path, {}, {}, {{"Authorization", "Bearer " + s_token.toLatin1()}});
    EXPECT_EQ(kept.status, 200);
    EXPECT_EQ(kept.body, jpeg);
    // An explicit doc_type of passport wins over the permis set through the control.
    EXPECT_EQ(scanUpload(server().url(), s_token, "passeport.jpg", jpeg, "passport").json.value(u"doc_type"_s).toString(), u"passport"_s)
        << "a type asked for is kept";

    struct Case {
        const char* name;
        QByteArray fileName;
        QByteArray content;
        QByteArray part;
        const char* code;
    };
    const Case refused[] = {
        {"no image part", "cin.jpg", jpeg, "photo", "validation_error"},
        {"not a picture type", "cin.pdf", jpeg, "image", "invalid_file_type"},
        {"empty file", "cin.jpg", {}, "image", "empty_file"},
    };
    for (const Case& c : refused) {
        const HttpAnswer a = scanUpload(server().url(), s_token, c.fileName, c.content, "auto", c.part);
        EXPECT_EQ(a.status, 422) << c.name;
        EXPECT_EQ(a.json.value(u"error"_s).toString(), QString::fromUtf8(c.code)) << c.name;
    }
    // fields given as a string instead of an object is refused with 422.
    EXPECT_EQ(server().control("POST", u"/control/scan"_s, {{u"fields"_s, u"Salma"_s}}).status, 422);
    // Clears the fields so later scans read nothing; the answer is not checked.
    server().control("POST", u"/control/scan"_s, {{u"fields"_s, QJsonObject{}}});
}

} // namespace quillmar::server_tests
