// The GPS page against the stand-in agency server in its own process: a
// moving car is cut off from the map and stands still at the next read; the
// agency's speed limit changed twice offline ends as the second value.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "server_process.h"
#include "app_scope.h"
#include "services.h"
#include "form_driver.h"
#include "test_support.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/root.h"
#include "ui/screens/gps/gps_screen.h"
#include "ui/screens/gps/map_widget.h"
#include "ui/widgets/object_view.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;

namespace {

// A standalone fixture rather than RoadEnv. It builds its own store, session and services in a
// temporary directory and signs in with the demo account.
struct GpsRoadTest : ::testing::Test {
    ServerProcess server;
    QString token;
    QTemporaryDir dir;
    Services* services = nullptr;
    QuillmarApp* root = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.errorText().toStdString();
        token = server.demoToken();
        auto store = await(SqlStore::open(u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_s, dir.path()));
        auto session = std::make_unique<Session>(*store, DeviceInfo::make(u"m"_s, u"PC-AGENCE"_s, u"Windows 11"_s));
        Settings settings;
        settings.server = server.url();
        settings.dataDir = dir.path();
        settings.tiles = server.url() + u"/tiles/{z}/{x}/{y}.png"_s;
        services = new Services(std::move(store), std::move(session), settings);
        awaitVoid(services->session().signIn(server.demoEmail(), server.demoPassword()));
    }

    void TearDown() override
    {
        // The root window goes first because it uses the services. Waiting up to 10 s for sync to
        // go idle keeps requests from outliving the services. Resetting the home factory keeps
        // later tests from getting a GpsScreen.
        delete root;
        if (services) {
            QTest::qWait(20);
            waitUntil([&] { return !services->syncService().busy(); }, std::chrono::seconds(10));
        }
        delete services;
        QuillmarApp::setHomeFactory({});
    }

    GpsScreen* show()
    {
        // Makes the app's home a GpsScreen. show() returns null if the home turns out to be
        // another type.
        QuillmarApp::setHomeFactory([](bool, QWidget* parent) -> QWidget* {
            return new GpsScreen(AppScope::of(parent), parent);
        });
        root = new QuillmarApp(*services);
        root->resize(1400, 900);
        root->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root));
        return qobject_cast<GpsScreen*>(root->home());
    }

    FormDialog* form()
    {
        FormDialog* dialog = waitForForm(root);
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    void submit(FormDialog* dialog) { ASSERT_TRUE(submitForm(root, dialog)); }

    // Finds the car's entry in the server's GPS list, or returns an empty object when the car is
    // absent.
    QJsonObject serverEntry(qint64 car)
    {
        for (const QJsonValue v : server.api("GET", u"/agency/gps.php"_s, token).json.value(u"data"_s).toArray())
            if (v.toObject().value(u"car_id"_s).toInteger() == car)
                return v.toObject();
        return {};
    }
};

} // namespace

