// The tracked fleet of the stand-in server: where each car is at a given
// second, worked out from the agency's seed alone, so that the same seed and
// clock always give the same positions, trips and alerts.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quillmar::server::gps {

/// How a tracker behaves: reporting, silent for hours or days, or never heard from.
enum class TrackerKind { live, offline, never };

QString kindName(TrackerKind kind);
TrackerKind kindFromName(const QString& name);

/// One car's state as its tracker last reported it.
struct Fix {
    bool located = false;
    double lat = 0;
    double lng = 0;
    QString status; ///< "moving", "stopped" or "offline"
    int speedKmh = 0;
    std::optional<qint64> ageSeconds;
};

/// A trip: a drive between two stops.
struct Trip {
    qint64 start = 0; ///< seconds since 1970 (UTC)
    qint64 end = 0;
    double distanceKm = 0;
    int maxSpeedKmh = 0;
    double endLat = 0;
    double endLng = 0;
};

/// The tracker of car `carId` of an agency whose GPS seed is `seed`.
struct Tracker {
    quint64 seed = 0;
    qint64 carId = 0;
    TrackerKind kind = TrackerKind::live;
};

/// Where the tracker's car is at `t` (seconds since 1970). A rented car drives
/// loops around its city at 30–130 km/h for part of each hour and stands still
/// between; a car that is not rented stands in the agency's car park.
Fix fixAt(const Tracker& tracker, bool rented, qint64 t);

/// The trips driven over [from, to) (seconds) on the days of `rentedDays`
/// (each a day's start in seconds, UTC+1), ended before `now`.
QList<Trip> tripsBetween(const Tracker& tracker, qint64 from, qint64 to, qint64 now, const QList<qint64>& rentedDays);

/// Whether minute-of-day `minute` lies in the window [start, end) given in
/// minutes of the day; a window whose start comes after its end crosses
/// midnight. An empty window (start = end) holds nothing.
bool inWindow(int minute, int start, int end);

/// Great-circle distance in km.
double distanceKm(double lat1, double lng1, double lat2, double lng2);

/// The agency's local time: Morocco, one hour ahead of UTC.
constexpr qint64 kLocalOffset = 3600;

/// The simulation's clock: the real time unless pinned by the control API.
qint64 now();
void pinClock(std::optional<qint64> at);

} // namespace quillmar::server::gps
