/*
 * Tests the segmented selector used for the invoices' three kinds. Moving among segments with the
 * keyboard shifts focus only. Space, Return, Enter, a click or an accessibility press selects, and
 * only these user choices emit `changed`, while setCurrent stays silent. The fixture builds a
 * window with a search box above the selector, starts on segment 1 and spies on `changed`.
 * emitted() drains that spy, so each check sees only new emissions. The destructor restores
 * French, because the language is global and the Arabic test changes it.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "i18n.h"
#include "test_support.h"
#include "ui/widgets/segmented.h"

using namespace Qt::StringLiterals;

using namespace quillmar;

namespace {

/// A window with a search box, then the invoices' three segments (the second selected).
struct SelectorTest : ::testing::Test {
    // Members are built in declaration order, so the window exists before its children, and the
    // spy watches a selector that already exists.
    QWidget window;
    QLineEdit* search = new QLineEdit(&window);
    SegmentedSelector* selector = new SegmentedSelector(
        {u"Factures de location"_s, u"Factures clients"_s, u"Factures fournisseurs"_s}, 1, &window);
    QSignalSpy changed{selector, &SegmentedSelector::changed};

    SelectorTest()
    {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(search);
        column->addWidget(selector);
        window.resize(700, 200);
        window.show();
        window.activateWindow();
        // The window must be active before keys are sent, or Tab and the arrows would have no
        // focus to move.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~SelectorTest() override
    {
        if (AppLang::current() != QLatin1String("fr"))
            AppLang::set(QStringLiteral("fr"));
    }

    QWidget* focused() const { return QApplication::focusWidget(); }
    // Returns the index carried by each emission so far, then clears the spy.
    QList<int> emitted()
    {
        QList<int> out;
        for (const auto& args : changed)
            out << args.first().toInt();
        changed.clear();
        return out;
    }
};

} // namespace

TEST_F(SelectorTest, TheKeyboardMovesAmongSegmentsAndChoosesOne)
{
    // Tab reaches the selected segment.
    search->setFocus();
    QTest::keyClick(search, Qt::Key_Tab);
    // Tab lands on the selected segment, not on the first one.
    ASSERT_EQ(focused(), selector->segment(1));

    // The arrows, Home and End move the focus, wrapping past the ends, without choosing. Space,
    // Return and Enter choose the focused segment. Only two of these steps change the selection,
    // so exactly 0 and 2 are emitted.
    struct Step {
        Qt::Key key;
        int focus;   // segment with the focus afterwards
        int current; // selected segment afterwards
    } steps[] = {
        {Qt::Key_Right, 2, 1}, // moving does not choose
        {Qt::Key_Right, 0, 1}, // and goes round
        {Qt::Key_Space, 0, 0},
        {Qt::Key_End, 2, 0},
        {Qt::Key_Return, 2, 2},
        {Qt::Key_Home, 0, 2},
        {Qt::Key_Left, 2, 2},
        {Qt::Key_Enter, 2, 2}, // the selected one again: nothing changes
    };
    for (const Step& s : steps) {
        QTest::keyClick(focused(), s.key);
        SCOPED_TRACE(QTest::toString(s.key));
        EXPECT_EQ(focused(), selector->segment(s.focus));
        EXPECT_EQ(selector->current(), s.current);
    }
    EXPECT_EQ(emitted(), (QList<int>{0, 2}));

    // Only the selected segment is on the Tab chain: Shift+Tab from it leaves the row.
    selector->segment(2)->setFocus();
    // Shift+Tab from segment 2 skips segments 0 and 1, which shows that only the selected segment
    // is a Tab stop.
    QTest::keyClick(focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), search);

    // A click chooses; setting the segment from code does not notify.
    QTest::mouseClick(selector->segment(0), Qt::LeftButton);
    selector->setCurrent(1);
    // The click emits 0, and setCurrent(1) emits nothing, yet it still moves the selected state.
    EXPECT_EQ(emitted(), QList<int>{0});
    EXPECT_TRUE(selector->segment(1)->isSelected());
    EXPECT_FALSE(selector->segment(0)->isSelected());
}

TEST_F(SelectorTest, AssistiveTechnologySeesPageTabsThatItCanPress)
{
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(selector);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::PageTabList);

    QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(selector->segment(2));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->role(), QAccessible::PageTab);
    EXPECT_EQ(tab->text(QAccessible::Name), u"Factures fournisseurs"_s);
    EXPECT_FALSE(tab->state().selected);
    ASSERT_NE(tab->actionInterface(), nullptr);
    ASSERT_TRUE(tab->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The press selects the segment through the accessibility interface, deselects segment 1 and
    // emits 2, just as a click would.
    tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(tab->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(selector->segment(1))->state().selected);
    EXPECT_EQ(emitted(), QList<int>{2});
}

TEST_F(SelectorTest, ArabicLabelsAndRightToLeftOrder)
{
    AppLang::set(QStringLiteral("ar"));
    // Processing events lets the language change reach the selector and retranslate its labels and
    // accessible names.
    QApplication::processEvents();
    EXPECT_EQ(selector->segment(1)->text(), u"فواتير الزبناء"_s);
    EXPECT_EQ(selector->segment(1)->accessibleName(), u"فواتير الزبناء"_s);
    ASSERT_EQ(selector->layoutDirection(), Qt::RightToLeft);
    QApplication::processEvents();
    // The first segment sits at the right, and Right goes back towards it.
    EXPECT_GT(selector->segment(0)->x(), selector->segment(1)->x());
    selector->segment(1)->setFocus();
    QTest::keyClick(focused(), Qt::Key_Right);
    EXPECT_EQ(focused(), selector->segment(0));
    QTest::keyClick(focused(), Qt::Key_Left);
    EXPECT_EQ(focused(), selector->segment(1));
    // Each label keeps its whole text.
    for (int i = 0; i < selector->count(); ++i)
        EXPECT_GE(selector->segment(i)->width(),
                  selector->segment(i)->fontMetrics().horizontalAdvance(selector->segment(i)->text()));
}
