// The host program as a user starts it: its own process, the real store.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "core/device.h"
#include "core/single_instance.h"
#include "core/store.h"
#include "main.h"
#include "test_support.h"

using namespace quillmar;

namespace {
// The program under test sits next to the test binary, in the folder test::binDir gives.
QString desktop()
{
    return QDir(test::binDir()).filePath(QStringLiteral("quillmar_desktop"));
}
} // namespace

TEST(Host, DrawsTheFirstCompleteFrameIntoAPngAndExits)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("first.png"));
    // The screen the test runs on (a 1920 × 1080 one): there the window keeps 1366 × 820.
    const auto r = test::runProcess(desktop(), {QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--screenshot"), png},
                                    {}, {QStringLiteral("QT_QPA_PLATFORM=") + qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("offscreen"))});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_FALSE(r.crashed);
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1366, 820));
    // The database file in the given folder shows the store was opened there.
    EXPECT_TRUE(QFile::exists(SqlStore::databasePath(dir.path())));
}

TEST(Host, NonAsciiArgumentsArriveIntactAndBadOptionsAreRefused)
{
    QTemporaryDir dir;
    // The folder name mixes accented Latin and an Arabic letter; finding the database at exactly
    // that path shows the argument reached the program unchanged.
    const QString data = dir.filePath(QStringLiteral("données agence é ع"));
    auto r = test::runProcess(desktop(), {QStringLiteral("--data-dir"), data, QStringLiteral("--quit-after-first-frame")}, {},
                              {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(SqlStore::databasePath(data)));

    // An unknown option ends the program with exit code 2 and names the option on standard error.
    r = test::runProcess(desktop(), {QStringLiteral("--no-such-option")}, {}, {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("no-such-option")) << r.err.toStdString();
}

TEST(Host, OneProgramPerDataFolder)
{
    QTemporaryDir dir;
    const QStringList offscreen{QStringLiteral("QT_QPA_PLATFORM=offscreen")};
    // The first instance is started with QProcess rather than runProcess, so it keeps running
    // while the second one starts.
    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    first.setProcessEnvironment(env);
    first.start(desktop(), {QStringLiteral("--data-dir"), dir.path()});
    // The folder is claimed before the store is opened.
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(SqlStore::databasePath(dir.path())); }, std::chrono::seconds(20)))
        << first.readAllStandardError().toStdString();

    // A second start brings the first forward and ends at once, without input.
    QElapsedTimer clock;
    clock.start();
    const auto second = test::runProcess(desktop(), {QStringLiteral("--data-dir"), dir.path()}, {}, offscreen,
                                         std::chrono::seconds(20));
    EXPECT_FALSE(second.crashed);
    EXPECT_EQ(second.exitCode, kExitAlreadyRunning) << second.err.toStdString();
    // The second run must exit with kExitAlreadyRunning in under five seconds and leave the first
    // running.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(second.err.contains("brought to the front")) << second.err.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // A program that ended without letting go of the folder does not hold it.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    ASSERT_TRUE(QFile::exists(SingleInstance::lockPath(dir.path())));
    const auto next = test::runProcess(desktop(), {QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--quit-after-first-frame")},
                                       {}, offscreen);
    EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
    EXPECT_FALSE(QFile::exists(SingleInstance::lockPath(dir.path()))) << "the lock goes with the program";
}
