// The update service against the stand-in server in its own process: the
// signed manifest, and the package download under the server's fault rules.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "core/update_service.h"
#include "server_process.h"
#include "test_support.h"

using namespace Qt::StringLiterals;
using namespace quillmar;
using namespace quillmar::test;

namespace {

// The package's file name is used three times: the file written into the server's packages folder,
// the `/downloads/` path in the URL, and the name the downloaded file is expected to have in the
// update folder.
const QString kName = u"Quillmar-Desktop-0.6.0.zip"_s;

// One server process and one key pair serve the whole suite through the static members, while each
// test gets a new service and an empty update folder.
class UpdateDownload : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString dir = s_dir->path();
        // The openssl calls make a P-256 private key and then its public half; the server signs
        // the manifest with sign.pem, and each test's service checks it with sign.pub.
        ASSERT_EQ(
            runProcess(u"openssl"_s,
                       {u"ecparam"_s, u"-name"_s, u"prime256v1"_s, u"-genkey"_s, u"-noout"_s, u"-out"_s, u"sign.pem"_s},
                       dir)
                .exitCode,
            0);
        ASSERT_EQ(
            runProcess(u"openssl"_s, {u"ec"_s, u"-in"_s, u"sign.pem"_s, u"-pubout"_s, u"-out"_s, u"sign.pub"_s}, dir)
                .exitCode,
            0);
        QDir().mkpath(dir + u"/packages"_s);
        QByteArray bytes(300 * 1024, '\0');
        // The seeded generator fills all 300 KiB as 76800 quint32 words (307200 / 4), so the
        // package content repeats from run to run.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        // The copy is kept so tests can compare the downloaded bytes with it and derive the
        // expected digest and size in info().
        s_package = new QByteArray(bytes);
        QFile f(dir + u"/packages/"_s + kName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        s_server = new ServerProcess;
        ServerProcess::Options o;
        o.demo = false;
        // The version "0.6.0" and the note "Corrections" given here are what the first test
        // expects to read back from the signed manifest.
        o.extraArgs = {u"--update-signing-key"_s, dir + u"/sign.pem"_s, u"--update-package"_s, f.fileName(),
                       u"--update-version"_s,     u"0.6.0"_s,           u"--update-note"_s,    u"Corrections"_s};
        ASSERT_TRUE(s_server->start(o)) << s_server->errorText().toStdString();
    }
    static void TearDownTestSuite()
    {
        // The server is deleted first, before the folder that holds its key and package goes.
        delete s_server;
        delete s_package;
        delete s_dir;
    }
    void SetUp() override
    {
        QFile key(s_dir->path() + u"/sign.pub"_s);
        ASSERT_TRUE(key.open(QIODevice::ReadOnly));
        // The service trusts only the public key read here, and it downloads into this test's own
        // `updates` folder.
        service = std::make_unique<UpdateService>(ServerConfig::at(s_server->url()), key.readAll());
        service->setUpdateDir(updates.path());
        UpdateLimits limits;
        // With a one-second idle limit, the stall cases time out well within the 4000 ms bound
        // that the failure test checks.
        limits.idle = std::chrono::seconds(1);
        service->setLimits(limits);
        // Each non-empty progress value is recorded, so tests can check that it starts at 0.0,
        // ends at 1.0 and never goes down.
        QObject::connect(service.get(), &UpdateService::changed, [this] {
            if (service->progress())
                progress << *service->progress();
        });
    }
    // Faults are cleared after each test so that none of them reaches the next test.
    void TearDown() override { s_server->resetFaults(); }

