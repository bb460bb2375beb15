// End-to-end tests of quillmar_agency_server: the real process on a free
// port, spoken to over real HTTP.
#include "server_process.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <thread>

using namespace quillmar::test;

namespace {

// Drives the agency server end to end over HTTP. One shared process is started once per suite with
// a generated P-256 update key, a 4000-byte package file and a 1048576-byte body limit. Most tests
// reach it through small helpers that send the demo bearer token. Tests that need other start
// options (a short token life, a fixed seed, TLS, no demo data) start their own ServerProcess. All
// tests share one database, so helpers record the contract ids they hand out in s_used to keep two
// tests from changing the same contract. Injected faults are reset after every test, and each
// check reads back through the lists, counts or appliedOps.
QString S(const char* s)
{
    return QString::fromUtf8(s);
}

// Compact JSON bytes for raw httpRequest bodies, such as the refresh calls, which go out without
// the bearer token that api() adds.
QByteArray jsonText(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

/// Runs openssl with the arguments; true on success.
bool openssl(const QStringList& args, const QString& workDir)
{
    // A crashed run counts as failure even when its exit code reads 0.
    const ProcessResult r = runProcess(QStringLiteral("openssl"), args, workDir);
    return r.exitCode == 0 && !r.crashed;
}

// The static members are shared by every test in the suite. They hold the server, its key
// directory, the current bearer token and the contracts already used. The helpers are static so
// that lambdas and threads can call them without capturing the fixture.
class ServerTest : public ::testing::Test {
protected:
    // ASSERT_* inside this static void function only returns early. A failure here stops the setup
    // before the server is created or its token read.
    static void SetUpTestSuite()
    {
        // The directory must outlive the setup: the server is given the private key path, and the
        // manifest test later reads update.pub from here.
        s_keys = new QTemporaryDir;
        ASSERT_TRUE(openssl({S("ecparam"), S("-name"), S("prime256v1"), S("-genkey"), S("-noout"), S("-out"), S("update.pem")},
                            s_keys->path()));
        // Derives the public key from the generated private key, so a manifest signed by the
        // server can be checked against it later.
        ASSERT_TRUE(openssl({S("ec"), S("-in"), S("update.pem"), S("-pubout"), S("-out"), S("update.pub")}, s_keys->path()));
        // The file name carries the same 0.6.0 as --update-version. Its 4000 'z' bytes give the
        // known size and SHA-256 that the manifest claims are compared with.
        QFile package(s_keys->path() + S("/Quillmar-Desktop-0.6.0.zip"));
        ASSERT_TRUE(package.open(QIODevice::WriteOnly));
        package.write(QByteArray(4000, 'z'));
        package.close();

        s_server = new ServerProcess;
        ServerProcess::Options o;
        // --max-body 1048576 is the limit that the "huge body" case, with over 1100000 bytes of
        // text, must exceed. The signing key, package, version and note feed the version manifest
        // claims checked in VersionManifestIsSignedWithTheUpdateKey.
        o.extraArgs = {S("--max-body"), S("1048576"), S("--update-signing-key"), s_keys->path() + S("/update.pem"),
                       S("--update-package"), package.fileName(), S("--update-version"), S("0.6.0"),
                       S("--update-note"), S("Corrections")};
        // errorText is streamed into the failure message so a server that fails to start explains
        // why.
        ASSERT_TRUE(s_server->start(o)) << s_server->errorText().toStdString();
        // Every get/send helper signs with this token. ExpireTokensAndRefuseRefresh replaces it
        // after it expires the tokens, so that later tests still get in.
        s_token = s_server->demoToken();
        ASSERT_FALSE(s_token.isEmpty());
    }
    // Runs once after the last test. Deleting s_server ends the shared process, and deleting
    // s_keys removes the key and package files.
    static void TearDownTestSuite()
    {
        delete s_server;
        delete s_keys;
        s_server = nullptr;
    }
    // The process is shared, so fault settings made through the control calls are reset after
    // every test rather than left for the next one.
    void TearDown() override { server().resetFaults(); }

    static ServerProcess& server() { return *s_server; }
    // s_token is read at call time, so a token replaced during the suite is used by every later
    // call.
    static HttpAnswer get(const QString& target) { return server().api("GET", target, s_token); }
    // The body goes to api() by pointer. key is the idempotency key, empty by default. Writes pass
    // newKey() so that separate writes are never taken for replays of each other.
    static HttpAnswer send(const QByteArray& method, const QString& target, const QJsonObject& body,
                           const QByteArray& key = {})
    {
        return server().api(method, target, s_token, &body, key);
    }
    // Reads the list filtered by id and takes its first row. It expects the id to exist in the
    // token's agency.
    static QJsonObject contract(qint64 id)
    {
        return get(S("/agency/contracts.php?id=%1").arg(id)).json.value(S("data")).toArray().first().toObject();
    }
    // Scans only the first page of up to 500 cars. It returns an empty object when the id is not
    // on that page, so its fields then read as undefined values.
    static QJsonObject car(qint64 id)
    {
        const QJsonArray cars = get(S("/agency/cars.php?per_page=500")).json.value(S("data")).toArray();
        for (const QJsonValue v : cars)
            if (v.toObject().value(S("id")).toInteger() == id)
                return v.toObject();
        return {};
    }
    // per_page=1 keeps the answer small. The summary comes only with the first page and, as the
    // paging test checks, covers the whole register.
    static QJsonObject cashSummary() { return get(S("/agency/caisse.php?per_page=1")).json.value(S("summary")).toObject(); }
    // The row count of one table, taken from the server's counts answer; used to prove that a
    // write added exactly one row or none.
    static qint64 count(const char* table) { return server().counts().value(S(table)).toInteger(); }

    /// An open contract with at least `minRest` left to pay, not used by an earlier test.
    static QJsonObject freshOpenContract(double minRest = 0)
    {
        // Only the first 500 active contracts are scanned, in the order the server lists them. The
        // first one not in s_used whose rest is at least minRest is taken. With the default
        // minRest of 0, any unused active contract qualifies.
        const QJsonArray rows = get(S("/agency/contracts.php?status=active&per_page=500")).json.value(S("data")).toArray();
        for (const QJsonValue v : rows) {
            const QJsonObject c = v.toObject();
            const qint64 id = c.value(S("id")).toInteger();
            if (!s_used.contains(id) && c.value(S("rest")).toDouble() >= minRest) {
                // Marking the id before returning keeps later tests, in this run, from getting a
                // contract whose paid, rest, car or status has already been changed.
                s_used.insert(id);
                return c;
            }
        }
        // No contract qualifies. Callers assert that the result is not empty before using it.
        return {};
    }
    static QJsonObject availableCar()
    {
        const QJsonArray rows = get(S("/agency/cars.php?status=available&per_page=500")).json.value(S("data")).toArray();
        // Gives the last available car on the first page of up to 500, or an empty object when
        // none is available.
        return rows.isEmpty() ? QJsonObject{} : rows.last().toObject();
    }
    // Id128 gives 32 hex digits with no braces or dashes, a form the server accepts as an
    // idempotency key, unlike "bad key!" in the bad-input test.
    static QByteArray newKey() { return QUuid::createUuid().toString(QUuid::Id128).toLatin1(); }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite. Tests that start their own
    // ServerProcess do not touch it.
    static inline ServerProcess* s_server = nullptr;
    static inline QTemporaryDir* s_keys = nullptr;
    static inline QString s_token;
    // Ids of contracts already handed to a test, whether by freshOpenContract or added by hand
    // after a test creates its own contracts.
    static inline QSet<qint64> s_used;
};

TEST_F(ServerTest, SignInAnswersTokensUserAndAgency)
{
    // The demo account is created by the server at start. ServerProcess exposes the email and
    // password it printed.
    const HttpAnswer ok = server().signIn(server().demoEmail(), server().demoPassword());
    ASSERT_EQ(ok.status, 200);
    EXPECT_FALSE(ok.json.value(S("access_token")).toString().isEmpty());
    EXPECT_FALSE(ok.json.value(S("refresh_token")).toString().isEmpty());
    EXPECT_FALSE(ok.json.value(S("user")).toObject().value(S("first_name")).toString().isEmpty());
    EXPECT_FALSE(ok.json.value(S("user")).toObject().value(S("last_name")).toString().isEmpty());
    EXPECT_TRUE(ok.json.value(S("agency")).toObject().value(S("id")).isDouble());
    EXPECT_EQ(ok.json.value(S("agency")).toObject().value(S("name")).toString(), S("Atlas Location Auto"));
    // The user object must not carry the password hash to clients.
    EXPECT_FALSE(ok.json.value(S("user")).toObject().contains(S("password_hash")));

    // A wrong password and an unknown email must give the same 401 and code, so the answer does
    // not tell which one was wrong. An empty password is a 422 validation error instead.
    struct Case {
        QString email, password;
        int status;
        const char* code;
    } cases[] = {
        {server().demoEmail(), S("wrong-password"), 401, "invalid_credentials"},
        {S("nobody@example.ma"), server().demoPassword(), 401, "invalid_credentials"},
        {server().demoEmail(), QString(), 422, "validation_error"},
    };
    for (const Case& c : cases) {
        // Each failing sign-in must still answer a JSON error code and a non-empty message, which
        // the checks below read.
        const HttpAnswer a = server().signIn(c.email, c.password);
        EXPECT_EQ(a.status, c.status) << c.email.toStdString();
        EXPECT_EQ(a.json.value(S("error")).toString(), S(c.code));
        EXPECT_FALSE(a.json.value(S("message")).toString().isEmpty());
    }
}

TEST_F(ServerTest, RefreshRotatesThePairAndRefusesAUsedToken)
{
    const HttpAnswer login = server().signIn(server().demoEmail(), server().demoPassword());
    const QString first = login.json.value(S("refresh_token")).toString();
    // The refresh endpoint is called raw, with no bearer token, since the refresh token in the
    // body is its only credential.
    const auto refresh = [](const QString& token) {
        return httpRequest(server().url(), "POST", S("/api/v1/auth/refresh.php"),
                           jsonText({{S("refresh_token"), token}}), "application/json");
    };
    const HttpAnswer rotated = refresh(first);
    ASSERT_EQ(rotated.status, 200);
    const QString second = rotated.json.value(S("refresh_token")).toString();
    // Rotation: every refresh answers a new refresh token as well as a new access token.
    EXPECT_NE(second, first);
    // The access token from the rotation must open the agency API by itself.
    EXPECT_EQ(server().api("GET", S("/agency/cars.php"), rotated.json.value(S("access_token")).toString()).status, 200);

    // A refresh token that was already used is refused. The test accepts either 401 or 422 for it.
    const HttpAnswer reused = refresh(first);
    EXPECT_TRUE(reused.status == 401 || reused.status == 422) << reused.status;
    EXPECT_EQ(refresh(S("unknown-token")).status, 401);
    // Refusing the old token must not revoke the pair that replaced it: the second token still
    // refreshes.
    EXPECT_EQ(refresh(second).status, 200);
}

TEST_F(ServerTest, EveryAgencyEndpointWantsAValidBearerToken)
{
    // Read, write and PDF endpoints, each tried with no token and with a malformed one.
    const struct {
        QByteArray method;
        const char* target;
    } endpoints[] = {{"GET", "/agency/contracts.php"},
                     {"GET", "/agency/caisse.php"},
                     {"GET", "/agency/contract_pdf.php?id=1"},
                     {"POST", "/agency/payments.php"},
                     {"PATCH", "/agency/contract_notes.php?id=1"}};
    const QString tokens[] = {QString(), S("not-a-token")};
    // Snapshot of the applied-operations log, to prove afterwards that none of the refused writes
    // got through.
    const qsizetype applied = server().appliedOps().size();
    for (const auto& e : endpoints)
        for (const QString& token : tokens) {
            // The same payment-like body and a fresh key are sent to every endpoint, GETs
            // included, so that only the token decides the refusal.
            const QJsonObject body{{S("contract_id"), 1}, {S("amount"), 1}};
            const HttpAnswer a = server().api(e.method, S(e.target), token, &body, newKey());
            EXPECT_EQ(a.status, 401) << e.target;
            EXPECT_EQ(a.json.value(S("error")).toString(), S("unauthorized"));
            EXPECT_FALSE(a.json.value(S("message")).toString().isEmpty());
        }
    EXPECT_EQ(server().appliedOps().size(), applied); // nothing applied by the refused writes
}

// Uses its own process so that a short token life does not affect the shared server.
TEST_F(ServerTest, AccessTokensExpire)
{
    ServerProcess short_;
    ServerProcess::Options o;
    // --token-ttl 1 gives access tokens a lifetime of 1 unit of the server's measure.
    o.extraArgs = {S("--token-ttl"), S("1")};
    ASSERT_TRUE(short_.start(o)) << short_.errorText().toStdString();
    const HttpAnswer login = short_.signIn(short_.demoEmail(), short_.demoPassword());
    const QString access = login.json.value(S("access_token")).toString();
    EXPECT_EQ(short_.api("GET", S("/agency/cars.php"), access).status, 200);
    // Polls for up to 10 seconds until the once-valid access token is refused with 401.
    EXPECT_TRUE(waitUntil([&] { return short_.api("GET", S("/agency/cars.php"), access).status == 401; },
                          std::chrono::seconds(10)));
    // The refresh token from the first sign-in must still renew the pair after the access token
    // has expired.
    const HttpAnswer renewed = httpRequest(short_.url(), "POST", S("/api/v1/auth/refresh.php"),
                                           jsonText({{S("refresh_token"), login.json.value(S("refresh_token"))}}));
    ASSERT_EQ(renewed.status, 200);
    EXPECT_EQ(short_.api("GET", S("/agency/cars.php"), renewed.json.value(S("access_token")).toString()).status, 200);
    // stop() must report exit code 0.
    EXPECT_EQ(short_.stop(), 0);
}

TEST_F(ServerTest, ListsPageThroughEveryRowWithTotalAndFirstPageSummary)
{
    // contracts is sorted by start so that its pages follow a fixed order.
    const char* lists[] = {"/agency/contracts.php?sort=start", "/agency/cars.php", "/agency/customers.php",
                           "/agency/reservations.php", "/agency/caisse.php"};
    for (const char* path : lists) {
        SCOPED_TRACE(path);
        // The page parameters are joined with & when the path already has a query, else with ?.
        const QString sep = QString::fromUtf8(path).contains(QLatin1Char('?')) ? S("&") : S("?");
        QSet<qint64> ids;
        qint64 total = -1;
        // Caps the walk at 60 pages of 100, so up to 6000 rows; a table of 1500 contracts takes 15
        // pages.
        for (int page = 1; page <= 60; ++page) {
            const HttpAnswer a = get(S(path) + sep + S("per_page=100&page=%1").arg(page));
            ASSERT_EQ(a.status, 200);
            // meta.total must be the same on every page, fixed by the first page seen.
            const qint64 pageTotal = a.json.value(S("meta")).toObject().value(S("total")).toInteger();
            if (total < 0)
                total = pageTotal;
            EXPECT_EQ(pageTotal, total);
            // Only the first page may carry a summary.
            EXPECT_EQ(a.json.contains(S("summary")), page == 1);
            const QJsonArray rows = a.json.value(S("data")).toArray();
            EXPECT_LE(rows.size(), 100);
            for (const QJsonValue r : rows)
                ids.insert(r.toObject().value(S("id")).toInteger());
            // Stops on an empty page, or once the distinct ids reach the total, so the last
            // partial page ends the walk.
            if (rows.isEmpty() || ids.size() >= total)
                break;
        }
        // ids is a set: a row repeated across pages, or a row skipped, leaves it short of total
        // and fails here.
        EXPECT_EQ(ids.size(), total);
    }

    // The cash summary adds up the whole register, not the page.
    const QJsonObject sum = cashSummary();
    // The balance must equal entries minus exits to within 0.001, as computed over the whole
    // register.
    EXPECT_NEAR(sum.value(S("total_entree")).toDouble() - sum.value(S("total_sortie")).toDouble(),
                sum.value(S("solde")).toDouble(), 0.001);
    // The demo register is expected to hold more than 100000 in entries.
    EXPECT_GT(sum.value(S("total_entree")).toDouble(), 100000);
}

TEST_F(ServerTest, DemoAgencyIsRealisticAndPasswordIsNotStored)
{
    // Lower bounds on the seeded demo data: at least 40 cars, 300 customers and 1500 contracts,
    // plus some reservations and more than 1500 cash movements.
    const QJsonObject counts = server().counts();
    EXPECT_GE(counts.value(S("cars")).toInteger(), 40);
    EXPECT_GE(counts.value(S("customers")).toInteger(), 300);
    EXPECT_GE(counts.value(S("contracts")).toInteger(), 1500);
    EXPECT_GT(counts.value(S("reservations")).toInteger(), 0);
    EXPECT_GT(counts.value(S("cash_movements")).toInteger(), 1500);

    // Each contract status must have at least one contract. per_page=1 keeps the answers small,
    // since only meta.total is read.
    for (const char* status : {"active", "terminee", "annulee", "overdue"})
        EXPECT_GT(get(S("/agency/contracts.php?per_page=1&status=") + S(status)).json.value(S("meta")).toObject()
                      .value(S("total")).toInteger(), 0)
            << status;

    // Five digits, a dash, one capital letter, a dash, then one or two digits. Only the first 100
    // cars are checked.
    const QRegularExpression plate(S("^\\d{5}-[A-Z]-\\d{1,2}$"));
    for (const QJsonValue v : get(S("/agency/cars.php?per_page=100")).json.value(S("data")).toArray())
        EXPECT_TRUE(plate.match(v.toObject().value(S("registration_number")).toString()).hasMatch());
    // Every customer on the first page of 100 must have a phone number with the +212 prefix and a
    // space.
    for (const QJsonValue v : get(S("/agency/customers.php?per_page=100")).json.value(S("data")).toArray())
        EXPECT_TRUE(v.toObject().value(S("phone")).toString().startsWith(S("+212 ")));

    // Scans the raw database file for the demo password in plain text; it must not be there.
    EXPECT_FALSE(fileContains(server().dbPath(), server().demoPassword().toUtf8()));
}

TEST_F(ServerTest, DemoDataIsTheSameForTheSameSeedAndAStartAgainGivesANewPassword)
{
    QTemporaryDir dir;
    // Serializes the first 50 contracts by start, so two servers can be compared byte for byte.
    const auto firstPage = [](ServerProcess& p) {
        QJsonArray rows =
            p.api("GET", S("/agency/contracts.php?sort=start&per_page=50"), p.demoToken()).json.value(S("data")).toArray();
        return QJsonDocument(rows).toJson();
    };
    ServerProcess::Options o;
    // The same seed and demo date are given to both processes, while each gets its own data
    // directory.
    o.extraArgs = {S("--seed"), S("7"), S("--demo-date"), S("2024-06-15")};
    ServerProcess a, b;
    o.dataDir = dir.path() + S("/a");
    QDir().mkpath(o.dataDir);
    ASSERT_TRUE(a.start(o));
    o.dataDir = dir.path() + S("/b");
    QDir().mkpath(o.dataDir);
    ASSERT_TRUE(b.start(o));
    // The same seed must give the same data.
    EXPECT_EQ(firstPage(a), firstPage(b));
    // The demo password differs on each start even with the same seed.
    EXPECT_NE(a.demoPassword(), b.demoPassword());

    const QString oldPassword = a.demoPassword();
    EXPECT_EQ(a.stop(), 0);
    o.dataDir = dir.path() + S("/a");
    // Restarts a on its existing data directory.
    ASSERT_TRUE(a.start(o));
    EXPECT_NE(a.demoPassword(), oldPassword);
    // The password from the earlier start must no longer sign in.
    EXPECT_EQ(a.signIn(a.demoEmail(), oldPassword).status, 401);
    EXPECT_EQ(a.signIn(a.demoEmail(), a.demoPassword()).status, 200);
    // Exactly 1500 contracts after the restart shows that the existing database was reused rather
    // than seeded again.
    EXPECT_EQ(a.counts().value(S("contracts")).toInteger(), 1500); // not seeded twice
}

TEST_F(ServerTest, AnIdempotencyKeyAppliesOnceAndReplaysTheFirstAnswer)
{
    // minRest 200 leaves room for the 100 paid here without reaching the rest's floor of 0.
    const QJsonObject c = freshOpenContract(200);
    ASSERT_FALSE(c.isEmpty());
    const qint64 id = c.value(S("id")).toInteger();
    const QJsonObject body{{S("contract_id"), id}, {S("amount"), 100}, {S("method"), S("especes")}};
    const QByteArray key = newKey();
    const qint64 payments = count("payments");

    // Status and body are checked byte for byte against the replay below.
    const HttpAnswer first = send("POST", S("/agency/payments.php"), body, key);
    ASSERT_EQ(first.status, 201) << first.body.toStdString();
    // The same key with the same body must answer the stored first answer, flagged by
    // X-Idempotent-Replay, rather than record a second payment.
    const HttpAnswer again = send("POST", S("/agency/payments.php"), body, key);
    EXPECT_EQ(again.status, first.status);
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(again.header("X-Idempotent-Replay"), "true");

    // The same key with a changed amount is refused as a reused key, not replayed.
    QJsonObject other = body;
    other.insert(S("amount"), 50);
    const HttpAnswer reused = send("POST", S("/agency/payments.php"), other, key);
    EXPECT_EQ(reused.status, 422);
    EXPECT_EQ(reused.json.value(S("error")).toString(), S("idempotency_key_reused"));

    // Three sends with one key add a single payment row.
    EXPECT_EQ(count("payments"), payments + 1);
    // paid rose by 100 exactly once.
    EXPECT_DOUBLE_EQ(contract(id).value(S("paid")).toDouble(), c.value(S("paid")).toDouble() + 100);
    int logged = 0;
    // Counts the entries logged under this key; a bool adds 0 or 1 to logged.
    for (const QJsonValue op : server().appliedOps())
        logged += op.toObject().value(S("idem_key")).toString() == QString::fromLatin1(key);
    EXPECT_EQ(logged, 1);
}

TEST_F(ServerTest, ASameKeyWhileTheFirstIsRunningGetsRequestInProgress)
{
    // minRest 100 covers the 10 paid here, which is sent twice with one key.
    const QJsonObject c = freshOpenContract(100);
    ASSERT_FALSE(c.isEmpty());
    const QJsonObject body{{S("contract_id"), c.value(S("id"))}, {S("amount"), 10}, {S("method"), S("carte")}};
    const QByteArray key = newKey();
    // Sets a delay of 1500 on the payments path with a count of 1, so the first payment below is
    // held while it has its key.
    ASSERT_EQ(server().delay(S("/agency/payments.php"), 1500, 1).status, 200);

    HttpAnswer first;
    // The slow request runs on its own thread. first is written there and read only after join().
    std::thread slow([&] { first = send("POST", S("/agency/payments.php"), body, key); });
    // The delay is taken once the key is claimed: wait until it has been used.
    EXPECT_TRUE(waitUntil([] { return server().faultState().value(S("delays")).toArray().isEmpty(); },
                          std::chrono::seconds(10)));
    // A second send with the same key while the first is held must get 409 request_in_progress,
    // not a second payment.
    const HttpAnswer concurrent = send("POST", S("/agency/payments.php"), body, key);
    // Joined before reading first, which the thread writes.
    slow.join();
    EXPECT_EQ(concurrent.status, 409);
    EXPECT_EQ(concurrent.json.value(S("error")).toString(), S("request_in_progress"));
    ASSERT_EQ(first.status, 201);
    // Once the first has finished, the same key replays its 201 and body.
    const HttpAnswer later = send("POST", S("/agency/payments.php"), body, key);
    EXPECT_EQ(later.status, 201);
    EXPECT_EQ(later.body, first.body);
}

TEST_F(ServerTest, APaymentRaisesPaidLowersRestAndEntersTheCashRegister)
{
    const QJsonObject c = freshOpenContract(300);
    ASSERT_FALSE(c.isEmpty());
    const qint64 id = c.value(S("id")).toInteger();
    const QJsonObject before = cashSummary();
    // The contract id is sent as a numeric string and the amount as "120,50" with a decimal comma,
    // which the server must read as 120.5.
    const HttpAnswer a = send("POST", S("/agency/payments.php"),
                              {{S("contract_id"), QString::number(id)}, {S("amount"), S("120,50")}, {S("method"), S("cheque")}},
                              newKey());
    ASSERT_EQ(a.status, 201) << a.body.toStdString();
    EXPECT_GT(a.json.value(S("id")).toInteger(), 0);
    const QJsonObject after = contract(id);
    EXPECT_DOUBLE_EQ(after.value(S("paid")).toDouble(), c.value(S("paid")).toDouble() + 120.5);
    EXPECT_DOUBLE_EQ(after.value(S("rest")).toDouble(), c.value(S("rest")).toDouble() - 120.5);
    // The payment enters the register: total entries rise by 120.5, to within 0.001.
    EXPECT_NEAR(cashSummary().value(S("total_entree")).toDouble(), before.value(S("total_entree")).toDouble() + 120.5, 0.001);
    // The first row of the register is taken as the movement just made by the payment.
    const QJsonObject movement = get(S("/agency/caisse.php?per_page=1")).json.value(S("data")).toArray().first().toObject();
    EXPECT_EQ(movement.value(S("categorie")).toString(), S("paiement_client"));
    EXPECT_EQ(movement.value(S("mode_paiement")).toString(), S("cheque"));
    EXPECT_DOUBLE_EQ(movement.value(S("montant")).toDouble(), 120.5);

    // More than the rest (a payment recorded offline on a stale rest) is taken; the rest stops at 0.
    const HttpAnswer more = send("POST", S("/agency/payments.php"),
                                 {{S("contract_id"), id}, {S("amount"), after.value(S("rest")).toDouble() + 100}}, newKey());
    EXPECT_EQ(more.status, 201) << more.body.toStdString();
    const QJsonObject settled = contract(id);
    EXPECT_DOUBLE_EQ(settled.value(S("rest")).toDouble(), 0);
    EXPECT_DOUBLE_EQ(settled.value(S("paid")).toDouble(), after.value(S("paid")).toDouble() + after.value(S("rest")).toDouble() + 100);
}

TEST_F(ServerTest, AReturnClosesTheContractFreesTheCarAndTakesThePayment)
{
    const QJsonObject c = freshOpenContract();
    ASSERT_FALSE(c.isEmpty());
    const qint64 id = c.value(S("id")).toInteger();
    const qint64 carId = c.value(S("car_id")).toInteger();
    // The return odometer is 420 above the departure reading. The car's mileage must then equal
    // it.
    const qint64 km = c.value(S("km_depart")).toInteger() + 420;
    // The payment covers the open rest plus the 150 in extra charges, so the contract should end
    // with nothing to pay.
    const double payNow = c.value(S("rest")).toDouble() + 150;
    const qint64 movements = count("cash_movements");
    // Form-style string values for the date, time, km, fuel, extra charges and payment, sent as
    // JSON.
    const HttpAnswer a = send("POST", S("/agency/contract_return.php?id=%1").arg(id),
                              {{S("return_date"), c.value(S("end_date")).toString()}, {S("return_time"), S("18:00")},
                               {S("return_km"), QString::number(km)}, {S("fuel_level"), S("1/2")},
                               {S("extra_charges"), S("150")}, {S("extra_reason"), S("Lavage")},
                               {S("payment_now"), QString::number(payNow)}, {S("payment_method"), S("especes")}},
                              newKey());
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    const QJsonObject after = contract(id);
    EXPECT_EQ(after.value(S("status")).toString(), S("terminee"));
    // The extra charges are added to the contract total.
    EXPECT_DOUBLE_EQ(after.value(S("total")).toDouble(), c.value(S("total")).toDouble() + 150);
    EXPECT_DOUBLE_EQ(after.value(S("rest")).toDouble(), 0);
    EXPECT_EQ(after.value(S("km_return")).toInteger(), km);
    EXPECT_EQ(after.value(S("fuel_return")).toString(), S("1/2"));
    // Returning the contract frees its car and sets the car's mileage to the return km.
    EXPECT_EQ(car(carId).value(S("status")).toString(), S("available"));
    EXPECT_EQ(car(carId).value(S("mileage")).toInteger(), km);
    // payment_now produces exactly one cash movement.
    EXPECT_EQ(count("cash_movements"), movements + 1);

    // A second return of the closed contract is refused with 409 contract_closed.
    const HttpAnswer twice = send("POST", S("/agency/contract_return.php?id=%1").arg(id),
                                  {{S("return_date"), c.value(S("end_date")).toString()}}, newKey());
    EXPECT_EQ(twice.status, 409);
    EXPECT_EQ(twice.json.value(S("error")).toString(), S("contract_closed"));
}

TEST_F(ServerTest, AnExtensionMovesTheEndAndRecomputesTheTotal)
{
    const QJsonObject c = freshOpenContract();
    ASSERT_FALSE(c.isEmpty());
    const qint64 id = c.value(S("id")).toInteger();
    // The first 10 characters of effective_end are its yyyy-MM-dd date, which the real extension
    // passes back as current_end_date.
    const QString end = c.value(S("effective_end")).toString().left(10);
    // A current_end_date that no longer matches is refused with 409 end_date_changed, so an
    // extension made on a stale end date is not applied.
    const HttpAnswer stale = send("POST", S("/agency/contract_extend.php?id=%1").arg(id),
                                  {{S("days_to_add"), S("2")}, {S("current_end_date"), S("2001-01-01")}}, newKey());
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.json.value(S("error")).toString(), S("end_date_changed"));

    // Two days at 200 a day, less 50 off, with 80 paid by card and a new end time of 19:30.
    const HttpAnswer a = send("POST", S("/agency/contract_extend.php?id=%1").arg(id),
                              {{S("days_to_add"), S("2")}, {S("new_end_time"), S("19:30")},
                               {S("custom_price_per_day"), S("200")}, {S("discount_amount"), S("50")},
                               {S("payment_amount"), S("80")}, {S("payment_method"), S("carte")},
                               {S("current_end_date"), end}},
                              newKey());
    ASSERT_EQ(a.status, 201) << a.body.toStdString();
    const QJsonObject after = contract(id);
    // The payment taken with the extension is counted and enters the cash register.
    EXPECT_DOUBLE_EQ(after.value(S("paid")).toDouble(), c.value(S("paid")).toDouble() + 80);
    // Counts the card entries of 80 for this contract among the first 500 movements. Exactly one
    // must be found.
    int entries = 0;
    for (const QJsonValue v : get(S("/agency/caisse.php?per_page=500")).json.value(S("data")).toArray()) {
        const QJsonObject m = v.toObject();
        entries += m.value(S("contract_id")).toInteger() == id && m.value(S("type")).toString() == QLatin1String("entree")
            && m.value(S("mode_paiement")).toString() == QLatin1String("carte") && m.value(S("montant")).toDouble() == 80;
    }
    EXPECT_EQ(entries, 1);
    // The new effective end is the old end date plus 2 days at 19:30:00. For an end of 2024-06-10
    // it reads "2024-06-12 19:30:00".
    EXPECT_EQ(after.value(S("effective_end")).toString(),
              QDate::fromString(end, Qt::ISODate).addDays(2).toString(Qt::ISODate) + S(" 19:30:00"));
    // The total rises by 2 × 200 − 50 = 350.
    EXPECT_DOUBLE_EQ(after.value(S("total")).toDouble(), c.value(S("total")).toDouble() + 2 * 200 - 50);
    EXPECT_EQ(after.value(S("days")).toInteger(), c.value(S("days")).toInteger() + 2);
    // end_date keeps the originally agreed end, while effective_end carries the extension.
    EXPECT_EQ(after.value(S("end_date")).toString(), c.value(S("end_date")).toString()); // the original end stays
}

TEST_F(ServerTest, CarSwapNotesAndDepositRefund)
{
    const QJsonObject c = freshOpenContract();
    ASSERT_FALSE(c.isEmpty());
    const qint64 id = c.value(S("id")).toInteger();
    const qint64 oldCar = c.value(S("car_id")).toInteger();
    const QJsonObject spare = availableCar();
    ASSERT_FALSE(spare.isEmpty());

    // The car of another open contract (which freshOpenContract also marks used) is busy, so
    // swapping onto it is refused with 409.
    const HttpAnswer busy = send("POST", S("/agency/contract_swap_car.php?id=%1").arg(id),
                                 {{S("new_car_id"), freshOpenContract().value(S("car_id"))}}, newKey());
    EXPECT_EQ(busy.status, 409);
    const HttpAnswer swap = send("POST", S("/agency/contract_swap_car.php?id=%1").arg(id),
                                 {{S("new_car_id"), spare.value(S("id"))}, {S("reason"), S("Panne")}}, newKey());
    ASSERT_EQ(swap.status, 201) << swap.body.toStdString();
    // After the swap the contract holds the spare car, the spare is rented and the old car is
    // available again.
    EXPECT_EQ(contract(id).value(S("car_id")).toInteger(), spare.value(S("id")).toInteger());
    EXPECT_EQ(car(spare.value(S("id")).toInteger()).value(S("status")).toString(), S("rented"));
    EXPECT_EQ(car(oldCar).value(S("status")).toString(), S("available"));

    // Notes with quotes, SQL-like text, guillemets and a trailing space must be stored as given,
    // apart from trimming.
    const QString tricky = S("x'); DROP TABLE cars; -- « notes » ");
    ASSERT_EQ(send("PATCH", S("/agency/contract_notes.php?id=%1").arg(id), {{S("notes"), tricky}}, newKey()).status, 200);
    EXPECT_EQ(contract(id).value(S("notes")).toString(), tricky.trimmed());
    // An empty string clears the notes; the server keeps it as empty text.
    ASSERT_EQ(send("PATCH", S("/agency/contract_notes.php?id=%1").arg(id), {{S("notes"), S("")}}, newKey()).status, 200);
    EXPECT_EQ(contract(id).value(S("notes")).toString(), S(""));
    // The cars list still answers after those notes were stored.
    EXPECT_EQ(get(S("/agency/cars.php")).status, 200);

    const double deposit = c.value(S("deposit_amount")).toDouble();
    const QJsonObject before = cashSummary();
    // Refunding one more than the deposit is refused with 422.
    const HttpAnswer tooMuch = send("POST", S("/agency/contract_deposit_refund.php?id=%1").arg(id),
                                    {{S("amount"), deposit + 1}, {S("refund_method"), S("especes")}}, newKey());
    EXPECT_EQ(tooMuch.status, 422);
    // The full deposit, sent as a string, is refunded by transfer and answers the id of the cash
    // movement.
    const HttpAnswer refund = send("POST", S("/agency/contract_deposit_refund.php?id=%1").arg(id),
                                   {{S("amount"), QString::number(deposit)}, {S("refund_method"), S("virement")}}, newKey());
    ASSERT_EQ(refund.status, 201) << refund.body.toStdString();
    // The refund leaves the register: total exits rise by the deposit.
    EXPECT_NEAR(cashSummary().value(S("total_sortie")).toDouble(), before.value(S("total_sortie")).toDouble() + deposit, 0.001);
    // record() reads the movement row by id, to check that it is filed as a deposit refund.
    EXPECT_EQ(server().record(S("cash_movements"), refund.json.value(S("id")).toInteger()).value(S("categorie")).toString(),
              S("restitution_caution"));

    // The return of the swapped contract frees the car it now holds.
    const HttpAnswer back = send("POST", S("/agency/contract_return.php?id=%1").arg(id),
                                 {{S("return_date"), QDate::currentDate().toString(Qt::ISODate)}}, newKey());
    ASSERT_EQ(back.status, 200) << back.body.toStdString();
    EXPECT_EQ(car(spare.value(S("id")).toInteger()).value(S("status")).toString(), S("available"));
}

TEST_F(ServerTest, ASwapBeforeTheStartKeepsTheNewCarFreeUntilTheContractRuns)
{
    const QJsonArray cars = get(S("/agency/cars.php?status=available&per_page=500")).json.value(S("data")).toArray();
    ASSERT_GE(cars.size(), 2);
    const qint64 first = cars.at(0).toObject().value(S("id")).toInteger();
    const qint64 second = cars.at(1).toObject().value(S("id")).toInteger();
    qint64 customer = 0;
    // The contract needs a customer who is not blacklisted. The first such one on the first 500 is
    // taken.
    for (const QJsonValue v : get(S("/agency/customers.php?per_page=500")).json.value(S("data")).toArray())
        if (!v.toObject().value(S("is_blacklisted")).toBool()) {
            customer = v.toObject().value(S("id")).toInteger();
            break;
        }
    // The rental starts 400 days from now, so it has not begun when the swap is made.
    const QDate start = QDate::currentDate().addDays(400);
    const HttpAnswer k = send("POST", S("/agency/quick_contract.php"),
                              {{S("car_id"), first}, {S("customer_mode"), S("existing")}, {S("customer_id"), customer},
                               {S("start_date"), start.toString(Qt::ISODate)},
                               {S("end_date"), start.addDays(3).toString(Qt::ISODate)}, {S("custom_price_per_day"), 250}},
                              newKey());
    ASSERT_EQ(k.status, 201) << k.body.toStdString();
    const qint64 id = k.json.value(S("id")).toInteger();
    // Recorded so freshOpenContract never hands this contract to another test.
    s_used.insert(id);

    const HttpAnswer swap = send("POST", S("/agency/contract_swap_car.php?id=%1").arg(id), {{S("new_car_id"), second}},
                                 newKey());
    // The swap moves the booking to the second car.
    ASSERT_EQ(swap.status, 201) << swap.body.toStdString();
    EXPECT_EQ(contract(id).value(S("car_id")).toInteger(), second);
    // Both cars stay available, since the contract has not started yet.
    EXPECT_EQ(car(first).value(S("status")).toString(), S("available"));
    EXPECT_EQ(car(second).value(S("status")).toString(), S("available"));

    // Another contract on the first car during those days: it can no longer take the swap.
    const HttpAnswer other = send("POST", S("/agency/quick_contract.php"),
                                  {{S("car_id"), first}, {S("customer_mode"), S("existing")}, {S("customer_id"), customer},
                                   {S("start_date"), start.addDays(1).toString(Qt::ISODate)},
                                   {S("end_date"), start.addDays(2).toString(Qt::ISODate)}, {S("custom_price_per_day"), 250}},
                                  newKey());
    ASSERT_EQ(other.status, 201) << other.body.toStdString();
    s_used.insert(other.json.value(S("id")).toInteger());
    // Swapping back onto the first car, now booked by the other contract for those days, is
    // refused with 409 car_unavailable.
    const HttpAnswer back = send("POST", S("/agency/contract_swap_car.php?id=%1").arg(id), {{S("new_car_id"), first}},
                                 newKey());
    EXPECT_EQ(back.status, 409);
    EXPECT_EQ(back.json.value(S("error")).toString(), S("car_unavailable"));
}

TEST_F(ServerTest, CreationsAnswerTheirIdAndShowInTheLists)
{
    // A car from a form-encoded body, a customer, then a contract for both.
    const HttpAnswer car = httpRequest(
        server().url(), "POST", S("/api/v1/agency/cars.php"),
        "brand=Dacia&model=Sandero+Stepway&registration_number=77777-%D8%A3-6&price_per_day=275.5&year=2023&seats=5",
        "application/x-www-form-urlencoded", {{"Authorization", "Bearer " + s_token.toUtf8()}, {"X-Idempotency-Key", newKey()}});
    ASSERT_EQ(car.status, 201) << car.body.toStdString();
    const qint64 carId = car.json.value(S("id")).toInteger();
    // The + in the form body must come back as a space in the stored model.
    EXPECT_EQ(ServerTest::car(carId).value(S("model")).toString(), S("Sandero Stepway"));
    EXPECT_DOUBLE_EQ(ServerTest::car(carId).value(S("price_per_day")).toDouble(), 275.5);

    // The customer created here is used by the contract below.
    const HttpAnswer customer = send("POST", S("/agency/customers.php"),
                                     {{S("first_name"), S("Imane")}, {S("last_name"), S("Berrada")},
                                      {S("phone"), S("+212 661 00 11 22")}, {S("cin"), S("TMP-3fa9c01b")}},
                                     newKey());
    ASSERT_EQ(customer.status, 201) << customer.body.toStdString();
    const qint64 customerId = customer.json.value(S("id")).toInteger();

    // Starts today for 3 days at 250 a day: days 3 and total 750. A 300 payment leaves a rest of
    // 450.
    const QDate start = QDate::currentDate();
    const HttpAnswer k = send("POST", S("/agency/quick_contract.php"),
                              {{S("car_id"), carId}, {S("customer_mode"), S("existing")}, {S("customer_id"), customerId},
                               {S("start_date"), start.toString(Qt::ISODate)},
                               {S("end_date"), start.addDays(3).toString(Qt::ISODate)}, {S("start_time"), S("09:00")},
                               {S("end_time"), S("18:00")}, {S("custom_price_per_day"), 250}, {S("rental_type"), S("daily")},
                               {S("deposit_amount"), 3000}, {S("payment_amount"), 300}, {S("payment_method"), S("especes")}},
                              newKey());
    ASSERT_EQ(k.status, 201) << k.body.toStdString();
    const QJsonObject made = contract(k.json.value(S("id")).toInteger());
    EXPECT_EQ(made.value(S("days")).toInteger(), 3);
    EXPECT_DOUBLE_EQ(made.value(S("total")).toDouble(), 750);
    EXPECT_DOUBLE_EQ(made.value(S("rest")).toDouble(), 450);
    EXPECT_EQ(made.value(S("customer_name")).toString(), S("Imane Berrada"));
    // A contract that starts today marks its car rented at once.
    EXPECT_EQ(ServerTest::car(carId).value(S("status")).toString(), S("rented"));

    // A new-customer contract for days +1 to +2 overlaps the one just made on the same car, so it
    // is refused with 409.
    const HttpAnswer clash = send("POST", S("/agency/quick_contract.php"),
                                  {{S("car_id"), carId}, {S("customer_mode"), S("new")}, {S("new_first_name"), S("Omar")},
                                   {S("new_last_name"), S("Tazi")}, {S("new_phone"), S("+212 600 00 00 00")},
                                   {S("start_date"), start.addDays(1).toString(Qt::ISODate)},
                                   {S("end_date"), start.addDays(2).toString(Qt::ISODate)}, {S("custom_price_per_day"), 250}},
                                  newKey());
    EXPECT_EQ(clash.status, 409);

    const qint64 before = count("cash_movements");
    // A manual expense leaving the register, with its amount as a string, adds one cash movement.
    const HttpAnswer manual = send("POST", S("/agency/caisse.php"),
                                   {{S("type"), S("sortie")}, {S("categorie"), S("depense")}, {S("montant"), S("75")},
                                    {S("mode_paiement"), S("especes")}, {S("description"), S("Parking")}},
                                   newKey());
    ASSERT_EQ(manual.status, 201);
    EXPECT_GT(manual.json.value(S("id")).toInteger(), 0);
    EXPECT_EQ(count("cash_movements"), before + 1);
}

TEST_F(ServerTest, ContractAndInspectionPdfsArePdfDocuments)
{
    const QJsonObject c = freshOpenContract();
    for (const char* endpoint : {"/agency/contract_pdf.php", "/agency/contract_damage_pdf.php"}) {
        const HttpAnswer pdf = get(S("%1?id=%2").arg(S(endpoint)).arg(c.value(S("id")).toInteger()));
        ASSERT_EQ(pdf.status, 200) << endpoint;
        // The body must begin with the %PDF header and, once trailing whitespace is trimmed, end
        // with the %%EOF trailer.
        EXPECT_TRUE(pdf.body.startsWith("%PDF")) << endpoint;
        EXPECT_TRUE(pdf.body.trimmed().endsWith("%%EOF")) << endpoint;
        EXPECT_EQ(pdf.header("Content-Type"), "application/pdf") << endpoint;
        // An unknown id answers 404 with a JSON message rather than a PDF.
        const HttpAnswer missing = get(S("%1?id=99999999").arg(S(endpoint)));
        EXPECT_EQ(missing.status, 404) << endpoint;
        EXPECT_FALSE(missing.json.value(S("message")).toString().isEmpty()) << endpoint;
    }
}

TEST_F(ServerTest, VersionManifestIsSignedWithTheUpdateKey)
{
    // The version endpoint is read with no bearer token.
    const HttpAnswer a = httpRequest(server().url(), "GET", S("/api/v1/desktop/version.php"));
    ASSERT_EQ(a.status, 200);
    EXPECT_TRUE(a.json.value(S("available")).toBool());
    // The token is in compact JWT form: header, claims and signature, separated by two dots.
    const QList<QByteArray> parts = a.json.value(S("token")).toString().toLatin1().split('.');
    ASSERT_EQ(parts.size(), 3);
    // JWT parts are base64url with the padding left off.
    const auto b64 = [](const QByteArray& s) {
        return QByteArray::fromBase64(s, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    const QJsonObject header = QJsonDocument::fromJson(b64(parts[0])).object();
    const QJsonObject claims = QJsonDocument::fromJson(b64(parts[1])).object();
    EXPECT_EQ(header.value(S("alg")).toString(), S("ES256"));
    EXPECT_EQ(header.value(S("typ")).toString(), S("JWT"));
    EXPECT_EQ(claims.value(S("aud")).toString(), S("quillmar-desktop-update"));
    EXPECT_EQ(claims.value(S("version")).toString(), S("0.6.0"));
    // size matches the 4000-byte package written in SetUpTestSuite.
    EXPECT_EQ(claims.value(S("size")).toInteger(), 4000);
    // The first note is the text passed with --update-note.
    EXPECT_EQ(claims.value(S("notes")).toArray().first().toString(), S("Corrections"));
    // exp must still lie in the future.
    EXPECT_GT(claims.value(S("exp")).toInteger(), QDateTime::currentSecsSinceEpoch());

    // The signature verifies with the public key (r‖s turned back into DER).
    QFile pubFile(s_keys->path() + S("/update.pub"));
    ASSERT_TRUE(pubFile.open(QIODevice::ReadOnly));
    const QByteArray pem = pubFile.readAll();
    // Loads the PEM public key written by openssl in SetUpTestSuite.
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(key, nullptr);
    const QByteArray raw = b64(parts[2]);
    // An ES256 signature is raw r then s, 32 bytes each, 64 in all. OpenSSL's verify wants DER, so
    // the pair is rebuilt as an ECDSA_SIG.
    ASSERT_EQ(raw.size(), 64);
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // ECDSA_SIG_set0 takes ownership of both BIGNUMs, which ECDSA_SIG_free then releases.
    ECDSA_SIG_set0(sig, BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.constData()), 32, nullptr),
                   BN_bin2bn(reinterpret_cast<const unsigned char*>(raw.constData()) + 32, 32, nullptr));
    unsigned char* der = nullptr;
    // i2d_ECDSA_SIG allocates der, released below with OPENSSL_free.
    const int derLen = i2d_ECDSA_SIG(sig, &der);
    // The signed input is the base64url text of header and claims joined by a dot, not their
    // decoded bytes.
    const QByteArray input = parts[0] + '.' + parts[1];
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Verification runs over SHA-256 with the P-256 key. Both calls must return 1.
    const bool verified = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1
        && EVP_DigestVerify(ctx, der, size_t(derLen), reinterpret_cast<const unsigned char*>(input.constData()),
                            size_t(input.size()))
            == 1;
    // Frees the context, DER buffer, signature and key before the EXPECT, on the path that reaches
    // it.
    EVP_MD_CTX_free(ctx);
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
    EVP_PKEY_free(key);
    EXPECT_TRUE(verified);

    // The package is served on the same host, with the signed digest.
    const QString url = claims.value(S("url")).toString();
    // The package URL must point at this same server.
    ASSERT_TRUE(url.startsWith(server().url()));
    // Strips the server's base URL to get the path that httpRequest expects.
    const HttpAnswer package = httpRequest(server().url(), "GET", url.mid(server().url().size()));
    ASSERT_EQ(package.status, 200);
    // The SHA-256 of the downloaded bytes, as lower-case hex, must equal the signed sha256 claim.
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(package.body, QCryptographicHash::Sha256).toHex()),
              claims.value(S("sha256")).toString());
}

