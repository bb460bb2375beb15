/*
 * Tests the shared widgets under French and Arabic: pill geometry and eliding, the KPI value that
 * shrinks, empty states, panels, translated and elided text, list cells, tinted icons, drawing
 * prepared on a worker, Arabic shaping with bidirectional amounts, and red danger menu entries.
 * The fixture starts each test in French with the theme applied. Several tests switch to Arabic
 * partway through and check that widgets already shown follow the switch, some only after a wait
 * because the update arrives later. TearDown puts French back so the next test starts from the
 * same language.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QLabel>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QTextLayout>
#include <QThreadPool>
#include <ostream>

#include "i18n.h"
#include "test_support.h"
#include "theme.h"
#include "ui/widgets/brand_logo.h"
#include "ui/widgets/cell.h"
#include "ui/widgets/drawing_ahead.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/kpi.h"
#include "ui/widgets/menu.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"

using namespace quillmar;

namespace {

// U+2026, the horizontal ellipsis that elided text must end with.
const QChar kEllipsis(0x2026);

/// Each test starts in French and leaves French behind.
struct Widgets : ::testing::Test {
    void SetUp() override
    {
        AppLang::forgetStore();
        AppLang::set(QStringLiteral("fr"));
        // The theme is applied only when the running instance is a full QApplication; under a bare
        // core application the cast yields null and it is skipped.
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            AppTheme::apply(*app);
    }
    void TearDown() override { AppLang::set(QStringLiteral("fr")); }

    // Runs pending events once, so a language or size change reaches the widgets before their
    // geometry is read.
    static void settle() { QCoreApplication::processEvents(); }
};

} // namespace

TEST_F(Widgets, PillCutsItsTextAndPutsTheDotFirst)
{
    const QString text = QStringLiteral("Réservations en attente");
    Pill pill(text, Tone::warning, QStringLiteral("clock"), true);
    pill.show();
    EXPECT_EQ(pill.accessibleName(), text);

    // At its size hint the whole text fits, and the capsule is exactly as wide as the hint.
    pill.resize(pill.sizeHint());
    Pill::Geometry g = pill.parts();
    EXPECT_EQ(g.shownText, text);
    EXPECT_EQ(g.capsule.width(), pill.sizeHint().width());

    // At 110 px the text no longer fits: it is elided, and dot, icon and text stay in that order
    // from the left inside the capsule.
    pill.resize(110, 24);
    g = pill.parts();
    EXPECT_TRUE(g.shownText.endsWith(kEllipsis)) << g.shownText.toStdString();
    EXPECT_LT(g.dot.left(), g.icon.left());
    EXPECT_LT(g.icon.right(), g.text.left());
    EXPECT_LE(g.text.right(), g.capsule.right());

    // Right to left: the same order from the right edge.
    AppLang::set(QStringLiteral("ar"));
    settle();
    ASSERT_EQ(pill.layoutDirection(), Qt::RightToLeft);
    g = pill.parts();
    EXPECT_GT(g.dot.right(), g.icon.right());
    EXPECT_GT(g.icon.left(), g.text.right());
    // The accessible name is translated after the switch rather than at once, so this polls for up
    // to five seconds.
    ASSERT_TRUE(test::waitUntil([&] { return pill.accessibleName() == QStringLiteral("حجوزات في الانتظار"); },
                                std::chrono::seconds(5)));

    // Delegates paint into wider cells: the capsule keeps its own width, at the leading edge.
    const QString shown = QStringLiteral("En ligne");
    const QFont font = Pill::pillFont();
    // The static layout is what delegates call. In a 400 px wide rect laid out right to left, the
    // capsule ends at x 399 (0 + 400 − 1) and keeps the width sizeFor gives, rather than
    // stretching.
    const Pill::Geometry wide =
        Pill::layout(QRect(0, 0, 400, 40), shown, font, false, true, Qt::RightToLeft);
    EXPECT_EQ(wide.capsule.right(), 399);
    EXPECT_EQ(wide.capsule.width(), Pill::sizeFor(shown, font, false, true).width());
    EXPECT_EQ(wide.capsule.height(), 24);
}

TEST_F(Widgets, KpiValueShrinksRatherThanBeingCut)
{
    const QString value = dh(12345678.5);
    Kpi kpi(QStringLiteral("Chiffre du mois"), value, QStringLiteral("wallet"), QColor(0x10, 0xB9, 0x81),
            QStringLiteral("ce mois"));
    kpi.resize(600, 124);
    kpi.show();
    settle();
    EXPECT_EQ(kpi.height(), 124);
    Text* shown = kpi.valueText();
    EXPECT_EQ(shown->displayText(), value);
    // At 600 px the value fits, so the display font is the widget's own font, unshrunk.
    EXPECT_EQ(shown->displayFont().pointSizeF(), shown->font().pointSizeF());

    // At 230 px the full string is still shown, not elided; instead the font shrinks until its
    // advance fits the contents rect, and the suffix stays visible.
    kpi.resize(230, 124);
    settle();
    EXPECT_EQ(shown->displayText(), value);
    EXPECT_LT(shown->displayFont().pointSizeF(), shown->font().pointSizeF());
    EXPECT_LE(QFontMetricsF(shown->displayFont()).horizontalAdvance(value), shown->contentsRect().width());
    EXPECT_TRUE(kpi.suffixText()->isVisible());
    EXPECT_TRUE(kpi.accessibleName().contains(value));
}

TEST_F(Widgets, EmptyStateWithoutMessageShowsIconAndTitleOnly)
{
    EmptyState bare(QStringLiteral("inbox"), QStringLiteral("Aucun contrat"));
    // Without a message no message widget is made, so the title is the only Text child.
    EXPECT_EQ(bare.message(), nullptr);
    EXPECT_EQ(bare.findChildren<Text*>().size(), 1);
    EXPECT_FALSE(bare.iconLabel()->pixmap().isNull());
    EXPECT_EQ(bare.title()->text(), QStringLiteral("Aucun contrat"));

    // Built after the switch, both texts are already translated at construction.
    AppLang::set(QStringLiteral("ar"));
    EmptyState full(QStringLiteral("cloud-off"), QStringLiteral("Pas encore de copie hors ligne"),
                    QStringLiteral("Connectez-vous à Internet une première fois pour enregistrer vos données."));
    ASSERT_NE(full.message(), nullptr);
    EXPECT_EQ(full.title()->text(), QStringLiteral("لا توجد بعد نسخة دون اتصال"));
    EXPECT_EQ(full.message()->text(), QStringLiteral("اتصل بالإنترنت مرة أولى لحفظ بياناتك."));
}

TEST_F(Widgets, PanelTitleLineAndContent)
{
    auto* content = new QLabel(QStringLiteral("x"));
    auto* trailing = new Pill(QStringLiteral("À jour"), Tone::success);
    Panel panel(content, 20, QStringLiteral("Documents à renouveler"), trailing);
    panel.resize(500, 200);
    panel.show();
    settle();
    ASSERT_NE(panel.title(), nullptr);
    // The panel takes ownership of the content and the trailing pill by reparenting them.
    EXPECT_EQ(content->parentWidget(), &panel);
    EXPECT_EQ(trailing->parentWidget(), &panel);
    // Title across the free width, the pill at the end of the same line, content below.
    EXPECT_GT(trailing->geometry().left(), panel.title()->geometry().right());
    EXPECT_GE(content->geometry().top(), panel.title()->geometry().bottom());
    // The 20 given to the constructor shows up as the content's left edge.
    EXPECT_EQ(content->geometry().left(), 20);
}

TEST_F(Widgets, TextsTranslateAndCut)
{
    QWidget page;
    auto* title = new Text(QStringLiteral("Tableau de bord"), &page);
    // Text set with setRich is kept as given and is not translated, as the check after the switch
    // shows.
    auto* rich = new Text(QString(), &page);
    rich->setRich(QStringLiteral("<b>Tableau de bord</b>"));
    auto* save = new Button(QStringLiteral("Enregistrer"), QStringLiteral("save"), &page);
    auto* refresh = new IconButton(QStringLiteral("refresh-cw"), QStringLiteral("Actualiser"), &page);
    page.show();
    EXPECT_EQ(title->text(), QStringLiteral("Tableau de bord"));
    EXPECT_EQ(save->accessibleName(), QStringLiteral("Enregistrer"));
    EXPECT_EQ(refresh->accessibleName(), QStringLiteral("Actualiser"));
    EXPECT_EQ(refresh->toolTip(), QStringLiteral("Actualiser"));
    EXPECT_FALSE(refresh->icon().isNull());

    // Widgets already on screen follow a language switch.
    AppLang::set(QStringLiteral("ar"));
    ASSERT_TRUE(test::waitUntil([&] { return title->text() == QStringLiteral("لوحة القيادة"); },
                                std::chrono::seconds(5)));
    EXPECT_EQ(save->text(), QStringLiteral("حفظ"));
    EXPECT_EQ(save->accessibleName(), QStringLiteral("حفظ"));
    EXPECT_EQ(refresh->accessibleName(), QStringLiteral("تحديث"));
    EXPECT_EQ(rich->text(), QStringLiteral("<b>Tableau de bord</b>"));

    AppLang::set(QStringLiteral("fr"));
    Text lines(QStringLiteral("Réservations, contrats, voitures et clients sur votre ordinateur. Tout reste "
                              "consultable hors ligne et se met à jour dès que la connexion revient."));
    // Limited to two lines at 220 px: the shown text has one line break, ends with the ellipsis,
    // and the height for that width is exactly two line spacings.
    lines.setMaxLines(2);
    lines.resize(220, 80);
    const QString shown = lines.displayText();
    EXPECT_EQ(shown.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(shown.endsWith(kEllipsis)) << shown.toStdString();
    EXPECT_EQ(lines.heightForWidth(220), 2 * QFontMetrics(lines.font()).lineSpacing());
}

TEST_F(Widgets, ListCells)
{
    const Cell p = plain(QStringLiteral("Tableau de bord"));
    EXPECT_EQ(p.main.text, QStringLiteral("Tableau de bord"));
    EXPECT_FALSE(p.sub.has_value());
    // An empty sub text gives no sub line at all.
    EXPECT_EQ(strong(QStringLiteral("Dacia Logan"), QString()).sub.has_value(), false);

    AppLang::set(QStringLiteral("ar"));
    const Cell plate = plain(QStringLiteral("12345-A-6"));
    // In Arabic a plain cell wraps its text in U+2066 and U+2069 (left-to-right isolate and pop
    // directional isolate), so a plate keeps its left-to-right order.
    EXPECT_EQ(plate.main.text, QChar(0x2066) + QStringLiteral("12345-A-6") + QChar(0x2069));
    const Cell s = strong(QStringLiteral("Clients"), QStringLiteral("0661234567"));
    EXPECT_EQ(s.main.text, QStringLiteral("الزبناء"));
    EXPECT_EQ(s.main.font.weight(), QFont::Bold);
    ASSERT_TRUE(s.sub.has_value());
    EXPECT_EQ(s.sub->color, QColor(0x47, 0x55, 0x69));
    EXPECT_LT(s.sub->font.pointSizeF(), s.main.font.pointSizeF());
    // The second line makes the strong cell taller than the single-line one.
    EXPECT_GT(s.sizeHint().height(), plate.sizeHint().height());

    // Painting into a narrow cell does not spill outside it.
    QImage image(60, 50, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The cell rect covers x 10 to 49 of a 60 px image, so columns 2 and 57 must stay white.
    s.paint(&painter, QRect(10, 0, 40, 50), Qt::RightToLeft);
    painter.end();
    for (int y = 0; y < image.height(); ++y) {
        EXPECT_EQ(image.pixel(2, y), qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(57, y), qRgb(255, 255, 255));
    }
}

TEST_F(Widgets, TintedIcons)
{
    // An unknown icon name gives a null icon rather than a blank one.
    EXPECT_TRUE(icon(QStringLiteral("no-such-icon"), Qt::red).isNull());
    const QIcon car = icon(QStringLiteral("car"), QColor(0xDC, 0x26, 0x26));
    ASSERT_FALSE(car.isNull());
    // 32 px at a device pixel ratio of 2 gives a 64 × 64 image.
    const QImage image = car.pixmap(QSize(32, 32), 2.0).toImage();
    EXPECT_EQ(image.size(), QSize(64, 64));
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Only fully opaque pixels are checked, because antialiased edges are blended with
            // transparency. Every one of them must be exactly the tint, and more than 50 must
            // exist.
            if (c.alpha() == 255) {
                ++painted;
                EXPECT_EQ(c.rgb(), qRgb(0xDC, 0x26, 0x26));
            }
        }
    }
    EXPECT_GT(painted, 50);
}

// Drawn or read ahead on a worker (at start-up, while the store opens), the
// logo and the icons are the ones drawn where they are needed.
TEST_F(Widgets, TheLogoAndIconsPreparedOnAWorkerDrawTheSame)
{
    const QSize size(90, 27);
    // The logo is first drawn on this thread as the reference. It is then prepared on the worker
    // pool, which is waited on before the two images are compared.
    const QImage here = brandLogo(size).toImage();
    prepareBrandLogo(size);
    // An unknown name among the prepared icons does not stop the others from being prepared, and
    // it still reports as absent afterwards.
    prepareIcons({QStringLiteral("wallet"), QStringLiteral("no-such-icon")});
    drawingAhead().waitForDone();
    EXPECT_EQ(brandLogo(size).toImage(), here);

    EXPECT_FALSE(hasIcon(QStringLiteral("no-such-icon")));
    const QImage wallet = iconPixmap(QStringLiteral("wallet"), QColor(0xDC, 0x26, 0x26), 18, 2.0).toImage();
    // 18 px at ratio 2 gives 36 px; the same opaque-pixel check as in TintedIcons then applies.
    ASSERT_EQ(wallet.size(), QSize(36, 36));
    int painted = 0;
    for (int y = 0; y < wallet.height(); ++y) {
        for (int x = 0; x < wallet.width(); ++x) {
            if (wallet.pixelColor(x, y).alpha() == 255) {
                ++painted;
                EXPECT_EQ(wallet.pixelColor(x, y).rgb(), qRgb(0xDC, 0x26, 0x26));
            }
        }
    }
    EXPECT_GT(painted, 30);
}

TEST_F(Widgets, ArabicIsShapedInCairoAndAmountsKeepTheirOrder)
{
    const QStringList families = QFontDatabase::families();
    // The three bundled families must be registered; Inter is the default, and the switch to
    // Arabic makes Cairo the application font.
    for (const char* family : {"Cairo", "Inter", "Plus Jakarta Sans"})
        EXPECT_TRUE(families.contains(QString::fromLatin1(family))) << family;
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("Inter"));

    AppLang::set(QStringLiteral("ar"));
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("Cairo"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    const QFont font = fontPx(QApplication::font(), 15);

    // Lays out one right-to-left line of text and returns every glyph index of all its runs, plus
    // the family of the last run's font.
    auto glyphs = [&](const QString& text) {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QList<quint32> ids;
        QString family;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            ids += run.glyphIndexes();
            family = run.rawFont().familyName();
        }
        return std::make_pair(ids, family);
    };
    // Joined letters: the word is not the sequence of its letters drawn alone.
    const QString word = QStringLiteral("سيارة");
    // Shaped as a word, the letters take joined forms: the glyph count matches the letters laid
    // out one by one, but the glyph indexes differ.
    const auto [wordIds, family] = glyphs(word);
    EXPECT_EQ(family, QStringLiteral("Cairo"));
    QList<quint32> alone;
    for (QChar c : word)
        alone += glyphs(QString(c)).first;
    EXPECT_EQ(wordIds.size(), alone.size());
    EXPECT_NE(wordIds, alone);

    // "1 234,50 درهم": digits left to right, the unit to their left.
    const QString money = dh(1234.5);
    QTextLayout layout(money, font);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(400);
    layout.endLayout();
    // Cursor positions inside each run (not at the run boundaries).
    const qreal xTwo = line.cursorToX(int(money.indexOf(QLatin1Char('2'))));
    const qreal xFive = line.cursorToX(int(money.indexOf(QLatin1Char('5'))));
    const qreal xUnit = line.cursorToX(int(money.indexOf(QStringLiteral("درهم")) + 2));
    EXPECT_LT(xTwo, xFive) << "digits must read left to right";
    EXPECT_LT(xUnit, xTwo) << "the unit comes after the number, on its left";

    // A leading sign stays in front of the digits once prepared for display.
    for (const QString& text : {dh(-1250.75), bidi(QStringLiteral("+212 661-234567"))}) {
        const QString shown = bidiForDisplay(text);
        QTextLayout signLayout(shown, font);
        signLayout.setTextOption(option);
        signLayout.beginLayout();
        QTextLine signLine = signLayout.createLine();
        signLine.setLineWidth(400);
        signLayout.endLayout();
        const qsizetype sign = shown.indexOf(QRegularExpression(QStringLiteral("[-+]")));
        EXPECT_LT(signLine.cursorToX(int(sign)), signLine.cursorToX(int(shown.indexOf(QLatin1Char('2')))))
            << text.toStdString();
    }
}

TEST_F(Widgets, DangerMenuEntriesDrawTheirTextRed)
{
    ActionMenu menu({{QStringLiteral("Modifier"), QStringLiteral("pencil"), {}},
                     {QStringLiteral("Supprimer"), QStringLiteral("trash-2"), {}, true}},
                    nullptr);
    // The menu lives on the stack, so it must not delete itself when closed.
    menu.setAttribute(Qt::WA_DeleteOnClose, false);
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(test::waitUntil([&] { return menu.isVisible(); }));
    const QImage shot = menu.grab().toImage();
    // Red pixels in the text part of each entry (the icon, on the left, is tinted anyway).
    auto redInText = [&](QAction* action) {
        // The left 56 px of each entry are skipped so the tinted icon is not counted. A pixel
        // counts as red when red is above 150 and green and blue are below 110.
        const QRect r = menu.actionGeometry(action).adjusted(56, 0, 0, 0);
        int red = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                red += c.red() > 150 && c.green() < 110 && c.blue() < 110;
            }
        return red;
    };
    const QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 2);
    // Only the entry whose fourth field is true, Supprimer, draws red text; the plain entry draws
    // none.
    EXPECT_EQ(redInText(actions[0]), 0);
    EXPECT_GT(redInText(actions[1]), 20);
    menu.close();
}
