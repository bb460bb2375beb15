// Stand-in server, end to end: the tracked fleet, its trips, rules and alerts,
// engine commands, tracking-server connections and the generated map tiles.
#include "server_fixture.h"

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

namespace {

// Today's date as "YYYY-MM-DD", which sorts and compares like the contract dates sent by the
// server.
QString todayIso()
{
    return QDate::currentDate().toString(Qt::ISODate);
}

qint64 localAt(int hour, int minute)
{
    // The moment is built in UTC and one hour is taken off; localAt(11, 20) gives 10:20 UTC, which
    // is 11:20 at UTC+1.
    return QDateTime(QDate(2026, 3, 10), QTime(hour, minute), Qt::UTC).toSecsSinceEpoch() - 3600;
}

// Adds fleet, clock and pin helpers, and unpins the clock after each test.
class GpsTest : public ServerTest {
protected:
    // Every row of the fleet as answered for the current clock; the first test shows that the page
    // size is ignored.
    static QJsonArray positions()
    {
        return get(u"/agency/gps.php"_s).json.value(u"data"_s).toArray();
    }

    // A linear scan of the fleet; an empty object means the car has no row, for example once its
    // tracker has been unbound.
    static QJsonObject positionOf(qint64 carId)
    {
        for (const QJsonValue v : positions())
            if (v.toObject().value(u"car_id"_s).toInteger() == carId)
                return v.toObject();
        return {};
    }

    /// Seconds since 1970 of a local (UTC+1) time on 2026-03-10.
    /// Tracked cars that no earlier test has pinned or commanded.
    static qint64 freshTrackedCar()
    {
        // The set is static, so it lasts for the whole test run: each call uses up one car, and no
        // two tests receive the same one.
        static QSet<qint64> used;
        for (const QJsonValue v : positions()) {
            const QJsonObject e = v.toObject();
            const qint64 id = e.value(u"car_id"_s).toInteger();
            // Only cars with a position and not offline are handed out, so pinning their state has
            // a visible effect.
            if (e.contains(u"lat"_s) && e.value(u"status"_s).toString() != QLatin1String("offline") && !used.contains(id)) {
                used.insert(id);
                return id;
            }
        }
        // 0 means no unused tracked car is left; callers assert against it.
        return 0;
    }
    void TearDown() override
    {
        // A null "at" unpins the server's GPS clock, so later tests see the normal clock again.
        // This is done before the fixture's own teardown.
        server().control("POST", u"/control/gps_clock"_s, {{u"at"_s, QJsonValue()}});
        ServerTest::TearDown();
    }
    static void pinClock(qint64 at) { server().control("POST", u"/control/gps_clock"_s, {{u"at"_s, at}}); }
    // The state is taken by value so car_id can be added without touching the caller's object. The
    // ASSERT only ends this helper, not the test that called it.
    static void pinCar(qint64 car, QJsonObject state)
    {
        state.insert(u"car_id"_s, car);
        ASSERT_EQ(server().control("POST", u"/control/gps_pin"_s, state).status, 200);
    }
    /// The car's alerts of one type, newest first; only those raised at `at` ("10/03/2026 23:30") when given.
    static QJsonArray alertsOf(qint64 car, const QString& type, const QString& at = {})
    {
        // Alerts are fetched with one filter and up to 500 rows, then kept only for this car, and,
        // when at is given, for that exact created_at text, for example "10/03/2026 02:00".
        QJsonArray out;
        for (const QJsonValue v : get(u"/agency/gps_alerts.php?filter=%1&per_page=500"_s.arg(type)).json.value(u"data"_s).toArray())
            if (v.toObject().value(u"car_id"_s).toInteger() == car
                && (at.isEmpty() || v.toObject().value(u"created_at"_s).toString() == at))
                out.append(v);
        return out;
    }
};

} // namespace

