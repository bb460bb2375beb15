#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonValue>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <ostream>

#include "core/store.h"
#include "i18n.h"
#include "test_support.h"

using namespace quillmar;

/// Readable QString values in failure messages.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kLri(QChar(0x2066));
const QString kPdi(QChar(0x2069));

/// Every test starts and ends in French with no store remembered.
struct LangFixture : ::testing::Test {
    void SetUp() override
    {
        AppLang::forgetStore();
        AppLang::set(QStringLiteral("fr"));
    }
    void TearDown() override
    {
        AppLang::forgetStore();
        AppLang::set(QStringLiteral("fr"));
    }
};

struct FormatCase {
    const char* name;
    const char* lang;
    std::function<QString()> actual;
    QString expected;
};

QString colour(const QVariant& v)
{
    return hexColor(v).name(QColor::HexArgb);
}

} // namespace

TEST_F(LangFixture, DisplayFormats)
{
    const QString ar = QStringLiteral(" درهم");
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
    for (const FormatCase& c : cases) {
        AppLang::set(QString::fromLatin1(c.lang));
        EXPECT_EQ(c.actual(), c.expected) << c.name << " (" << c.lang << ")";
    }
}

TEST_F(LangFixture, TranslationLookUp)
{
    const QString absent = QStringLiteral("Texte qui n'existe nulle part");
    EXPECT_EQ(tr(QStringLiteral("Tableau de bord")), QStringLiteral("Tableau de bord"));
    AppLang::set(QStringLiteral("ar"));
    EXPECT_EQ(tr(QStringLiteral("Tableau de bord")), QStringLiteral("لوحة القيادة"));
    EXPECT_EQ(tr(absent), absent);
    EXPECT_EQ(tr(QStringLiteral("RIB")), QStringLiteral("RIB"));
    // Keys that differ only by trailing spaces, and a key with a line break.
    EXPECT_NE(tr(QStringLiteral("Nouveau contrat ")), QStringLiteral("Nouveau contrat "));
    EXPECT_NE(tr(QStringLiteral("Nouveau contrat")), QStringLiteral("Nouveau contrat"));
    EXPECT_NE(tr(QStringLiteral("Voiture ")), QStringLiteral("Voiture "));
    EXPECT_NE(tr(QStringLiteral("   (estimation, le serveur confirme)")),
              QStringLiteral("   (estimation, le serveur confirme)"));
    EXPECT_NE(tr(QStringLiteral("Votre agence,\nmême sans Internet.")), QStringLiteral("Votre agence,\nmême sans Internet."));
    EXPECT_TRUE(tr(QStringLiteral("Votre agence,\nmême sans Internet.")).contains(QLatin1Char('\n')));
    // Back in French the table is not consulted.
    AppLang::set(QStringLiteral("fr"));
    EXPECT_EQ(tr(QStringLiteral("Nouveau contrat ")), QStringLiteral("Nouveau contrat "));
}

TEST_F(LangFixture, LanguageIsStoredAndRestored)
{
    QTemporaryDir dir;
    auto store = test::await(SqlStore::open(QString(64, QLatin1Char('a')), dir.path()));
    QSignalSpy spy(&AppLang::instance(), &AppLang::changed);

    store->kvSet(QStringLiteral("device.lang"), QStringLiteral("ar"));
    AppLang::load(*store);
    EXPECT_TRUE(isAr());
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(spy.count(), 1);

    AppLang::set(QStringLiteral("en")); // unknown: ignored, nothing stored
    EXPECT_TRUE(isAr());
    EXPECT_EQ(store->kvGet(QStringLiteral("device.lang")), QStringLiteral("ar"));
    EXPECT_EQ(spy.count(), 1);

    AppLang::set(QStringLiteral("fr"));
    EXPECT_EQ(store->kvGet(QStringLiteral("device.lang")), QStringLiteral("fr"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("fr"));

    // A stored value other than "fr" or "ar" starts in French.
    AppLang::set(QStringLiteral("ar"));
    store->kvSet(QStringLiteral("device.lang"), QStringLiteral("de"));
    AppLang::load(*store);
    EXPECT_FALSE(isAr());
    AppLang::forgetStore();
}
