/*
 * Tests the language layer. AppLang switches between French and Arabic, remembers the choice in
 * the store and sets the layout direction, and the shared formatters render money, numbers, units,
 * dates, ages, server codes, colours, templates and plurals in the current language. The Arabic
 * translation file is read straight from the source tree, checked entry by entry, and compared
 * with what the compiled table answers. Every test runs in LangFixture because the current
 * language is process-wide state. Most formatting tests are tables of lambdas, each run after
 * switching to its case's language.
 */
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QGuiApplication>
#include <QJsonValue>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <functional>
#include <ostream>

#include "core/store.h"
#include "i18n.h"
#include "test_support.h"

using namespace quillmar;
using namespace Qt::StringLiterals;

namespace {

// Left-to-right isolate and pop directional isolate; Arabic output wraps numbers, plates and codes
// between them so they keep their order inside right-to-left text.
const QString kLri(QChar(0x2066));
const QString kPdi(QChar(0x2069));

/// Every test starts and ends in French with no store remembered.
struct LangFixture : ::testing::Test {
    void SetUp() override
    {
        // The store is forgotten before switching to French, so the reset does not write into a
        // store an earlier test loaded.
        AppLang::forgetStore();
        AppLang::set(QStringLiteral("fr"));
    }
    void TearDown() override
    {
        AppLang::forgetStore();
        AppLang::set(QStringLiteral("fr"));
    }
};

// actual is a lambda so the formatter runs only after the case's language is set, since its output
// depends on it.
struct FormatCase {
    const char* name;
    const char* lang;
    std::function<QString()> actual;
    QString expected;
};

// Used for the hex cases. hexColor accepts #RRGGBB, bare AARRGGBB and a JSON string, and anything
// else yields one fixed fallback colour. HexArgb output shows the alpha too.
QString colour(const QVariant& v)
{
    return hexColor(v).name(QColor::HexArgb);
}

} // namespace

