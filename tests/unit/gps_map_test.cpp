// The map's maths and tile cache, and the GPS pages' row rules.
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include "core/map_tiles.h"
#include "i18n.h"
#include "scripted_server.h"
#include "test_support.h"
#include "ui/screens/gps/gps_rows.h"
#include "ui/screens/gps/map_widget.h"

using namespace Qt::StringLiterals;

namespace quillmar {
namespace {

using mercator::LatLng;

// Coordinates are latitude first, in degrees.
const LatLng kMarrakech{31.6295, -7.9811};
const LatLng kCasablanca{33.5731, -7.5898};
const LatLng kAgadir{30.4278, -9.5981};

TEST(Mercator, TileOfMarrakechAndRoundTrips)
{
    // At zoom 12 there are 4096 tiles a side. For x: (−7.9811 + 180) / 360 × 4096 is about 1957.2,
    // so the tile is column 1957.
    EXPECT_EQ(mercator::tileOf(kMarrakech, 12), (mercator::TileId{12, 1957, 1668}));
    // Zoom 0 is a single tile, so every point lands on tile 0, 0.
    EXPECT_EQ(mercator::tileOf(kMarrakech, 0), (mercator::TileId{0, 0, 0}));
    // The parent is one zoom lower, with x and y halved and rounded down: 1957 / 2 gives 978 and
    // 1668 / 2 gives 834.
    EXPECT_EQ(mercator::tileOf(kMarrakech, 12).parent(), (mercator::TileId{11, 978, 834}));
    // Points near the latitude limit, on both sides of the antimeridian and at the origin must
    // come back within 1e-9 degrees at each zoom tested.
    for (const LatLng p : {kMarrakech, LatLng{-33.9, 151.2}, LatLng{85.0, -179.9}, LatLng{-85.0, 179.9}, LatLng{0, 0}}) {
        for (const int z : {0, 5, 12, 19}) {
            const LatLng back = mercator::unproject(mercator::project(p, z), z);
            EXPECT_NEAR(back.lat, p.lat, 1e-9) << z;
            EXPECT_NEAR(back.lng, p.lng, 1e-9) << z;
        }
    }
    // One zoom level up doubles every distance.
    EXPECT_NEAR(mercator::project(kCasablanca, 8).y() * 2, mercator::project(kCasablanca, 9).y(), 1e-6);
}

// Latitudes up to ±85.0511 and longitudes up to ±180 inclusive are placeable. A step past either
// limit, NaN, infinity or the pole is refused.
TEST(Mercator, OnlyFiniteInRangePointsArePlaceable)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double lat, lng;
        bool ok;
    } cases[] = {{31.6, -7.9, true},   {85.0511, 180, true}, {-85.0511, -180, true}, {85.0512, 0, false},
                 {0, 180.0001, false}, {nan, 0, false},     {0, inf, false},         {-90, 0, false}};
    for (const Case& c : cases)
        EXPECT_EQ(mercator::placeable(c.lat, c.lng), c.ok) << c.lat << "," << c.lng;
}

