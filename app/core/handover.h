#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

#include "core/outbox.h"
#include "quillmar_export.h"

namespace quillmar {

// The handover of a car, departure and return: the damage marked on a drawing
// of the car, compared between the two inspections, priced, and the
// customer's signature. No widgets here: the diagram and the signature pad
// draw what this computes.

/// One damage marked on the drawing. `x` and `y` run from 0 to 1 across the
/// view's drawing as drawn left to right (unmirrored), so a mark keeps its
/// spot on the car whatever the page's direction.
struct QUILLMAR_EXPORT DamageMark {
    QString view = QStringLiteral("dessus");
    double x = 0.5;
    double y = 0.5;
    QString kind = QStringLiteral("rayure");
    QString size = QStringLiteral("petit");
    QString note;
    QString photo; ///< the angle key of one of the report's photos, or empty

    /// Same view, kind and size at the same spot (within a ten-thousandth):
    /// the same damage seen again.
    bool sameDamage(const DamageMark& other) const;
    bool operator==(const DamageMark& other) const = default;
};

using Choices = QList<QPair<QString, QString>>;

/// The views of the drawing in display order (key, French label): "dessus",
/// "gauche", "droit", "avant", "arriere".
QUILLMAR_EXPORT const Choices& damageViews();
/// "rayure", "bosse", "bris", "manquant", "autre".
QUILLMAR_EXPORT const Choices& damageKinds();
/// "petit", "moyen", "grand".
QUILLMAR_EXPORT const Choices& damageSizes();
/// The French label of a key of one of the lists above (the key itself when unknown).
QUILLMAR_EXPORT QString choiceLabel(const Choices& choices, const QString& key);

/// The marks as the report's `damages`: a list of {view, x, y, kind, size,
/// note, photo}, coordinates rounded to four decimals.
QUILLMAR_EXPORT QJsonArray marksToJson(const QList<DamageMark>& marks);
/// Marks read from a `damages` value: a list, or its JSON text (as a form
/// field carries it). An entry with an unknown view, kind or size, or a
/// coordinate outside 0–1 or missing, is left out; the note is cut at 500
/// characters and the photo at 40.
QUILLMAR_EXPORT QList<DamageMark> marksFromJson(const QJsonValue& value);

// ---------------------------------------------------------------- geometry

/// Whether a view's drawing is mirrored in a right-to-left page: the views
/// where the car has a direction of travel (top and sides); front and back are
/// drawn as seen, since mirroring them would swap the car's own left and right.
QUILLMAR_EXPORT bool mirroredView(const QString& view, bool rightToLeft);
/// Where a drawing of `drawing`'s proportions sits in `area`: as large as
/// fits, centred.
QUILLMAR_EXPORT QRectF fitDrawing(QSizeF drawing, QRectF area);
/// A point of the widget in view coordinates; none outside the drawing.
QUILLMAR_EXPORT std::optional<QPointF> toViewPoint(QPointF widget, QRectF drawing, bool mirrored);
/// A view point (0–1) in widget coordinates.
QUILLMAR_EXPORT QPointF toWidgetPoint(QPointF view, QRectF drawing, bool mirrored);
/// A view point moved by whole steps as seen on the screen (right = +1,
/// down = +1), kept inside the drawing.
QUILLMAR_EXPORT QPointF nudged(QPointF view, int screenDx, int screenDy, bool mirrored, double step = 0.02);

// ---------------------------------------------------------------- departure and return

/// The marks the car came back with last time ("Dégâts existants"): the
/// `damages` of the last report of type "retour" in `reports` (oldest first);
/// none when the car has no return yet.
QUILLMAR_EXPORT QList<DamageMark> lastReturnMarks(const QJsonArray& reports);
/// The marks of `after` that `before` does not have (`sameDamage`), in
/// `after`'s order.
QUILLMAR_EXPORT QList<DamageMark> newMarks(const QList<DamageMark>& before, const QList<DamageMark>& after);
/// The `damages` of the last report of `type` in `reports` (oldest first).
QUILLMAR_EXPORT QList<DamageMark> reportMarks(const QJsonArray& reports, const QString& type);

// ---------------------------------------------------------------- prices

/// The price of a damage per kind and size, in dirhams: the agency setting
/// "damage_prices" ({kind: {size: amount}}) over the defaults.
class QUILLMAR_EXPORT DamagePrices {
public:
    static DamagePrices defaults();
    /// The setting read from the agency settings' `data`: every readable,
    /// non-negative amount replaces its default; anything else keeps it.
    static DamagePrices fromSettings(const QJsonObject& settings);

    double price(const QString& kind, const QString& size) const;
    void setPrice(const QString& kind, const QString& size, double amount);
    /// The whole table as the "damage_prices" setting.
    QJsonObject toJson() const;
    /// The sum of the marks' prices.
    double total(const QList<DamageMark>& marks) const;

private:
    QHash<QString, double> m_prices; ///< by "kind/size"
};

// ---------------------------------------------------------------- signature

/// The signature as uploaded: the drawn image cropped to its ink (with a
/// small margin), scaled down to fit 600 × 200 px, as PNG. Empty when nothing
/// was drawn.
QUILLMAR_EXPORT QByteArray signaturePng(const QImage& drawn);

/// Writes an accepted signature as a new PNG in `folder` (the photo folder,
/// named like the photos) for the queued report to upload; answers its path.
/// Raises `StoreFailure` when it cannot be written.
QUILLMAR_EXPORT QString storeSignature(const QString& folder, const QByteArray& png);

/// The marks a report sends: the known ones, then the inspection's own, when
/// the report sends anything at all (own marks, or files); otherwise none.
QUILLMAR_EXPORT QList<DamageMark> reportDamages(const QList<DamageMark>& known, const QList<DamageMark>& own,
                                                bool withFiles);

/// The signature file queued with the departure report of the contract
/// queued under `localRef` (its "contract.photos" item's part "signature");
/// empty when there is none.
QUILLMAR_EXPORT QString queuedSignature(const QList<OutboxItem>& items, const QString& localRef);

} // namespace quillmar
