/*
 * Works out where each tracker's car is and which trips it made, purely from the tracker's seed,
 * car id and a time in seconds, so the same inputs always give the same result. shapeOf hashes
 * seed and car id into the fixed traits of a tracker. Time is cut into hour-long cycles, shifted
 * by the tracker's phase. Each cycle opens with one drive whose length and speed are hashed from
 * the cycle number, followed by a stop. fixAt and tripsBetween turn the distance driven since
 * local midnight into a point on a circle around the tracker's city. now() reads either the real
 * clock or a value stored by pinClock.
 */
#include "gps_sim.h"

#include <QtMath>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace quillmar::server::gps {

namespace {

constexpr qint64 kCycle = 3600; // one drive and one stop per hour
constexpr qint64 kDay = 86400;
// Converts km to degrees of latitude; onLoop also divides by cos(latitude) for longitude.
constexpr double kKmPerDegree = 111.32;

// Folds three values into one 64-bit hash with multiplies and xor-shifts. The last argument tags
// the use, so calls with the same salt and cycle but different tags give unrelated values.
quint64 mix(quint64 a, quint64 b, quint64 c)
{
    quint64 z = a * 0x9E3779B97F4A7C15ULL ^ (b + 0x632BE59BD9B4E019ULL) * 0xBF58476D1CE4E5B9ULL ^ c * 0x94D049BB133111EBULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Rounds toward minus infinity for b > 0, unlike `/`: floorDiv(-1, 3600) is -1, where -1 / 3600 is
// 0. This keeps cycles and days aligned before 1970.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

struct City {
    double lat, lng;
};
// Marrakech first: most rentals stay around the agency.
const City kCities[] = {{31.6295, -7.9811}, {33.5731, -7.5898}, {34.0209, -6.8416},
                        {34.0181, -5.0078}, {35.7595, -5.8340}, {30.4278, -9.5981}};
const City kCarPark{31.6340, -8.0100};

/// What does not change for a tracker: its city, its loop, its rhythm.
struct Shape {
    City city;
    double radiusKm;
    qint64 phase;
    double angle0;
    double parkLat, parkLng;
    quint64 salt;
};

Shape shapeOf(const Tracker& t)
{
    const quint64 h = mix(t.seed, quint64(t.carId), 0);
    Shape s;
    s.salt = h;
    // When the digit (h>>8)%10 is below 5 the first city is taken outright; otherwise any of the
    // six is drawn. The first city therefore gets about 5/10 + 5/10·1/6 ≈ 58% of trackers.
    s.city = (h >> 8) % 10 < 5 ? kCities[0] : kCities[(h >> 16) % std::size(kCities)];
    // Loop radius from 2 to 13 km.
    s.radiusKm = 2.0 + double((h >> 24) % 12);
    // Offset 0–3599 s added to t, so each tracker's cycles start at its own second of the hour.
    s.phase = qint64((h >> 32) % kCycle);
    s.angle0 = qDegreesToRadians(double((h >> 40) % 360));
    // Each parking spot lies within ±100·0.00003 = ±0.003 degrees of the car park, on each axis.
    s.parkLat = kCarPark.lat + (double((h >> 12) % 200) - 100.0) * 0.00003;
    s.parkLng = kCarPark.lng + (double((h >> 20) % 200) - 100.0) * 0.00003;
    return s;
}

/// Length of the drive that opens cycle `k`, in seconds (15 to 45 minutes).
qint64 driveSeconds(const Shape& s, qint64 k)
{
    // Tag 1 here and tag 2 in driveSpeed keep duration and speed independent. The result spans 900
    // to 2699 s.
    return 900 + qint64(mix(s.salt, quint64(k), 1) % 1800);
}

/// Mean speed of the drive of cycle `k` (30 to 122 km/h; its peak is 8 more).
int driveSpeed(const Shape& s, qint64 k)
{
    return 30 + int(mix(s.salt, quint64(k), 2) % 93);
}

/// The point on the loop after `km` driven since the start of the day.
std::pair<double, double> onLoop(const Shape& s, double km)
{
    // Advancing the angle by km/radius radians makes the arc length equal to the distance driven,
    // so position follows speed.
    const double a = s.angle0 + km / s.radiusKm;
    const double lat = s.city.lat + s.radiusKm / kKmPerDegree * std::sin(a);
    const double lng = s.city.lng + s.radiusKm / (kKmPerDegree * std::cos(qDegreesToRadians(s.city.lat))) * std::cos(a);
    return {lat, lng};
}

/// Distance driven since the start of the local day, at `t`.
double kmSinceDayStart(const Shape& s, qint64 t)
{
    // Local midnight expressed in UTC seconds. For example, t = 82800 (23:00 UTC) gives
    // floorDiv(86400, 86400) = 1, so 86400 − 3600 = 82800: local day 1 starts at that second.
    const qint64 dayStart = floorDiv(t + kLocalOffset, kDay) * kDay - kLocalOffset;
    // The cycle that contains midnight is counted from its own start, so its drive is counted in
    // full even if it began before midnight.
    const qint64 first = floorDiv(dayStart + s.phase, kCycle);
    const qint64 current = floorDiv(t + s.phase, kCycle);
    double km = 0;
    for (qint64 k = first; k < current; ++k)
        km += driveSpeed(s, k) * double(driveSeconds(s, k)) / 3600.0;
    const qint64 within = t + s.phase - current * kCycle;
    // Capping at the drive length keeps the distance fixed during the stop part of the cycle.
    km += driveSpeed(s, current) * double(std::min(within, driveSeconds(s, current))) / 3600.0;
    return km;
}

// Two atomics rather than one optional; pinClock stores the value before the flag.
std::atomic<qint64> g_pinned{0};
std::atomic<bool> g_isPinned{false};

} // namespace

QString kindName(TrackerKind kind)
{
    switch (kind) {
    case TrackerKind::offline:
        return QStringLiteral("offline");
    case TrackerKind::never:
        return QStringLiteral("never");
    case TrackerKind::live:
        break;
    }
    return QStringLiteral("live");
}

TrackerKind kindFromName(const QString& name)
{
    if (name == QLatin1String("offline"))
        return TrackerKind::offline;
    if (name == QLatin1String("never"))
        return TrackerKind::never;
    return TrackerKind::live;
}

Fix fixAt(const Tracker& tracker, bool rented, qint64 t)
{
    const Shape s = shapeOf(tracker);
    Fix f;
    switch (tracker.kind) {
    case TrackerKind::never:
        f.status = QStringLiteral("offline");
        return f;
    case TrackerKind::offline:
        f.located = true;
        f.lat = s.parkLat;
        f.lng = s.parkLng;
        f.status = QStringLiteral("offline");
        // Between 3 hours and 3 hours plus 4 days, fixed per tracker.
        f.ageSeconds = 3 * 3600 + qint64(s.salt % (4 * kDay));
        return f;
    case TrackerKind::live:
        break;
    }
    f.located = true;
    if (!rented) {
        f.lat = s.parkLat;
        f.lng = s.parkLng;
        f.status = QStringLiteral("stopped");
        // Cycles through 30–299 s as t advances, shifted by phase.
        f.ageSeconds = 30 + (t + s.phase) % 270;
        return f;
    }
    const qint64 k = floorDiv(t + s.phase, kCycle);
    const qint64 within = t + s.phase - k * kCycle;
    const qint64 drive = driveSeconds(s, k);
    std::tie(f.lat, f.lng) = onLoop(s, kmSinceDayStart(s, t));
    if (within < drive) {
        f.status = QStringLiteral("moving");
        // Mean speed jittered by −8 to +8, changing every 7 s. Clamping keeps it in 30–130: a mean
        // of 30 can drop to 22 and is raised back to 30.
        f.speedKmh = std::clamp(driveSpeed(s, k) + int(floorDiv(t, 7) % 17) - 8, 30, 130);
        f.ageSeconds = 3 + t % 27;
    } else {
        f.status = QStringLiteral("stopped");
        // While stopped, the fix is as old as the time since the drive ended.
        f.ageSeconds = within - drive;
    }
    return f;
}

QList<Trip> tripsBetween(const Tracker& tracker, qint64 from, qint64 to, qint64 now, const QList<qint64>& rentedDays)
{
    QList<Trip> out;
    if (tracker.kind != TrackerKind::live)
        return out;
    const Shape s = shapeOf(tracker);
    // Walks the cycles from the one containing `from` until a cycle starts at or after `to`.
    for (qint64 k = floorDiv(from + s.phase, kCycle); k * kCycle - s.phase < to; ++k) {
        Trip trip;
        trip.start = k * kCycle - s.phase;
        trip.end = trip.start + driveSeconds(s, k);
        // Drops drives that began before `from` or had not ended by `now`.
        if (trip.start < from || trip.end > now)
            continue;
        // A trip belongs to the local day its start falls on; it is kept only if that day's start
        // is listed.
        const qint64 day = floorDiv(trip.start + kLocalOffset, kDay) * kDay - kLocalOffset;
        if (!rentedDays.contains(day))
            continue;
        const int speed = driveSpeed(s, k);
        // Kilometres rounded to two decimals: speed 60 for 1200 s gives round(72000/36) = 2000,
        // then /100 = 20.00 km.
        trip.distanceKm = std::round(speed * double(driveSeconds(s, k)) / 36.0) / 100.0;
        trip.maxSpeedKmh = speed + 8;
        std::tie(trip.endLat, trip.endLng) = onLoop(s, kmSinceDayStart(s, trip.end));
        out.append(trip);
    }
    return out;
}

bool inWindow(int minute, int start, int end)
{
    if (start == end)
        return false;
    if (start < end)
        return minute >= start && minute < end;
    // The window crosses midnight here: for start 1320 and end 360, minute 30 is inside because 30
    // < 360.
    return minute >= start || minute < end;
}

double distanceKm(double lat1, double lng1, double lat2, double lng2)
{
    const double p1 = qDegreesToRadians(lat1), p2 = qDegreesToRadians(lat2);
    const double dp = p2 - p1, dl = qDegreesToRadians(lng2 - lng1);
    const double a = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    return 6371.0 * 2 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

qint64 now()
{
    return g_isPinned ? g_pinned.load() : QDateTime::currentSecsSinceEpoch();
}

void pinClock(std::optional<qint64> at)
{
    g_pinned = at.value_or(0);
    g_isPinned = at.has_value();
}

} // namespace quillmar::server::gps