TEST(Mercator, FirstFit)
{
    // A 900 × 600 view, so its centre is at 450, 300.
    const QSize view(900, 600);
    // One car: centred on it at 14.
    const mercator::Camera one = mercator::fit({kMarrakech}, view);
    // A single point is centred exactly and shown at zoom 14.
    EXPECT_EQ(one.zoom, 14);
    EXPECT_NEAR(one.centre.lat, kMarrakech.lat, 1e-9);
    EXPECT_NEAR(one.centre.lng, kMarrakech.lng, 1e-9);
    // Several at one place: 15.
    EXPECT_EQ(mercator::fit({kMarrakech, kMarrakech, kMarrakech}, view).zoom, 15);
    // Two cars a few metres apart: never past 15.
    EXPECT_EQ(mercator::fit({kMarrakech, {kMarrakech.lat + 0.0005, kMarrakech.lng}}, view).zoom, 15);

    // Spread cars: every point at least 60 px from each edge, and one level more would not hold them.
    const QList<LatLng> cities{kMarrakech, kCasablanca, kAgadir};
    // The margin the checks below use is 60 px.
    const mercator::Camera c = mercator::fit(cities, view, 60, 15);
    // A point's screen position is its offset from the projected centre, plus half the view.
    const auto onScreen = [&](LatLng p, int zoom) {
        return mercator::project(p, zoom) - mercator::project(c.centre, zoom) + QPointF(view.width() / 2.0, view.height() / 2.0);
    };
    for (const LatLng p : cities) {
        const QPointF s = onScreen(p, c.zoom);
        EXPECT_GE(s.x(), 60 - 1e-6);
        EXPECT_LE(s.x(), view.width() - 60 + 1e-6);
        EXPECT_GE(s.y(), 60 - 1e-6);
        EXPECT_LE(s.y(), view.height() - 60 + 1e-6);
    }
    // At one zoom more, at least one city must leave the margin, which shows fit chose the largest
    // zoom that still holds them all.
    bool outside = false;
    for (const LatLng p : cities) {
        const QPointF s = onScreen(p, c.zoom + 1);
        outside |= s.x() < 60 || s.x() > view.width() - 60 || s.y() < 60 || s.y() > view.height() - 60;
    }
    EXPECT_TRUE(outside);
}

/// A 256 × 256 PNG of one colour.
QByteArray pngTile(QColor color)
{
    // RGB32 with no alpha, so a read-back pixel compares equal to the fill colour.
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(MapTilesTest, ATileSeenOnceShowsOfflineAndRequestsStayFewAndIdentified)
{
    QTemporaryDir dir;
    test::ScriptedServer server;
    // Every path gets a PNG after 150 ms, so the requests overlap and the queue order shows.
    server.setFallback([](const test::ReceivedRequest&) {
        return test::ScriptedReply::raw(200, pngTile(Qt::darkGreen), "image/png").after(std::chrono::milliseconds(150));
    });
    const QString templ = server.url(u"/tiles/{z}/{x}/{y}.png"_s);
    {
        // The tiles object lives in its own block, so it is destroyed before the offline instance
        // reads the same directory.
        MapTiles tiles(templ, dir.path());
        QSignalSpy ready(&tiles, &MapTiles::tileReady);
        const mercator::TileId marrakech = mercator::tileOf(kMarrakech, 12);
        // A tile never seen gives a null image, not a placeholder.
        EXPECT_TRUE(tiles.cached(marrakech).isNull());
        // Ten neighbouring tiles in one row, all requested at once.
        for (int dx = 0; dx < 10; ++dx)
            tiles.request({12, marrakech.x + dx, marrakech.y});
        ASSERT_TRUE(test::waitUntil([&] { return ready.size() == 10; }));
        EXPECT_EQ(tiles.counts().fetched, 10);
        const QList<test::ReceivedRequest>& log = server.requests();
        // One request per tile: none is asked twice.
        ASSERT_EQ(log.size(), 10);
        // Four at once; then, of those waiting, the newest wish first.
        EXPECT_EQ(log[MapTiles::kParallel].path, u"/tiles/12/%1/1668.png"_s.arg(marrakech.x + 9));
        EXPECT_TRUE(log.first().header("User-Agent").startsWith("QuillmarDesktop/"));
    }
    // With the server closed, any network attempt below fails.
    server.close();
    // Another start, no tile server: the tile comes from the disk, decoded in the background.
    MapTiles offline(templ, dir.path());
    QSignalSpy ready(&offline, &MapTiles::tileReady);
    const mercator::TileId tile = mercator::tileOf(kMarrakech, 12);
    // A copy on disk is not returned at once: cached stays null until the background decode emits
    // tileReady.
    EXPECT_TRUE(offline.cached(tile).isNull());
    offline.request(tile); // what a frame does for a tile it lacks: nothing, it is being read
    ASSERT_TRUE(test::waitUntil([&] { return ready.size() == 1; }));
    const QImage image = offline.cached(tile);
    ASSERT_FALSE(image.isNull());
    // The colour shows the image is the copy written by the first instance.
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::darkGreen));
    EXPECT_EQ(offline.counts().disk, 1);
    EXPECT_EQ(offline.counts().failed, 0);
    ready.clear();
    // A tile that fails is not asked again at once.
    offline.request({3, 1, 1});
    // Tile 3, 1, 1 was never stored, and with no server it fails.
    ASSERT_TRUE(test::waitUntil([&] { return offline.counts().failed == 1; }));
    // Asked again at once, it is not retried: after 100 ms the failure count is still 1 and no
    // tileReady came.
    offline.request({3, 1, 1});
    QTest::qWait(100);
    EXPECT_EQ(offline.counts().failed, 1);
    EXPECT_EQ(ready.size(), 0);
}

