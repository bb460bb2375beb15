#pragma once

#include <QColor>
#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

#include "core/map_tiles.h"
#include "core/outbox.h"
#include "quillmar_export.h"
#include "ui/form_dialog.h"
#include "ui/widgets/tone.h"

// The rules of the GPS pages that need no widget: what a position entry means,
// how it is shown, and the bodies the forms send. Tested alone.
namespace quillmar::gps {

/// What a position entry says of its car (first match wins: blocked, moving, stopped, offline).
enum class CarState { blocked, moving, stopped, offline };

QUILLMAR_EXPORT CarState stateOf(const QJsonObject& entry);
/// French legend and pill text of a state.
QUILLMAR_EXPORT QString stateLabel(CarState state);
QUILLMAR_EXPORT QColor stateColor(CarState state);
QUILLMAR_EXPORT Tone stateTone(CarState state);
/// The legend's order: moving, stopped, offline, blocked.
QUILLMAR_EXPORT QList<CarState> legendOrder();

/// The age of a position as a short French text: "À l'instant" below 90 s,
/// then minutes, hours ("h") and days ("j"), each rounded; "—" when the
/// value is not a number.
QUILLMAR_EXPORT QString ageText(const QJsonValue& seconds);
/// A number from a JSON number or a numeric text (no other form); none otherwise.
QUILLMAR_EXPORT std::optional<double> strictNumber(const QJsonValue& value);
/// The speed rounded to a whole number (0 when it is not a number).
QUILLMAR_EXPORT int roundedSpeed(const QJsonValue& speed);

/// The point of an entry's `lat`/`lng` (or other keys): only when both are
/// numbers, finite and within ±85.0511 / ±180.
QUILLMAR_EXPORT std::optional<mercator::LatLng> pointOf(const QJsonObject& row, const char* latKey = "lat",
                                                      const char* lngKey = "lng");
/// The web map at a point: `base` with the query key "q" = "lat,lng", the
/// numbers written back from their values (never the received text) and
/// percent-encoded. None for a point `pointOf` would refuse.
QUILLMAR_EXPORT std::optional<QUrl> webMapUrl(const QString& base, double lat, double lng);

/// A line laid out in the page's direction whatever it starts with: in
/// Arabic it begins with a right-to-left mark, so that a line opening with a
/// name, a plate or a number still reads from the right.
QUILLMAR_EXPORT QString pageLine(const QString& line);

/// "‹brand› ‹model› ‹plate›", trimmed.
QUILLMAR_EXPORT QString carName(const QJsonObject& entry);
/// The subtitle of the blocking form: the danger warning above 5 km/h, else the name.
QUILLMAR_EXPORT QString blockSubtitle(const QJsonObject& entry);

/// French label of an alert type (an unlisted type as it came).
QUILLMAR_EXPORT QString alertTypeLabel(const QString& type);
/// The alerts with `is_read` set where a queued "gps.alerts_read" reads them:
/// up to the highest `up_to_id` queued, or all of them for one without it.
/// Items set aside take no part.
QUILLMAR_EXPORT QList<QJsonObject> withQueuedAlertReads(const QList<QJsonObject>& rows, const QList<OutboxItem>& items);

/// A stored time as the form shows it: padded to 5 characters, cut there,
/// trimmed; `fallback` when missing.
QUILLMAR_EXPORT QString timeInitial(const QJsonValue& stored, const QString& fallback);
/// YYYY-MM-DD.
QUILLMAR_EXPORT QString isoDay(const QDate& day);

/// The body of the agency rules form: all four keys, the switch as a JSON boolean.
QUILLMAR_EXPORT QJsonObject agencyRulesBody(const FormValues& values);
/// The body of a car's rules form: all four keys, null for an emptied field.
QUILLMAR_EXPORT QJsonObject carRulesBody(const FormValues& values);
/// Refuses a zone centre that is not a signed decimal with at most six
/// decimals within ±85.0511 (latitude) or ±180 (longitude), and a radius
/// without its centre.
QUILLMAR_EXPORT std::optional<FormError> checkCarRules(const FormValues& values);

} // namespace quillmar::gps
