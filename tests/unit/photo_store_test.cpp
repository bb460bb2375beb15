// The photo folder: shrinking to the longest side, the EXIF turn, unreadable
// files, and the selection that owns the files until they are queued.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "core/photo_store.h"
#include "photo_files.h"
#include "test_support.h"

using namespace Qt::StringLiterals;
using namespace quillmar;
using namespace quillmar::test;

namespace {

struct PhotoEnv : ::testing::Test {
    QTemporaryDir dir;
    QString folder = dir.path() + u"/Quillmar/photos"_s;
    PhotoStore store{[this] { return folder; }};

    QString source(const QString& name) const { return dir.path() + u"/"_s + name; }
    QStringList kept() const { return QDir(folder).entryList(QDir::Files); }
};

} // namespace

TEST_F(PhotoEnv, PhotosAreShrunkToTheLongestSideAndStoredAsJpeg)
{
    struct Case {
        const char* name;
        QSize in;
        const char* format;
        int maxSide;
        QSize out;
    };
    const Case cases[] = {
        {"landscape", {4000, 3000}, "jpeg", 1600, {1600, 1200}},
        {"portrait", {3000, 4000}, "jpeg", 1600, {1200, 1600}},
        {"other side rounded", {4000, 2999}, "jpeg", 1600, {1600, 1200}},
        {"small kept, PNG re-encoded", {1200, 900}, "png", 1600, {1200, 900}},
        {"WEBP", {3200, 1800}, "webp", 1600, {1600, 900}},
        {"document scan", {4400, 3300}, "jpeg", PhotoStore::kScanSide, {2200, 1650}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString in = writePhoto(source(u"in."_s + QString::fromLatin1(c.format)), c.in.width(), c.in.height(), c.format);
        ASSERT_FALSE(in.isEmpty());
        const QString out = await(store.prepare(in, c.maxSide));
        QByteArray format;
        EXPECT_EQ(storedSize(out, &format), c.out);
        EXPECT_EQ(format, "jpeg");
        EXPECT_EQ(QFileInfo(out).absolutePath(), QFileInfo(folder).absoluteFilePath());
        EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{32}\\.jpg$"_s).match(QFileInfo(out).fileName()).hasMatch());
        EXPECT_TRUE(QFileInfo::exists(in)) << "the user's own file is left alone";
    }
    EXPECT_EQ(kept().size(), std::size(cases));
}

TEST_F(PhotoEnv, ASidewaysPhotoIsStoredUpright)
{
    // Drawn 40 × 20, left half red; EXIF 6 says "turn a quarter clockwise to view".
    const QString in = writePhoto(source(u"sideways.jpg"_s), 40, 20, "jpeg", 6);
    const QString out = await(store.prepare(in));
    ASSERT_EQ(storedSize(out), QSize(20, 40)) << "the pixels themselves are turned";
    const QImage upright(out);
    EXPECT_GT(qRed(upright.pixel(10, 5)), 200) << "the left half is now on top";
    EXPECT_GT(qBlue(upright.pixel(10, 35)), 200);

    // A large one is shrunk while it is decoded, then turned: the portrait rule applies to the upright picture.
    const QString big = await(store.prepare(writePhoto(source(u"sideways-big.jpg"_s), 4000, 2999, "jpeg", 6)));
    ASSERT_EQ(storedSize(big), QSize(1200, 1600));
    const QImage bigUpright(big);
    EXPECT_GT(qRed(bigUpright.pixel(600, 200)), 200);
    EXPECT_GT(qBlue(bigUpright.pixel(600, 1400)), 200);
}

TEST_F(PhotoEnv, AnUnreadableFileRaisesAndLeavesNothing)
{
    ASSERT_TRUE(writeFile(source(u"notes.jpg"_s), "not a picture at all"));
    for (const QString& path : {source(u"notes.jpg"_s), source(u"missing.jpg"_s)}) {
        SCOPED_TRACE(path.toStdString());
        try {
            await(store.prepare(path));
            ADD_FAILURE() << "no failure";
        } catch (const PhotoUnreadable& failure) {
            EXPECT_EQ(failure.message(), u"Image illisible. Choisissez un fichier JPG, PNG ou WEBP."_s);
        }
    }
    EXPECT_TRUE(kept().isEmpty());
}

TEST_F(PhotoEnv, WipeRemovesTheFolder)
{
    await(store.prepare(writePhoto(source(u"a.jpg"_s), 30, 20)));
    ASSERT_EQ(kept().size(), 1);
    store.wipe();
    EXPECT_FALSE(QFileInfo::exists(folder));
    store.wipe(); // already gone: nothing to report
}

TEST_F(PhotoEnv, TheSelectionKeepsItsOrderAndOwnsItsFiles)
{
    auto photo = [&](const char* name) { return await(store.prepare(writePhoto(source(QString::fromLatin1(name)), 30, 20))); };
    PhotoSelection selection;
    EXPECT_TRUE(selection.isEmpty());
    const QString front1 = photo("f1.jpg");
    selection.setSlot(u"avant"_s, front1);
    selection.setSlot(u"compteur"_s, photo("c.jpg"));
    const QString front2 = photo("f2.jpg");
    selection.setSlot(u"avant"_s, front2);
    EXPECT_FALSE(QFileInfo::exists(front1)) << "the replaced photo is deleted";
    selection.addExtra(photo("x1.jpg"));
    selection.addExtra(photo("x2.jpg"));

    const FileParts parts = selection.toFiles();
    QStringList keys;
    for (const auto& [key, file] : parts)
        keys << key;
    EXPECT_EQ(keys, (QStringList{u"slot_photos[avant]"_s, u"slot_photos[compteur]"_s, u"photos[]#0"_s, u"photos[]#1"_s}))
        << "a replaced slot keeps its place";
    EXPECT_EQ(parts.first().second, front2);

    selection.removeSlot(u"avant"_s);
    selection.setSlot(u"avant"_s, photo("f3.jpg"));
    EXPECT_EQ(selection.filledSlots().last().first, u"avant"_s) << "removed and filled again: at the end";

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(selection.addExtra(photo("more.jpg")));
    const QString seventh = photo("seventh.jpg");
    EXPECT_FALSE(selection.addExtra(seventh)) << "six further photos at most";
    EXPECT_EQ(selection.extras().size(), PhotoSelection::kMaxExtras);

    selection.discard();
    EXPECT_TRUE(selection.isEmpty());
    EXPECT_EQ(kept(), QStringList{QFileInfo(seventh).fileName()}) << "every file the selection held is deleted";
}