TEST_F(LangFixture, DisplayFormats)
{
    // Arabic money puts the isolated figure first, then this unit with its leading space.
    const QString ar = QStringLiteral(" درهم");
    // In French, money groups thousands with an ordinary space, uses a decimal comma and shows two
    // decimals only when there is a fraction. plainAmount rounds to two decimals with a dot and
    // drops ".00", so -0.001 gives "0", not "-0". frDate reads fixed positions, so "2025-3-7" is
    // too short and gives the em dash, as does a null string.
    const std::vector<FormatCase> cases{
        // Money.
        {"dh 0", "fr", [] { return dh(0); }, QStringLiteral("0 DH")},
        {"dh 1000", "fr", [] { return dh(1000); }, QStringLiteral("1 000 DH")},
        {"dh -1250.75", "fr", [] { return dh(-1250.75); }, QStringLiteral("-1 250,75 DH")},
        {"dh 1234567", "fr", [] { return dh(1234567); }, QStringLiteral("1 234 567 DH")},
        {"dh -123", "fr", [] { return dh(-123); }, QStringLiteral("-123 DH")},
        {"dh 1234.5", "fr", [] { return dh(1234.5); }, QStringLiteral("1 234,50 DH")},
        {"dh 0", "ar", [] { return dh(0); }, kLri + QStringLiteral("0") + kPdi + ar},
        {"dh 1000", "ar", [] { return dh(1000); }, kLri + QStringLiteral("1 000") + kPdi + ar},
        {"dh -1250.75", "ar", [] { return dh(-1250.75); }, kLri + QStringLiteral("-1 250,75") + kPdi + ar},
        {"dh 1234567", "ar", [] { return dh(1234567); }, kLri + QStringLiteral("1 234 567") + kPdi + ar},
        {"unit", "fr", [] { return moneyUnit(); }, QStringLiteral("DH")},
        {"unit", "ar", [] { return moneyUnit(); }, QStringLiteral("درهم")},
        {"plainAmount 19.999", "fr", [] { return plainAmount(19.999); }, QStringLiteral("20")},
        {"plainAmount 1500.5", "fr", [] { return plainAmount(1500.5); }, QStringLiteral("1500.50")},
        {"plainAmount -3", "fr", [] { return plainAmount(-3); }, QStringLiteral("-3")},
        {"plainAmount -0.001", "fr", [] { return plainAmount(-0.001); }, QStringLiteral("0")},
        // Dates, taken by position.
        {"frDate date-time", "fr", [] { return frDate(QStringLiteral("2025-03-07T10:00:00")); },
         QStringLiteral("07/03/2025")},
        {"frDate short text", "fr", [] { return frDate(QStringLiteral("2025-3-7")); }, QStringLiteral("—")},
        {"frDate null", "ar", [] { return frDate(QString()); }, QStringLiteral("—")},
        // Left-to-right isolation.
        {"bidi plate", "ar", [] { return bidi(QStringLiteral("12345-A-6")); },
         kLri + QStringLiteral("12345-A-6") + kPdi},
        {"bidi phone", "ar", [] { return bidi(QStringLiteral("+212 661-234567")); },
         kLri + QStringLiteral("+212 661-234567") + kPdi},
        {"bidi arabic", "ar", [] { return bidi(QStringLiteral("سيارة 12")); }, QStringLiteral("سيارة 12")},
        {"bidi empty", "ar", [] { return bidi(QString()); }, QString()},
        {"bidi in French", "fr", [] { return bidi(QStringLiteral("12345-A-6")); }, QStringLiteral("12345-A-6")},
        // Server codes.
        {"enum DIESEL", "fr", [] { return enumLabel(QStringLiteral("DIESEL")); }, QStringLiteral("Diesel")},
        {"enum electrique", "fr", [] { return enumLabel(QStringLiteral("electrique")); }, QStringLiteral("Électrique")},
        {"enum DIESEL", "ar", [] { return enumLabel(QStringLiteral("DIESEL")); }, QStringLiteral("ديزل")},
        // "Carte" as a payment method is a card, not the map page.
        {"enum carte", "ar", [] { return enumLabel(QStringLiteral("carte")); }, QStringLiteral("بطاقة")},
        {"tr Carte", "ar", [] { return tr(QStringLiteral("Carte")); }, QStringLiteral("الخريطة")},
        {"enum especes", "ar", [] { return enumLabel(QStringLiteral("especes")); }, QStringLiteral("نقدًا")},
        {"enum unknown", "fr", [] { return enumLabel(QStringLiteral("GPL-Kit")); }, QStringLiteral("GPL-Kit")},
        {"enum unknown", "ar", [] { return enumLabel(QStringLiteral("GPL-Kit")); }, QStringLiteral("GPL-Kit")},
        {"enum empty", "fr", [] { return enumLabel(QString()); }, QString()},
        // Colours.
        {"hex #RRGGBB", "fr", [] { return colour(QStringLiteral("#10B981")); }, QStringLiteral("#ff10b981")},
        {"hex AARRGGBB", "fr", [] { return colour(QStringLiteral("80FF0000")); }, QStringLiteral("#80ff0000")},
        {"hex json", "fr", [] { return colour(QJsonValue(QStringLiteral("#0ea5e9"))); }, QStringLiteral("#ff0ea5e9")},
        {"hex not hex", "fr", [] { return colour(QStringLiteral("#12345G")); }, QStringLiteral("#ff4f46e5")},
        {"hex words", "fr", [] { return colour(QStringLiteral("red")); }, QStringLiteral("#ff4f46e5")},
        {"hex empty", "fr", [] { return colour(QString()); }, QStringLiteral("#ff4f46e5")},
        {"hex none", "fr", [] { return colour(QVariant()); }, QStringLiteral("#ff4f46e5")},
        {"hex json null", "fr", [] { return colour(QJsonValue()); }, QStringLiteral("#ff4f46e5")},
        // Templates.
        {"trf", "fr", [] { return trf(QStringLiteral("{0} en attente · {1} à vérifier"), {3, 1}); },
         QStringLiteral("3 en attente · 1 à vérifier")},
        {"trf", "ar", [] { return trf(QStringLiteral("{0} en attente · {1} à vérifier"), {3, 1}); },
         QStringLiteral("3 في الانتظار · 1 للمراجعة")},
        {"trf repeated and text", "fr", [] { return trf(QStringLiteral("{0}-{0} {1}"), {QStringLiteral("a"), 2.5}); },
         QStringLiteral("a-a 2.5")},
    };
    // The language is set before each case, so French and Arabic cases can share one table.
    for (const FormatCase& c : cases) {
        AppLang::set(QString::fromLatin1(c.lang));
        // Names repeat across languages, so the language is printed with the name.
        EXPECT_EQ(c.actual(), c.expected) << c.name << " (" << c.lang << ")";
    }
}

