// The GPS page over a scripted server: the map's reads and card, engine
// commands, trips, alerts, rules and connections.
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "api_fixture.h"
#include "form_driver.h"
#include "i18n.h"
#include "recording_platform.h"
#include "services.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/root.h"
#include "ui/gps_binding.h"
#include "ui/screens/gps/gps_screen.h"
#include "ui/screens/gps/map_widget.h"
#include "ui/screens/list/data_list.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/segmented.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {
namespace {

using namespace quillmar::test;

// Builds one row of a gps.php answer. The caller's extra fields are kept, but car_id, brand,
// model, plate, lat, lng, status and age_seconds always overwrite them. speed_kmh is filled with 0
// only when the caller gave none, so a row can carry its own speed, even as a string such as
// "62.6". The plate follows the id, so car 5 gets "5-A-6".
QJsonObject entry(int id, double lat, double lng, const QString& status, QJsonObject extra = {})
{
    extra.insert(u"car_id"_s, id);
    extra.insert(u"brand"_s, u"Dacia"_s);
    extra.insert(u"model"_s, u"Logan"_s);
    extra.insert(u"plate"_s, u"%1-A-6"_s.arg(id));
    extra.insert(u"lat"_s, lat);
    extra.insert(u"lng"_s, lng);
    extra.insert(u"status"_s, status);
    if (!extra.contains(u"speed_kmh"_s))
        extra.insert(u"speed_kmh"_s, 0);
    extra.insert(u"age_seconds"_s, 30);
    return extra;
}

QJsonObject positions(const QList<QJsonObject>& rows)
{
    QJsonArray data;
    for (const QJsonObject& r : rows)
        data.append(r);
    // The paged envelope the screens read: the rows under data, and meta with total equal to the
    // row count and a single last page.
    return {{u"data"_s, data}, {u"meta"_s, QJsonObject{{u"total"_s, rows.size()}, {u"last_page"_s, 1}}}};
}

// Each test gets a fresh temporary store, a scripted server and a recording platform that keeps
// the URLs the app opens. root stays null until show() builds it, and the destructor deletes it.
struct GpsScreenTest : ::testing::Test {
    QTemporaryDir dir;
    ScriptedServer server;
    Services* services = nullptr;
    QuillmarApp* root = nullptr;
    // Wraps the current platform so opened links land in platform.opened instead of leaving the
    // process.
    RecordingPlatform platform{Platform::current()};

    GpsScreenTest()
    {
        // Installed before Services is built, so every later platform call goes through the
        // recorder. The destructor sets it back to null.
        Platform::setCurrent(&platform);
        auto store = await(SqlStore::open(kTestStoreKey, dir.path()));
        // The session tokens and the agency are written to the store before Session is constructed
        // from that store.
        store->kvSet(u"session.access"_s, u"A1"_s);
        store->kvSet(u"session.refresh"_s, u"R1"_s);
        store->kvSet(u"session.agency"_s, QString::fromUtf8(R"({"id":"7","name":"Atlas Cars"})"));
        auto session = std::make_unique<Session>(*store, DeviceInfo::make(u"m"_s, u"PC"_s, u"Windows 11"_s));
        Settings settings;
        settings.server = server.baseUrl();
        settings.dataDir = dir.path();
        // Tile requests go to the scripted server. With no script for /tiles they fall to the GET
        // branch of the fallback and get 404.
        settings.tiles = server.url(u"/tiles/{z}/{x}/{y}.png"_s);
        settings.webMap = u"https://maps.example.com/"_s;
        services = new Services(std::move(store), std::move(session), settings);
        // Answers any path a test did not script. Reads get 404 and writes get 503. Several tests
        // rely on the 503 to leave their writes waiting in the outbox, where queued() can inspect
        // them.
        server.setFallback([](const ReceivedRequest& r) {
            return r.method == "GET" ? ScriptedReply::json(404, {{u"message"_s, u"Introuvable"_s}})
                                     : ScriptedReply::json(503, {{u"message"_s, u"Serveur occupé"_s}});
        });
    }

