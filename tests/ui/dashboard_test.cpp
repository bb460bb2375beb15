/*
 * Tests the agency dashboard: the pure rules for greeting, column count and document labels, the
 * tile grid's geometry, and the screen fed by a scripted dashboard endpoint. DashboardTest signs
 * in, builds the screen in the root window and waits for content. Its helpers read KPI values and
 * named parts out of the view's content. Rereads are triggered by bumping the services revision.
 * The destructor resets every quick-action creation a test registered, so none carries over to the
 * next test.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "ui/screens/dashboard/dashboard_screen.h"
#include "ui/screens/dashboard/quick_actions.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/kpi.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/panel.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"
#include "ui/widgets/tile_grid.h"
#include "app_env.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;
using namespace std::chrono_literals;

namespace {

const QString kDashboard = u"/api/v1/agency/dashboard.php"_s;

// Only pickups, balance and documents vary. reservations_pending is sent as a string and must
// still show as 3.
QJsonObject figures(int pickups, double balance, const QJsonArray& documents)
{
    return {{u"pickups_today"_s, pickups},
            {u"returns_today"_s, 2},
            {u"reservations_pending"_s, u"3"_s},
            {u"caisse_balance"_s, balance},
            {u"cars_available"_s, 5},
            {u"cars_total"_s, 12},
            {u"cars_rented"_s, 6},
            // "cars_maintenance" missing: counts as 0
            {u"revenue_this_month"_s, 48250.5},
            {u"expiring_documents"_s, documents}};
}

struct DashboardTest : UiEnv {
    DashboardScreen* screen = nullptr;

    // Signs in before any screen is built, so the greeting has a user to name.
    DashboardTest() { signedIn(); }
    ~DashboardTest() override
    {
        for (const QuickAction& a : creations::allQuickActions())
            creations::setCreation(a.creation, {});
    }

    void showDashboard()
    {
        // The factory keeps the screen it builds for the helpers. The wait makes every test start
        // from content rather than from loading.
        showRoot([this](bool, QWidget* parent) -> QWidget* { return screen = new DashboardScreen(*services, parent); });
        ASSERT_TRUE(waitUntil([&] { return screen->view()->state() == CachedObjectView::State::content; }));
    }
    QString value(const QString& tile) const
    {
        auto* kpi = screen->view()->content()->findChild<Kpi*>(tile);
        // Returns "(none)" for a missing tile, so a failed lookup shows up in the assertion
        // message instead of crashing.
        return kpi ? kpi->valueText()->text() : u"(none)"_s;
    }
    template <typename T = QWidget>
    T* part(const QString& name) const
    {
        // The content widget is null before a first load; part then returns null.
        return screen->view()->content() ? screen->view()->content()->findChild<T*>(name) : nullptr;
    }
    QStringList quickActionLabels() const
    {
        QStringList labels;
        if (auto* row = part<FlowRow>(u"quickActions"_s))
            for (QWidget* w : row->items())
                labels << static_cast<Button*>(w)->fr();
        return labels;
    }
};

} // namespace

TEST(DashboardRules, GreetingColumnsAndDocumentLabels)
{
    // Greeting limits: Bonjour until 11:59, Bon après-midi from 12:00 to 17:59, Bonsoir from
    // 18:00. A width of 880 gives two columns and 881 gives four. An unknown document kind is
    // shown as its raw key.
    const struct {
        QTime time;
        const char* greeting;
    } hours[] = {{QTime(0, 0), "Bonjour"},          {QTime(11, 59), "Bonjour"}, {QTime(12, 0), "Bon après-midi"},
                 {QTime(17, 59), "Bon après-midi"}, {QTime(18, 0), "Bonsoir"},  {QTime(23, 59), "Bonsoir"}};
    for (const auto& h : hours)
        EXPECT_EQ(greetingFor(h.time), QString::fromUtf8(h.greeting)) << h.time.toString().toStdString();

    EXPECT_EQ(dashboardColumns(880), 2);
    EXPECT_EQ(dashboardColumns(881), 4);

    EXPECT_EQ(documentKindLabel(u"insurance"_s), u"Assurance"_s);
    EXPECT_EQ(documentKindLabel(u"technical_inspection"_s), u"Visite technique"_s);
    EXPECT_EQ(documentKindLabel(u"vignette"_s), u"Vignette"_s);
    EXPECT_EQ(documentKindLabel(u"carte_grise"_s), u"Carte grise"_s);
    EXPECT_EQ(documentKindLabel(u"permis_special"_s), u"permis_special"_s);
}

TEST(DashboardRules, TheGridLaysTilesInTheColumnsOfItsWidth)
{
    // The grid asks the column rule for each width. Tiles are 124 high and spaced 16 apart.
    TileGrid grid(dashboardColumns);
    for (int i = 0; i < 8; ++i) {
        auto* tile = new QWidget;
        tile->setFixedHeight(124);
        grid.addTile(tile);
    }
    grid.show();
    // 880: two columns of (880 − 16) / 2, four rows.
    grid.resize(880, grid.heightForWidth(880));
    // At 880 each tile is (880 − 16) / 2 = 432 wide. Tile 1 starts at 432 + 16 = 448, and the
    // second row at 124 + 16 = 140.
    EXPECT_EQ(grid.heightForWidth(880), 4 * 124 + 3 * 16);
    EXPECT_EQ(grid.tiles().at(1)->geometry(), QRect(448, 0, 432, 124));
    EXPECT_EQ(grid.tiles().at(2)->geometry().topLeft(), QPoint(0, 140));
    // 881: four columns of (881 − 48) / 4, two rows.
    grid.resize(881, grid.heightForWidth(881));
    EXPECT_EQ(grid.heightForWidth(881), 2 * 124 + 16);
    // (881 − 48) / 4 = 208.25, so tiles are 208 wide, and tile 3 sits at 3 × 224 = 672.
    EXPECT_EQ(grid.tiles().at(3)->geometry(), QRect(3 * (208 + 16), 0, 208, 124));
    EXPECT_EQ(grid.tiles().at(4)->geometry().topLeft(), QPoint(0, 140));
    // Right to left, the first tile is at the right edge.
    grid.setLayoutDirection(Qt::RightToLeft);
    // The width is still 881, so the right-most pixel is 880.
    EXPECT_EQ(grid.tiles().at(0)->geometry().right(), 880);
}

// Three expiring documents come back. The expiry shows as dd/MM/yyyy whether or not the date has a
// time part, and the unknown kind "extincteur" is shown raw. The count pill reads 3 in the warning
// tone. There is no offline pill, since the data came from the server.
TEST_F(DashboardTest, ShowsTheFiguresAndTheDocumentsWithTheirLabels)
{
    server.on(
        kDashboard,
        ScriptedReply::json(figures(
            4, 15300.75,
            {QJsonObject{{u"car_label"_s, u"Dacia Logan (12345-A-6)"_s},
                         {u"doc"_s, u"carte_grise"_s},
                         {u"expires"_s, u"2026-12-20"_s}},
             QJsonObject{{u"car_label"_s, u"Clio"_s},
                         {u"doc"_s, u"technical_inspection"_s},
                         {u"expires"_s, u"2027-01-03T00:00:00"_s}},
             QJsonObject{{u"car_label"_s, u"Clio"_s}, {u"doc"_s, u"extincteur"_s}, {u"expires"_s, u"2027-01-05"_s}}})));
    showDashboard();
    EXPECT_TRUE(part<Text>(u"greeting"_s)->text().endsWith(u" Samira"_s));
    EXPECT_EQ(part<Text>(u"greetingSubtitle"_s)->text(), u"Voici l'activité de Atlas Cars aujourd'hui."_s);
    EXPECT_EQ(part(u"offlinePill"_s), nullptr);

    const struct {
        const char* tile;
        QString value;
    } tiles[] = {{"kpiPickups", u"4"_s},       {"kpiReturns", u"2"_s},     {"kpiPending", u"3"_s},
                 {"kpiBalance", dh(15300.75)}, {"kpiAvailable", u"5"_s},   {"kpiRented", u"6"_s},
                 {"kpiMaintenance", u"0"_s},   {"kpiRevenue", dh(48250.5)}};
    for (const auto& t : tiles)
        EXPECT_EQ(value(QString::fromLatin1(t.tile)), t.value) << t.tile;
    EXPECT_EQ(part<Kpi>(u"kpiAvailable"_s)->suffixText()->text(), u"sur 12"_s);
    // Eight tiles, in the figures' order.
    auto* grid = part<TileGrid>(u"kpiGrid"_s);
    ASSERT_EQ(grid->tiles().size(), 8);
    EXPECT_EQ(grid->tiles().at(3)->objectName(), u"kpiBalance"_s);

    auto* count = part<Pill>(u"documentsCount"_s);
    EXPECT_EQ(count->fr(), u"3"_s);
    EXPECT_EQ(count->tone(), Tone::warning);
    QStringList lines;
    for (auto* line : part(u"documentsPanel"_s)->findChildren<QWidget*>(u"documentLine"_s))
        lines << line->findChild<Text*>(u"documentCar"_s)->text() + u" | "_s
                     + line->findChild<Text*>(u"documentKind"_s)->text() + u" | "_s
                     + line->findChild<Pill*>(u"documentExpires"_s)->shownText();
    EXPECT_EQ(lines, (QStringList{u"Dacia Logan (12345-A-6) | Carte grise | Expire le 20/12/2026"_s,
                                  u"Clio | Visite technique | Expire le 03/01/2027"_s,
                                  u"Clio | extincteur | Expire le 05/01/2027"_s}));
    EXPECT_EQ(part(u"documentsUpToDate"_s), nullptr);
}

// A first load with no documents shows a count of 0 in the success tone. Bumping the revision
// rereads; a reply delayed 400 ms leaves the old 4 on screen at 150 ms, then shows 7. With the
// server closed, the last figures stay and an offline pill appears.
TEST_F(DashboardTest, ReadsAgainOnEveryRevisionKeepingTheFiguresThenFallsBackToTheCopy)
{
    server.queue(kDashboard, ScriptedReply::json(figures(4, 100, {})));
    showDashboard();
    // No document: the count reads 0 in the success tone, with the "à jour" text.
    EXPECT_EQ(part<Pill>(u"documentsCount"_s)->fr(), u"0"_s);
    EXPECT_EQ(part<Pill>(u"documentsCount"_s)->tone(), Tone::success);
    EXPECT_NE(part(u"documentsUpToDate"_s), nullptr);

    // The next read is slow: the figures shown stay until it answers.
    server.queue(kDashboard, ScriptedReply::json(figures(7, 100, {})).after(400ms));
    services->bumpRevision();
    QTest::qWait(150);
    EXPECT_EQ(value(u"kpiPickups"_s), u"4"_s);
    ASSERT_TRUE(waitUntil([&] { return value(u"kpiPickups"_s) == u"7"_s; }));
    EXPECT_EQ(server.count(kDashboard), 2);

    // Offline: the copy, marked.
    server.close();
    services->bumpRevision();
    ASSERT_TRUE(waitUntil([&] { return part(u"offlinePill"_s) != nullptr; }));
    EXPECT_EQ(value(u"kpiPickups"_s), u"7"_s);
    EXPECT_EQ(part<Pill>(u"offlinePill"_s)->fr(), u"Données hors ligne"_s);
}

TEST_F(DashboardTest, OfflineWithoutACopyAndServerRefusals)
{
    // No server and no stored copy: the view lands in the offline state with the first-time
    // message. After reopening, a 500 answer gives the failed state with the server's message.
    server.close();
    showRoot([this](bool, QWidget* parent) -> QWidget* { return screen = new DashboardScreen(*services, parent); });
    ASSERT_TRUE(waitUntil([&] { return screen->view()->state() == CachedObjectView::State::offline; }));
    auto* empty = screen->view()->findChild<EmptyState*>(u"failureState"_s);
    EXPECT_EQ(empty->title()->fr(), u"Pas encore de copie hors ligne"_s);
    EXPECT_EQ(empty->message()->fr(), u"Connectez-vous à Internet une première fois pour enregistrer vos données."_s);

    ASSERT_TRUE(server.reopen());
    server.queue(kDashboard, ScriptedReply::json(500, {{u"message"_s, u"Erreur du serveur"_s}}));
    screen->view()->reload();
    ASSERT_TRUE(waitUntil([&] { return screen->view()->state() == CachedObjectView::State::failed; }));
    empty = screen->view()->findChild<EmptyState*>(u"failureState"_s);
    EXPECT_EQ(empty->title()->fr(), u"Chargement impossible"_s);
    EXPECT_EQ(empty->message()->fr(), u"Erreur du serveur"_s);
}

// A pending expense of 40 in the outbox lowers the shown balance from 1000 to 960 and gives the
// tile a tooltip. Once the outbox items are deleted and the sync reloaded, the balance is back to
// 1000 with no tooltip.
TEST_F(DashboardTest, TheCashBalanceCountsTheQueuedMovementsAsTheCashRegisterDoes)
{
    server.on(kDashboard, ScriptedReply::json(figures(1, 1000, {})));
    addItem(u"Dépense : carburant"_s, u"/agency/expenses.php"_s, OutboxStatus::pending, 0, std::nullopt,
            {{u"amount"_s, u"40"_s}, {u"description"_s, u"Carburant"_s}});
    showDashboard();
    EXPECT_EQ(value(u"kpiBalance"_s), dh(960));
    EXPECT_FALSE(part<Kpi>(u"kpiBalance"_s)->toolTip().isEmpty());

    // Once the queue is empty again, the server's balance alone.
    for (const OutboxItem& item : sync().snapshot())
        store().outboxDelete(item.id);
    sync().reload();
    EXPECT_EQ(value(u"kpiBalance"_s), dh(1000));
    EXPECT_TRUE(part<Kpi>(u"kpiBalance"_s)->toolTip().isEmpty());
}

// With no creations registered, no quick-action row is built. After customer and contract are
// registered and the revision bumped, both buttons show, contract first although it was registered
// second. Space on the focused customer button calls its handler with the screen as context.
TEST_F(DashboardTest, OffersOnlyTheCreationsWhoseDialogExists)
{
    server.on(kDashboard, ScriptedReply::json(figures(1, 0, {})));
    showDashboard();
    EXPECT_EQ(part(u"quickActions"_s), nullptr);

    QWidget* openedFrom = nullptr;
    creations::setCreation(Creation::customer, [&](QWidget* context) { openedFrom = context; });
    creations::setCreation(Creation::contract, [](QWidget*) {});
    services->bumpRevision();
    ASSERT_TRUE(waitUntil([&] { return part(u"quickActions"_s) != nullptr; }));
    EXPECT_EQ(quickActionLabels(), (QStringList{u"Nouveau contrat"_s, u"Nouveau client"_s}));

    auto* row = part<FlowRow>(u"quickActions"_s);
    auto* customer = static_cast<QPushButton*>(row->items().at(1));
    customer->setFocus();
    QTest::keyClick(customer, Qt::Key_Space);
    EXPECT_EQ(openedFrom, screen);
}
