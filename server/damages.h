#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

namespace quillmar::server {

// The damage marked on a drawing of the car at departure and return: each
// mark {view, x, y (0–1 across the view's drawing), kind, size, note, photo}.

extern const QStringList kDamageViews; ///< "dessus", "gauche", "droit", "avant", "arriere"
extern const QStringList kDamageKinds; ///< "rayure", "bosse", "bris", "manquant", "autre"
extern const QStringList kDamageSizes; ///< "petit", "moyen", "grand"

/// The `damages` field of a report: a list, or its JSON text (a multipart
/// field). A 422 naming "damages" for anything else, for an entry outside the
/// lists above or off the drawing, and past 200 marks.
QJsonArray readDamages(const QJsonValue& value);
/// The "damage_prices" setting: {kind: {size: amount in dirhams}}, each
/// amount a number from 0 to 1,000,000; unknown kinds and sizes are a 422.
QJsonObject readDamagePrices(const QJsonValue& value);

} // namespace quillmar::server
