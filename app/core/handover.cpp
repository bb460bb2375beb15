/*
 * Holds the logic behind a car's handover: damage marks and their fixed choice lists, their JSON
 * form, the geometry between a drawing and its widget, the comparison of inspections, the price
 * table and the signature image. Marks travel as JSON through marksToJson and marksFromJson, and
 * marksFromJson checks every entry against the three choice lists. DamagePrices keys its table by
 * the same kind and size keys. toViewPoint and toWidgetPoint apply the same mirroring in opposite
 * directions, so a placed mark comes back to its spot.
 */
#include "core/handover.h"

#include <QBuffer>
#include <QDir>
#include <QSaveFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

#include "core/failure.h"
#include "core/sync.h"
#include "core/values.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

// Tolerance of sameDamage. Coordinates pass through rounded() on their way to JSON, which moves
// them by at most 0.00005, so a mark that is read back still matches its earlier self.
constexpr double kSame = 1e-4;

double rounded(double v)
{
    // Four decimals: 0.123456 gives 1234.56, which rounds to 1235, so the result is 0.1235.
    return std::round(v * 10000.0) / 10000.0;
}

bool hasKey(const Choices& choices, const QString& key)
{
    return std::any_of(choices.begin(), choices.end(), [&](const auto& c) { return c.first == key; });
}

QString priceKey(const QString& kind, const QString& size)
{
    return kind + QLatin1Char('/') + size;
}

} // namespace

bool DamageMark::sameDamage(const DamageMark& other) const
{
    return view == other.view && kind == other.kind && size == other.size && std::abs(x - other.x) < kSame
           && std::abs(y - other.y) < kSame;
}

const Choices& damageViews()
{
    static const Choices views{{u"dessus"_s, u"Dessus"_s},
                               {u"gauche"_s, u"Côté gauche"_s},
                               {u"droit"_s, u"Côté droit"_s},
                               {u"avant"_s, u"Avant"_s},
                               {u"arriere"_s, u"Arrière"_s}};
    return views;
}

const Choices& damageKinds()
{
    static const Choices kinds{{u"rayure"_s, u"Rayure"_s},
                               {u"bosse"_s, u"Bosse"_s},
                               {u"bris"_s, u"Bris"_s},
                               {u"manquant"_s, u"Manquant"_s},
                               {u"autre"_s, u"Autre"_s}};
    return kinds;
}

const Choices& damageSizes()
{
    static const Choices sizes{{u"petit"_s, u"Petit"_s}, {u"moyen"_s, u"Moyen"_s}, {u"grand"_s, u"Grand"_s}};
    return sizes;
}

// A linear search where the first match wins; an unknown key such as "foo" comes back as "foo", so
// a non-empty key never gets an empty label.
QString choiceLabel(const Choices& choices, const QString& key)
{
    for (const auto& [k, label] : choices)
        if (k == key)
            return label;
    return key;
}

QJsonArray marksToJson(const QList<DamageMark>& marks)
{
    QJsonArray out;
    for (const DamageMark& m : marks)
        out.append(QJsonObject{{u"view"_s, m.view},
                               {u"x"_s, rounded(m.x)},
                               {u"y"_s, rounded(m.y)},
                               {u"kind"_s, m.kind},
                               {u"size"_s, m.size},
                               {u"note"_s, m.note},
                               {u"photo"_s, m.photo}});
    return out;
}

QList<DamageMark> marksFromJson(const QJsonValue& value)
{
    // toArray() is empty for anything but an array; a string is parsed as JSON text instead, and
    // text that is not a JSON array also gives an empty list.
    QJsonArray list = value.toArray();
    if (value.isString())
        list = QJsonDocument::fromJson(value.toString().toUtf8()).array();
    QList<DamageMark> marks;
    for (const QJsonValue v : list) {
        const QJsonObject o = v.toObject();
        const QJsonValue x = o.value(u"x"_s), y = o.value(u"y"_s);
        DamageMark m;
        m.view = textOf(o, "view");
        m.kind = textOf(o, "kind");
        m.size = textOf(o, "size");
        if (!x.isDouble() || !y.isDouble() || !hasKey(damageViews(), m.view) || !hasKey(damageKinds(), m.kind)
            || !hasKey(damageSizes(), m.size))
            continue;
        m.x = x.toDouble();
        m.y = y.toDouble();
        // Written as a negation so that a NaN coordinate, for which every comparison is false, is
        // also left out.
        if (!(m.x >= 0 && m.x <= 1 && m.y >= 0 && m.y <= 1))
            continue;
        m.note = textOf(o, "note").left(500);
        m.photo = textOf(o, "photo").left(40);
        marks.append(m);
    }
    return marks;
}