TEST_F(ServerTest, DownAndUp)
{
    ASSERT_EQ(server().goDown().status, 200);
    // reached() false means no HTTP answer came at all, for the API and for sign-in alike.
    EXPECT_FALSE(get(S("/agency/cars.php")).reached());
    EXPECT_FALSE(server().signIn(server().demoEmail(), server().demoPassword()).reached());
    // comeUp restores service, and the next list answers 200 again.
    ASSERT_EQ(server().comeUp().status, 200);
    EXPECT_EQ(get(S("/agency/cars.php")).status, 200);
}

TEST_F(ServerTest, StatusFaultAnswersTheNextRequestsOnItsPathOnly)
{
    // The next 2 requests on the cars path answer 503 with error code "maintenance".
    ASSERT_EQ(server().failNext(S("/agency/cars.php"), 503, 2, S("maintenance")).status, 200);
    // Another path is not affected by the fault.
    EXPECT_EQ(get(S("/agency/customers.php?per_page=1")).status, 200);
    for (int i = 0; i < 2; ++i) {
        const HttpAnswer a = get(S("/agency/cars.php"));
        EXPECT_EQ(a.status, 503);
        EXPECT_EQ(a.json.value(S("error")).toString(), S("maintenance"));
        EXPECT_FALSE(a.json.value(S("message")).toString().isEmpty());
    }
    // The third cars request, after the 2 failures are spent, answers normally.
    EXPECT_EQ(get(S("/agency/cars.php")).status, 200);
}