TEST_F(GpsTest, TheFleetIsTheSameForOneClockAndEveryCarIsAnsweredAtOnce)
{
    // With the clock pinned, the fleet must come out identical on every read.
    pinClock(localAt(11, 20));
    const HttpAnswer first = get(u"/agency/gps.php?per_page=5"_s);
    ASSERT_EQ(first.status, 200);
    const QJsonArray rows = first.json.value(u"data"_s).toArray();
    EXPECT_EQ(rows.size(), 30) << "all rows, whatever the page size asked";
    EXPECT_EQ(first.json.value(u"meta"_s).toObject().value(u"last_page"_s).toInt(), 1);
    // A second read at the same clock, without per_page, returns the same rows.
    EXPECT_EQ(get(u"/agency/gps.php"_s).json.value(u"data"_s), first.json.value(u"data"_s));

    int moving = 0, offline = 0, never = 0;
    for (const QJsonValue v : rows) {
        const QJsonObject e = v.toObject();
        const QString status = e.value(u"status"_s).toString();
        // A car that has never sent a position has no lat and a null age; it is counted and the
        // coordinate checks are skipped.
        if (!e.contains(u"lat"_s)) {
            ++never;
            EXPECT_TRUE(e.value(u"age_seconds"_s).isNull());
            continue;
        }
        // These bounds check that every reported position lies in one area: latitude above 27 and
        // longitude below -1.
        EXPECT_GT(e.value(u"lat"_s).toDouble(), 27.0);
        EXPECT_LT(e.value(u"lng"_s).toDouble(), -1.0);
        if (status == QLatin1String("moving")) {
            ++moving;
            EXPECT_GE(e.value(u"speed_kmh"_s).toInt(), 30);
            EXPECT_LE(e.value(u"speed_kmh"_s).toInt(), 130);
        } else if (status == QLatin1String("offline")) {
            ++offline;
            // An offline car's last position is at least three hours old, that is 10800 seconds.
            EXPECT_GE(e.value(u"age_seconds"_s).toInteger(), 3 * 3600);
        }
    }
    EXPECT_EQ(never, 1);
    EXPECT_EQ(offline, 2);
    EXPECT_GT(moving, 0);

    // Five minutes later the positions differ, so the answer follows the clock.
    pinClock(localAt(11, 25));
    EXPECT_NE(get(u"/agency/gps.php"_s).json.value(u"data"_s), first.json.value(u"data"_s)) << "the cars move on";
}

TEST_F(GpsTest, BlockingAMovingCarStopsItUntilItIsRestored)
{
    const qint64 car = freshTrackedCar();
    ASSERT_NE(car, 0);
    // The pin gives a known speed of 84, which must come back after the engine is restored.
    pinCar(car, {{u"status"_s, u"moving"_s}, {u"speed_kmh"_s, 84}});
    ASSERT_EQ(positionOf(car).value(u"speed_kmh"_s).toInt(), 84);

    // Without a reason the block is refused, and the answer names the field at fault.
    const HttpAnswer noReason = send("POST", u"/agency/gps_commands.php"_s, {{u"car_id"_s, car}, {u"action"_s, u"block"_s}});
    EXPECT_EQ(noReason.status, 422);
    EXPECT_EQ(noReason.json.value(u"field"_s).toString(), u"reason"_s);

    const HttpAnswer blocked = send("POST", u"/agency/gps_commands.php"_s,
                                    {{u"car_id"_s, car}, {u"action"_s, u"block"_s}, {u"reason"_s, u"Vol signalé"_s}}, newKey());
    ASSERT_EQ(blocked.status, 201) << blocked.body.toStdString();
    // While blocked, the car reads speed 0 and status stopped, whatever its pinned speed.
    QJsonObject now = positionOf(car);
    EXPECT_TRUE(now.value(u"engine_blocked"_s).toBool());
    EXPECT_EQ(now.value(u"speed_kmh"_s).toInt(), 0);
    EXPECT_EQ(now.value(u"status"_s).toString(), u"stopped"_s);

    // The first row is the newest command, the block just sent; the action "block" is stored as
    // the engineStop type.
    const QJsonObject last = get(u"/agency/gps_commands.php"_s).json.value(u"data"_s).toArray().first().toObject();
    EXPECT_EQ(last.value(u"command_type"_s).toString(), u"engineStop"_s);
    EXPECT_EQ(last.value(u"reason"_s).toString(), u"Vol signalé"_s);
    EXPECT_EQ(last.value(u"sent_by_email"_s).toString(), u"gerant@atlas-location.ma"_s);

    // Unblocking is accepted with an empty reason, so only blocking requires one.
    ASSERT_EQ(send("POST", u"/agency/gps_commands.php"_s, {{u"car_id"_s, car}, {u"action"_s, u"unblock"_s}, {u"reason"_s, u""_s}})
                  .status,
              201);
    now = positionOf(car);
    EXPECT_FALSE(now.value(u"engine_blocked"_s).toBool());
    // Once restored, the car takes back the pinned speed of 84.
    EXPECT_EQ(now.value(u"speed_kmh"_s).toInt(), 84);
    // Clearing the pin lets the car return to its generated movement for later tests.
    server().control("POST", u"/control/gps_pin"_s, {{u"car_id"_s, car}, {u"clear"_s, true}});
}