TEST_F(LangFixture, TranslationLookUp)
{
    const QString absent = QStringLiteral("Texte qui n'existe nulle part");
    // In French tr returns the source unchanged.
    EXPECT_EQ(tr(QStringLiteral("Tableau de bord")), QStringLiteral("Tableau de bord"));
    AppLang::set(QStringLiteral("ar"));
    EXPECT_EQ(tr(QStringLiteral("Tableau de bord")), QStringLiteral("لوحة القيادة"));
    // In Arabic a key missing from the table falls back to its source, and "RIB" is kept as
    // written.
    EXPECT_EQ(tr(absent), absent);
    EXPECT_EQ(tr(QStringLiteral("RIB")), QStringLiteral("RIB"));
    // Keys that differ only by trailing spaces, and a key with a line break.
    EXPECT_NE(tr(QStringLiteral("Nouveau contrat ")), QStringLiteral("Nouveau contrat "));
    EXPECT_NE(tr(QStringLiteral("Nouveau contrat")), QStringLiteral("Nouveau contrat"));
    EXPECT_NE(tr(QStringLiteral("Voiture ")), QStringLiteral("Voiture "));
    EXPECT_NE(tr(QStringLiteral("   (estimation, le serveur confirme)")),
              QStringLiteral("   (estimation, le serveur confirme)"));
    EXPECT_NE(tr(QStringLiteral("Votre agence,\nmême sans Internet.")), QStringLiteral("Votre agence,\nmême sans Internet."));
    // The translation keeps the line break of its key.
    EXPECT_TRUE(tr(QStringLiteral("Votre agence,\nmême sans Internet.")).contains(QLatin1Char('\n')));
    // Back in French the table is not consulted.
    AppLang::set(QStringLiteral("fr"));
    // Even a key that has an Arabic entry comes back unchanged once French is current.
    EXPECT_EQ(tr(QStringLiteral("Nouveau contrat ")), QStringLiteral("Nouveau contrat "));
}