bool mirroredView(const QString& view, bool rightToLeft)
{
    return rightToLeft
           && (view == QLatin1String("dessus") || view == QLatin1String("gauche") || view == QLatin1String("droit"));
}

QRectF fitDrawing(QSizeF drawing, QRectF area)
{
    if (drawing.isEmpty() || area.isEmpty())
        return {};
    // Example: a 200×100 drawing in a 400×400 area at the origin scales to 400×200 and is centred
    // at top 100, giving (0, 100, 400, 200).
    const QSizeF size = drawing.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                  size.height());
}

std::optional<QPointF> toViewPoint(QPointF widget, QRectF drawing, bool mirrored)
{
    if (drawing.isEmpty() || !drawing.contains(widget))
        return std::nullopt;
    // Example with the drawing (0, 100, 400, 200): the widget point (100, 200) gives x 0.25 and y
    // 0.5; when mirrored, x becomes 0.75. Both results are clamped to 0–1.
    const double x = (widget.x() - drawing.left()) / drawing.width();
    const double y = (widget.y() - drawing.top()) / drawing.height();
    return QPointF(std::clamp(mirrored ? 1.0 - x : x, 0.0, 1.0), std::clamp(y, 0.0, 1.0));
}

QPointF toWidgetPoint(QPointF view, QRectF drawing, bool mirrored)
{
    const double x = mirrored ? 1.0 - view.x() : view.x();
    return {drawing.left() + x * drawing.width(), drawing.top() + view.y() * drawing.height()};
}

QPointF nudged(QPointF view, int screenDx, int screenDy, bool mirrored, double step)
{
    // On a mirrored drawing, a step right on screen lowers the view x. Example with step 0.02: an
    // unmirrored x of 0.99 moved right becomes 1.01, which is clamped to 1.
    const double dx = (mirrored ? -screenDx : screenDx) * step;
    return {std::clamp(view.x() + dx, 0.0, 1.0), std::clamp(view.y() + screenDy * step, 0.0, 1.0)};
}

QList<DamageMark> reportMarks(const QJsonArray& reports, const QString& type)
{
    // Reports are oldest first, so the scan runs from the end and the first match is the latest.
    // Its damages are answered even when empty, without looking at earlier reports of that type.
    for (qsizetype i = reports.size() - 1; i >= 0; --i) {
        const QJsonObject r = reports.at(i).toObject();
        if (textOf(r, "type") == type)
            return marksFromJson(r.value(u"damages"_s));
    }
    return {};
}

QList<DamageMark> lastReturnMarks(const QJsonArray& reports)
{
    return reportMarks(reports, u"retour"_s);
}

QList<DamageMark> newMarks(const QList<DamageMark>& before, const QList<DamageMark>& after)
{
    QList<DamageMark> out;
    // Each mark of after is compared with every mark of before; a damage marked twice in after is
    // kept twice if before lacks it.
    for (const DamageMark& m : after)
        if (std::none_of(before.begin(), before.end(), [&](const DamageMark& b) { return b.sameDamage(m); }))
            out.append(m);
    return out;
}

DamagePrices DamagePrices::defaults()
{
    // Dirhams, small / medium / large.
    static const QList<std::pair<const char*, std::array<double, 3>>> table{{"rayure", {300, 600, 1200}},
                                                                            {"bosse", {500, 1000, 2000}},
                                                                            {"bris", {400, 1200, 3000}},
                                                                            {"manquant", {200, 500, 1500}},
                                                                            {"autre", {150, 400, 800}}};
    DamagePrices prices;
    // amounts[s] follows damageSizes' order, so the three amounts of each row go to petit, moyen
    // and grand in turn.
    for (const auto& [kind, amounts] : table)
        for (qsizetype s = 0; s < damageSizes().size(); ++s)
            prices.m_prices.insert(priceKey(QString::fromLatin1(kind), damageSizes().at(s).first), amounts[size_t(s)]);
    return prices;
}