TEST_F(GpsTest, TheNightWindowMayCrossMidnight)
{
    struct Case {
        const char* start;
        const char* end;
        int hour, minute;
        bool alert;
    };
    // In each case the night window is checked at one local moment; the end time itself counts as
    // outside.
    const Case cases[] = {
        {"22:00", "06:00", 23, 30, true},  // after the start, before midnight
        {"22:00", "06:00", 2, 0, true},    // after midnight
        {"22:00", "06:00", 6, 0, false},   // the end is outside
        {"22:00", "06:00", 12, 0, false},
        {"01:00", "05:00", 23, 45, false}, // a window within one night
        {"01:00", "05:00", 3, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(u"%1→%2 at %3:%4"_s.arg(QLatin1String(k.start), QLatin1String(k.end)).arg(k.hour).arg(k.minute).toStdString());
        // A speed limit of 200 keeps the 50 km/h pinned below from raising speed alerts, so only
        // night alerts are looked at.
        ASSERT_EQ(send("POST", u"/agency/gps_rules.php?action=save_agency_settings"_s,
                       {{u"default_speed_limit"_s, u"200"_s}, {u"night_alert_enabled"_s, true},
                        {u"night_alert_start"_s, QLatin1String(k.start)}, {u"night_alert_end"_s, QLatin1String(k.end)}})
                      .status,
                  200);
        // Each case uses a new car, so a night alert left over from an earlier case is never
        // counted.
        const qint64 car = freshTrackedCar();
        ASSERT_NE(car, 0);
        pinCar(car, {{u"status"_s, u"moving"_s}, {u"speed_kmh"_s, 50}});
        pinClock(localAt(k.hour, k.minute));
        // Hour and minute are padded to two digits to match created_at; 2 and 0 give "10/03/2026
        // 02:00".
        const QString at = u"10/03/2026 %1:%2"_s.arg(k.hour, 2, 10, QLatin1Char('0')).arg(k.minute, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(alertsOf(car, u"night_movement"_s, at).size(), k.alert ? 1 : 0);
    }
    // The settings now hold the last case's window, and its start comes back with seconds added.
    const QJsonObject settings = get(u"/agency/gps_rules.php"_s).json.value(u"agency_settings"_s).toObject();
    EXPECT_EQ(settings.value(u"night_alert_start"_s).toString(), u"01:00:00"_s);
    // Restores the settings the other tests rely on: a limit of 120 and night alerts off.
    send("POST", u"/agency/gps_rules.php?action=save_agency_settings"_s,
         {{u"default_speed_limit"_s, u"120"_s}, {u"night_alert_enabled"_s, false}});
}

TEST_F(GpsTest, MarkingAllAsReadStopsAtTheNewestAlertSeen)
{
    // A moment of its own, so that no earlier alert of these cars is that recent.
    pinClock(localAt(15, 0) + 30 * 86400);
    const qint64 car = freshTrackedCar();
    ASSERT_NE(car, 0);
    pinCar(car, {{u"status"_s, u"moving"_s}, {u"speed_kmh"_s, 190}});
    // newest_id is the newest alert the user has seen at this point; the 190 km/h alert of the
    // first car is among those marked read below.
    const QJsonObject seen = get(u"/agency/gps_alerts.php?filter=unread"_s).json;
    const qint64 newest = seen.value(u"summary"_s).toObject().value(u"newest_id"_s).toInteger();
    const QJsonObject raised = alertsOf(car, u"speed"_s).first().toObject();
    // 190 km/h gives a critical alert, and the message quotes the speed.
    EXPECT_TRUE(raised.value(u"message"_s).toString().contains(u"190 km/h"_s));
    EXPECT_EQ(raised.value(u"severity"_s).toString(), u"critical"_s);

    // Another alert comes after the user's last read, before the click reaches the server.
    const qint64 other = freshTrackedCar();
    // This alert is raised after newest was read, so its id is above up_to_id.
    pinCar(other, {{u"status"_s, u"moving"_s}, {u"speed_kmh"_s, 150}});
    ASSERT_TRUE(alertsOf(other, u"speed"_s).first().toObject().value(u"message"_s).toString().contains(u"150 km/h"_s));

    // Marking all as read goes only up to up_to_id, so an alert raised since then stays unread, as
    // the two checks below show.
    ASSERT_EQ(send("POST", u"/agency/gps_alerts.php?action=mark_read_all"_s, {{u"up_to_id"_s, newest}}).status, 200);
    EXPECT_TRUE(alertsOf(car, u"speed"_s).first().toObject().value(u"is_read"_s).toBool());
    EXPECT_FALSE(alertsOf(other, u"speed"_s).first().toObject().value(u"is_read"_s).toBool());

    // An unknown filter name is refused with 400.
    EXPECT_EQ(get(u"/agency/gps_alerts.php?filter=bogus"_s).status, 400);
}

TEST_F(GpsTest, TripsFollowTheContractsOfTheCar)
{
    const QJsonArray contracts = get(u"/agency/contracts.php?status=active&per_page=500"_s).json.value(u"data"_s).toArray();
    qint64 car = 0;
    QString start;
    QSet<qint64> tracked;
    // Offline cars are left out, so the chosen car has recent positions to build trips from.
    for (const QJsonValue v : positions())
        if (v.toObject().value(u"status"_s).toString() != QLatin1String("offline"))
            tracked.insert(v.toObject().value(u"car_id"_s).toInteger());
    for (const QJsonValue v : contracts) {
        const QJsonObject k = v.toObject();
        // The ISO dates compare correctly as strings; a contract begun before today gives a period
        // of at least one full day to search.
        if (tracked.contains(k.value(u"car_id"_s).toInteger()) && k.value(u"start_date"_s).toString() < todayIso()) {
            car = k.value(u"car_id"_s).toInteger();
            start = k.value(u"start_date"_s).toString();
            break;
        }
    }
    ASSERT_NE(car, 0);
    // The trips are requested from the contract's start to today.
    const HttpAnswer answer = get(u"/agency/gps_trips.php?car_id=%1&from=%2&to=%3"_s.arg(car).arg(start, todayIso()));
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    const QJsonArray trips = answer.json.value(u"data"_s).toArray();
    ASSERT_FALSE(trips.isEmpty());
    double total = 0;
    for (const QJsonValue v : trips) {
        total += v.toObject().value(u"distance_km"_s).toDouble();
        // No trip goes faster than 130 km/h, the same top speed seen for moving cars.
        EXPECT_LE(v.toObject().value(u"max_speed_kmh"_s).toInt(), 130);
        EXPECT_TRUE(v.toObject().contains(u"end_lat"_s));
    }
    const QJsonObject summary = answer.json.value(u"summary"_s).toObject();
    EXPECT_EQ(summary.value(u"trip_count"_s).toInt(), trips.size());
    // The summary's total may differ from the sum of the rounded trip distances by up to 0.06 km.
    EXPECT_NEAR(summary.value(u"total_km"_s).toDouble(), total, 0.06);

    // An impossible date, a from after to, and a missing to are each refused with 400.
    for (const QString& bad : {u"car_id=%1&from=2026-02-30&to=2026-03-01"_s, u"car_id=%1&from=2026-03-02&to=2026-03-01"_s,
                               u"car_id=%1&from=2026-03-01"_s})
        EXPECT_EQ(get(u"/agency/gps_trips.php?"_s + bad.arg(car)).status, 400) << bad.toStdString();
}

TEST_F(GpsTest, CarRulesReadZoneCentresExactly)
{
    const qint64 car = positions().first().toObject().value(u"car_id"_s).toInteger();
    const QString path = u"/agency/gps_rules.php?action=save_car_rules&car_id=%1"_s.arg(car);
    struct Case {
        QJsonObject body;
        int status;
        const char* field;
    };
    // All four values are sent as strings; the coordinates have six decimals.
    const QJsonObject good{{u"speed_limit"_s, u"90"_s}, {u"geofence_radius_km"_s, u"25.5"_s},
                           {u"geofence_lat"_s, u"31.629512"_s}, {u"geofence_lng"_s, u"-7.981134"_s}};
    // Returns the good body with one key replaced, so each case breaks a single field.
    const auto with = [&](const char* key, const QJsonValue& v) {
        QJsonObject b = good;
        b.insert(QLatin1String(key), v);
        return b;
    };
    // Only the first case is accepted, so after the loop the stored rules are those of the good
    // body.
    const Case cases[] = {
        {good, 200, ""},
        {with("geofence_lng", u"-7.9811345"_s), 422, "geofence_lng"}, // seven decimals
        {with("geofence_lat", u"86"_s), 422, "geofence_lat"},
        {with("geofence_lng", u"-180.5"_s), 422, "geofence_lng"},
        {with("geofence_lat", QJsonValue()), 422, "geofence_lat"},    // a zone needs its centre
        {with("speed_limit", u"9O"_s), 422, "speed_limit"},
    };
    for (const Case& k : cases) {
        const HttpAnswer a = send("POST", path, k.body);
        EXPECT_EQ(a.status, k.status) << a.body.toStdString();
        // Every refusal must name the field at fault; the good case has no field to check.
        if (k.status == 422) {
            EXPECT_EQ(a.json.value(u"field"_s).toString(), QLatin1String(k.field));
        }
    }
    QJsonObject stored;
    for (const QJsonValue v : get(u"/agency/gps_rules.php"_s).json.value(u"cars"_s).toArray())
        if (v.toObject().value(u"id"_s).toInteger() == car)
            stored = v.toObject();
    // The stored longitude equals the six decimals sent, with nothing lost.
    EXPECT_DOUBLE_EQ(stored.value(u"geofence_lng"_s).toDouble(), -7.981134);
    EXPECT_EQ(stored.value(u"speed_limit"_s).toInt(), 90);

    // Null removes a rule.
    ASSERT_EQ(send("POST", path, {{u"speed_limit"_s, QJsonValue()}, {u"geofence_radius_km"_s, QJsonValue()},
                                  {u"geofence_lat"_s, QJsonValue()}, {u"geofence_lng"_s, QJsonValue()}})
                  .status,
              200);
}

TEST_F(GpsTest, ConnectionsKeepTheirPasswordAndAnUnreachableServerIs502)
{
    const QJsonArray list = get(u"/agency/gps_config.php?action=connections"_s).json.value(u"data"_s).toArray();
    // Two connections are set up, and no row lists a password.
    ASSERT_EQ(list.size(), 2);
    for (const QJsonValue v : list)
        EXPECT_FALSE(v.toObject().contains(u"password"_s));
    const qint64 main = list[0].toObject().value(u"id"_s).toInteger();
    const qint64 dead = list[1].toObject().value(u"id"_s).toInteger();
    EXPECT_TRUE(list[0].toObject().value(u"is_default"_s).toBool());

    const HttpAnswer devices = get(u"/agency/gps_config.php?action=devices&connection_id=%1"_s.arg(main));
    ASSERT_EQ(devices.status, 200);
    // The first connection answers with 40 devices; the second cannot be reached, and the API
    // answers 502 with gps_unreachable.
    EXPECT_EQ(devices.json.value(u"data"_s).toArray().size(), 40);
    const HttpAnswer unreachable = get(u"/agency/gps_config.php?action=devices&connection_id=%1"_s.arg(dead));
    EXPECT_EQ(unreachable.status, 502);
    EXPECT_EQ(unreachable.json.value(u"error"_s).toString(), u"gps_unreachable"_s);

    // A URL without a scheme is refused.
    const HttpAnswer badUrl = send("POST", u"/agency/gps_config.php?action=connections"_s,
                                   {{u"name"_s, u"Essai"_s}, {u"traccar_url"_s, u"gps.example.ma"_s}});
    EXPECT_EQ(badUrl.status, 422);
    const HttpAnswer created = send("POST", u"/agency/gps_config.php?action=connections"_s,
                                    {{u"name"_s, u"Essai"_s}, {u"traccar_url"_s, u"https://gps.example.ma"_s},
                                     {u"traccar_password"_s, u"s3cret"_s}});
    ASSERT_EQ(created.status, 201);
    const qint64 id = created.json.value(u"id"_s).toInteger();

    // Binding a car to a tracker of the new server, then unbinding it.
    const qint64 car = availableCar().value(u"id"_s).toInteger();
    // Binding device 7 of the new connection puts the car into the fleet list.
    ASSERT_EQ(send("PATCH", u"/agency/gps_config.php?action=assign_device"_s,
                   {{u"car_id"_s, car}, {u"connection_id"_s, id}, {u"device_id"_s, 7}})
                  .status,
              200);
    EXPECT_FALSE(positionOf(car).isEmpty());
    // Binding to the unreachable connection fails with 502.
    EXPECT_EQ(send("PATCH", u"/agency/gps_config.php?action=assign_device"_s,
                   {{u"car_id"_s, car}, {u"connection_id"_s, dead}, {u"device_id"_s, 1}})
                  .status,
              502);
    // Connection 0 and device 0 unbind the car, which then disappears from the fleet.
    ASSERT_EQ(send("PATCH", u"/agency/gps_config.php?action=assign_device"_s,
                   {{u"car_id"_s, car}, {u"connection_id"_s, 0}, {u"device_id"_s, 0}})
                  .status,
              200);
    EXPECT_TRUE(positionOf(car).isEmpty());
    // Deleting the new connection brings the list back to the two it started with.
    EXPECT_EQ(send("DELETE", u"/agency/gps_config.php?action=connection&id=%1"_s.arg(id), {}).status, 200);
    EXPECT_EQ(get(u"/agency/gps_config.php?action=connections"_s).json.value(u"data"_s).toArray().size(), 2);
}

TEST_F(GpsTest, TilesAreServedWithoutAToken)
{
    // No Authorization header is sent; the tile must be served anyway, and its body starts with
    // the PNG signature.
    const HttpAnswer tile = httpRequest(server().url(), "GET", u"/tiles/12/2006/1681.png"_s);
    ASSERT_EQ(tile.status, 200);
    EXPECT_TRUE(tile.body.startsWith("\x89PNG"));
    // Zoom 20, column 4 at zoom 2, and a path that is not numeric all give 404.
    for (const QString& bad : {u"/tiles/20/0/0.png"_s, u"/tiles/2/4/0.png"_s, u"/tiles/a/b/c.png"_s})
        EXPECT_EQ(httpRequest(server().url(), "GET", bad).status, 404) << bad.toStdString();
}

} // namespace quillmar::server_tests