TEST_F(ServerTest, DropAfterApplyLosesTheAnswerButTheResendReplaysIt)
{
    const QJsonObject c = freshOpenContract(100);
    ASSERT_FALSE(c.isEmpty());
    const QJsonObject body{{S("contract_id"), c.value(S("id"))}, {S("amount"), 25}};
    const QByteArray key = newKey();
    const qint64 payments = count("payments");
    // The drop is set on the full /api/v1 path.
    ASSERT_EQ(server().dropAfterApply(S("/api/v1/agency/payments.php")).status, 200);
    // The request is applied and then its connection is cut, so no answer reaches the client.
    EXPECT_FALSE(send("POST", S("/agency/payments.php"), body, key).reached());
    // The payment exists even though its answer was lost.
    EXPECT_EQ(count("payments"), payments + 1); // applied before the cut
    // Resending with the same key replays the stored answer instead of paying again.
    const HttpAnswer resend = send("POST", S("/agency/payments.php"), body, key);
    EXPECT_EQ(resend.status, 201);
    EXPECT_EQ(resend.header("X-Idempotent-Replay"), "true");
    EXPECT_EQ(count("payments"), payments + 1);
    // faultState counts the dropped answers.
    EXPECT_EQ(server().faultState().value(S("dropped")).toInteger() > 0, true);
}

