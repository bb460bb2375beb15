/*
 * Validates damage marks and the damage price table sent by clients, and rebuilds them from the
 * known fields only. Both readers accept either a JSON value or its JSON text, as sent in a
 * multipart field. Views, kinds and sizes are checked against the three shared lists, and every
 * problem goes through invalid with the field's name. The output objects are built fresh, so any
 * extra keys a client adds are dropped.
 */
#include "damages.h"

#include <QJsonDocument>

#include <cmath>

#include "http.h"

using namespace Qt::StringLiterals;

namespace quillmar::server {

const QStringList kDamageViews{u"dessus"_s, u"gauche"_s, u"droit"_s, u"avant"_s, u"arriere"_s};
const QStringList kDamageKinds{u"rayure"_s, u"bosse"_s, u"bris"_s, u"manquant"_s, u"autre"_s};
const QStringList kDamageSizes{u"petit"_s, u"moyen"_s, u"grand"_s};

QJsonArray readDamages(const QJsonValue& value)
{
    const QString name = u"damages"_s;
    QJsonArray list;
    // Accepts a JSON array directly; text must parse to an array. Objects, numbers and null fall
    // through to the error branch.
    if (value.isArray()) {
        list = value.toArray();
    } else if (value.isString()) {
        const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8());
        if (!doc.isArray())
            invalid(name, u"Les dégâts marqués sont illisibles."_s);
        list = doc.array();
    } else {
        invalid(name, u"Les dégâts marqués sont illisibles."_s);
    }
    // The limit is checked before the loop, so an oversized list is refused without checking its
    // entries.
    if (list.size() > 200)
        invalid(name, u"Trop de dégâts marqués (200 au plus)."_s);
    QJsonArray out;
    for (const QJsonValue v : list) {
        const QJsonObject o = v.toObject();
        const QJsonValue x = o.value(u"x"_s), y = o.value(u"y"_s);
        // Coordinates are fractions of the drawing, and both 0 and 1 are accepted. A string such
        // as "0.5" is refused because isDouble is required.
        const auto inside = [](const QJsonValue& c) { return c.isDouble() && c.toDouble() >= 0 && c.toDouble() <= 1; };
        // A non-object entry yields an empty object from toObject, so its x and y are undefined.
        // It is reported with the same off-drawing message.
        if (!v.isObject() || !inside(x) || !inside(y))
            invalid(name, u"Un dégât est placé hors du dessin."_s);
        // view, kind and size must each be one of the shared lists' values. note and photo default
        // to empty strings, so every stored mark has the same seven keys.
        QJsonObject mark{
            {u"view"_s, field::choice(o.value(u"view"_s), name, kDamageViews)},
            {u"x"_s, x.toDouble()},
            {u"y"_s, y.toDouble()},
            {u"kind"_s, field::choice(o.value(u"kind"_s), name, kDamageKinds)},
            {u"size"_s, field::choice(o.value(u"size"_s), name, kDamageSizes)},
            {u"note"_s, field::text(o.value(u"note"_s), name, 500).value_or(QString())},
            {u"photo"_s, field::text(o.value(u"photo"_s), name, 40).value_or(QString())},
        };
        out.append(mark);
    }
    return out;
}

QJsonObject readDamagePrices(const QJsonValue& value)
{
    const QString name = u"damage_prices"_s;
    QJsonObject table = value.toObject();
    if (value.isString())
        table = QJsonDocument::fromJson(value.toString().toUtf8()).object();
    else if (!value.isObject())
        invalid(name, u"Le tarif des dégâts est illisible."_s);
    QJsonObject out;
    // Each key must be a known kind that maps to an object of sizes, for example {"bosse":
    // {"petit": 200, "grand": 800}}.
    for (auto kind = table.constBegin(); kind != table.constEnd(); ++kind) {
        if (!kDamageKinds.contains(kind.key()) || !kind.value().isObject())
            invalid(name, u"Nature de dégât inconnue : %1"_s.arg(kind.key()));
        const QJsonObject sizes = kind.value().toObject();
        QJsonObject kept;
        for (auto size = sizes.constBegin(); size != sizes.constEnd(); ++size) {
            const auto cents = field::money(size.value(), name);
            // An unknown size key and an amount above 100,000,000 are refused by the same test.
            if (!kDamageSizes.contains(size.key()) || (cents && *cents > 100'000'000))
                invalid(name, u"Tarif de dégât invalide : %1 / %2"_s.arg(kind.key(), size.key()));
            // A size whose amount field::money leaves empty is left out instead of being stored.
            if (cents)
                kept.insert(size.key(), dh(*cents));
        }
        // A kind is kept even when all its sizes were left out, as an empty object.
        out.insert(kind.key(), kept);
    }
    return out;
}

} // namespace quillmar::server
