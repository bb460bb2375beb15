// Stand-in server, end to end: update packages under /downloads/.
#include "server_fixture.h"

#include <QElapsedTimer>

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

namespace {

const QString kPackage = u"/downloads/Quillmar-Desktop-0.6.0.zip"_s;

class DownloadTest : public ServerTest {
protected:
    static HttpAnswer download(std::chrono::milliseconds timeout = std::chrono::seconds(20))
    {
        return httpRequest(server().url(), "GET", kPackage, {}, {}, {}, {}, timeout);
    }
    static HttpAnswer offer(const QJsonObject& body) { return server().control("POST", u"/control/update"_s, body); }
};

} // namespace

TEST_F(DownloadTest, AWithdrawnUpdateNoLongerServesItsPackage)
{
    ASSERT_EQ(download().status, 200);
    ASSERT_EQ(offer({{u"available"_s, false}}).status, 200);
    EXPECT_EQ(download().status, 404);
    EXPECT_FALSE(
        httpRequest(server().url(), "GET", u"/api/v1/desktop/version.php"_s).json.value(u"available"_s).toBool());

    ASSERT_EQ(offer({{u"version"_s, u"0.6.0"_s}}).status, 200);
    EXPECT_EQ(download().status, 200);
}

TEST_F(DownloadTest, PackagesAreServedOnlyFromTheUpdateFolder)
{
    // Outside the folder: the database itself, a path climbing out of it, and a
    // link inside it that points out.
    const QString folder = QFileInfo(s_keys->path() + u"/update.pem"_s).absolutePath();
    const QString link = folder + u"/linked.zip"_s;
    ASSERT_TRUE(QFile::link(server().dbPath(), link));
    for (const QString& path : {server().dbPath(), u"../"_s + QFileInfo(folder).fileName() + u"/../x.zip"_s, link,
                                folder + u"/missing.zip"_s}) {
        const HttpAnswer a = offer({{u"version"_s, u"0.7.0"_s}, {u"package_path"_s, path}});
        EXPECT_EQ(a.status, 422) << path.toStdString();
        EXPECT_EQ(a.json.value(u"field"_s).toString(), u"package_path"_s) << path.toStdString();
        EXPECT_EQ(httpRequest(server().url(), "GET", u"/downloads/"_s + QFileInfo(path).fileName()).status, 404)
            << path.toStdString();
    }
    QFile::remove(link);
    // The offer in place is unchanged, and a package of the folder is taken.
    EXPECT_EQ(download().status, 200);
    QFile other(folder + u"/Quillmar-Desktop-0.6.1.zip"_s);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("pk");
    other.close();
    ASSERT_EQ(offer({{u"version"_s, u"0.6.1"_s}, {u"package_path"_s, other.fileName()}}).status, 200);
    EXPECT_EQ(httpRequest(server().url(), "GET", u"/downloads/Quillmar-Desktop-0.6.1.zip"_s).body, "pk");
    ASSERT_EQ(
        offer({{u"version"_s, u"0.6.0"_s}, {u"package_path"_s, folder + u"/Quillmar-Desktop-0.6.0.zip"_s}}).status,
        200);
}

TEST_F(DownloadTest, DownloadsGoThroughTheFaultRules)
{
    const auto body = [](const char* mode, qint64 after) {
        return server().control("POST", u"/control/body"_s,
                                {{u"path"_s, kPackage}, {u"mode"_s, QString::fromLatin1(mode)}, {u"after"_s, after}});
    };

    // Without a length: the whole package, chunked.
    ASSERT_EQ(body("no_length", 0).status, 200);
    HttpAnswer a = download();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, QByteArray(4000, 'z'));
    EXPECT_TRUE(a.header("Content-Length").isEmpty());
    EXPECT_EQ(a.header("Transfer-Encoding"), "chunked");

    // Cut after 1000 bytes: the answer never completes.
    ASSERT_EQ(body("cut", 1000).status, 200);
    EXPECT_FALSE(download().reached());
    EXPECT_EQ(download().status, 200) << "one hit only";

    // Stalled after 1000 bytes: nothing more comes until the rules are reset.
    ASSERT_EQ(body("stall", 1000).status, 200);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(download(std::chrono::milliseconds(1500)).reached());
    EXPECT_GE(clock.elapsed(), 900);

    // Injected status and a cut before the answer.
    ASSERT_EQ(server().failNext(kPackage, 503).status, 200);
    EXPECT_EQ(download().status, 503);
    ASSERT_EQ(server().control("POST", u"/control/drop"_s, {{u"path"_s, kPackage}, {u"when"_s, u"before"_s}}).status,
              200);
    EXPECT_FALSE(download().reached());
    EXPECT_EQ(download().status, 200);
}

} // namespace quillmar::server_tests