DamagePrices DamagePrices::fromSettings(const QJsonObject& settings)
{
    DamagePrices prices = defaults();
    const QJsonObject table = settings.value(u"damage_prices"_s).toObject();
    // Only known kinds and sizes are read, so other keys in the setting are ignored and a missing
    // one keeps its default.
    for (const auto& [kind, kindLabel] : damageKinds()) {
        const QJsonObject sizes = table.value(kind).toObject();
        for (const auto& [size, sizeLabel] : damageSizes()) {
            const QJsonValue v = sizes.value(size);
            const QString typed = v.isString() ? v.toString().trimmed() : QString();
            // A value counts when it is a JSON number, or a string whose trimmed text is non-empty
            // and for which plainNumber gives something; otherwise the default stays.
            if (!v.isDouble() && (typed.isEmpty() || plainNumber(v).isEmpty()))
                continue;
            const double amount = numberOf(v);
            if (std::isfinite(amount) && amount >= 0)
                prices.setPrice(kind, size, amount);
        }
    }
    return prices;
}

double DamagePrices::price(const QString& kind, const QString& size) const
{
    // A pair not in the table costs 0, so total() counts a mark of unknown kind or size as free.
    return m_prices.value(priceKey(kind, size), 0);
}

void DamagePrices::setPrice(const QString& kind, const QString& size, double amount)
{
    m_prices.insert(priceKey(kind, size), amount);
}

QJsonObject DamagePrices::toJson() const
{
    QJsonObject out;
    for (const auto& [kind, kindLabel] : damageKinds()) {
        QJsonObject sizes;
        for (const auto& [size, sizeLabel] : damageSizes())
            sizes.insert(size, price(kind, size));
        out.insert(kind, sizes);
    }
    return out;
}

double DamagePrices::total(const QList<DamageMark>& marks) const
{
    double sum = 0;
    for (const DamageMark& m : marks)
        sum += price(m.kind, m.size);
    return sum;
}

QByteArray signaturePng(const QImage& drawn)
{
    if (drawn.isNull())
        return {};
    const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
    // The ink: every pixel that is not transparent and not near-white.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            if (qAlpha(p) < 32 || (qRed(p) > 235 && qGreen(p) > 235 && qBlue(p) > 235))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // right stays -1 only when no pixel passed the ink test, as with a blank or fully transparent
    // pad.
    if (right < 0)
        return {};
    constexpr int margin = 8;
    // The margin is clipped to the image: ink whose left edge is at x 3 gives a crop starting at x
    // 0, not -5.
    const QRect ink = QRect(QPoint(left, top), QPoint(right, bottom))
                          .adjusted(-margin, -margin, margin, margin)
                          .intersected(image.rect());
    QImage out(ink.size(), QImage::Format_ARGB32);
    // Filled white before drawing so transparent parts of the source become white, since the final
    // RGB32 conversion drops alpha.
    out.fill(Qt::white);
    {
        QPainter painter(&out);
        painter.drawImage(QPoint(0, 0), image, ink);
    }
    if (out.width() > 600 || out.height() > 200)
        out = out.scaled(600, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    out.convertToFormat(QImage::Format_RGB32).save(&buffer, "PNG");
    return bytes;
}

QString storeSignature(const QString& folder, const QByteArray& png)
{
    QDir().mkpath(folder);
    const QString path = folder + u"/"_s + SyncService::newKey() + u".png"_s;
    QSaveFile file(path);
    // A short write or a failed commit also raises, and QSaveFile leaves no partial file at path
    // when it is not committed.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
        throw StoreFailure(u"La signature n'a pas pu être enregistrée sur cet ordinateur."_s);
    return path;
}

QList<DamageMark> reportDamages(const QList<DamageMark>& known, const QList<DamageMark>& own, bool withFiles)
{
    // Example: no own marks and no files gives an empty list, even when known marks exist;
    // otherwise the known marks come first, then the own ones.
    if (own.isEmpty() && !withFiles)
        return {};
    return known + own;
}

QString queuedSignature(const QList<OutboxItem>& items, const QString& localRef)
{
    for (const OutboxItem& item : items) {
        // Only contract.photos items whose contract_id is "local:" followed by localRef are
        // searched; the first matching item with a signature part wins.
        if (item.kind != QLatin1String("contract.photos")
            || item.body.value(u"contract_id"_s).toString() != u"local:"_s + localRef)
            continue;
        for (const auto& [part, path] : filesOf(item.body))
            if (part == QLatin1String("signature"))
                return path;
    }
    return {};
}

} // namespace quillmar
