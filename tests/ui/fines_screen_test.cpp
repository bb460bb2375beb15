// The fines page over the scripted server: a server without fines (404) is
// explained and nothing can be queued; the filters and queued changes show
// at once; the contracts list shows the fines charged back on a contract.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include "app_env.h"
#include "ui/screens/fines/fines_screen.h"
#include "ui/screens/list/row_tooltips.h"
#include "ui/widgets/empty_state.h"

using namespace Qt::StringLiterals;
using namespace quillmar;
using namespace quillmar::test;

namespace {

struct FinesScreenTest : UiEnv {
    FinesScreen* screen = nullptr;

    void showFines()
    {
        signedIn();
        showRoot([this](bool, QWidget* parent) -> QWidget* { return screen = new FinesScreen(*services, parent); });
    }
};

QJsonObject fineRow(int id, const char* status, int car, const char* at, double amount, int contract = 0)
{
    QJsonObject o{{u"id"_s, id},
                  {u"car_id"_s, car},
                  {u"plate"_s, u"1234%1-A-6"_s.arg(car)},
                  {u"status"_s, QString::fromLatin1(status)},
                  {u"occurred_at"_s, QString::fromLatin1(at)},
                  {u"kind"_s, u"radar"_s},
                  {u"amount"_s, amount}};
    if (contract)
        o.insert(u"contract_id"_s, contract);
    return o;
}

} // namespace

TEST_F(FinesScreenTest, AServerWithoutFinesIsExplainedAndNothingIsQueued)
{
    server.on(u"/api/v1/agency/fines.php"_s,
              ScriptedReply::json(404, {{u"error"_s, u"not_found"_s}, {u"message"_s, u"Ressource introuvable."_s}}));
    showFines();
    ASSERT_TRUE(waitUntil([&] { return screen->list()->isSettled(); }));
    auto* state = screen->findChild<EmptyState*>(u"failureState"_s);
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->isVisible());
    EXPECT_FALSE(screen->offered());
    auto* add = screen->findChild<QPushButton*>(u"newFineButton"_s);
    ASSERT_NE(add, nullptr);
    EXPECT_FALSE(add->isEnabled());
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(root->findChild<QDialog*>(u"formDialog"_s), nullptr);
    EXPECT_TRUE(sync().snapshot().isEmpty());
}

TEST_F(FinesScreenTest, FiltersAndQueuedStatusesShowAtOnceAndTheContractRowTellsTheChargeBack)
{
    const QString recent = QDate::currentDate().addDays(-3).toString(Qt::ISODate) + u" 10:15"_s;
    const QString old = QDate::currentDate().addDays(-200).toString(Qt::ISODate) + u" 09:00"_s;
    server.on(u"/api/v1/agency/fines.php"_s, listReply({fineRow(1, "a_traiter", 3, recent.toLatin1().constData(), 300),
                                                        fineRow(2, "refacture", 4, old.toLatin1().constData(), 450, 12),
                                                        fineRow(3, "a_traiter", 4, old.toLatin1().constData(), 150)}));
    showFines();
    ASSERT_TRUE(waitUntil([&] { return screen->list()->model()->rowCount() == 3; }));
    EXPECT_TRUE(screen->findChild<QPushButton*>(u"newFineButton"_s)->isEnabled());

    // The filters follow each other on Tab (a combo's pop-up list is no stop of the page).
    auto* status = screen->findChild<QComboBox*>(u"statusFilter"_s);
    auto* period = screen->findChild<QComboBox*>(u"periodFilter"_s);
    auto* car = screen->findChild<QComboBox*>(u"carFilter"_s);
    root->activateWindow();
    status->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), period);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), car);

    status->setCurrentIndex(status->findData(u"a_traiter"_s));
    EXPECT_EQ(screen->list()->model()->rowCount(), 2);
    period->setCurrentIndex(period->findData(30));
    EXPECT_EQ(screen->list()->model()->rowCount(), 1);
    status->setCurrentIndex(0);
    period->setCurrentIndex(0);

    // "Payée par le client" on the first row: queued, and shown so at once, offline as online.
    for (const MenuAction& a : screen->menuActions(screen->list()->model()->rows().first()))
        if (a.label == u"Payée par le client"_s)
            a.onTap();
    ASSERT_EQ(sync().snapshot().size(), 1);
    EXPECT_EQ(sync().snapshot().first().body.value(u"id"_s).toInteger(), 1);
    ASSERT_TRUE(waitUntil(
        [&] { return screen->list()->model()->rows().first().value(u"_queued"_s).toString() == u"paye_client"_s; }));

    // The contracts list, as registered for it when the program loads: the fine
    // charged back on contract 12, read when the list is first shown.
    attachRowTooltip(u"contracts"_s, *services, screen);
    ASSERT_TRUE(waitUntil([&] { return !rowTooltip(u"contracts"_s, {{u"id"_s, 12}}).isEmpty(); }));
    EXPECT_EQ(rowTooltip(u"contracts"_s, {{u"id"_s, 12}}), trf(u"Amende refacturée : {0}"_s, {dh(450)}));
    EXPECT_TRUE(rowTooltip(u"contracts"_s, {{u"id"_s, 13}}).isEmpty());
}