    ~GpsScreenTest() override
    {
        // root is deleted first because it was built on *services. Pending events then get 20 ms,
        // and the sync service up to 5 s to go idle, before services itself is deleted.
        delete root;
        QTest::qWait(20);
        waitUntil([&] { return !services->syncService().busy(); }, std::chrono::seconds(5));
        delete services;
        // Clears the factory, whose lambda captures this fixture, so it cannot outlive the
        // fixture.
        QuillmarApp::setHomeFactory({});
        Platform::setCurrent(nullptr);
    }

    GpsScreen* show(int tab = 0)
    {
        // The factory must be set before QuillmarApp is constructed, because root->home() is
        // expected to be the GpsScreen it makes. The tab numbers used below are 2 for alerts, 4
        // for rules, 5 for trips and 6 for connections.
        QuillmarApp::setHomeFactory([this](bool, QWidget* parent) -> QWidget* { return new GpsScreen(*services, parent); });
        root = new QuillmarApp(*services);
        root->resize(1400, 900);
        root->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root));
        auto* screen = qobject_cast<GpsScreen*>(root->home());
        if (tab != 0)
            screen->showTab(tab);
        return screen;
    }

    FormDialog* form()
    {
        // A missing dialog fails through EXPECT_NE, which is not fatal, so callers still get
        // nullptr back.
        FormDialog* dialog = waitForForm(root);
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    void submit(FormDialog* dialog) { EXPECT_TRUE(submitForm(root, dialog)); }
    // Text of the newest "snack" label, or an empty string when no notice has been shown.
    QString notice()
    {
        const auto labels = root->findChildren<QLabel*>(u"snack"_s);
        return labels.isEmpty() ? QString() : labels.last()->text();
    }
    // The writes waiting in the store's outbox, in the order they were queued.
    QList<OutboxItem> queued() { return services->store().outboxAll(); }
};

TEST_F(GpsScreenTest, TheMapShowsOnlyTheNewestAnswer)
{
    // The first read answers late with car 1; the second at once with car 2.
    server.queue(u"/api/v1/agency/gps.php"_s,
                 ScriptedReply::json(positions({entry(1, 31.6, -8.0, u"moving"_s)})).after(std::chrono::milliseconds(700)));
    // Replies are consumed in queue order. The first read gets the reply delayed by 700 ms, and
    // the reload gets this one at once.
    server.queue(u"/api/v1/agency/gps.php"_s, ScriptedReply::json(positions({entry(2, 33.5, -7.6, u"stopped"_s)})));
    auto* view = qobject_cast<MapView*>(show()->view());
    ASSERT_NE(view, nullptr);
    // The reload is issued only after the first request is in flight, so two reads overlap.
    ASSERT_TRUE(waitUntil([&] { return server.count(u"/api/v1/agency/gps.php"_s) == 1; }));
    view->reload();
    ASSERT_TRUE(waitUntil([&] { return view->located().size() == 1; }));
    EXPECT_EQ(view->located().first().value(u"car_id"_s).toInt(), 2);
    // 900 ms is past the 700 ms delay, so the stale car 1 answer has arrived by now. Car 2 must
    // still be the only car shown.
    QTest::qWait(900); // the late answer arrives, and is dropped
    EXPECT_EQ(view->located().first().value(u"car_id"_s).toInt(), 2);
    EXPECT_EQ(view->map()->markers().size(), 1);
    // The map refreshes itself every 30 s while the page is open.
    EXPECT_EQ(view->timer()->interval(), 30000);
    EXPECT_TRUE(view->timer()->isActive());
}

