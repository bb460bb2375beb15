// Stand-in server, end to end: the server process: HTTPS and a clean stop.
#include "server_fixture.h"

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

TEST_F(ServerTest, HttpsWithADevelopmentCertificate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(openssl({u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:P-256"_s,
                         u"-nodes"_s, u"-keyout"_s, u"key.pem"_s, u"-out"_s, u"cert.pem"_s, u"-days"_s, u"2"_s,
                         u"-subj"_s, u"/CN=localhost"_s, u"-addext"_s, u"subjectAltName=DNS:localhost,IP:127.0.0.1"_s},
                        dir.path()));
    ServerProcess tls;
    ServerProcess::Options o;
    o.tlsCert = dir.path() + u"/cert.pem"_s;
    o.tlsKey = dir.path() + u"/key.pem"_s;
    o.caFile = o.tlsCert;
    ASSERT_TRUE(tls.start(o)) << tls.errorText().toStdString();
    ASSERT_TRUE(tls.url().startsWith(u"https://"_s));
    EXPECT_EQ(tls.api("GET", u"/agency/cars.php"_s, tls.demoToken()).status, 200);
    // goDown is called before stop, and stop must still return exit code 0.
    EXPECT_EQ(tls.goDown().status, 200); // the control speaks https too
    EXPECT_EQ(tls.stop(), 0);
}

// Starts without demo data, creates an account, signs in with it, then expects stop() to return
// exit code 0.
TEST_F(ServerTest, StopsCleanlyOnSigterm)
{
    ServerProcess p;
    ServerProcess::Options o;
    o.demo = false;
    ASSERT_TRUE(p.start(o)) << p.errorText().toStdString();
    EXPECT_EQ(p.createAccount(u"agent@exemple.ma"_s, u"s3cret-pass"_s).status, 201);
    EXPECT_EQ(p.signIn(u"agent@exemple.ma"_s, u"s3cret-pass"_s).status, 200);
    EXPECT_EQ(p.stop(), 0);
}

} // namespace quillmar::server_tests
