// The GPS page: the map over the stand-in server's own tiles (fetched once
// from a stand-in started for the purpose) with a selected car, the trips of
// a car and the alerts list.
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>

#include "app_scope.h"
#include "core/map_tiles.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/store.h"
#include "screenshots.h"
#include "services.h"
#include "ui/screens/gps/gps_screen.h"
#include "ui/screens/gps/map_widget.h"
#include "ui/screens/list/data_list.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/segmented.h"

using namespace Qt::StringLiterals;

using namespace quillmar;

namespace {

// Builds one car of the GPS fleet list; the mileage is 40000 + id × 1234, so car 3 gets 43702, and
// the engine is unblocked unless blocked is passed.
QJsonObject car(int id, const char* brand, const char* model, const char* plate, double lat, double lng, const char* status,
                int speed, int age, bool blocked = false)
{
    return {{u"car_id"_s, id},          {u"brand"_s, QString::fromUtf8(brand)}, {u"model"_s, QString::fromUtf8(model)},
            {u"plate"_s, QString::fromUtf8(plate)}, {u"lat"_s, lat},        {u"lng"_s, lng},
            {u"status"_s, QString::fromUtf8(status)}, {u"speed_kmh"_s, speed}, {u"age_seconds"_s, age},
            {u"engine_blocked"_s, blocked}, {u"mileage"_s, 40000 + id * 1234}};
}

// Ten cars mixing moving, stopped and offline statuses; car 8 is the only one with a blocked
// engine.
QJsonArray fleet()
{
    return {car(1, "Dacia", "Duster", "51446-W-48", 31.6340, -8.0100, "stopped", 0, 187),
            car(2, "Dacia", "Sandero", "26737-A-1", 34.0464, -6.8522, "moving", 100, 6),
            car(3, "Hyundai", "Accent", "48238-A-1", 31.6559, -7.9877, "moving", 115, 6),
            car(4, "Peugeot", "301", "54772-D-1", 30.4066, -9.5788, "moving", 111, 9),
            car(5, "Hyundai", "Tucson", "77793-B-48", 31.6359, -8.0126, "offline", 0, 76045),
            car(6, "Kia", "Sportage", "98784-D-40", 33.9291, -5.0221, "moving", 112, 6),
            car(7, "Toyota", "Yaris", "48634-H-26", 30.3613, -9.6296, "moving", 63, 6),
            car(8, "Renault", "Mégane", "13994-B-40", 31.6437, -7.8876, "stopped", 0, 74, true),
            car(9, "Dacia", "Duster", "49742-H-52", 35.7080, -5.8143, "moving", 34, 6),
            car(10, "Volkswagen", "Golf", "87553-W-40", 33.5731, -7.5898, "stopped", 0, 2171)};
}

/// Starts the stand-in server beside this program and copies the tiles that
/// cover Morocco at the zooms the first fit may choose into the map's cache.
void fetchStandInTiles(Services& services)
{
    // The static flag makes the copy run at most once per process, although seed runs for each of
    // the five GPS screenshots; it is set before any attempt, so a failed start is not retried.
    static bool done = false;
    if (done)
        return;
    done = true;
    // The server's database lives in a temporary directory that is removed when this function
    // returns.
    QTemporaryDir data;
    QProcess server;
    // Port 0 is passed, so the address is read from the server's output below rather than fixed in
    // code.
    server.start(QCoreApplication::applicationDirPath() + u"/quillmar_agency_server"_s,
                 {u"--db"_s, data.path() + u"/tiles.db"_s, u"--port"_s, u"0"_s});
    QString base;
    // Polls up to 100 times with a 100 ms wait each, about 10 s in all, stopping once an address
    // is read or the process has exited.
    for (int i = 0; i < 100 && base.isEmpty() && server.state() != QProcess::NotRunning; ++i) {
        server.waitForReadyRead(100);
        const QString out = QString::fromUtf8(server.readAllStandardOutput());
        const int at = out.indexOf(u"listening on "_s);
        if (at >= 0)
            base = out.mid(at + 13).section(QLatin1Char('\n'), 0, 0).trimmed();
    }
    // Without an address no tiles are copied, and the map has to draw from whatever its cache
    // already holds.
    if (base.isEmpty()) {
        std::fprintf(stderr, "gps screenshots: the stand-in server did not start; the map shows without tiles\n");
        return;
    }
    QNetworkAccessManager http;
    MapTiles& tiles = services.mapTiles();
    // For zooms 4 to 8, every tile from the one holding the north-west corner to the one holding
    // the south-east corner of the fixed latitude and longitude box, bounds included.
    for (int z = 4; z <= 8; ++z) {
        const mercator::TileId nw = mercator::tileOf({38.0, -16.0}, z), se = mercator::tileOf({25.0, 3.0}, z);
        for (int x = nw.x; x <= se.x; ++x) {
            for (int y = nw.y; y <= se.y; ++y) {
                const mercator::TileId tile{z, x, y};
                // Tiles are fetched one at a time; the local event loop blocks until this reply
                // finishes.
                QNetworkReply* reply = http.get(QNetworkRequest(QUrl(u"%1/tiles/%2/%3/%4.png"_s.arg(base).arg(z).arg(x).arg(y))));
                QEventLoop wait;
                QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
                wait.exec();
                // The target path comes from MapTiles, so the file lands where the map's cache
                // looks for it; mkpath creates any missing directories first.
                const QString file = tiles.fileOf(tile);
                QDir().mkpath(QFileInfo(file).absolutePath());
                QFile out(file);
                // Only a reply without error is written; the check comes first, so a failed fetch
                // leaves no file behind.
                if (reply->error() == QNetworkReply::NoError && out.open(QIODevice::WriteOnly))
                    out.write(reply->readAll());
                reply->deleteLater();
            }
        }
    }
    // Asks the server to stop and waits up to 3 s for it to exit.
    server.terminate();
    server.waitForFinished(3000);
}

void seed(Services& services)
{
    SqlStore& store = services.store();
    store.kvSet(u"session.access"_s, u"screenshot"_s);
    store.kvSet(u"session.agency"_s, QString::fromUtf8(R"({"id":"7","name":"Atlas Location Auto"})"));
    // Cached under the list key for the GPS path with no query.
    store.cachePut(Repo::listKey(u"/agency/gps.php"_s, std::nullopt),
                   QString::fromUtf8(QJsonDocument(fleet()).toJson(QJsonDocument::Compact)));
    const auto alert = [](int id, const char* at, const char* carName, const char* plate, const char* type, const char* message,
                          const char* severity, bool read) {
        return QJsonObject{{u"id"_s, id},
                           {u"created_at"_s, QString::fromUtf8(at)},
                           {u"car"_s, QString::fromUtf8(carName)},
                           {u"registration_number"_s, QString::fromUtf8(plate)},
                           {u"alert_type"_s, QString::fromUtf8(type)},
                           {u"message"_s, QString::fromUtf8(message)},
                           {u"severity"_s, QString::fromUtf8(severity)},
                           {u"is_read"_s, read}};
    };
    // Seven alerts, ids 12 down to 6, the first three unread and the rest read, mixing critical
    // and warning severities.
    const QJsonArray alerts{
        alert(12, "14/12/2026 14:42", "Peugeot 301", "54772-D-1", "geofence_exit",
              "Sortie de la zone de 50 km (à 204.1 km du centre)", "critical", false),
        alert(11, "14/12/2026 14:42", "Dacia Sandero", "91243-H-48", "speed", "Vitesse de 123 km/h pour une limite de 120 km/h",
              "warning", false),
        alert(10, "14/12/2026 01:20", "Peugeot 208", "12582-W-40", "night_movement",
              "Voiture en mouvement pendant la nuit (71 km/h)", "warning", false),
        alert(9, "13/12/2026 09:50", "Kia Picanto", "53689-D-52", "speed", "Vitesse de 117 km/h pour une limite de 90 km/h",
              "critical", true),
        alert(8, "13/12/2026 02:15", "Toyota Yaris", "34392-A-33", "closed_movement", "Voiture en mouvement sans contrat ouvert",
              "critical", true),
        alert(7, "12/12/2026 14:05", "Dacia Duster", "51446-W-48", "geofence_exit",
              "Sortie de la zone de 30 km (à 41.5 km du centre)", "critical", true),
        alert(6, "11/12/2026 23:40", "Hyundai Accent", "39700-W-26", "night_movement",
              "Voiture en mouvement pendant la nuit (62 km/h)", "warning", true),
    };
    // Cached under the list key for the alerts path with the filter=all query.
    store.cachePut(Repo::listKey(u"/agency/gps_alerts.php"_s, ApiQuery{{u"filter"_s, u"all"_s}}),
                   QString::fromUtf8(QJsonDocument(alerts).toJson(QJsonDocument::Compact)));
    // Agency-wide defaults, then three cars: one with a geofence, one with its own speed limit and
    // one with neither.
    const QJsonObject rules{
        {u"agency_settings"_s, QJsonObject{{u"default_speed_limit"_s, 120}, {u"night_alert_enabled"_s, true},
                                           {u"night_alert_start"_s, u"23:00:00"_s}, {u"night_alert_end"_s, u"05:00:00"_s}}},
        {u"cars"_s, QJsonArray{QJsonObject{{u"id"_s, 3}, {u"car"_s, u"Dacia Duster"_s}, {u"registration_number"_s, u"51446-W-48"_s},
                                           {u"geofence_radius_km"_s, 30}, {u"geofence_lat"_s, 31.6295}, {u"geofence_lng"_s, -7.9811}},
                               QJsonObject{{u"id"_s, 5}, {u"car"_s, u"Peugeot 208"_s}, {u"registration_number"_s, u"12582-W-40"_s},
                                           {u"speed_limit"_s, 90}},
                               QJsonObject{{u"id"_s, 14}, {u"car"_s, u"Citroën C3"_s}, {u"registration_number"_s, u"61325-W-1"_s}}}}};
    store.cachePut(Repo::objectKey(u"/agency/gps_rules.php"_s), QString::fromUtf8(QJsonDocument(rules).toJson(QJsonDocument::Compact)));
    services.session().markOnline(false);
    services.session().notify();
    // The tile copy runs last, after the cache and the offline session are set; thanks to the
    // static flag it only works on the first seed.
    fetchStandInTiles(services);
}

QJsonObject trips()
{
    QJsonArray rows;
    const struct {
        const char *start, *end;
        double km;
        int max;
        double lat, lng;
    } list[] = {{"13/12/2026 08:12", "13/12/2026 08:49", 48.2, 96, 31.6412, -7.9301},
                {"13/12/2026 10:12", "13/12/2026 10:31", 21.7, 77, 31.5923, -8.0244},
                {"13/12/2026 12:12", "13/12/2026 12:55", 63.9, 118, 31.6890, -7.9712},
                {"14/12/2026 09:12", "14/12/2026 09:40", 35.1, 84, 31.6177, -7.9105}};
    double total = 0;
    for (const auto& t : list) {
        rows.append(QJsonObject{{u"start"_s, QString::fromUtf8(t.start)}, {u"end"_s, QString::fromUtf8(t.end)},
                                {u"distance_km"_s, t.km}, {u"max_speed_kmh"_s, t.max}, {u"end_lat"_s, t.lat},
                                {u"end_lng"_s, t.lng}});
        total += t.km;
    }
    return {{u"data"_s, rows}, {u"summary"_s, QJsonObject{{u"total_km"_s, std::round(total * 10) / 10}, {u"trip_count"_s, rows.size()}}}};
}

// The fleet is handed to the map directly, wrapped as {"data": [...]}, and car "3" is selected;
// the cast guards against the current view not being a MapView.
QWidget* mapPage(QWidget* parent)
{
    auto* screen = new GpsScreen(AppScope::of(parent), parent);
    if (auto* map = qobject_cast<MapView*>(screen->view())) {
        map->showAnswer({{u"data"_s, fleet()}});
        map->select(u"3"_s);
    }
    return screen;
}

// Opens tab 5; the timer is parented to the view so it goes away with it.
QWidget* tripsPage(QWidget* parent)
{
    auto* screen = new GpsScreen(AppScope::of(parent), parent);
    screen->showTab(5);
    auto* view = qobject_cast<TripsView*>(screen->view());
    // Once the cars are listed: a car, a week and its trips.
    auto* poll = new QTimer(view);
    // Polls every 20 ms until the car list has entries, then stops and sets the period and the car
    // before replacing the trips read.
    QObject::connect(poll, &QTimer::timeout, view, [view, poll] {
        if (view->cars()->count() == 0)
            return;
        poll->stop();
        view->setPeriod(QDate(2026, 12, 7), QDate(2026, 12, 14));
        view->chooseCar(u"3"_s);
        // The read is replaced with a coroutine that returns trips() at once, so the view never
        // asks a server.
        view->trips()->setRead([]() -> QCoro::Task<LoadedObject> { co_return LoadedObject{trips()}; });
    });
    poll->start(20);
    return screen;
}

QWidget* alertsPage(QWidget* parent)
{
    auto* screen = new GpsScreen(AppScope::of(parent), parent);
    screen->showTab(2);
    return screen;
}

// The tab number is a template parameter, so each tab gets a plain function usable in the
// registrations below, like mapPage.
template <int Tab>
QWidget* tabPage(QWidget* parent)
{
    auto* screen = new GpsScreen(AppScope::of(parent), parent);
    screen->showTab(Tab);
    return screen;
}

// Ready when the current view is the rules view and its cached object is in the content state.
bool rulesReady(QWidget* page)
{
    auto* screen = qobject_cast<GpsScreen*>(page);
    auto* rules = screen ? qobject_cast<RulesView*>(screen->view()) : nullptr;
    return rules && rules->rules()->state() == CachedObjectView::State::content;
}

bool fleetReady(QWidget* page)
{
    auto* screen = qobject_cast<GpsScreen*>(page);
    auto* list = screen ? qobject_cast<DataListScreen*>(screen->view()) : nullptr;
    return list && list->model()->rowCount() > 0;
}

// Ready only when the map has fitted, is visible, sits at a zoom other than 5, and its last frame
// drew at least one tile with none missing.
bool mapReady(QWidget* page)
{
    auto* screen = qobject_cast<GpsScreen*>(page);
    auto* map = screen ? qobject_cast<MapView*>(screen->view()) : nullptr;
    return map && map->fitted() && map->map()->isVisible() && map->map()->camera().zoom != 5
           && map->map()->lastFrame().drawn > 0 && map->map()->lastFrame().missing == 0;
}

// Ready when the trips are in the content state and a car is selected in the list.
bool tripsReady(QWidget* page)
{
    auto* screen = qobject_cast<GpsScreen*>(page);
    auto* trips = screen ? qobject_cast<TripsView*>(screen->view()) : nullptr;
    return trips && trips->trips()->state() == CachedObjectView::State::content && trips->cars()->currentIndex() >= 0;
}

bool alertsReady(QWidget* page)
{
    auto* screen = qobject_cast<GpsScreen*>(page);
    auto* alerts = screen ? qobject_cast<AlertsView*>(screen->view()) : nullptr;
    return alerts && alerts->list()->model()->rowCount() > 0;
}

} // namespace

// The registrations open tabs 1, 2, 4 and 5 directly, while the map uses the screen's starting
// tab; each one waits on its own readiness check.
QUILLMAR_SCREENSHOT("gps-map", mapPage, seed, false, mapReady);
QUILLMAR_SCREENSHOT("gps-trips", tripsPage, seed, false, tripsReady);
QUILLMAR_SCREENSHOT("gps-alerts", alertsPage, seed, false, alertsReady);
QUILLMAR_SCREENSHOT("gps-fleet", tabPage<1>, seed, false, fleetReady);
QUILLMAR_SCREENSHOT("gps-rules", tabPage<4>, seed, false, rulesReady);