TEST_F(ServerTest, DropBeforeAndFractionOfDrops)
{
    const qint64 movements = count("cash_movements");
    const QJsonObject body{{S("type"), S("entree")}, {S("categorie"), S("autre")}, {S("montant"), 5}};
    // A drop before apply cuts the request before the server acts on it.
    ASSERT_EQ(server().control("POST", S("/control/drop"), {{S("path"), S("/agency/caisse.php")}, {S("when"), S("before")}}).status,
              200);
    EXPECT_FALSE(send("POST", S("/agency/caisse.php"), body, newKey()).reached());
    // The cut request left no movement.
    EXPECT_EQ(count("cash_movements"), movements); // never applied

    // Sets a drop fraction of 0.5 on the caisse path, with 3 as its third argument.
    ASSERT_EQ(server().dropFraction(S("/agency/caisse.php"), 0.5, 3).status, 200);
    int reached = 0, lost = 0;
    // 16 sends, each with its own key. The ternary picks which counter to increment.
    for (int i = 0; i < 16; ++i)
        (send("POST", S("/agency/caisse.php"), body, newKey()).reached() ? reached : lost)++;
    // With a fraction of 0.5, the test expects both answered and lost requests among the 16.
    EXPECT_GT(reached, 0);
    EXPECT_GT(lost, 0);
    // Every send was applied whether or not its answer came back, so 16 movements were added.
    EXPECT_EQ(count("cash_movements"), movements + 16); // every one applied, answered or not
}

