/*
 * Turns tracker rows and form answers into what the GPS screens show and send: a car's state with
 * its label, colour and tone, strictly read numbers, placeable map points and map links, car
 * names, and the bodies of the rules forms. Most readers of numbers go through strictNumber, so
 * text that is not a plain decimal is refused rather than read as a partial number.
 * withQueuedAlertReads lays pending queue writes over fetched alert rows so alerts marked read
 * stay read before the server confirms. The functions keep no state and can be called in any
 * order.
 */
#include "ui/screens/gps/gps_rows.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <cmath>
#include <limits>

#include "core/values.h"
#include "i18n.h"
#include "theme.h"
#include "ui/queued_write.h"

using namespace Qt::StringLiterals;

namespace quillmar::gps {

// engine_blocked wins over status, so a blocked car reported as moving still shows as blocked; any
// other status, or none, counts as offline.
CarState stateOf(const QJsonObject& entry)
{
    if (entry.value(u"engine_blocked"_s).toBool())
        return CarState::blocked;
    const QString status = entry.value(u"status"_s).toString();
    if (status == QLatin1String("moving"))
        return CarState::moving;
    if (status == QLatin1String("stopped"))
        return CarState::stopped;
    return CarState::offline;
}

// Offline breaks out of the switch so the return after it also covers any value the cases don't
// list; the colour and tone switches below follow the same pattern.
QString stateLabel(CarState state)
{
    switch (state) {
    case CarState::blocked:
        return u"Moteur bloqué"_s;
    case CarState::moving:
        return u"En mouvement"_s;
    case CarState::stopped:
        return u"À l'arrêt"_s;
    case CarState::offline:
        break;
    }
    return u"Hors ligne"_s;
}

QColor stateColor(CarState state)
{
    switch (state) {
    case CarState::blocked:
        return AppTheme::error;
    case CarState::moving:
        return AppTheme::mapMoving;
    case CarState::stopped:
        return AppTheme::primary;
    case CarState::offline:
        break;
    }
    return AppTheme::secondaryText;
}

Tone stateTone(CarState state)
{
    switch (state) {
    case CarState::blocked:
        return Tone::danger;
    case CarState::moving:
        return Tone::success;
    case CarState::stopped:
        return Tone::info;
    case CarState::offline:
        break;
    }
    return Tone::neutral;
}

QList<CarState> legendOrder()
{
    return {CarState::moving, CarState::stopped, CarState::offline, CarState::blocked};
}

std::optional<double> strictNumber(const QJsonValue& value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble()) ? std::optional(value.toDouble()) : std::nullopt;
    if (!value.isString())
        return std::nullopt;
    static const QRegularExpression number(u"^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$"_s);
    const QString text = value.toString();
    if (!number.match(text).hasMatch())
        return std::nullopt;
    return text.trimmed().toDouble();
}

QString ageText(const QJsonValue& seconds)
{
    const std::optional<double> s = strictNumber(seconds);
    if (!s)
        return u"—"_s;
    return agoText(*s);
}

// An unreadable speed counts as 0; lround rounds halves away from zero, so 42.5 gives 43.
int roundedSpeed(const QJsonValue& speed)
{
    return int(std::lround(strictNumber(speed).value_or(0)));
}

std::optional<mercator::LatLng> pointOf(const QJsonObject& row, const char* latKey, const char* lngKey)
{
    const auto lat = strictNumber(row.value(QLatin1String(latKey)));
    const auto lng = strictNumber(row.value(QLatin1String(lngKey)));
    if (!lat || !lng || !mercator::placeable(*lat, *lng))
        return std::nullopt;
    return mercator::LatLng{*lat, *lng};
}

// The coordinates are fixed to six decimals and percent-encoded, so 33.5 and -7.6 give
// q=33.500000%2C-7.600000; StrictMode stores the query as given without encoding it again.
std::optional<QUrl> webMapUrl(const QString& base, double lat, double lng)
{
    if (!mercator::placeable(lat, lng))
        return std::nullopt;
    QUrl url(base);
    const QString q = QString::number(lat, 'f', 6) + u","_s + QString::number(lng, 'f', 6);
    url.setQuery(u"q="_s + QString::fromLatin1(QUrl::toPercentEncoding(q)), QUrl::StrictMode);
    return url;
}

// U+200F is the right-to-left mark; in Arabic it makes a line that starts with digits or Latin
// text still run right to left.
QString pageLine(const QString& line)
{
    return isAr() ? QChar(0x200F) + line : line;
}

// simplified() collapses the double space a missing part leaves, so brand and plate without a
// model come out as "brand plate".
QString carName(const QJsonObject& entry)
{
    return QStringList{textOf(entry, "brand"), textOf(entry, "model"), textOf(entry, "plate")}.join(QLatin1Char(' ')).simplified();
}

