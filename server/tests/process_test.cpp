// Stand-in server, end to end: the server process: HTTPS and a clean stop.
#include "server_fixture.h"

namespace quillmar::server_tests {

TEST_F(ServerTest, HttpsWithADevelopmentCertificate)
{
    QTemporaryDir dir;
    ASSERT_TRUE(openssl({S("req"), S("-x509"), S("-newkey"), S("ec"), S("-pkeyopt"), S("ec_paramgen_curve:P-256"),
                         S("-nodes"), S("-keyout"), S("key.pem"), S("-out"), S("cert.pem"), S("-days"), S("2"),
                         S("-subj"), S("/CN=localhost"), S("-addext"), S("subjectAltName=DNS:localhost,IP:127.0.0.1")},
                        dir.path()));
    ServerProcess tls;
    ServerProcess::Options o;
    o.tlsCert = dir.path() + S("/cert.pem");
    o.tlsKey = dir.path() + S("/key.pem");
    o.caFile = o.tlsCert;
    ASSERT_TRUE(tls.start(o)) << tls.errorText().toStdString();
    ASSERT_TRUE(tls.url().startsWith(S("https://")));
    EXPECT_EQ(tls.api("GET", S("/agency/cars.php"), tls.demoToken()).status, 200);
    EXPECT_EQ(tls.goDown().status, 200); // the control speaks https too
    EXPECT_EQ(tls.stop(), 0);
}

TEST_F(ServerTest, StopsCleanlyOnSigterm)
{
    ServerProcess p;
    ServerProcess::Options o;
    o.demo = false;
    ASSERT_TRUE(p.start(o)) << p.errorText().toStdString();
    EXPECT_EQ(p.createAccount(S("agent@exemple.ma"), S("s3cret-pass")).status, 201);
    EXPECT_EQ(p.signIn(S("agent@exemple.ma"), S("s3cret-pass")).status, 200);
    EXPECT_EQ(p.stop(), 0);
}

} // namespace quillmar::server_tests