TEST_F(LangFixture, LanguageIsStoredAndRestored)
{
    QTemporaryDir dir;
    // A throwaway store in the temporary directory; test::await waits for the asynchronous open.
    auto store = test::await(SqlStore::open(QString(64, QLatin1Char('a')), dir.path()));
    // Counts changed emissions so each switch can be checked to signal once, and only when it
    // takes effect.
    QSignalSpy spy(&AppLang::instance(), &AppLang::changed);

    store->kvSet(QStringLiteral("device.lang"), QStringLiteral("ar"));
    // load applies the stored language, switches the layout to right to left and emits changed
    // once.
    AppLang::load(*store);
    EXPECT_TRUE(isAr());
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(spy.count(), 1);

    // A code other than fr or ar is ignored: no switch, no signal and no write to the store.
    AppLang::set(QStringLiteral("en")); // unknown: ignored, nothing stored
    EXPECT_TRUE(isAr());
    EXPECT_EQ(store->kvGet(QStringLiteral("device.lang")), QStringLiteral("ar"));
    EXPECT_EQ(spy.count(), 1);

    // Switching writes the new code to the remembered store and emits changed with the code as its
    // argument.
    AppLang::set(QStringLiteral("fr"));
    EXPECT_EQ(store->kvGet(QStringLiteral("device.lang")), QStringLiteral("fr"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("fr"));

    // A stored value other than "fr" or "ar" starts in French.
    AppLang::set(QStringLiteral("ar"));
    // A stored code that is not supported makes load start in French.
    store->kvSet(QStringLiteral("device.lang"), QStringLiteral("de"));
    AppLang::load(*store);
    EXPECT_FALSE(isAr());
    // The store is a local destroyed when the test body ends, before TearDown runs, so it is
    // forgotten here first.
    AppLang::forgetStore();
}

namespace {

// One message of the translation file as read by readTable.
struct Entry {
    QString source;
    QString sense; ///< disambiguation of a word with two meanings
    QString translation;
    QStringList forms; ///< the six plural forms of a numerus entry
    // False when the translation element carries a type attribute.
    bool finished = true;
};

/// The messages of the Arabic table, in file order.
QList<Entry> readTable(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<Entry> entries;
    QXmlStreamReader xml(&f);
    QString context;
    // The loop stops at the end of the document or at the first parse error, which is reported
    // after the loop.
    while (xml.readNext() != QXmlStreamReader::Invalid && !xml.atEnd()) {
        if (!xml.isStartElement())
            continue;
        // A context name applies to the messages that follow it; every message must sit in the
        // quillmar context.
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            Entry e;
            // readNextStartElement walks only the message's direct children and returns false at
            // its end tag.
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("source")) {
                    e.source = xml.readElementText();
                } else if (xml.name() == QLatin1String("comment")) {
                    e.sense = xml.readElementText();
                } else if (xml.name() == QLatin1String("translation")) {
                    e.finished = xml.attributes().value(QLatin1String("type")).isEmpty();
                    // Text, or one <numerusform> per plural form.
                    QString text;
                    // Collects the translation's own text, or one string per numerusform child,
                    // until the translation's end tag.
                    while (xml.readNext() != QXmlStreamReader::Invalid
                           && !(xml.isEndElement() && xml.name() == QLatin1String("translation"))) {
                        if (xml.isCharacters())
                            text += xml.text();
                        else if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
                            e.forms << xml.readElementText();
                    }
                    // For a plural entry the last form stands as the translation in the emptiness,
                    // placeholder and spacing checks.
                    e.translation = e.forms.isEmpty() ? text : e.forms.last();
                } else {
                    // Other children of a message are skipped whole, so their text is not mistaken
                    // for the message's.
                    xml.skipCurrentElement();
                }
            }
            EXPECT_EQ(context, QStringLiteral("quillmar"));
            entries.append(e);
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return entries;
}

// Sorted, so placeholders may be reordered in a translation as long as the same ones occur the
// same number of times: "{1} … {0}" and "{0} … {1}" both give {0},{1}.
QStringList placeholders(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("\\{\\d+\\}"));
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();)
        found.append(it.next().captured());
    found.sort();
    return found;
}

/// "leading/trailing" counts of spaces.
QString edgeSpaces(const QString& text)
{
    qsizetype lead = 0;
    while (lead < text.size() && text.at(lead) == QLatin1Char(' '))
        ++lead;
    qsizetype trail = 0;
    // The trailing count stops where the leading spaces begin, so a string of three spaces gives
    // "3/0", not "3/3".
    while (trail < text.size() - lead && text.at(text.size() - 1 - trail) == QLatin1Char(' '))
        ++trail;
    return QString::number(lead) + QLatin1Char('/') + QString::number(trail);
}

} // namespace

