// Runs from a folder without the encrypting library beside it and from a
// working folder without "windows_libs" or "dll": the platform's own SQLite is
// really used, and start-up must stop on the fatal screen.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>

#include "core/failure.h"
#include "core/sqlite_lib.h"
#include "core/store.h"
#include "main.h"
#include "test_support.h"
#include "ui/root.h"

using namespace quillmar;

TEST(WithoutTheEncryptingLibrary, StartUpStopsOnTheFatalScreenAndCreatesNoTable)
{
    QTemporaryDir work;
    ASSERT_TRUE(QDir::setCurrent(work.path()));

    const SqliteLib& lib = SqliteLib::loadCipherLibrary();
    ASSERT_TRUE(lib.ok) << lib.error.toStdString();
    EXPECT_FALSE(lib.file.contains(QStringLiteral("sqlite3mc"))) << lib.file.toStdString();

    QWidget window;
    ASSERT_EQ(quillmar::main(&window, {QStringLiteral("--data-dir"), work.path()}), -1);
    FatalScreen* fatal = nullptr;
    ASSERT_TRUE(test::waitUntil([&] { return (fatal = window.findChild<FatalScreen*>()) != nullptr; }));
    EXPECT_EQ(window.findChild<QuillmarApp*>(), nullptr); // no services, no session, no network
    EXPECT_EQ(fatal->accessibleName(), QStringLiteral("Impossible d'ouvrir la base de données locale chiffrée.\n"
                                                      "Chiffrement de la base locale indisponible"));
    EXPECT_EQ(fatal->findChild<QLabel*>(QStringLiteral("fatalMessage"))->text(),
              QStringLiteral("Chiffrement de la base locale indisponible"));

    // The file exists (SQLite opened it) but holds no table.
    const QByteArray path = QFile::encodeName(SqlStore::databasePath(work.path()));
    sqlite3* db = nullptr;
    ASSERT_EQ(lib.open_v2(path.constData(), &db, sqlite::OPEN_READWRITE, nullptr), sqlite::OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(lib.prepare_v2(db, "SELECT COUNT(*) FROM sqlite_master", -1, &st, nullptr), sqlite::OK);
    ASSERT_EQ(lib.step(st), sqlite::ROW);
    EXPECT_EQ(lib.column_int64(st, 0), 0);
    lib.finalize(st);
    lib.close_v2(db);
    QDir::setCurrent(QDir::tempPath());
}