TEST(MapTilesTest, NoMoreThanAFewRequestsAtOnce)
{
    QTemporaryDir dir;
    test::ScriptedServer server;
    server.setFallback([](const test::ReceivedRequest&) {
        return test::ScriptedReply::raw(200, pngTile(Qt::gray), "image/png").after(std::chrono::milliseconds(400));
    });
    MapTiles tiles(server.url(u"/{z}/{x}/{y}.png"_s), dir.path());
    // Twelve tiles with a 400 ms reply. At 250 ms, only the first kParallel requests have reached
    // the server.
    for (int x = 0; x < 12; ++x)
        tiles.request({5, x, 10});
    QTest::qWait(250);
    EXPECT_EQ(server.requests().size(), MapTiles::kParallel);
    // The rest follow as slots free, until all twelve are fetched.
    ASSERT_TRUE(test::waitUntil([&] { return tiles.counts().fetched == 12; }));
}

TEST(MapTilesTest, TheDiskCopiesStayWithinTheirLimitLeastRecentlyUsedFirst)
{
    QTemporaryDir dir;
    test::ScriptedServer server;
    const QByteArray png = pngTile(Qt::darkBlue);
    server.setFallback([png](const test::ReceivedRequest&) { return test::ScriptedReply::raw(200, png, "image/png"); });
    MapTiles tiles(server.url(u"/{z}/{x}/{y}.png"_s), dir.path());
    // The default limit is 200 MiB.
    EXPECT_EQ(tiles.diskLimit(), 200LL * 1024 * 1024);
    // The size on disk is counted in the background at start. The directory starts empty, so the
    // count settles at 0.
    ASSERT_TRUE(test::waitUntil([&] { return tiles.diskBytes() == 0; })) << "counted at start";
    for (int x = 0; x < 10; ++x)
        tiles.request({6, x, 20});
    ASSERT_TRUE(test::waitUntil([&] { return tiles.counts().fetched == 10; }));
    // Each file is the PNG byte for byte, so ten copies weigh ten times its size.
    EXPECT_EQ(tiles.diskBytes(), 10 * png.size());
    // The tiles 0 and 1 were used last week, the others a month ago, and tile 0 again just now.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Access times are the recency used for eviction: tiles 0 and 1 were used a week ago, the
    // others 29 days ago.
    for (int x = 0; x < 10; ++x) {
        QFile f(tiles.fileOf({6, x, 20}));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(now.addDays(x < 2 ? -7 : -29), QFileDevice::FileAccessTime);
    }
    // A new instance has nothing in memory, so asking for tile 0 reads it from disk and makes it
    // the most recently used.
    MapTiles again(server.url(u"/{z}/{x}/{y}.png"_s), dir.path()); // nothing in memory: read from disk
    QSignalSpy readyAgain(&again, &MapTiles::tileReady);
    EXPECT_TRUE(again.cached({6, 0, 20}).isNull());
    ASSERT_TRUE(test::waitUntil([&] { return readyAgain.size() == 1; }));

    // Room for five copies: the least recently used go until a tenth of the room is free.
    again.setDiskLimit(5 * png.size());
    // Eviction runs once the limit is lowered, and it stops only at or below five copies.
    ASSERT_TRUE(test::waitUntil([&] { return again.counts().evicted > 0 && again.diskBytes() <= 5 * png.size(); }));
    QStringList kept;
    for (int x = 0; x < 10; ++x)
        if (QFileInfo::exists(tiles.fileOf({6, x, 20})))
            kept << QString::number(x);
    // Freeing a tenth of a five-copy room leaves room for at most 4.5 copies, so at most four
    // files stay.
    ASSERT_LE(kept.size(), 4);
    EXPECT_TRUE(kept.contains(u"0"_s)) << "used just now";
    EXPECT_TRUE(kept.contains(u"1"_s)) << "used last week";
}