TEST_F(LangFixture, ArabicTableIsCompleteAndBuiltIn)
{
    const QList<Entry> table = readTable(test::sourceDir() + QStringLiteral("/app/i18n/quillmar_ar.ts"));
    // The exact count and the first and last sources pin the file's order and length, so a dropped
    // or added message fails here.
    ASSERT_EQ(table.size(), 1065);
    EXPECT_EQ(table.first().source, QStringLiteral("Tableau de bord"));
    EXPECT_EQ(table.last().source, QStringLiteral("Autre — Grand (DH)"));

    QSet<QString> seen;
    for (const Entry& e : table) {
        SCOPED_TRACE(e.source.toStdString());
        // The key joins source and sense, so one word may appear twice with different senses but
        // not twice with the same one.
        const QString key = e.source + QLatin1Char('|') + e.sense;
        EXPECT_FALSE(seen.contains(key)) << "duplicate key";
        seen.insert(key);
        EXPECT_TRUE(e.finished);
        // Plurals must use numerus forms rather than a "(s)" suffix.
        EXPECT_FALSE(e.source.contains(QStringLiteral("(s)"))) << "a plural goes through numerus forms";
        if (!e.forms.isEmpty())
            EXPECT_EQ(e.forms.size(), 6) << "Arabic has six plural forms";
        EXPECT_FALSE(e.translation.trimmed().isEmpty());
        // A translation must carry exactly the placeholders of its source, and 636 the same number
        // of line breaks.
        EXPECT_EQ(placeholders(e.translation), placeholders(e.source));
        EXPECT_EQ(e.translation.count(QLatin1Char('\n')), e.source.count(QLatin1Char('\n')));
        // Spaces that position a text next to another are kept.
        EXPECT_EQ(edgeSpaces(e.translation), edgeSpaces(e.source));
    }
    // Every key was distinct, so the set has as many entries as the table.
    EXPECT_EQ(seen.size(), table.size());

    // The compiled table inside the library answers every key exactly.
    AppLang::set(QStringLiteral("ar"));
    int arabic = 0;
    for (const Entry& e : table) {
        if (!e.forms.isEmpty())
            continue; // plurals: PluralsInBothLanguages
        // The sense is kept as a UTF-8 array for the whole call, because trAs receives a pointer
        // into it.
        const QByteArray sense = e.sense.toUtf8();
        EXPECT_EQ(e.sense.isEmpty() ? tr(e.source) : trAs(e.source, sense.constData()), e.translation)
            << e.source.toStdString();
        // A translation counts as Arabic when any of its characters lies in the Arabic block
        // U+0600–U+06FF.
        if (std::any_of(e.translation.cbegin(), e.translation.cend(),
                        [](QChar c) { return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF; }))
            ++arabic;
    }
    // Only codes and product names stay in Latin letters.
    EXPECT_GE(arabic, 740);

    // A few rows fixed by the product.
    const QList<std::pair<QString, QString>> fixed{
        {QStringLiteral("Tableau de bord"), QStringLiteral("لوحة القيادة")},
        {QStringLiteral("Réservations"), QStringLiteral("الحجوزات")},
        {QStringLiteral("Enregistrer"), QStringLiteral("حفظ")},
        {QStringLiteral("Se déconnecter ?"), QStringLiteral("تسجيل الخروج؟")},
        {QStringLiteral("Rechercher…"), QStringLiteral("بحث…")},
        {QStringLiteral("Historique — {0}"), QStringLiteral("السجل — {0}")},
        {QStringLiteral("{0} en attente · {1} à vérifier"), QStringLiteral("{0} في الانتظار · {1} للمراجعة")},
        {QStringLiteral("Tout est synchronisé"), QStringLiteral("كل شيء متزامن")},
        {QStringLiteral("Pas de connexion à Internet"), QStringLiteral("لا يوجد اتصال بالإنترنت")},
    };
    // These rows must translate exactly as listed.
    for (const auto& [fr, ar] : fixed)
        EXPECT_EQ(tr(fr), ar);
    // Codes and product names come back unchanged in Arabic.
    for (const char* code : {"GPS", "RC", "IF", "ICE", "RIB", "CNSS", "WhatsApp", "Telegram"})
        EXPECT_EQ(tr(QString::fromLatin1(code)), QString::fromLatin1(code));
}

TEST_F(LangFixture, QtOwnTextsFollowTheLanguage)
{
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The & mnemonic marker is removed before comparing; in French Qt's own button texts stay in
    // English.
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), QStringLiteral("Cancel"));
    AppLang::set(QStringLiteral("ar"));
    // A new box is built after the switch, and its OK text must be Qt's Arabic one; the default
    // locale is Arabic as well.
    QDialogButtonBox arBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(arBox.button(QDialogButtonBox::Ok)->text().remove(QLatin1Char('&')), QStringLiteral("حسنًا"));
    EXPECT_EQ(QLocale().language(), QLocale::Arabic);
}