TEST_F(GpsScreenTest, FirstFitMarkersAndTheCardOfTheSelectedCar)
{
    // Of the four rows, car 3 has no lng and car 4 has a latitude of 95, beyond the map. Only cars
    // 1 and 2 can become markers.
    server.on(u"/api/v1/agency/gps.php"_s,
              ScriptedReply::json(positions({entry(1, 31.6295, -7.9811, u"moving"_s, {{u"speed_kmh"_s, u"62.6"_s}, {u"mileage"_s, 45210}}),
                                             entry(2, 33.5731, -7.5898, u"moving"_s, {{u"engine_blocked"_s, true}}),
                                             QJsonObject{{u"car_id"_s, 3}, {u"lat"_s, 31.0}, {u"status"_s, u"moving"_s}},
                                             entry(4, 95.0, -7.0, u"stopped"_s)})));
    auto* view = qobject_cast<MapView*>(show()->view());
    // Waits for the first fit, which the test detects by the zoom leaving 5.
    ASSERT_TRUE(waitUntil([&] { return view->fitted() && view->map()->camera().zoom != 5; }));
    // No marker without both coordinates, nor for a latitude off the map.
    ASSERT_EQ(view->map()->markers().size(), 2);
    EXPECT_EQ(view->map()->markers()[1].color, QColor(u"#DC2626"_s)) << "blocked wins over moving";
    const mercator::Camera fitted = view->map()->camera();
    EXPECT_LE(fitted.zoom, 15);
    for (const MapMarker& m : view->map()->markers()) {
        const QPointF at = view->map()->screenOf(m.at);
        // After the fit, every marker lies at least 59 px inside the map's edges.
        EXPECT_TRUE(QRectF(view->map()->rect()).adjusted(59, 59, -59, -59).contains(at));
    }

    EXPECT_FALSE(view->card()->isVisible());
    // A click on car 1's marker selects it and opens the card.
    QTest::mouseClick(view->map(), Qt::LeftButton, {}, view->map()->screenOf(view->map()->markers()[0].at).toPoint());
    ASSERT_TRUE(view->card()->isVisible());
    // The string speed "62.6" is rounded to 63. An age of 30 s reads as "À l'instant". The mileage
    // 45210 is grouped with a narrow no-break space.
    EXPECT_EQ(view->findChild<Text*>(u"cardSpeed"_s)->text(), u"63\u00A0km/h  ·  À l'instant"_s);
    EXPECT_TRUE(view->findChild<Text*>(u"cardMileage"_s)->text().contains(u"45\u202F210\u00A0km"_s));
    // Car 1 has no engine_blocked, so only blocking is offered.
    EXPECT_TRUE(view->findChild<QPushButton*>(u"blockButton"_s)->isVisible());
    EXPECT_FALSE(view->findChild<QPushButton*>(u"unblockButton"_s)->isVisible());

    // The selection stays across a refresh while its car is in the list; the camera does not move again.
    view->map()->panBy({200, 0});
    const mercator::Camera moved = view->map()->camera();
    const int reads = server.count(u"/api/v1/agency/gps.php"_s);
    view->reload();
    ASSERT_TRUE(waitUntil([&] { return server.count(u"/api/v1/agency/gps.php"_s) > reads; }));
    QTest::qWait(100);
    EXPECT_EQ(view->selected()->value(u"car_id"_s).toInt(), 1);
    EXPECT_EQ(view->map()->camera(), moved);

    // The web map at its point, written from the numbers.
    view->findChild<QPushButton*>(u"openMapsButton"_s)->click();
    ASSERT_EQ(platform.opened.size(), 1);
    EXPECT_EQ(platform.opened.first(), u"https://maps.example.com/?q=31.629500%2C-7.981100"_s);

    // A click on the map elsewhere clears the selection.
    QTest::mouseClick(view->map(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(view->card()->isVisible());
}

TEST_F(GpsScreenTest, BlockingIsSentAtOnceWithItsReasonAndTheMapReadsAgain)
{
    server.on(u"/api/v1/agency/gps.php"_s, ScriptedReply::json(positions({entry(5, 31.6, -8.0, u"moving"_s, {{u"speed_kmh"_s, 6}})})));
    server.on(u"/api/v1/agency/gps_commands.php"_s, ScriptedReply::json(201, {{u"id"_s, 1}, {u"status"_s, u"executee"_s}}));
    auto* view = qobject_cast<MapView*>(show()->view());
    ASSERT_TRUE(waitUntil([&] { return view->located().size() == 1; }));
    const QJsonObject car = view->located().first();

    // true asks for a block. Car 5 is moving at 6 km/h, so the form subtitle carries the danger
    // warning.
    launch(view, engineCommand(view, car, true));
    FormDialog* dialog = form();
    EXPECT_EQ(dialog->findChild<QLabel*>(u"formSubtitle"_s)->text(),
              u"Dacia Logan 5-A-6 roule à 6 km/h : couper le moteur en marche est dangereux."_s);
    dialog->setText(u"reason"_s, u"Loyer impayé"_s);
    const int reads = server.count(u"/api/v1/agency/gps.php"_s);
    submit(dialog);
    ASSERT_TRUE(waitUntil([&] { return server.count(u"/api/v1/agency/gps_commands.php"_s) == 1; }));
    // The body holds exactly car_id, action and reason, and nothing else.
    const QJsonObject body = server.requestsTo(u"/api/v1/agency/gps_commands.php"_s).first().json();
    EXPECT_EQ(body, (QJsonObject{{u"car_id"_s, 5}, {u"action"_s, u"block"_s}, {u"reason"_s, u"Loyer impayé"_s}}));
    // The 201 reply is taken at once and the outbox stays empty.
    EXPECT_TRUE(queued().isEmpty()) << "a command is never queued";
    // A successful command triggers a fresh read of positions.
    ASSERT_TRUE(waitUntil([&] { return server.count(u"/api/v1/agency/gps.php"_s) > reads; }));
    EXPECT_EQ(notice(), u"Commande de blocage envoyée."_s);

    // Offline: refused at once, nothing sent.
    services->session().markOnline(false);
    // Starts as true, so the wait below can only pass once the unblock call has returned false.
    bool sent = true;
    launch(view, [](QWidget* w, QJsonObject car, bool* sent) -> QCoro::Task<> { *sent = co_await engineCommand(w, car, false); }(view, car, &sent));
    ASSERT_TRUE(waitUntil([&] { return !sent; }));
    // Offline, the command fails before any request, and the count of command posts stays at one.
    EXPECT_EQ(notice(), u"Cette commande demande une connexion Internet."_s);
    EXPECT_EQ(server.count(u"/api/v1/agency/gps_commands.php"_s), 1);
}

TEST_F(GpsScreenTest, TripsAreReadForTheChosenCarAndPeriod)
{
    server.on(u"/api/v1/agency/gps.php"_s, ScriptedReply::json(positions({entry(7, 31.6, -8.0, u"stopped"_s)})));
    // Only the first trip has an end point, and the answer carries no summary.
    server.on(u"/api/v1/agency/gps_trips.php"_s,
              ScriptedReply::json({{u"data"_s, QJsonArray{QJsonObject{{u"start"_s, u"10/03 08:00"_s}, {u"end"_s, u"10/03 08:40"_s},
                                                                     {u"distance_km"_s, 31.5}, {u"end_lat"_s, 31.6}, {u"end_lng"_s, -8.0}},
                                                         QJsonObject{{u"start"_s, u"10/03 10:00"_s}, {u"end"_s, u"10/03 10:20"_s},
                                                                     {u"distance_km"_s, 12}}}}}));
    auto* trips = qobject_cast<TripsView*>(show(5)->view());
    ASSERT_NE(trips, nullptr);
    ASSERT_TRUE(waitUntil([&] { return trips->cars()->count() == 1; }));
    // Until a car is chosen, the page shows its empty state and requests no trips.
    EXPECT_TRUE(trips->findChild<QWidget*>(u"noCarState"_s)->isVisible());
    EXPECT_EQ(server.count(u"/api/v1/agency/gps_trips.php"_s), 0);

    trips->chooseCar(u"7"_s);
    ASSERT_TRUE(waitUntil([&] { return trips->findChild<Text*>(u"tripsHeader"_s) != nullptr; }));
    // No summary: 0 km and the number of trips received.
    EXPECT_EQ(trips->findChild<Text*>(u"tripsHeader"_s)->text(), u"Distance totale : 0\u00A0km  ·  2 trajets"_s);
    // A map button appears only for the trip that has end_lat and end_lng.
    EXPECT_EQ(trips->findChildren<QWidget*>(u"tripMapButton"_s).size(), 1);
    const auto first = server.requestsTo(u"/api/v1/agency/gps_trips.php"_s).last().queryItems();

    // Moves only the end of the period back one day. That alone must trigger a new read.
    trips->setPeriod(trips->from(), trips->to().addDays(-1));
    ASSERT_TRUE(waitUntil([&] { return server.count(u"/api/v1/agency/gps_trips.php"_s) == 2; }));
    const auto second = server.requestsTo(u"/api/v1/agency/gps_trips.php"_s).last().queryItems();
    // The car and the unchanged start keep their values and positions. Only the third item, the
    // end date in yyyy-MM-dd, differs.
    EXPECT_EQ(first[0], second[0]);
    EXPECT_EQ(first[1], second[1]);
    EXPECT_EQ(second[0], (std::pair{u"car_id"_s, u"7"_s}));
    EXPECT_EQ(second[2].second, trips->to().toString(u"yyyy-MM-dd"_s));
    EXPECT_NE(first[2], second[2]);
}

TEST_F(GpsScreenTest, AlertsFilterAndMarkAllReadUpToTheNewestRead)
{
    // The all-alerts answer has ids 41, 40 and 42, all unread. With filter=critical it has only id
    // 41.
    server.on(u"/api/v1/agency/gps_alerts.php"_s, [](const ReceivedRequest& r) {
        if (r.method != "GET") // the marking stays queued: the server is busy
            return ScriptedReply::json(503, {{u"message"_s, u"Serveur occupé"_s}});
        const bool critical = r.query.contains(u"filter=critical"_s);
        QJsonArray rows{QJsonObject{{u"id"_s, 41}, {u"car"_s, u"Dacia Logan"_s}, {u"alert_type"_s, u"speed"_s}, {u"severity"_s, u"critical"_s},
                                    {u"is_read"_s, false}, {u"message"_s, u"134 km/h"_s}}};
        if (!critical) {
            rows.append(QJsonObject{{u"id"_s, 40}, {u"car"_s, u"Kia Picanto"_s}, {u"alert_type"_s, u"night_movement"_s},
                                    {u"severity"_s, u"warning"_s}, {u"is_read"_s, false}});
            rows.append(QJsonObject{{u"id"_s, 42},
                                    {u"car"_s, u"Kia Picanto"_s},
                                    {u"alert_type"_s, u"closed_movement"_s},
                                    {u"severity"_s, u"warning"_s},
                                    {u"is_read"_s, false}});
        }
        return ScriptedReply::json({{u"data"_s, rows}});
    });
    auto* alerts = qobject_cast<AlertsView*>(show(2)->view());
    ASSERT_TRUE(waitUntil([&] { return alerts->list()->model()->rowCount() == 3; }));
    // Critical and unread: only "Critique".
    EXPECT_EQ(alerts->list()->model()->cellAt(alerts->list()->model()->index(0, 3)).pillText, u"Critique"_s);
    EXPECT_EQ(alerts->list()->model()->cellAt(alerts->list()->model()->index(1, 3)).pillText, u"Non lue"_s);

    alerts->setFilter(u"critical"_s);
    ASSERT_TRUE(waitUntil([&] { return alerts->list()->model()->rowCount() == 1; }));
    // Each filter gets its own list id, here "alerts-critical".
    EXPECT_EQ(alerts->list()->config().id, u"alerts-critical"_s);
    EXPECT_EQ(server.requestsTo(u"/api/v1/agency/gps_alerts.php"_s).last().queryItems().first(),
              (std::pair{u"filter"_s, u"critical"_s}));
    auto* button = alerts->list()->findChild<QPushButton*>(u"markAllReadButton"_s);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());

    // With the filter on, the newest alert read of all, not the newest shown.
    ASSERT_TRUE(await(alerts->markAllRead()));
    ASSERT_EQ(queued().size(), 1);
    EXPECT_EQ(queued().first().kind, u"gps.alerts_read"_s);
    EXPECT_EQ(queued().first().path, u"/agency/gps_alerts.php?action=mark_read_all"_s);
    // Queued because the server answers writes with 503.
    EXPECT_EQ(queued().first().body, (QJsonObject{{u"up_to_id"_s, 42}}));
    // Read at once here, and nothing left to mark: the button says so.
    ASSERT_TRUE(waitUntil([&] { return !button->isEnabled(); }));
    EXPECT_EQ(button->toolTip(), u"Aucune alerte non lue"_s);
    alerts->setFilter(u"all"_s);
    ASSERT_TRUE(waitUntil([&] { return alerts->list()->model()->rowCount() == 3; }));
    // The server still sends is_read false, yet the local marking up to 42 clears the unread pill.
    EXPECT_EQ(alerts->list()->model()->cellAt(alerts->list()->model()->index(1, 3)).pillText, QString());
    EXPECT_FALSE(alerts->list()->findChild<QPushButton*>(u"markAllReadButton"_s)->isEnabled());
}

TEST_F(GpsScreenTest, RuleFormsSendWhatTheServerReads)
{
    // The answer has no night_alert_end, and the start carries seconds.
    const QJsonObject answer{{u"agency_settings"_s, QJsonObject{{u"default_speed_limit"_s, 120}, {u"night_alert_enabled"_s, true},
                                                                      {u"night_alert_start"_s, u"22:00:00"_s}}},
                                   {u"cars"_s, QJsonArray{QJsonObject{{u"id"_s, 9}, {u"car"_s, u"Dacia Duster"_s},
                                                                      {u"registration_number"_s, u"51446-W-48"_s},
                                                                      {u"geofence_radius_km"_s, 30}, {u"geofence_lat"_s, 31.6295},
                                                                      {u"geofence_lng"_s, -7.9811}}}}};
    // Saves stay queued: the server is busy for writes.
    server.on(u"/api/v1/agency/gps_rules.php"_s, [answer](const ReceivedRequest& r) {
        return r.method == "GET" ? ScriptedReply::json(answer) : ScriptedReply::json(503, {{u"message"_s, u"Serveur occupé"_s}});
    });
    auto* rules = qobject_cast<RulesView*>(show(4)->view());
    ASSERT_TRUE(waitUntil([&] { return rules->findChild<Text*>(u"agencyRulesLine"_s) != nullptr; }));
    // The seconds are dropped from the start, and the missing end shows as 05:00.
    EXPECT_EQ(rules->findChild<Text*>(u"agencyRulesLine"_s)->text(),
              u"Limite de vitesse par défaut : 120\u00A0km/h   ·   Alerte de nuit : 22:00 → 05:00"_s);

    launch(rules, rules->editAgency(rules->rules()->loaded()->data.value(u"agency_settings"_s).toObject()));
    FormDialog* agency = form();
    EXPECT_EQ(agency->text(u"night_alert_start"_s), u"22:00"_s);
    EXPECT_EQ(agency->text(u"night_alert_end"_s), u"05:00"_s);
    // "0" in the form is sent as the JSON boolean false.
    agency->setText(u"night_alert_enabled"_s, u"0"_s);
    submit(agency);
    ASSERT_TRUE(waitUntil([&] { return queued().size() == 1; }));
    EXPECT_EQ(queued()[0].body.value(u"night_alert_enabled"_s), QJsonValue(false));

    QJsonObject car = rules->rules()->loaded()->data.value(u"cars"_s).toArray().first().toObject();
    launch(rules, rules->editCar(car));
    FormDialog* carForm = form();
    EXPECT_EQ(carForm->text(u"geofence_lng"_s), u"-7.9811"_s);
    // Rejected by the form's validation, while the six-decimal -7.981134 below is accepted.
    carForm->setText(u"geofence_lng"_s, u"-7.98113456"_s);
    carForm->submit();
    EXPECT_NE(root->findChild<FormDialog*>(u"formDialog"_s), nullptr) << "seven decimals keep the form open";
    carForm->setText(u"geofence_lng"_s, u"-7.981134"_s);
    // An emptied radius is sent as null, not left out.
    carForm->setText(u"geofence_radius_km"_s, u""_s);
    submit(carForm);
    ASSERT_TRUE(waitUntil([&] { return queued().size() == 2; }));
    const OutboxItem saved = queued()[1];
    // The car id goes in the query, and the label names the car from its "car" field.
    EXPECT_EQ(saved.path, u"/agency/gps_rules.php?action=save_car_rules&car_id=9"_s);
    EXPECT_EQ(saved.label, u"Règles GPS — Dacia Duster"_s);
    EXPECT_TRUE(saved.body.value(u"geofence_radius_km"_s).isNull());
    // The longitude is sent as the string typed, not as a number.
    EXPECT_EQ(saved.body.value(u"geofence_lng"_s), QJsonValue(u"-7.981134"_s));
}

TEST_F(GpsScreenTest, ConnectionFormsKeepThePasswordOutOfLabelsAndUnchangedWhenEmpty)
{
    const QJsonObject row{{u"id"_s, 3}, {u"name"_s, u"Serveur principal"_s}, {u"gps_provider"_s, u"generic"_s},
                          {u"url"_s, u"https://gps.example.ma"_s}, {u"email"_s, u"flotte"_s}};
    server.on(u"/api/v1/agency/gps_config.php"_s, [row](const ReceivedRequest& r) {
        return r.method == "GET" ? ScriptedReply::json({{u"data"_s, QJsonArray{row}}})
                                 : ScriptedReply::json(503, {{u"message"_s, u"Serveur occupé"_s}});
    });
    auto* list = qobject_cast<DataListScreen*>(show(6)->view());
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 1; }));
    // Column 1 shows the provider "generic" under its readable name.
    EXPECT_EQ(list->model()->cellAt(list->model()->index(0, 1)).text.main.text, u"API générique (REST)"_s);

    launch(list, runWrite(list, connectionUpdateOp(), row));
    FormDialog* edit = form();
    // The stored password is never put back in the edit form.
    EXPECT_EQ(edit->text(u"traccar_password"_s), QString());
    edit->setText(u"name"_s, u"Serveur GPS"_s);
    submit(edit);
    ASSERT_TRUE(waitUntil([&] { return queued().size() == 1; }));
    // An empty password field is left out of the body, so the stored one stays as it is. The
    // update goes as PATCH.
    EXPECT_FALSE(queued()[0].body.contains(u"traccar_password"_s));
    EXPECT_EQ(queued()[0].method, u"PATCH"_s);

    launch(list, runWrite(list, connectionCreateOp()));
    FormDialog* create = form();
    create->setText(u"name"_s, u"Nouveau"_s);
    create->setText(u"traccar_url"_s, u"https://gps2.example.ma"_s);
    create->setText(u"traccar_password"_s, u"s3cret-pass"_s);
    submit(create);
    // The create form closes as soon as it is submitted, before its write has been queued.
    ASSERT_EQ(root->findChild<FormDialog*>(u"formDialog"_s), nullptr);
    ASSERT_TRUE(waitUntil([&] { return queued().size() == 2; }));
    // The body names the provider "traccar", which this form never set.
    EXPECT_EQ(queued()[1].body.value(u"gps_provider"_s), QJsonValue(u"traccar"_s));
    // No outbox label, the text the user sees for a waiting write, may contain the password.
    for (const OutboxItem& item : queued())
        EXPECT_FALSE(item.label.contains(u"s3cret"_s));
}

} // namespace
} // namespace quillmar