TEST(MapTilesTest, ACopyOlderThanThirtyDaysIsShownAndFetchedAgainOrKeptOffline)
{
    QTemporaryDir dir;
    test::ScriptedServer server;
    server.setFallback([](const test::ReceivedRequest&) {
        return test::ScriptedReply::raw(200, pngTile(Qt::darkGreen), "image/png");
    });
    const QString templ = server.url(u"/{z}/{x}/{y}.png"_s);
    // Two tiles in the same column. Only the first is aged below, and the second stays fresh.
    const mercator::TileId tile{7, 3, 4};
    const mercator::TileId fresh{7, 3, 5};
    {
        MapTiles first(templ, dir.path());
        QSignalSpy ready(&first, &MapTiles::tileReady);
        first.request(tile);
        first.request(fresh);
        ASSERT_TRUE(test::waitUntil([&] { return ready.size() == 2; }));
    }
    // The first tile was fetched 31 days ago.
    QFile old(MapTiles(templ, dir.path()).fileOf(tile));
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    // The age that triggers a new fetch is read from the modification time, set here to 31 days
    // ago.
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTimeUtc().addDays(-31), QFileDevice::FileModificationTime));
    old.close();

    // Online: shown at once from the disk, then fetched again; the fresh one is not.
    server.setFallback(
        [](const test::ReceivedRequest&) { return test::ScriptedReply::raw(200, pngTile(Qt::darkRed), "image/png"); });
    // The requests made so far, so that only the new ones are counted.
    const qsizetype asked = server.requests().size();
    {
        MapTiles online(templ, dir.path());
        QSignalSpy ready(&online, &MapTiles::tileReady);
        // The old tile shows from disk and is fetched again, while the fresh one is only read:
        // three tileReady signals in all.
        online.cached(tile);
        online.cached(fresh);
        ASSERT_TRUE(test::waitUntil([&] { return ready.size() == 3; }));
        EXPECT_EQ(online.counts().refreshed, 1);
        EXPECT_EQ(online.cached(tile).pixelColor(5, 5), QColor(Qt::darkRed)) << "the new copy";
        EXPECT_EQ(online.cached(fresh).pixelColor(5, 5), QColor(Qt::darkGreen));
        // Only the old tile went to the server.
        EXPECT_EQ(server.requests().size(), asked + 1);
    }
    // The new fetch rewrote the file, so its modification time is recent.
    EXPECT_GT(QFileInfo(MapTiles(templ, dir.path()).fileOf(tile)).lastModified(),
              QDateTime::currentDateTime().addDays(-1));

    // Offline, an old copy still shows.
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    // 40 days old with no server: the copy must still show.
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTimeUtc().addDays(-40), QFileDevice::FileModificationTime));
    old.close();
    server.close();
    MapTiles offline(templ, dir.path());
    QSignalSpy ready(&offline, &MapTiles::tileReady);
    offline.cached(tile);
    // One tileReady from the disk read, and one failure for the refresh that could not reach the
    // server.
    ASSERT_TRUE(test::waitUntil([&] { return ready.size() == 1 && offline.counts().failed == 1; }));
    EXPECT_EQ(offline.cached(tile).pixelColor(5, 5), QColor(Qt::darkRed));
    // A failed refresh keeps the old file.
    EXPECT_TRUE(QFileInfo::exists(offline.fileOf(tile)));
}