TEST_F(ServerTest, ExpireTokensAndRefuseRefresh)
{
    const HttpAnswer login = server().signIn(server().demoEmail(), server().demoPassword());
    const QString access = login.json.value(S("access_token")).toString();
    const QJsonObject refreshBody{{S("refresh_token"), login.json.value(S("refresh_token"))}};
    // expireTokens makes the access token from this sign-in refused with 401.
    ASSERT_EQ(server().expireTokens().status, 200);
    EXPECT_EQ(server().api("GET", S("/agency/cars.php"), access).status, 401);

    // While refresh is refused, even a valid refresh token gets 401.
    ASSERT_EQ(server().refuseRefresh(true).status, 200);
    EXPECT_EQ(httpRequest(server().url(), "POST", S("/api/v1/auth/refresh.php"), jsonText(refreshBody)).status, 401);
    ASSERT_EQ(server().refuseRefresh(false).status, 200);
    // The same refresh token works once refusal is off, so the refused attempt did not use it up.
    const HttpAnswer renewed = httpRequest(server().url(), "POST", S("/api/v1/auth/refresh.php"), jsonText(refreshBody));
    EXPECT_EQ(renewed.status, 200);
    // The suite token expired as well, so the renewed one replaces it for every later test.
    s_token = renewed.json.value(S("access_token")).toString();
    EXPECT_EQ(get(S("/agency/cars.php")).status, 200);
}

