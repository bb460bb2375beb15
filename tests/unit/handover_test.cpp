/*
 * Tests the vehicle handover helpers. It covers how a damage mark maps between normalised drawing
 * coordinates and widget clicks in both reading directions, and how marks are written to and read
 * from JSON. It also covers choosing the reference marks from a car's report history, finding the
 * marks that are new at return, pricing marks from the agency's table, producing the signature
 * PNG, and finding a queued signature file in the outbox. Each test feeds plain values or JSON and
 * compares the results, mostly through describe(), so a failure prints readable mark lists.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonDocument>
#include <QPainter>

#include "core/handover.h"
#include "test_support.h"

using namespace Qt::StringLiterals;
using namespace quillmar;

namespace {

// Builds a mark with only view, position, kind and size set; note and photo keep their defaults,
// so marks built here differ only in what the caller passes.
DamageMark mark(const char* view, double x, double y, const char* kind = "rayure", const char* size = "petit")
{
    DamageMark m;
    m.view = QString::fromLatin1(view);
    m.x = x;
    m.y = y;
    m.kind = QString::fromLatin1(kind);
    m.size = QString::fromLatin1(size);
    return m;
}

// Shapes one report the way the history helpers read it: a "type" string and a "damages" array
// produced by marksToJson.
QJsonObject report(const char* type, const QList<DamageMark>& marks)
{
    return {{u"type"_s, QString::fromLatin1(type)}, {u"damages"_s, marksToJson(marks)}};
}

// Turns marks into one string each so lists compare with EXPECT_EQ and print readably; note and
// photo are left out, so marks that differ only there compare equal. The two-argument arg fills %4
// with kind and %5 with size.
QStringList describe(const QList<DamageMark>& marks)
{
    QStringList out;
    for (const DamageMark& m : marks)
        out << u"%1 %2,%3 %4 %5"_s.arg(m.view).arg(m.x).arg(m.y).arg(m.kind, m.size);
    return out;
}

} // namespace

TEST(Handover, AMarkPlacedInEitherDirectionLandsOnTheSameSpotOfTheCar)
{
    // A 400 × 200 drawing letterboxed in a 600 × 300 widget at (10, 20).
    const QRectF drawing = fitDrawing(QSizeF(400, 200), QRectF(10, 20, 600, 400));
    // The drawing's 2:1 shape is limited by the 600 width. Scale 1.5 gives 600 × 300, and the 100
    // of spare height is split evenly, so the top moves from 20 to 70.
    EXPECT_EQ(drawing, QRectF(10, 70, 600, 300));

    // Side and top views flip left to right in Arabic; front and rear views do not.
    struct Case {
        const char* view;
        bool mirroredInArabic;
    };
    for (const Case c : {Case{"dessus", true}, Case{"gauche", true}, Case{"droit", true}, Case{"avant", false},
                         Case{"arriere", false}}) {
        SCOPED_TRACE(c.view);
        const QString view = QString::fromLatin1(c.view);
        // Without Arabic no view is ever mirrored.
        EXPECT_FALSE(mirroredView(view, false));
        ASSERT_EQ(mirroredView(view, true), c.mirroredInArabic);
        // The car's front wheel, a fifth of the way along and two thirds down.
        const QPointF spot(0.2, 2.0 / 3.0);
        // Unmirrored, x = 10 + 0.2 × 600 = 130 and y = 70 + (2/3) × 300 = 270; mirrored, x is
        // measured from the right, 10 + 0.8 × 600 = 490, while y is unchanged.
        const QPointF frenchClick = toWidgetPoint(spot, drawing, false);
        const QPointF arabicClick = toWidgetPoint(spot, drawing, mirroredView(view, true));
        EXPECT_EQ(frenchClick, QPointF(130, 270));
        EXPECT_EQ(arabicClick, c.mirroredInArabic ? QPointF(490, 270) : QPointF(130, 270));
        // toViewPoint inverts toWidgetPoint and returns an optional, empty when the click misses
        // the drawing.
        const auto fromFrench = toViewPoint(frenchClick, drawing, false);
        const auto fromArabic = toViewPoint(arabicClick, drawing, mirroredView(view, true));
        // Both directions must give back the same normalised spot, so a mark placed in one
        // language is shown on the same part of the car in the other.
        ASSERT_TRUE(fromFrench && fromArabic);
        EXPECT_NEAR(fromFrench->x(), 0.2, 1e-9);
        EXPECT_NEAR(fromArabic->x(), 0.2, 1e-9);
        EXPECT_NEAR(fromArabic->y(), 2.0 / 3.0, 1e-9);
    }
    // Outside the drawing (in the letterbox) nothing is placed.
    EXPECT_FALSE(toViewPoint(QPointF(300, 40), drawing, false));
    // An empty drawing rectangle accepts no click at all.
    EXPECT_FALSE(toViewPoint(QPointF(300, 40), QRectF(), false));

    // The arrow keys move the mark the way they point on the screen, and never off the drawing.
    EXPECT_EQ(nudged(QPointF(0.5, 0.5), 1, 0, false), QPointF(0.52, 0.5));
    EXPECT_EQ(nudged(QPointF(0.5, 0.5), 1, 0, true), QPointF(0.48, 0.5));
    // Mirrored, dx = -1 moves x up from 0.99 by 0.02, which is clamped to 1.0, and dy = -1 would
    // take y below 0, so it stays at 0.0.
    EXPECT_EQ(nudged(QPointF(0.99, 0.0), -1, -1, true), QPointF(1.0, 0.0));
}

TEST(Handover, DamagesTravelAsAListAndBadEntriesAreLeftOut)
{
    // x has six decimals so the test can show the rounding applied on write.
    DamageMark full = mark("gauche", 0.123456, 0.5, "bosse", "grand");
    full.note = u"Portière arrière"_s;
    full.photo = u"gauche"_s;
    // The second mark sits on the drawing's edges (x 0, y 1), which are accepted since both
    // entries read back.
    const QJsonArray json = marksToJson({full, mark("avant", 0, 1)});
    // x is written rounded to four decimals (0.123456 becomes 0.1235), and note and photo appear
    // when set.
    EXPECT_EQ(json.at(0).toObject(), (QJsonObject{{u"view"_s, u"gauche"_s},
                                                  {u"x"_s, 0.1235},
                                                  {u"y"_s, 0.5},
                                                  {u"kind"_s, u"bosse"_s},
                                                  {u"size"_s, u"grand"_s},
                                                  {u"note"_s, u"Portière arrière"_s},
                                                  {u"photo"_s, u"gauche"_s}}));
    // The list and its text (a multipart field) read the same.
    const QString text = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    // marksFromJson accepts both the array and its compact text, as when the list arrives as a
    // multipart field.
    EXPECT_EQ(marksFromJson(json), marksFromJson(text));
    ASSERT_EQ(marksFromJson(json).size(), 2);
    EXPECT_EQ(marksFromJson(json).at(0).x, 0.1235);

    // Each entry breaks one rule: an unknown view, an unknown kind, an unknown size, x outside
    // 0–1, x given as text, x missing, or an entry that is not an object.
    const char* bad[] = {
        R"({"view":"toit","x":0.5,"y":0.5,"kind":"rayure","size":"petit"})",
        R"({"view":"dessus","x":0.5,"y":0.5,"kind":"tache","size":"petit"})",
        R"({"view":"dessus","x":0.5,"y":0.5,"kind":"rayure","size":"enorme"})",
        R"({"view":"dessus","x":1.2,"y":0.5,"kind":"rayure","size":"petit"})",
        R"({"view":"dessus","x":"0.5","y":0.5,"kind":"rayure","size":"petit"})",
        R"({"view":"dessus","y":0.5,"kind":"rayure","size":"petit"})",
        R"("rayure")",
    };
    for (const char* entry : bad) {
        SCOPED_TRACE(entry);
        // Each bad entry is followed by a valid one, so the check proves the bad entry alone is
        // dropped and the rest of the list survives.
        const QString list =
            u"[%1, {\"view\":\"dessus\",\"x\":0.5,\"y\":0.5,\"kind\":\"bris\",\"size\":\"moyen\"}]"_s.arg(
                QString::fromUtf8(entry));
        EXPECT_EQ(describe(marksFromJson(list)), QStringList{u"dessus 0.5,0.5 bris moyen"_s});
    }
    // Text that is not JSON and an undefined value both give an empty list rather than an error.
    EXPECT_TRUE(marksFromJson(u"not json"_s).isEmpty());
    EXPECT_TRUE(marksFromJson(QJsonValue()).isEmpty());
}

TEST(Handover, ADepartureStartsFromTheCarsLastReturn)
{
    const DamageMark a = mark("dessus", 0.1, 0.1), b = mark("gauche", 0.4, 0.6, "bosse", "moyen"),
                     c = mark("avant", 0.5, 0.5, "bris", "grand");
    struct Case {
        const char* name;
        QJsonArray reports;
        QList<DamageMark> expected;
    };
    // Only the last "retour" in array order counts; departures are ignored even when later, and a
    // last return without a damages array gives no marks instead of falling back to an earlier
    // return.
    const Case cases[] = {
        {"no report", {}, {}},
        {"a departure only", {report("depart", {a})}, {}},
        {"one return", {report("depart", {a}), report("retour", {a, b})}, {a, b}},
        {"the last of two returns", {report("retour", {a}), report("depart", {a}), report("retour", {a, c})}, {a, c}},
        {"a later departure does not count", {report("retour", {b}), report("depart", {b, c})}, {b}},
        {"a return without damages", {report("retour", {a}), QJsonObject{{u"type"_s, u"retour"_s}}}, {}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        EXPECT_EQ(describe(lastReturnMarks(cs.reports)), describe(cs.expected));
    }
}

TEST(Handover, TheReturnComparedWithTheDepartureGivesTheNewMarks)
{
    const DamageMark a = mark("dessus", 0.1, 0.1), b = mark("gauche", 0.4, 0.6, "bosse", "moyen");
    struct Case {
        const char* name;
        QList<DamageMark> departure;
        QList<DamageMark> ret;
        QList<DamageMark> expected;
    };
    // Variants of a that each change one field, to show which fields decide whether a return mark
    // matches a departure mark.
    DamageMark aMoved = a;
    aMoved.x += 0.01;
    DamageMark aGrown = a;
    aGrown.size = u"grand"_s;
    DamageMark aNoted = a;
    aNoted.note = u"vue au retour"_s;
    DamageMark aOtherView = a;
    aOtherView.view = u"droit"_s;
    // A return mark is new when no departure mark has the same view, position, kind and size; a
    // shift of 0.01 already counts as new, a changed note does not, and marks missing at return
    // are not reported.
    const Case cases[] = {
        {"nothing new", {a, b}, {a, b}, {}},
        {"one new mark", {a}, {a, b}, {b}},
        {"everything new", {}, {a, b}, {a, b}},
        {"a mark gone at return is no new damage", {a, b}, {b}, {}},
        {"moved", {a}, {aMoved}, {aMoved}},
        {"grown", {a}, {aGrown}, {aGrown}},
        {"same spot on another view", {a}, {aOtherView}, {aOtherView}},
        {"a note added keeps it the same damage", {a}, {aNoted}, {}},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        EXPECT_EQ(describe(newMarks(cs.departure, cs.ret)), describe(cs.expected));
    }
    // reportMarks takes the damages of the report with the given type, here the departure's single
    // mark.
    EXPECT_EQ(describe(reportMarks({report("depart", {a}), report("retour", {a, b})}, u"depart"_s)), describe({a}));
}

TEST(Handover, ThePriceTableDefaultsAreOverriddenByTheAgencySetting)
{
    // The defaults must be positive for every kind and rise from petit to moyen to grand.
    const DamagePrices defaults = DamagePrices::defaults();
    for (const auto& [kind, kindLabel] : damageKinds()) {
        SCOPED_TRACE(kind.toStdString());
        EXPECT_GT(defaults.price(kind, u"petit"_s), 0);
        EXPECT_LT(defaults.price(kind, u"petit"_s), defaults.price(kind, u"moyen"_s));
        EXPECT_LT(defaults.price(kind, u"moyen"_s), defaults.price(kind, u"grand"_s));
    }
    // The setting mixes valid and broken entries per kind and size: a number, a decimal-comma
    // string, a negative, unreadable text, an empty string, zero, and a kind whose value is not an
    // object.
    const QJsonObject settings{
        {u"damage_prices"_s,
         QJsonObject{{u"rayure"_s, QJsonObject{{u"petit"_s, 250}, {u"moyen"_s, u"450,5"_s}, {u"grand"_s, -5}}},
                     {u"bosse"_s, QJsonObject{{u"petit"_s, u"abc"_s}, {u"moyen"_s, u""_s}, {u"grand"_s, 0}}},
                     {u"bris"_s, u"not a table"_s}}}};
    // Each unusable cell falls back to its default on its own, while 0 is kept as a free repair
    // and "450,5" reads as 450.5.
    const DamagePrices prices = DamagePrices::fromSettings(settings);
    EXPECT_EQ(prices.price(u"rayure"_s, u"petit"_s), 250);
    EXPECT_EQ(prices.price(u"rayure"_s, u"moyen"_s), 450.5);
    EXPECT_EQ(prices.price(u"rayure"_s, u"grand"_s), defaults.price(u"rayure"_s, u"grand"_s)); // negative
    EXPECT_EQ(prices.price(u"bosse"_s, u"petit"_s), defaults.price(u"bosse"_s, u"petit"_s));   // unreadable
    EXPECT_EQ(prices.price(u"bosse"_s, u"moyen"_s), defaults.price(u"bosse"_s, u"moyen"_s));   // empty
    EXPECT_EQ(prices.price(u"bosse"_s, u"grand"_s), 0);                                        // free
    EXPECT_EQ(prices.price(u"bris"_s, u"grand"_s), defaults.price(u"bris"_s, u"grand"_s));
    // Settings without damage_prices give exactly the default table.
    EXPECT_EQ(DamagePrices::fromSettings({}).toJson(), defaults.toJson());
    // The table written back reads the same.
    EXPECT_EQ(DamagePrices::fromSettings({{u"damage_prices"_s, prices.toJson()}}).toJson(), prices.toJson());

    const QList<DamageMark> marks{mark("dessus", 0.1, 0.1, "rayure", "petit"),
                                  mark("gauche", 0.2, 0.2, "rayure", "moyen"),
                                  mark("avant", 0.3, 0.3, "bosse", "grand")};
    // The total adds the price of each mark's kind and size: 250 for rayure petit, 450.5 for
    // rayure moyen, and 0 for bosse grand.
    EXPECT_EQ(prices.total(marks), 250 + 450.5 + 0);
    EXPECT_EQ(prices.total({}), 0);
}

TEST(Handover, TheSignatureIsCroppedToItsInkAndFitsSixHundredByTwoHundred)
{
    struct Case {
        const char* name;
        QSize canvas;
        QRect stroke; // drawn as a filled rectangle of ink
        QSize expected;
    };
    // The ink is cropped with an 8-pixel margin, clipped to the pad, then shrunk only when needed
    // to fit 600 × 200 with its shape kept. The first case gives 200 + 16 by 50 + 16 = 216 × 66.
    // The second gives 1516 × 116, and 116 × 600 / 1516 ≈ 45.9 becomes 45, with the fraction
    // dropped. Ink filling the whole pad has no room for a margin, so 1800 × 600 scales to exactly
    // 600 × 200.
    const Case cases[] = {
        {"small, kept as drawn with its margin", QSize(800, 300), QRect(100, 100, 200, 50), QSize(216, 66)},
        {"wide, brought down to 600 wide", QSize(2000, 600), QRect(10, 200, 1500, 100), QSize(600, 45)},
        {"tall, brought down to 200 high", QSize(1200, 1200), QRect(500, 50, 100, 1000), QSize(22, 200)},
        {"ink to the edges of a large pad", QSize(1800, 600), QRect(0, 0, 1800, 600), QSize(600, 200)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage pad(c.canvas, QImage::Format_ARGB32);
        pad.fill(Qt::transparent);
        QPainter(&pad).fillRect(c.stroke, Qt::black);
        const QByteArray png = signaturePng(pad);
        // The result must start with the PNG signature bytes.
        ASSERT_TRUE(png.startsWith("\x89PNG"));
        const QImage read = QImage::fromData(png, "PNG");
        EXPECT_EQ(read.size(), c.expected);
        EXPECT_LE(read.width(), 600);
        EXPECT_LE(read.height(), 200);
    }
    // A pad filled with white holds no ink, so no image is produced; the same holds for a null
    // image.
    QImage blank(600, 200, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    EXPECT_TRUE(signaturePng(blank).isEmpty());
    EXPECT_TRUE(signaturePng(QImage()).isEmpty());
}

TEST(Handover, TheProvisionalContractFindsTheSignatureQueuedWithItsDepartureReport)
{
    // Builds an outbox item whose body carries the contract id and a __files list of [field name,
    // path] pairs.
    const auto item = [](const char* kind, const char* contract, const QJsonArray& files) {
        OutboxItem i;
        i.kind = QString::fromLatin1(kind);
        i.body = {{u"contract_id"_s, QString::fromLatin1(contract)}, {u"__files"_s, files}};
        return i;
    };
    // Only the third item holds both the id "local:mine" and a "signature" file; the first has a
    // signature for another contract, and the second has no files.
    const QList<OutboxItem> items{
        item("contract.photos", "local:other", {QJsonArray{u"signature"_s, u"/p/other.png"_s}}),
        item("contract.quick", "local:mine", {}),
        item("contract.photos", "local:mine",
             {QJsonArray{u"slot_photos[avant]"_s, u"/p/a.jpg"_s}, QJsonArray{u"signature"_s, u"/p/mine.png"_s}}),
    };
    // The bare id "mine" matches the body's "local:mine", and the photo pair listed first is
    // passed over for the "signature" pair.
    EXPECT_EQ(queuedSignature(items, u"mine"_s), u"/p/mine.png"_s);
    EXPECT_EQ(queuedSignature(items, u"none"_s), QString());
    // Without the third item no signature is found, and an empty string comes back.
    EXPECT_EQ(queuedSignature(items.mid(0, 2), u"mine"_s), QString());
}
