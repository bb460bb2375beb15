/*
 * Drives the handover screen's damage diagram and signature field through real mouse, keyboard and
 * touch events in a shown window. The fixture sets the language to French and applies the theme
 * when a QApplication exists, so each test starts from the same strings and styling. The diagram
 * tests map normalised car coordinates to widget pixels and back. They check that a mark lands on
 * the same spot of the car whether or not its view is drawn mirrored right to left. The signature
 * test follows one field from empty through drawing, clearing, accepting and drawing again.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPointingDevice>
#include <QTest>

#include "i18n.h"
#include "test_support.h"
#include "theme.h"
#include "ui/widgets/damage_diagram.h"
#include "ui/widgets/signature_pad.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;
using namespace quillmar;

namespace {

struct HandoverWidgets : ::testing::Test {
    void SetUp() override
    {
        AppLang::forgetStore();
        AppLang::set(u"fr"_s);
        // The theme is applied only when the running application is a QApplication; under a plain
        // core application the cast yields null and styling is skipped.
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            AppTheme::apply(*app);
    }
    void TearDown() override { AppLang::set(u"fr"_s); }
};

/// A diagram shown at a fixed size, in the given direction.
std::unique_ptr<DamageDiagram> shownDiagram(Qt::LayoutDirection direction)
{
    // The diagram is a parentless top-level window owned by the returned pointer. The fixed 700 by
    // 340 size keeps pixel positions the same from run to run. EXPECT is used rather than ASSERT
    // because gtest's fatal assertions need a function returning void.
    auto diagram = std::make_unique<DamageDiagram>(nullptr);
    diagram->setLayoutDirection(direction);
    diagram->resize(700, 340);
    diagram->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(diagram.get()));
    return diagram;
}

QPoint pinCentre(DamagePin* pin, QWidget* area)
{
    // Maps the pin's own centre into the area's coordinates, the same frame as the click point it
    // is compared with.
    return pin->mapTo(area, pin->rect().center());
}

} // namespace

TEST_F(HandoverWidgets, AClickMarksTheSameSpotOfTheCarInFrenchAndInArabic)
{
    // Both directions run the same checks; SCOPED_TRACE labels any failure with the language and,
    // below, with the view.
    for (const auto direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(direction == Qt::RightToLeft ? "Arabic" : "French");
        auto diagram = shownDiagram(direction);
        for (const auto& [view, label] : damageViews()) {
            SCOPED_TRACE(view.toStdString());
            DamageViewArea* area = diagram->area(view);
            ASSERT_TRUE(area);
            // The front of the car, a fifth of the way along, where the page shows it.
            const QPointF spot(0.2, 0.6);
            // toWidgetPoint turns the normalised spot into pixels inside the area's drawing
            // rectangle. With x at 0.2 the click lands left of the centre, and the next check
            // expects it on the right only for views mirrored in right to left.
            const QPoint click = toWidgetPoint(spot, area->drawingRect(), area->mirrored()).toPoint();
            EXPECT_EQ(click.x() > area->drawingRect().center().x(),
                      direction == Qt::RightToLeft && mirroredView(view, true));
            // Marks accumulate across views in the same diagram, so the count before the click is
            // what shows that exactly one mark is added per click.
            const int before = int(diagram->marks().size());
            QTest::mouseClick(area, Qt::LeftButton, {}, click);
            ASSERT_EQ(diagram->marks().size(), before + 1);
            const DamageMark& m = diagram->marks().last();
            EXPECT_EQ(m.view, view);
            // The 0.01 tolerance absorbs the rounding of the click to whole pixels before it is
            // mapped back to a normalised position.
            EXPECT_NEAR(m.x, spot.x(), 0.01);
            EXPECT_NEAR(m.y, spot.y(), 0.01);
            // Its pin sits where the click was.
            DamagePin* pin = diagram->pin(int(diagram->marks().size()) - 1);
            ASSERT_TRUE(pin);
            // Two pixels of Manhattan distance allow for rounding of both the click and the pin's
            // centre.
            EXPECT_LE((pinCentre(pin, area) - click).manhattanLength(), 2);
        }
    }
}

TEST_F(HandoverWidgets, MarksArePlacedMovedEditedAndRemovedFromTheKeyboardAndNamed)
{
    auto diagram = shownDiagram(Qt::RightToLeft);
    // A known mark is existing damage, reached through pin(index, true) rather than pin(index). It
    // keeps its own numbering and name prefix, and it survives the removal of new marks.
    diagram->setKnownMarks(
        {DamageMark{.view = u"gauche"_s, .x = 0.3, .y = 0.4, .kind = u"bosse"_s, .size = u"grand"_s}});
    EXPECT_EQ(diagram->pin(0, true)->accessibleName(), u"Dégât existant 1 : Bosse, Grand — Côté gauche"_s);

    // Enter on a view places a mark at its centre, with the chosen kind and size, and focuses it.
    diagram->kindChoice()->setCurrentIndex(diagram->kindChoice()->findData(u"rayure"_s));
    diagram->sizeChoice()->setCurrentIndex(diagram->sizeChoice()->findData(u"moyen"_s));
    DamageViewArea* side = diagram->area(u"gauche"_s);
    side->setFocus();
    // Return on the focused side view places a mark at its centre, 0.5 by 0.5, which is where the
    // arrow checks below start from.
    QTest::keyClick(side, Qt::Key_Return);
    ASSERT_EQ(diagram->marks().size(), 1);
    EXPECT_EQ(diagram->marks().at(0).kind, u"rayure"_s);
    EXPECT_EQ(diagram->marks().at(0).size, u"moyen"_s);
    DamagePin* pin = diagram->pin(0);
    ASSERT_TRUE(pin);
    EXPECT_TRUE(pin->hasFocus());
    EXPECT_EQ(pin->accessibleName(), u"Dégât 1 : Rayure, Moyen — Côté gauche"_s);

    // The arrows move it the way they point on the screen: the side view is mirrored in Arabic.
    const QPoint before = pin->pos();
    QTest::keyClick(pin, Qt::Key_Right);
    // The side view is mirrored in right to left, so Right moves the pin right on screen but
    // lowers x by one step: from 0.5 to 0.48.
    EXPECT_NEAR(diagram->marks().at(0).x, 0.48, 1e-9);
    EXPECT_GT(pin->pos().x(), before.x());
    QTest::keyClick(pin, Qt::Key_Down);
    // Down is not mirrored: y rises by the same 0.02 step, from 0.5 to 0.52.
    EXPECT_NEAR(diagram->marks().at(0).y, 0.52, 1e-9);

    // The editor changes the selected mark, and its name follows.
    diagram->sizeChoice()->setCurrentIndex(diagram->sizeChoice()->findData(u"grand"_s));
    // Changing the size and typing a note update the selected mark at once, and the note is
    // appended to the pin's accessible name.
    QTest::keyClicks(diagram->noteField(), "Porte");
    EXPECT_EQ(diagram->marks().at(0).size, u"grand"_s);
    EXPECT_EQ(diagram->marks().at(0).note, u"Porte"_s);
    EXPECT_EQ(diagram->pin(0)->accessibleName(), u"Dégât 1 : Rayure, Grand — Côté gauche — Porte"_s);

    // A drag moves it.
    DamagePin* dragged = diagram->pin(0);
    const QPoint from = dragged->rect().center();
    QTest::mousePress(dragged, Qt::LeftButton, {}, from);
    // Thirty pixels left and ten down on screen; in the mirrored view this raises both x and y
    // past their keyboard values.
    QTest::mouseMove(dragged, from + QPoint(-30, 10));
    QTest::mouseRelease(dragged, Qt::LeftButton, {}, from + QPoint(-30, 10));
    EXPECT_GT(diagram->marks().at(0).x, 0.48); // left on the screen is towards the back in Arabic
    EXPECT_GT(diagram->marks().at(0).y, 0.52);

    // Delete removes it; the known mark stays.
    diagram->pin(0)->setFocus();
    QTest::keyClick(diagram->pin(0), Qt::Key_Delete);
    // Lets queued events run before the pin is looked up again, in case the removed pin is
    // released later rather than at once.
    QCoreApplication::processEvents();
    EXPECT_TRUE(diagram->marks().isEmpty());
    EXPECT_EQ(diagram->knownMarks().size(), 1);
    // Index 0 among the new marks no longer has a pin, while index 0 among the known marks still
    // does.
    EXPECT_FALSE(diagram->pin(0));
    EXPECT_TRUE(diagram->pin(0, true));
}

TEST_F(HandoverWidgets, TheSignatureIsDrawnByMousePenOrTouchClearedThenAccepted)
{
    // A top-level field on the stack, shown at 600 by 220. Strokes go to its pad, and the accept
    // and clear buttons are found by object name.
    SignatureField field(nullptr);
    field.resize(600, 220);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    SignaturePad* pad = field.pad();
    auto* accept = field.findChild<Button*>(u"acceptSignature"_s);
    auto* clear = field.findChild<Button*>(u"clearSignature"_s);
    ASSERT_TRUE(accept && clear);
    EXPECT_FALSE(accept->isEnabled());
    // Accepting an empty pad fails and leaves the field unaccepted.
    EXPECT_FALSE(field.accept()); // nothing drawn

    // The mouse.
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(30, 80));
    for (int x = 40; x <= 400; x += 20)
        QTest::mouseMove(pad, QPoint(x, 60 + (x / 20) % 2 * 40));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(400, 80));
    EXPECT_FALSE(pad->isEmpty());
    EXPECT_TRUE(accept->isEnabled());

    // Clear, then a finger.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(pad->isEmpty());
    // Static, so one touch device is registered per process even if the test is repeated.
    static QPointingDevice* screen = QTest::createTouchDevice();
    QTest::touchEvent(pad, screen).press(0, QPoint(50, 50));
    QTest::touchEvent(pad, screen).move(0, QPoint(150, 90));
    QTest::touchEvent(pad, screen).move(0, QPoint(250, 40));
    QTest::touchEvent(pad, screen).release(0, QPoint(250, 40));
    EXPECT_FALSE(pad->isEmpty());

    QTest::mouseClick(accept, Qt::LeftButton);
    ASSERT_TRUE(field.isAccepted());
    const QImage png = QImage::fromData(field.png(), "PNG");
    // Only the finger stroke remains after clearing, spanning x from 50 to 250. The cropped image
    // is therefore about 200 pixels wide plus its margin: more than 150, yet no wider than the
    // pad.
    EXPECT_GT(png.width(), 150); // the stroke, cropped with its margin
    EXPECT_LE(png.width(), 600);
    EXPECT_LE(png.height(), 200);
    // Once the signature is accepted, the accept button stays disabled until a new stroke is
    // drawn.
    EXPECT_FALSE(accept->isEnabled());

    // Drawing again asks for a new acceptance; clearing forgets it.
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(300, 100));
    QTest::mouseMove(pad, QPoint(320, 120));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(320, 120));
    // Any new stroke withdraws the acceptance; clear() then drops both the acceptance and the PNG.
    EXPECT_FALSE(field.isAccepted());
    field.accept();
    EXPECT_TRUE(field.isAccepted());
    field.clear();
    EXPECT_FALSE(field.isAccepted());
    EXPECT_TRUE(field.png().isEmpty());
}