TEST_F(ServerTest, ControlWantsItsToken)
{
    // An empty and a wrong control token are each tried on /control/down.
    for (const QByteArray& token : {QByteArray(), QByteArray("wrong")}) {
        const HttpAnswer a = httpRequest(server().url(), "POST", S("/control/down"), "{}", "application/json",
                                         {{"X-Control-Token", token}});
        // A refused control call answers 403 with a message.
        EXPECT_EQ(a.status, 403);
        EXPECT_FALSE(a.json.value(S("message")).toString().isEmpty());
    }
    // Proves that the refused down command was not carried out.
    EXPECT_EQ(get(S("/agency/cars.php")).status, 200); // still up
}

TEST_F(ServerTest, BadInputIsRefusedWithAClearMessageAndChangesNothing)
{
    // Snapshot of the operations log; the refused uploads below must leave it the same.
    const qint64 ops = server().appliedOps().size();
    const QByteArray auth = "Bearer " + s_token.toUtf8();
    struct Case {
        const char* name;
        QByteArray method;
        QString target;
        QByteArray body;
        QByteArray type;
        int status;
        const char* code;
    };
    // A real open contract, so each case fails only on the field it sets wrong.
    const QString contractId = QString::number(freshOpenContract().value(S("id")).toInteger());
    // Each case gives the raw request and the status and error code expected. The huge body is
    // 1100000 bytes of text, over the 1048576 limit given at start. The "bad idempotency key" case
    // gets its key from the loop below.
    const Case cases[] = {
        {"malformed JSON", "POST", S("/api/v1/agency/payments.php"), "{\"contract_id\": 1, \"amount\":", "application/json", 400, "invalid_json"},
        {"array body", "POST", S("/api/v1/agency/payments.php"), "[1, 2]", "application/json", 400, "invalid_json"},
        {"amount as object", "POST", S("/api/v1/agency/payments.php"),
         "{\"contract_id\": " + contractId.toUtf8() + ", \"amount\": {\"v\": 1}}", "application/json", 422, "validation_error"},
        {"contract id as text", "POST", S("/api/v1/agency/payments.php"), "{\"contract_id\": \"abc\", \"amount\": 5}",
         "application/json", 422, "validation_error"},
        {"negative amount", "POST", S("/api/v1/agency/payments.php"),
         "{\"contract_id\": " + contractId.toUtf8() + ", \"amount\": -5}", "application/json", 422, "validation_error"},
        {"unknown contract", "POST", S("/api/v1/agency/payments.php"), "{\"contract_id\": 99999999, \"amount\": 5}",
         "application/json", 404, "not_found"},
        {"unknown payment method", "POST", S("/api/v1/agency/payments.php"),
         "{\"contract_id\": " + contractId.toUtf8() + ", \"amount\": 5, \"method\": \"bitcoin\"}", "application/json", 422,
         "validation_error"},
        {"bad date", "POST", S("/api/v1/agency/contract_return.php?id=") + contractId, "{\"return_date\": \"21/05/2024\"}",
         "application/json", 422, "validation_error"},
        {"missing id", "POST", S("/api/v1/agency/contract_return.php"), "{}", "application/json", 400, "missing_parameter"},
        {"id not a number", "PATCH", S("/api/v1/agency/contract_notes.php?id=1%20OR%201=1"), "{\"notes\": \"x\"}",
         "application/json", 400, "invalid_parameter"},
        {"huge body", "POST", S("/api/v1/agency/caisse.php"), "{\"description\": \"" + QByteArray(1100000, 'a') + "\"}",
         "application/json", 413, "payload_too_large"},
        {"unknown endpoint", "GET", S("/api/v1/agency/nothing.php"), {}, {}, 404, "not_found"},
        {"wrong method", "DELETE", S("/api/v1/agency/caisse.php"), {}, {}, 405, "method_not_allowed"},
        {"bad page", "GET", S("/api/v1/agency/contracts.php?page=-1"), {}, {}, 400, "invalid_parameter"},
        {"other content type", "POST", S("/api/v1/agency/caisse.php"), "<xml/>", "application/xml", 415,
         "unsupported_media_type"},
        {"bad idempotency key", "POST", S("/api/v1/agency/caisse.php"), "{}", "application/json", 400,
         "invalid_idempotency_key"},
    };
    for (const Case& c : cases) {
        QList<QPair<QByteArray, QByteArray>> headers{{"Authorization", auth}};
        // Only the case named "bad idempotency key" gets "bad key!" as its key. Every other case
        // gets a fresh valid one, so the key never decides their outcome.
        headers.append({"X-Idempotency-Key", QByteArray(c.name) == "bad idempotency key" ? QByteArray("bad key!") : newKey()});
        const HttpAnswer a = httpRequest(server().url(), c.method, c.target, c.body, c.type, headers);
        // The first 200 bytes of the answer go into the failure message; the huge body case makes
        // the full text too long to print.
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body.left(200).toStdString();
        EXPECT_EQ(a.json.value(S("error")).toString(), S(c.code)) << c.name;
        EXPECT_FALSE(a.json.value(S("message")).toString().isEmpty()) << c.name;
    }

    // Uploads: a file name with folder parts is refused; a plain one is stored.
    const auto upload = [&](const QByteArray& fileName) {
        const QByteArray boundary = "----quillmar-test";
        QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"report_type\"\r\n\r\ndepart\r\n";
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"photos[]\"; filename=\"" + fileName
            + "\"\r\n\r\n\xFF\xD8\xFF\xE0 fake jpeg\r\n--" + boundary + "--\r\n"; // no part type, as the program sends
        return httpRequest(server().url(), "POST", S("/api/v1/agency/contract_damage.php?id=") + contractId, body,
                           "multipart/form-data; boundary=" + boundary, {{"Authorization", auth}, {"X-Idempotency-Key", newKey()}});
    };
    // Parent-directory parts, a forward slash or a backslash in the file name must each be refused
    // with 400 invalid_file_name.
    for (const QByteArray& name : {QByteArray("../../etc/passwd.jpg"), QByteArray("photos/avant.jpg"),
                                  QByteArray("..\\avant.jpg")}) {
        const HttpAnswer a = upload(name);
        EXPECT_EQ(a.status, 400) << name.toStdString();
        EXPECT_EQ(a.json.value(S("error")).toString(), S("invalid_file_name"));
    }
    // None of the refused requests, bad uploads included, added an applied operation.
    EXPECT_EQ(server().appliedOps().size(), ops);

    // A plain file name is stored and answers 201.
    const HttpAnswer stored = upload("avant.jpg");
    ASSERT_EQ(stored.status, 201) << stored.body.toStdString();
    const QJsonArray reports = get(S("/agency/contract_damage.php?id=") + contractId).json.value(S("data")).toArray();
    ASSERT_FALSE(reports.isEmpty());
    // The photo URL of the last report is the one just stored.
    const QString photoUrl = reports.last().toObject().value(S("photos")).toArray().last().toObject().value(S("url")).toString();
    ASSERT_TRUE(photoUrl.startsWith(server().url()));
    // The photo is fetched on the same server, with the bearer token.
    const HttpAnswer photo = httpRequest(server().url(), "GET", photoUrl.mid(server().url().size()), {}, {},
                                         {{"Authorization", auth}});
    EXPECT_EQ(photo.status, 200);
    // The stored bytes come back starting with the JPEG magic that was sent.
    EXPECT_TRUE(photo.body.startsWith("\xFF\xD8\xFF"));

    // Still serving, and the data is whole.
    EXPECT_EQ(server().counts().value(S("contracts")).toInteger() >= 1500, true);
    EXPECT_EQ(get(S("/agency/cars.php")).status, 200);
}

