// The fixture of the stand-in server's end-to-end tests: the real process on a
// free port (one per test program), spoken to over real HTTP.
#pragma once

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

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

using namespace quillmar::test;


// The object as compact JSON bytes.
inline QByteArray jsonText(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

/// Runs openssl with the arguments; true on success.
inline bool openssl(const QStringList& args, const QString& workDir)
{
    const ProcessResult r = runProcess(QStringLiteral("openssl"), args, workDir);
    // A crashed process counts as a failure even if it left exit code 0.
    return r.exitCode == 0 && !r.crashed;
}

class ServerTest : public ::testing::Test {
protected:
    // Runs once for the suite. It creates a prime256v1 signing key and its public half, and writes
    // a 4000-byte dummy package. It then starts the one shared server with those update options
    // and a 1048576-byte body limit, and keeps the demo token for every test.
    static void SetUpTestSuite()
    {
        s_keys = new QTemporaryDir;
        ASSERT_TRUE(openssl({u"ecparam"_s, u"-name"_s, u"prime256v1"_s, u"-genkey"_s, u"-noout"_s, u"-out"_s, u"update.pem"_s},
                            s_keys->path()));
        ASSERT_TRUE(openssl({u"ec"_s, u"-in"_s, u"update.pem"_s, u"-pubout"_s, u"-out"_s, u"update.pub"_s}, s_keys->path()));
        QFile package(s_keys->path() + u"/Quillmar-Desktop-0.6.0.zip"_s);
        ASSERT_TRUE(package.open(QIODevice::WriteOnly));
        package.write(QByteArray(4000, 'z'));
        package.close();

        s_server = new ServerProcess;
        ServerProcess::Options o;
        o.extraArgs = {u"--max-body"_s, u"1048576"_s, u"--update-signing-key"_s, s_keys->path() + u"/update.pem"_s,
                       u"--update-package"_s, package.fileName(), u"--update-version"_s, u"0.6.0"_s,
                       u"--update-note"_s, u"Corrections"_s};
        // An ASSERT in a static function only leaves that function, so a failed start still leaves
        // s_server set.
        ASSERT_TRUE(s_server->start(o)) << s_server->errorText().toStdString();
        s_token = s_server->demoToken();
        ASSERT_FALSE(s_token.isEmpty());
    }
    static void TearDownTestSuite()
    {
        // The server is deleted before the temporary directory that holds its signing key and
        // package.
        delete s_server;
        delete s_keys;
        s_server = nullptr;
    }
    // Clears any faults a test set, so they do not carry over to the next test on the shared
    // server.
    void TearDown() override { server().resetFaults(); }

    static ServerProcess& server() { return *s_server; }
    static HttpAnswer get(const QString& target) { return server().api("GET", target, s_token); }
    static HttpAnswer send(const QByteArray& method, const QString& target, const QJsonObject& body,
                           const QByteArray& key = {})
    {
        return server().api(method, target, s_token, &body, key);
    }
    static QJsonObject contract(qint64 id)
    {
        // The contracts list filtered on that id; its first row is returned.
        return get(u"/agency/contracts.php?id=%1"_s.arg(id)).json.value(u"data"_s).toArray().first().toObject();
    }
    static QJsonObject car(qint64 id)
    {
        // Looks through up to 500 cars and returns an empty object if the id is not among them.
        const QJsonArray cars = get(u"/agency/cars.php?per_page=500"_s).json.value(u"data"_s).toArray();
        for (const QJsonValue v : cars)
            if (v.toObject().value(u"id"_s).toInteger() == id)
                return v.toObject();
        return {};
    }
    static QJsonObject cashSummary() { return get(u"/agency/caisse.php?per_page=1"_s).json.value(u"summary"_s).toObject(); }
    // A table missing from counts() reads as 0.
    static qint64 count(const char* table) { return server().counts().value(QString::fromUtf8(table)).toInteger(); }

    /// An open contract with at least `minRest` left to pay, not used by an earlier test.
    static QJsonObject freshOpenContract(double minRest = 0)
    {
        // s_used lasts for the whole suite, like the shared server, so each call returns a
        // different contract. An empty object is returned once none are left.
        const QJsonArray rows = get(u"/agency/contracts.php?status=active&per_page=500"_s).json.value(u"data"_s).toArray();
        for (const QJsonValue v : rows) {
            const QJsonObject c = v.toObject();
            const qint64 id = c.value(u"id"_s).toInteger();
            if (!s_used.contains(id) && c.value(u"rest"_s).toDouble() >= minRest) {
                s_used.insert(id);
                return c;
            }
        }
        return {};
    }
    static QJsonObject availableCar()
    {
        const QJsonArray rows = get(u"/agency/cars.php?status=available&per_page=500"_s).json.value(u"data"_s).toArray();
        // The last available car, or an empty object if none is available.
        return rows.isEmpty() ? QJsonObject{} : rows.last().toObject();
    }
    // A new random UUID as 32 hex digits, one per request key.
    static QByteArray newKey() { return QUuid::createUuid().toString(QUuid::Id128).toLatin1(); }

    static inline ServerProcess* s_server = nullptr;
    static inline QTemporaryDir* s_keys = nullptr;
    static inline QString s_token;
    static inline QSet<qint64> s_used;
};

} // namespace quillmar::server_tests