TEST_F(LangFixture, PluralsInBothLanguages)
{
    struct Case {
        qint64 n;
        const char* fr;
        const char* ar;
    };
    // French: 0 and 1 singular. Arabic: zero, one, two, few (3–10), many (11–99), other (100…).
    const std::vector<std::pair<const char*, std::vector<Case>>> nouns{
        {"contrats",
         {{0, "0 contrat", "0 عقد"},
          {1, "1 contrat", "عقد واحد"},
          {2, "2 contrats", "عقدان"},
          {3, "3 contrats", "3 عقود"},
          {11, "11 contrats", "11 عقدًا"},
          {100, "100 contrats", "100 عقد"}}},
        {"voitures",
         {{0, "0 voiture", "0 سيارة"},
          {1, "1 voiture", "سيارة واحدة"},
          {2, "2 voitures", "سيارتان"},
          {3, "3 voitures", "3 سيارات"},
          {11, "11 voitures", "11 سيارةً"},
          {100, "100 voitures", "100 سيارة"}}},
        {"avis",
         {{0, "0 avis", "0 رأي"},
          {1, "1 avis", "رأي واحد"},
          {2, "2 avis", "رأيان"},
          {3, "3 avis", "3 آراء"},
          {11, "11 avis", "11 رأيًا"},
          {100, "100 avis", "100 رأي"}}},
    };
    for (const auto& [noun, cases] : nouns) {
        for (const Case& c : cases) {
            AppLang::set(QStringLiteral("fr"));
            // countOf renders a count with its noun in the current language; in Arabic the one and
            // two forms carry no digit.
            EXPECT_EQ(countOf(c.n, QString::fromUtf8(noun)), QString::fromUtf8(c.fr)) << noun << " " << c.n;
            AppLang::set(QStringLiteral("ar"));
            EXPECT_EQ(countOf(c.n, QString::fromUtf8(noun)), QString::fromUtf8(c.ar)) << noun << " " << c.n;
        }
    }
    // A sentence with its count.
    const std::vector<Case> days{{0, "0 jour", "0 يوم"},   {1, "1 jour", "يوم واحد"},   {2, "2 jours", "يومان"},
                                 {3, "3 jours", "3 أيام"}, {11, "11 jours", "11 يومًا"}, {100, "100 jours", "100 يوم"}};
    for (const Case& c : days) {
        AppLang::set(QStringLiteral("fr"));
        // trn picks the singular or plural source by count and replaces %n with the number.
        EXPECT_EQ(trn(QStringLiteral("%n jour"), QStringLiteral("%n jours"), c.n), QString::fromUtf8(c.fr));
        AppLang::set(QStringLiteral("ar"));
        EXPECT_EQ(trn(QStringLiteral("%n jour"), QStringLiteral("%n jours"), c.n), QString::fromUtf8(c.ar));
    }
    // Every count noun of the lists has its six Arabic forms (none falls back to French).
    AppLang::set(QStringLiteral("ar"));
    // At 2, a French fallback would show "2 voitures"; an Arabic dual shows neither the French
    // noun nor the digit, which proves the noun has its Arabic forms.
    for (const char* noun :
         {"voitures", "clients",     "contrats", "réservations", "demandes",      "mouvements", "dépenses", "factures",
          "éléments", "devis",       "alertes",  "commandes",    "connexions",    "actions",    "comptes",  "employés",
          "saisons",  "succursales", "articles", "avis",         "notifications", "trajets"}) {
        const QString shown = countOf(2, QString::fromUtf8(noun));
        EXPECT_FALSE(shown.contains(QString::fromUtf8(noun))) << noun;
        EXPECT_FALSE(shown.contains(QLatin1Char('2'))) << noun << ": the dual needs no number";
    }
}