// Only a speed above 5 km/h adds the warning; exactly 5, or an unreadable speed, gives the bare
// name.
QString blockSubtitle(const QJsonObject& entry)
{
    const double speed = strictNumber(entry.value(u"speed_kmh"_s)).value_or(0);
    if (speed > 5)
        return trf(u"{0} roule à {1} km/h : couper le moteur en marche est dangereux."_s,
                   {carName(entry), int(std::lround(speed))});
    return carName(entry);
}

// The highest up_to_id among queued alerts-read writes wins, skipping items that need resolution;
// an up_to_id that won't parse counts as the largest integer, marking every row. With writes up to
// 7 and 12, ids 1 to 12 are marked on a copy; a row id that won't parse reads as 0 and is marked
// too.
QList<QJsonObject> withQueuedAlertReads(const QList<QJsonObject>& rows, const QList<OutboxItem>& items)
{
    std::optional<qint64> upTo;
    for (const OutboxItem& item : items) {
        if (item.status == OutboxStatus::needsResolution || item.kind != QLatin1String("gps.alerts_read"))
            continue;
        bool ok = false;
        const qint64 id = textOf(item.body, "up_to_id").toLongLong(&ok);
        upTo = std::max(upTo.value_or(0), ok ? id : std::numeric_limits<qint64>::max());
    }
    if (!upTo)
        return rows;
    QList<QJsonObject> out = rows;
    for (QJsonObject& row : out)
        if (textOf(row, "id").toLongLong() <= *upTo)
            row.insert(u"is_read"_s, true);
    return out;
}

QString alertTypeLabel(const QString& type)
{
    if (type == QLatin1String("speed"))
        return u"Excès de vitesse"_s;
    if (type == QLatin1String("geofence_exit"))
        return u"Sortie de zone"_s;
    if (type == QLatin1String("night_movement"))
        return u"Mouvement de nuit"_s;
    if (type == QLatin1String("closed_movement"))
        return u"Mouvement hors contrat"_s;
    return type;
}

// Padding to five then cutting to five keeps the hours and minutes: "08:30:00" gives "08:30",
// "8:30" stays "8:30"; a missing or null stored value uses the fallback.
QString timeInitial(const QJsonValue& stored, const QString& fallback)
{
    const QString text = stored.isUndefined() || stored.isNull() ? fallback : recordText(stored);
    return text.leftJustified(5, QLatin1Char(' ')).left(5).trimmed();
}

// Month and day are zero-padded to two digits, so month 3 and day 5 become "03" and "05".
QString isoDay(const QDate& day)
{
    return u"%1-%2-%3"_s.arg(day.year()).arg(day.month(), 2, 10, QLatin1Char('0')).arg(day.day(), 2, 10, QLatin1Char('0'));
}

// night_alert_enabled is sent as a JSON boolean, true only for the answer "1"; the other fields go
// as text.
QJsonObject agencyRulesBody(const FormValues& values)
{
    return {{u"default_speed_limit"_s, answerOf(values, u"default_speed_limit"_s)},
            {u"night_alert_enabled"_s, answerOf(values, u"night_alert_enabled"_s) == QLatin1String("1")},
            {u"night_alert_start"_s, answerOf(values, u"night_alert_start"_s)},
            {u"night_alert_end"_s, answerOf(values, u"night_alert_end"_s)}};
}

// An empty answer goes as JSON null rather than an empty string; any other answer stays text.
QJsonObject carRulesBody(const FormValues& values)
{
    QJsonObject body;
    for (const char* key : {"speed_limit", "geofence_radius_km", "geofence_lat", "geofence_lng"}) {
        const QString v = answerOf(values, QLatin1String(key));
        body.insert(QLatin1String(key), v.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(v));
    }
    return body;
}

// Latitude is checked before longitude and the first error is returned; the message is picked by
// the limit, below 180 meaning latitude. A radius without both centre coordinates is refused.
std::optional<FormError> checkCarRules(const FormValues& values)
{
    static const QRegularExpression coordinate(u"^[+-]?\\d{1,3}(\\.\\d{1,6})?$"_s);
    const auto check = [&](const char* key, double limit) -> std::optional<FormError> {
        const QString v = answerOf(values, QLatin1String(key));
        if (v.isEmpty())
            return std::nullopt;
        if (!coordinate.match(v).hasMatch() || std::fabs(v.toDouble()) > limit)
            return FormError(limit < 180 ? u"Latitude : un nombre entre -85.0511 et 85.0511, six décimales au plus."_s
                                         : u"Longitude : un nombre entre -180 et 180, six décimales au plus."_s,
                             QLatin1String(key));
        return std::nullopt;
    };
    if (auto e = check("geofence_lat", mercator::kMaxLatitude))
        return e;
    if (auto e = check("geofence_lng", 180))
        return e;
    if (!answerOf(values, u"geofence_radius_km"_s).isEmpty())
        for (const char* key : {"geofence_lat", "geofence_lng"})
            if (answerOf(values, QLatin1String(key)).isEmpty())
                return FormError(u"Indiquez le centre de la zone."_s, QLatin1String(key));
    return std::nullopt;
}

} // namespace quillmar::gps
