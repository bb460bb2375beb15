#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "test_support.h"

using namespace quillmar;

// The screenshot program renders every page in both languages.
TEST(Screenshots, EveryPageInBothLanguages)
{
    QTemporaryDir out;
    const test::ProcessResult run =
        test::runProcess(test::binDir() + QStringLiteral("/quillmar_screenshots"), {out.path()}, {},
                         {QStringLiteral("QT_QPA_PLATFORM=offscreen")}, std::chrono::seconds(120));
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const char* page : {"gallery", "login", "shell", "fatal"}) {
        for (const char* lang : {"fr", "ar"}) {
            const QString file = out.path() + QStringLiteral("/%1-%2.png").arg(QLatin1String(page), QLatin1String(lang));
            const QImage image(file);
            ASSERT_FALSE(image.isNull()) << file.toStdString();
            EXPECT_EQ(image.width(), 1366) << file.toStdString();
            EXPECT_GE(image.height(), 820) << file.toStdString();
        }
    }
    // The two languages are drawn differently (translated and mirrored).
    EXPECT_NE(QImage(out.path() + QStringLiteral("/gallery-fr.png")), QImage(out.path() + QStringLiteral("/gallery-ar.png")));

    const test::ProcessResult bad = test::runProcess(test::binDir() + QStringLiteral("/quillmar_screenshots"), {}, {},
                                                     {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    EXPECT_EQ(bad.exitCode, 2);
}

// Every registered page and dialog, in Arabic: no visible text may be a French
// text of the table whose Arabic is another text.
TEST(Screenshots, NoFrenchTextLeftInArabic)
{
    QTemporaryDir out;
    const test::ProcessResult run =
        test::runProcess(test::binDir() + QStringLiteral("/quillmar_screenshots"),
                         {out.path(), QStringLiteral("--lang"), QStringLiteral("ar"), QStringLiteral("--check-french")},
                         {}, {QStringLiteral("QT_QPA_PLATFORM=offscreen")}, std::chrono::seconds(180));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("French left")) << run.err.toStdString();
}