TEST_F(GpsRoadTest, AMovingCarBlockedFromTheMapStandsStillAtTheNextRead)
{
    // One moving car, held so for the test.
    qint64 car = 0;
    // Picks the first car with a position whose status is not offline.
    for (const QJsonValue v : server.api("GET", u"/agency/gps.php"_s, token).json.value(u"data"_s).toArray())
        if (v.toObject().contains(u"lat"_s) && v.toObject().value(u"status"_s).toString() != QLatin1String("offline")) {
            car = v.toObject().value(u"car_id"_s).toInteger();
            break;
        }
    ASSERT_NE(car, 0);
    // Pins the car as moving at 72 km/h, so the block dialog's subtitle can be checked for that
    // speed.
    ASSERT_EQ(server.control("POST", u"/control/gps_pin"_s,
                             {{u"car_id"_s, car}, {u"status"_s, u"moving"_s}, {u"speed_kmh"_s, 72}})
                  .status,
              200);

    auto* map = qobject_cast<MapView*>(show()->view());
    ASSERT_NE(map, nullptr);
    // More than 20 located cars and a fitted view mean the first read is complete before the car
    // is selected.
    ASSERT_TRUE(waitUntil([&] { return map->located().size() > 20 && map->fitted(); }));
    // The stand-in's own tiles fill the map.
    ASSERT_TRUE(waitUntil([&] { return services->mapTiles().counts().fetched > 0; }));

    map->select(QString::number(car));
    ASSERT_TRUE(map->card()->isVisible());
    map->findChild<QPushButton*>(u"blockButton"_s)->click();
    FormDialog* dialog = form();
    EXPECT_EQ(dialog->findChild<QLabel*>(u"formSubtitle"_s)->text().contains(u"72 km/h"_s), true);
    dialog->setText(u"reason"_s, u"Véhicule signalé volé"_s);
    submit(dialog);

    // The map reads again at once and shows the car blocked, standing still.
    ASSERT_TRUE(waitUntil([&] {
        const auto selected = map->selected();
        return selected && selected->value(u"engine_blocked"_s).toBool();
    }));
    EXPECT_EQ(map->selected()->value(u"speed_kmh"_s).toInt(), 0);
    EXPECT_EQ(map->findChild<QPushButton*>(u"unblockButton"_s)->isVisible(), true);
    // Blocking goes straight to the server, so the outbox stays empty.
    EXPECT_TRUE(services->store().outboxAll().isEmpty()) << "sent at once, never queued";
    const QJsonObject now = serverEntry(car);
    EXPECT_TRUE(now.value(u"engine_blocked"_s).toBool());
    EXPECT_EQ(now.value(u"speed_kmh"_s).toInt(), 0);
    const QJsonObject command =
        server.api("GET", u"/agency/gps_commands.php"_s, token).json.value(u"data"_s).toArray().first().toObject();
    EXPECT_EQ(command.value(u"reason"_s).toString(), u"Véhicule signalé volé"_s);
}

TEST_F(GpsRoadTest, TwoSpeedLimitsSavedOfflineEndAsTheSecond)
{
    GpsScreen* screen = show();
    screen->showTab(4);
    auto* rules = qobject_cast<RulesView*>(screen->view());
    // Waits for the content state so that loaded() holds the agency settings the edits start from.
    ASSERT_TRUE(waitUntil([&] { return rules->rules()->state() == CachedObjectView::State::content; }));

    ASSERT_EQ(server.goDown().status, 200);
    // Each pass reads the settings shown and edits the default limit. Both saves are queued
    // offline, two outbox items in all.
    for (const char* limit : {"100", "90"}) {
        const QJsonObject settings = rules->rules()->loaded()->data.value(u"agency_settings"_s).toObject();
        launch(rules, rules->editAgency(settings));
        FormDialog* dialog = form();
        dialog->setText(u"default_speed_limit"_s, QString::fromLatin1(limit));
        submit(dialog);
        ASSERT_TRUE(waitUntil([&] { return !services->session().online(); }));
    }
    ASSERT_TRUE(waitUntil([&] { return services->store().outboxAll().size() == 2; }));

    ASSERT_EQ(server.comeUp().status, 200);
    waitUntil([&] { return !services->syncService().busy(); });
    awaitVoid(services->syncService().flush(), std::chrono::seconds(30));
    EXPECT_TRUE(services->store().outboxAll().isEmpty());
    const QJsonObject stored =
        server.api("GET", u"/agency/gps_rules.php"_s, token).json.value(u"agency_settings"_s).toObject();
    EXPECT_EQ(stored.value(u"default_speed_limit"_s).toInt(), 90);
    int saves = 0;
    // appliedOps() with no seq covers every operation since the server started. Two saves ending
    // at 90 show both were applied in order, the last one winning.
    for (const QJsonValue op : server.appliedOps())
        saves += op.toObject().value(u"path"_s).toString().contains(u"save_agency_settings"_s);
    EXPECT_EQ(saves, 2);
}