TEST_F(ServerTest, AnotherAgencySeesNothingOfTheDemoAgency)
{
    // Creates a second account with its own agency on the shared server.
    const HttpAnswer account = server().createAccount(S("agent@autre-agence.ma"), S("Autre-agence-2024"));
    ASSERT_EQ(account.status, 201) << account.body.toStdString();
    const HttpAnswer login = server().signIn(S("agent@autre-agence.ma"), S("Autre-agence-2024"));
    ASSERT_EQ(login.status, 200);
    // The agency in the sign-in answer is the one created with the account.
    EXPECT_EQ(login.json.value(S("agency")).toObject().value(S("id")).toInteger(), account.json.value(S("agency_id")).toInteger());
    const QString token = login.json.value(S("access_token")).toString();
    // Every list is empty for the new agency, which has no rows of its own.
    for (const char* list : {"/agency/contracts.php", "/agency/cars.php", "/agency/customers.php", "/agency/caisse.php"})
        EXPECT_EQ(server().api("GET", S(list), token).json.value(S("meta")).toObject().value(S("total")).toInteger(), 0) << list;
    // Picks a demo contract, marked used like any other.
    const qint64 demoContract = freshOpenContract().value(S("id")).toInteger();
    // The other agency gets 404 on the demo contract, as if it did not exist.
    EXPECT_EQ(server().api("GET", S("/agency/contract_pdf.php?id=%1").arg(demoContract), token).status, 404);
    const QJsonObject payment{{S("contract_id"), demoContract}, {S("amount"), 1}};
    // Paying on the other agency's contract is also answered 404.
    EXPECT_EQ(server().api("POST", S("/agency/payments.php"), token, &payment, newKey()).status, 404);
}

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
    // The client trusts the server's own certificate as its CA.
    o.caFile = o.tlsCert;
    ASSERT_TRUE(tls.start(o)) << tls.errorText().toStdString();
    ASSERT_TRUE(tls.url().startsWith(S("https://")));
    EXPECT_EQ(tls.api("GET", S("/agency/cars.php"), tls.demoToken()).status, 200);
    // The control calls also go over https.
    EXPECT_EQ(tls.goDown().status, 200); // the control speaks https too
    EXPECT_EQ(tls.stop(), 0);
}

TEST_F(ServerTest, StopsCleanlyOnSigterm)
{
    ServerProcess p;
    ServerProcess::Options o;
    // Starts without demo data, so an account must be created before anyone can sign in.
    o.demo = false;
    ASSERT_TRUE(p.start(o)) << p.errorText().toStdString();
    EXPECT_EQ(p.createAccount(S("agent@exemple.ma"), S("s3cret-pass")).status, 201);
    EXPECT_EQ(p.signIn(S("agent@exemple.ma"), S("s3cret-pass")).status, 200);
    // stop() must report exit code 0.
    EXPECT_EQ(p.stop(), 0);
}

} // namespace