TEST_F(LangFixture, NumbersUnitsAndAges)
{
    const QChar nnbsp(0x202F);
    const QChar nbsp(0x00A0);
    // French number() groups thousands with a narrow no-break space, uses a decimal comma, drops
    // trailing zeros, keeps the minus attached and turns -0.004 into "0". Units follow after a
    // no-break space, and percent after a narrow one. In Arabic the figure is isolated and the
    // unit follows after an ordinary space. agoText takes seconds: 30 is "just now", 600 is 10
    // min, 21 × 3600 is 21 h, and whole days switch to a day count.
    const std::vector<FormatCase> cases{
        {"decimal comma", "fr", [] { return number(168.9, 1); }, QStringLiteral("168,9")},
        {"groups", "fr", [] { return number(43702); }, u"43"_s + nnbsp + u"702"_s},
        {"minus attached", "fr", [] { return number(-2490); }, u"-2"_s + nnbsp + u"490"_s},
        {"negative zero", "fr", [] { return number(-0.004, 2); }, QStringLiteral("0")},
        {"trailing zeros", "fr", [] { return number(12.50, 2); }, QStringLiteral("12,5")},
        {"minus in Arabic", "ar", [] { return number(-450); }, kLri + u"-450"_s + kPdi},
        {"text number", "fr", [] { return numberText(QStringLiteral("1234.5")); }, u"1"_s + nnbsp + u"234,5"_s},
        {"text not a number", "fr", [] { return numberText(QStringLiteral("n/a")); }, QStringLiteral("n/a")},
        {"percent", "fr", [] { return percent(20); }, u"20"_s + nnbsp + u"%"_s},
        {"percent", "ar", [] { return percent(20); }, kLri + u"20%"_s + kPdi},
        {"km", "fr", [] { return withUnit(168.9, Unit::km, 1); }, u"168,9"_s + nbsp + u"km"_s},
        {"km", "ar", [] { return withUnit(43702, Unit::km); }, kLri + u"43"_s + nnbsp + u"702"_s + kPdi + u" كم"_s},
        {"km/h", "fr", [] { return withUnit(92, Unit::kmh); }, u"92"_s + nbsp + u"km/h"_s},
        {"km/h", "ar", [] { return withUnit(92, Unit::kmh); }, kLri + u"92"_s + kPdi + u" كم/س"_s},
        {"ago now", "fr", [] { return agoText(30); }, QStringLiteral("À l'instant")},
        {"ago min", "fr", [] { return agoText(600); }, u"il y a 10"_s + nbsp + u"min"_s},
        {"ago h", "fr", [] { return agoText(21 * 3600); }, u"il y a 21"_s + nbsp + u"h"_s},
        {"ago h", "ar", [] { return agoText(21 * 3600); }, u"منذ "_s + kLri + u"21"_s + kPdi + u" س"_s},
        {"ago days", "fr", [] { return agoText(3 * 86400); }, QStringLiteral("il y a 3 jours")},
        {"ago one day", "ar", [] { return agoText(86400); }, QStringLiteral("منذ يوم واحد")},
        // Money keeps its own form: an ordinary space, two decimals or none.
        {"dh", "fr", [] { return dh(-2490); }, QStringLiteral("-2 490 DH")},
    };
    // The language is set before each case, as in DisplayFormats.
    for (const FormatCase& c : cases) {
        AppLang::set(QString::fromLatin1(c.lang));
        EXPECT_EQ(c.actual(), c.expected) << c.name << " (" << c.lang << ")";
    }
}

TEST_F(LangFixture, QueuedLabelsAreTranslatedWhenShown)
{
    OutboxItem item;
    const OpLabel label =
        fillFr(QStringLiteral("Paiement {0} DH — {1}"), {QStringLiteral("300"), QStringLiteral("CT-2025-0042")});
    EXPECT_EQ(label.text, QStringLiteral("Paiement 300 DH — CT-2025-0042"));
    item.label = label.text;
    item.labelTemplate = label.tmpl;
    item.labelArgs = label.args;
    // Storing the template and arguments lets outboxLabel redraw the label in whatever language is
    // current when it is shown.
    EXPECT_EQ(outboxLabel(item), QStringLiteral("Paiement 300 DH — CT-2025-0042"));
    AppLang::set(QStringLiteral("ar"));
    // In Arabic the template is translated, with DH becoming its Arabic unit, and each argument is
    // isolated.
    EXPECT_EQ(outboxLabel(item), u"أداء "_s + kLri + u"300"_s + kPdi + u" درهم — "_s + kLri + u"CT-2025-0042"_s + kPdi);
    // An argument that is a word of the interface is translated too.
    item.labelTemplate = QStringLiteral("Stock {0} — {1}");
    item.labelArgs = {QStringLiteral("Sortie"), QStringLiteral("Pneus")};
    // Only the first four characters of the translated template are compared, because the
    // arguments follow them.
    EXPECT_TRUE(outboxLabel(item).startsWith(tr(QStringLiteral("Stock {0} — {1}")).left(4)));
    EXPECT_FALSE(outboxLabel(item).contains(QStringLiteral("Sortie")));

    // Stored by an older version: the filled label alone, translated when it is a text of the table.
    OutboxItem old;
    old.label = QStringLiteral("Paiement 300 DH — CT-2025-0042");
    EXPECT_EQ(outboxLabel(old), old.label);
    old.label = QStringLiteral("Alertes GPS lues");
    EXPECT_EQ(outboxLabel(old), tr(QStringLiteral("Alertes GPS lues")));
    EXPECT_NE(outboxLabel(old), old.label);
}