TEST(WheelZoomTest, ANotchIsALevelAndSmallMovesAddUp)
{
    const struct {
        const char* what;
        QList<std::pair<QPoint, QPoint>> events; // angle, pixels
        QList<int> levels;
    } cases[] = {
        {"a wheel's notches", {{{0, 120}, {}}, {{0, -120}, {}}, {{0, 240}, {}}}, {1, -1, 2}},
        {"a notch that also carries a few pixels", {{{0, 120}, {0, 15}}}, {1}},
        {"touchpad steps in angle",
         {{{0, 30}, {}}, {{0, 30}, {}}, {{0, 30}, {}}, {{0, 30}, {}}, {{0, 30}, {}}},
         {0, 0, 0, 1, 0}},
        {"touchpad pixels only", {{{}, {0, 60}}, {{}, {0, 70}}, {{}, {0, -10}}}, {0, 1, 0}},
        {"a turn back drops what was gathered", {{{0, 100}, {}}, {{0, -30}, {}}, {{0, 100}, {}}}, {0, 0, 0}},
        {"sideways moves do nothing", {{{120, 0}, {}}}, {0}},
    };
    // A new WheelZoom per case, so anything gathered in one case does not carry into the next.
    for (const auto& c : cases) {
        WheelZoom zoom;
        QList<int> got;
        // Each event returns the whole levels it completes. An angle of 120 is one notch, so one
        // level, and pixels are ignored when an angle is given. Four steps of 30 make a notch on
        // the fourth. Pixels 60 then 70 give a level on the second event. A change of direction
        // drops what was gathered, and sideways moves count for nothing.
        for (const auto& [angle, pixels] : c.events)
            got << zoom.add(angle, pixels);
        EXPECT_EQ(got, c.levels) << c.what;
    }
}

TEST(GpsRows, AgeTexts)
{
    struct Case {
        QJsonValue seconds;
        QString text;
    } cases[] = {
        {89, u"À l'instant"_s},          {90, u"il y a 2\u00A0min"_s},      {100, u"il y a 2\u00A0min"_s},
        {3599, u"il y a 60\u00A0min"_s}, {3600, u"il y a 1\u00A0h"_s},      {86399, u"il y a 24\u00A0h"_s},
        {86400, u"il y a 1 jour"_s},     {u"5400"_s, u"il y a 2\u00A0h"_s}, {u"abc"_s, u"—"_s},
        {QJsonValue(), u"—"_s},
    };
    // Under 90 s reads "À l'instant". Minutes and hours round to the nearest: 90 s gives 2 min,
    // and 5400 s, read from text, gives 2 h. A day starts at 86400 s. Text that is not a number,
    // or a missing value, gives a dash. A non-breaking space separates the number from min and h.
    for (const Case& c : cases)
        EXPECT_EQ(gps::ageText(c.seconds), c.text) << c.seconds.toVariant().toString().toStdString();
}

TEST(GpsRows, StateColourAndPoint)
{
    using gps::CarState;
    struct Case {
        QJsonObject entry;
        CarState state;
    } cases[] = {
        {{{u"status"_s, u"moving"_s}, {u"engine_blocked"_s, true}}, CarState::blocked},
        {{{u"status"_s, u"moving"_s}}, CarState::moving},
        {{{u"status"_s, u"stopped"_s}}, CarState::stopped},
        {{{u"status"_s, u"parked"_s}}, CarState::offline},
        {{}, CarState::offline},
    };
    // engine_blocked wins over the status. An unknown status or an empty entry reads as offline.
    for (const Case& c : cases)
        EXPECT_EQ(gps::stateOf(c.entry), c.state);
    EXPECT_EQ(gps::stateColor(CarState::blocked), QColor(u"#DC2626"_s));
    EXPECT_EQ(gps::stateColor(CarState::moving), QColor(u"#059669"_s));
    EXPECT_EQ(gps::stateColor(CarState::stopped), QColor(u"#4F46E5"_s));
    EXPECT_EQ(gps::stateColor(CarState::offline), QColor(u"#475569"_s));

    // A point needs both numbers, finite and in range.
    EXPECT_TRUE(gps::pointOf({{u"lat"_s, u"31.6"_s}, {u"lng"_s, -7.9}}));
    EXPECT_FALSE(gps::pointOf({{u"lat"_s, 31.6}}));
    EXPECT_FALSE(gps::pointOf({{u"lat"_s, u"31.6x"_s}, {u"lng"_s, -7.9}}));
    EXPECT_FALSE(gps::pointOf({{u"lat"_s, 91}, {u"lng"_s, -7.9}}));

    // The web map's address holds numbers only, percent-encoded.
    EXPECT_EQ(gps::webMapUrl(u"https://maps.example.com/"_s, 31.6295, -7.9811)->toString(QUrl::FullyEncoded),
              u"https://maps.example.com/?q=31.629500%2C-7.981100"_s);
    // A NaN coordinate gives no address at all.
    EXPECT_FALSE(gps::webMapUrl(u"https://maps.example.com/"_s, std::nan(""), 0));

    // A missing model is skipped. At 5 km/h the subtitle adds no warning, while 6.4, given as
    // text, is shown rounded to 6 with the warning.
    EXPECT_EQ(gps::blockSubtitle({{u"brand"_s, u"Dacia"_s}, {u"model"_s, u"Logan"_s}, {u"plate"_s, u"1-A-2"_s}, {u"speed_kmh"_s, 5}}),
              u"Dacia Logan 1-A-2"_s);
    EXPECT_EQ(gps::blockSubtitle({{u"brand"_s, u"Dacia"_s}, {u"plate"_s, u"1-A-2"_s}, {u"speed_kmh"_s, u"6.4"_s}}),
              u"Dacia 1-A-2 roule à 6 km/h : couper le moteur en marche est dangereux."_s);
}