    /// The package as the manifest describes it.
    static UpdateInfo info()
    {
        // The notes are left empty here, while the manifest carries {"Corrections"}, so the first
        // test builds its expected value with the note added.
        return {u"0.6.0"_s,
                s_server->url() + u"/downloads/"_s + kName,
                QString::fromLatin1(QCryptographicHash::hash(*s_package, QCryptographicHash::Sha256).toHex()),
                s_package->size(),
                {}};
    }
    /// The failure's text ("" when the download succeeded).
    QString failureOf(const UpdateInfo& i)
    {
        try {
            const QString file = await(service->download(i));
            // A successful download is removed again, so the next case starts with an empty update
            // folder.
            QFile::remove(file);
        } catch (const UpdateFailure& f) {
            return f.message();
        }
        return {};
    }
    HttpAnswer bodyFault(const char* mode, qint64 after)
    {
        // This asks the server to alter the package body for the next download with "stall", "cut"
        // or "no_length", starting after `after` bytes.
        return s_server->control(
            "POST", u"/control/body"_s,
            {{u"path"_s, u"/downloads/"_s + kName}, {u"mode"_s, QString::fromLatin1(mode)}, {u"after"_s, after}});
    }
    bool updateFolderEmpty() const
    {
        // Only files are counted, so a failed download must leave no partial file behind.
        return QDir(updates.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty();
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline QByteArray* s_package = nullptr;
    static inline ServerProcess* s_server = nullptr;
    QTemporaryDir updates;
    std::unique_ptr<UpdateService> service;
    QList<double> progress;
};

} // namespace

TEST_F(UpdateDownload, TheSignedPackageIsDownloadedWithProgressAndVerified)
{
    awaitVoid(service->check());
    ASSERT_TRUE(service->info());
    EXPECT_EQ(*service->info(),
              (UpdateInfo{info().version, info().url, info().sha256, info().size, {u"Corrections"_s}}));

    const QString file = await(service->download(*service->info()));
    EXPECT_EQ(file, QDir(updates.path()).filePath(kName));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), *s_package);
    // There must be at least two progress values, from 0.0 to 1.0; `is_sorted` checks that they
    // never decrease.
    ASSERT_GE(progress.size(), 2);
    EXPECT_EQ(progress.first(), 0.0);
    EXPECT_EQ(progress.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FALSE(service->progress()) << "no progress once the download has ended";

    // A version that tries to lead elsewhere keeps only its digits and points in the file name.
    UpdateInfo odd = info();
    // Only digits and points survive: "0.6.0/../../../evil" becomes "0.6.0" plus the six points of
    // the three "..", followed by ".zip", which gives seven points before "zip".
    odd.version = u"0.6.0/../../../evil"_s;
    const QString oddFile = await(service->download(odd));
    EXPECT_EQ(QFileInfo(oddFile).absolutePath(), QFileInfo(updates.path()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(oddFile).fileName(), u"Quillmar-Desktop-0.6.0.......zip"_s);
}

TEST_F(UpdateDownload, EveryFailureIsToldAndLeavesNothingBehind)
{
    // This copies the manifest's package description and applies one change to it.
    const auto with = [](auto change) {
        UpdateInfo i = info();
        change(i);
        return i;
    };
    const struct {
        const char* what;
        std::function<void()> fault;
        UpdateInfo info;
        QString message;
    } cases[] = {
        {"one byte short of the signed size",
         {},
         with([](UpdateInfo& i) { ++i.size; }),
         u"Fichier incomplet. Réessayez."_s},
        {"another digest",
         {},
         with([](UpdateInfo& i) { i.sha256 = QString(64, u'0'); }),
         u"Le fichier téléchargé ne correspond pas à l'empreinte signée par Quillmar. Il a été supprimé."_s},
        {"longer than the signed size",
         {},
         with([](UpdateInfo& i) { --i.size; }),
         u"Le fichier téléchargé ne correspond pas à l'empreinte signée par Quillmar. Il a été supprimé."_s},
        {"stalled mid-body", [this] { bodyFault("stall", 100 * 1024); }, info(),
         u"Le téléchargement a expiré. Réessayez."_s},
        {"stalled before the head", [] { s_server->delay(u"/downloads/"_s + kName, 5000, 1); }, info(),
         u"Le téléchargement a expiré. Réessayez."_s},
        {"cut mid-body", [this] { bodyFault("cut", 100 * 1024); }, info(), u"Pas de connexion à Internet."_s},
        {"cut mid-body, no signed size", [this] { bodyFault("cut", 100 * 1024); },
         with([](UpdateInfo& i) { i.size = 0; }), u"Pas de connexion à Internet."_s},
        {"the server down", [] { s_server->goDown(); }, info(), u"Pas de connexion à Internet."_s},
        {"a server error", [] { s_server->failNext(u"/downloads/"_s + kName, 503); }, info(),
         u"Téléchargement impossible (503)."_s},
        {"a package that is not there",
         {},
         with([](UpdateInfo& i) { i.url.replace(u"0.6.0.zip"_s, u"0.6.9.zip"_s); }),
         u"Téléchargement impossible (404)."_s},
    };
    for (const auto& c : cases) {
        // An empty `fault` means the case only alters the package description and leaves the
        // server as it is.
        if (c.fault)
            c.fault();
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(failureOf(c.info), c.message) << c.what;
        // The 4 s bound sits below the 5 s head delay of one case, so the service's idle limit,
        // not the server, has to end that download.
        EXPECT_LT(clock.elapsed(), 4000) << c.what;
        EXPECT_TRUE(updateFolderEmpty()) << c.what;
        EXPECT_FALSE(service->progress()) << c.what;
        // Faults such as `goDown` would otherwise carry over into the cases that follow.
        s_server->resetFaults();
    }
}

TEST_F(UpdateDownload, WithoutASignedSizeTheAnswersLengthOrAFixedCapBoundsTheFile)
{
    UpdateInfo unsized = info();
    // A size of 0 stands for "no signed size" here, as the test name says.
    unsized.size = 0;

    // The answer's length drives the progress.
    EXPECT_EQ(failureOf(unsized), QString());
    EXPECT_EQ(progress.last(), 1.0);

    // No length at all: the digest still decides, the progress stays at 0.
    progress.clear();
    // With "no_length" the answer carries no length, so the progress stays exactly at [0.0].
    ASSERT_EQ(bodyFault("no_length", 0).status, 200);
    EXPECT_EQ(failureOf(unsized), QString());
    EXPECT_EQ(progress, QList<double>{0.0});

    // ...and no more than the cap is ever written.
    UpdateLimits limits;
    limits.idle = std::chrono::seconds(1);
    // The cap of 64 KiB is below the 300 KiB package, so the written bytes stop at the cap and the
    // digest check fails, leaving the folder empty.
    limits.maxPackageBytes = 64 * 1024;
    service->setLimits(limits);
    ASSERT_EQ(bodyFault("no_length", 0).status, 200);
    EXPECT_EQ(failureOf(unsized),
              u"Le fichier téléchargé ne correspond pas à l'empreinte signée par Quillmar. Il a été supprimé."_s);
    EXPECT_TRUE(updateFolderEmpty());
}

TEST_F(UpdateDownload, AWithdrawnUpdateIsClearedAtTheNextCheckAndItsPackageIsGone)
{
    awaitVoid(service->check());
    ASSERT_TRUE(service->info());
    // The server withdraws the update, so downloading the old URL now answers 404 and the next
    // check clears `info()`.
    ASSERT_EQ(s_server->control("POST", u"/control/update"_s, {{u"available"_s, false}}).status, 200);
    EXPECT_EQ(failureOf(*service->info()), u"Téléchargement impossible (404)."_s);
    awaitVoid(service->check());
    EXPECT_FALSE(service->info());
    // This puts the update back so that later tests against the same server process find it again.
    ASSERT_EQ(s_server->control("POST", u"/control/update"_s, {{u"version"_s, u"0.6.0"_s}}).status, 200);
}
