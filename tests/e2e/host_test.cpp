// The host program as a user starts it: its own process, the real store.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "core/device.h"
#include "core/store.h"
#include "test_support.h"

using namespace quillmar;

namespace {
QString desktop()
{
    return QDir(test::binDir()).filePath(QStringLiteral("quillmar_desktop"));
}
} // namespace

TEST(Host, DrawsTheFirstCompleteFrameIntoAPngAndExits)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("first.png"));
    const auto r = test::runProcess(desktop(), {QStringLiteral("--data-dir"), dir.path(), QStringLiteral("--screenshot"), png},
                                    {}, {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_FALSE(r.crashed);
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(1366, 820));
    EXPECT_TRUE(QFile::exists(SqlStore::databasePath(dir.path())));
}

TEST(Host, NonAsciiArgumentsArriveIntactAndBadOptionsAreRefused)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("données agence é ع"));
    auto r = test::runProcess(desktop(), {QStringLiteral("--data-dir"), data, QStringLiteral("--quit-after-first-frame")}, {},
                              {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(SqlStore::databasePath(data)));

    r = test::runProcess(desktop(), {QStringLiteral("--no-such-option")}, {}, {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("no-such-option")) << r.err.toStdString();
}