TEST(GpsRows, RuleForms)
{
    // Seconds are dropped, a null value takes the fallback, and "7:5" is kept as written, not
    // padded.
    EXPECT_EQ(gps::timeInitial(u"22:00:00"_s, u"01:00"_s), u"22:00"_s);
    EXPECT_EQ(gps::timeInitial(QJsonValue(), u"01:00"_s), u"01:00"_s);
    EXPECT_EQ(gps::timeInitial(u"7:5"_s, u"01:00"_s), u"7:5"_s);

    // "0" becomes false, and an empty speed limit is sent as an empty string.
    const QJsonObject agency = gps::agencyRulesBody({{u"default_speed_limit"_s, u""_s}, {u"night_alert_enabled"_s, u"0"_s},
                                                     {u"night_alert_start"_s, u"23:00"_s}, {u"night_alert_end"_s, u"05:00"_s}});
    EXPECT_EQ(agency.value(u"night_alert_enabled"_s), QJsonValue(false));
    EXPECT_EQ(agency.value(u"default_speed_limit"_s), QJsonValue(u""_s));

    // An empty radius is sent as null, while the coordinates stay texts. The body holds exactly
    // the four keys given.
    const QJsonObject car = gps::carRulesBody({{u"speed_limit"_s, u"90"_s}, {u"geofence_radius_km"_s, u""_s},
                                               {u"geofence_lat"_s, u"31.6"_s}, {u"geofence_lng"_s, u"-7.9"_s}});
    EXPECT_TRUE(car.value(u"geofence_radius_km"_s).isNull());
    EXPECT_EQ(car.value(u"geofence_lng"_s), QJsonValue(u"-7.9"_s));
    EXPECT_EQ(car.size(), 4);

    // Coordinates are accepted with up to six decimals: a seventh on the longitude is refused. A
    // latitude of 86, a comma, or a latitude with no longitude is refused. All empty is accepted.
    // A plus sign and exactly −180 are accepted.
    struct Case {
        const char* radius;
        const char* lat;
        const char* lng;
        const char* refused; // the field named, or "" when accepted
    } cases[] = {
        {"25", "31.629512", "-7.981134", ""},  {"", "", "", ""},
        {"25", "31.6", "-7.9811345", "geofence_lng"}, {"25", "86", "-7.9", "geofence_lat"},
        {"25", "31,6", "-7.9", "geofence_lat"},      {"25", "31.6", "", "geofence_lng"},
        {"", "+31.6", "-180", ""},
    };
    for (const Case& c : cases) {
        const auto error = gps::checkCarRules({{u"speed_limit"_s, u""_s}, {u"geofence_radius_km"_s, QLatin1String(c.radius)},
                                               {u"geofence_lat"_s, QLatin1String(c.lat)}, {u"geofence_lng"_s, QLatin1String(c.lng)}});
        // The refused field's key is compared, with an empty text standing for no error.
        EXPECT_EQ(error ? error->key : QString(), QLatin1String(c.refused)) << c.lat << " " << c.lng;
    }
}

} // namespace
} // namespace quillmar
