/*
 * Drives the list screen and its column, pill and delegate helpers against a scripted server and a
 * local store. The free tests call the helpers on their own: status codes, column formatting and
 * tooltip text. The ListTest fixture builds a three-column customer config in its constructor, and
 * a test may change `config` before showList, which hands the screen a copy. waitForRows then
 * blocks until rows are shown and no read is running. Pills, empty states, menus and toolbar parts
 * are looked up by object name, so those names are part of what these tests pin down.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>

#include "core/repo.h"
#include "theme.h"
#include "ui/screens/list/data_list.h"
#include "ui/screens/list/data_list_delegate.h"
#include "ui/form_dialog.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"
#include "app_env.h"

using namespace Qt::StringLiterals;
using namespace quillmar;
using namespace quillmar::test;
using namespace std::chrono_literals;

namespace {

// Path the screen is configured with; the store key for its kept copy and the outbox items in
// these tests use it too.
const QString kPath = QStringLiteral("/agency/customers.php");
// Path the scripted server answers on; replies are registered here while the screen is given
// kPath, so the screen's reads arrive under this prefixed path.
const QString kApiPath = QStringLiteral("/api/v1/agency/customers.php");

// One customer row with id, name and status; the status defaults to "active", which matters where
// a later answer gives a row that default in place of its old status.
QJsonObject customer(int id, const char* name, const char* status = "active")
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), QString::fromUtf8(name)}, {QStringLiteral("status"), QString::fromUtf8(status)}};
}

QJsonArray someCustomers()
{
    // Three rows in a fixed order with statuses active, en_attente and annulee; tests count on the
    // order, on the distinct names and on exactly one "annulee" row, which rowFilter drops.
    return {customer(1, "Amine Alaoui"), customer(2, "Salma Bennani", "en_attente"), customer(3, "Youssef Idrissi", "annulee")};
}

// Fixture that signs in and prepares a customers config; tests change `config`, then call showList
// and interact with `list`.
struct ListTest : UiEnv {
    // Read by showList only; a change made after the screen is built does not reach it.
    DataListConfig config;
    // Written by the factory in showList each time it runs; after a language switch the tests read
    // table() and viewport() again because the screen can be rebuilt.
    DataListScreen* list = nullptr;
    // Row ids recorded by the "Modifier" action, and negated ids recorded by the "Archiver" button
    // menu in the buttons test.
    QList<int> menuTaps;

    ListTest()
    {
        signedIn();
        config.id = QStringLiteral("customers");
        config.path = kPath;
        // Name in bold, status as a pill, and an untitled menu column; tests address the menu
        // column by index, 2 here or 3 once another column is inserted before it.
        config.columns = {
            Col{QStringLiteral("Client"), 3, [](const QJsonObject& r) { return ListCell(strong(r.value(QStringLiteral("name")).toString())); }},
            Col{QStringLiteral("Statut"), 2, [](const QJsonObject& r) { return statusPill(r.value(QStringLiteral("status")).toString()); }},
            Col{QString(), 1, [this](const QJsonObject& r) {
                    // The id is captured by value so that each row's actions record their own row,
                    // since the menu is built whenever a cell is made.
                    const int id = r.value(QStringLiteral("id")).toInt();
                    // The second action passes true as its fourth value; the menu test reads that
                    // back as the action's "danger" property.
                    return rowMenu({MenuAction{QStringLiteral("Modifier"), QStringLiteral("pencil"), [this, id] { menuTaps.append(id); }},
                                    MenuAction{QStringLiteral("Supprimer"), QStringLiteral("trash-2"), [] {}, true}});
                }},
        };
        // Search looks only at the name, so a status word never matches.
        config.searchText = [](const QJsonObject& r) { return r.value(QStringLiteral("name")).toString(); };
        config.emptyText = QStringLiteral("Aucun client");
        config.emptyIcon = QStringLiteral("users");
        config.countNoun = QStringLiteral("clients");
        // Only outbox items of kind customer.create become rows, each being the item's body as
        // sent; any other kind adds nothing.
        config.pendingRows = [](const QList<OutboxItem>& ops) {
            QList<QJsonObject> rows;
            for (const OutboxItem& op : ops)
                if (op.kind == QLatin1String("customer.create"))
                    rows.append(op.body);
            return rows;
        };
    }

    // Builds the screen under the root at the given size, 1366 by 820 unless a test asks for less.
    void showList(QSize size = QSize(1366, 820))
    {
        // The copy is taken once, so a later factory run builds from the config as it stood at
        // this call.
        const DataListConfig c = config;
        // The factory's bool argument is not used.
        showRoot([this, c](bool, QWidget* parent) -> QWidget* {
            list = new DataListScreen(c, services, parent);
            // The model is checked against the item-model contract all along.
            new QAbstractItemModelTester(list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal, list);
            return list;
        }, size);
        // ASSERT inside a helper returns from the helper only, not from the calling test.
        ASSERT_NE(list, nullptr);
    }

    void waitForRows()
    {
        // hasResult alone turns true as soon as a copy or first page is shown; isSettled also
        // requires the running read to be over, so together they mean this read's final state.
        ASSERT_TRUE(waitUntil([&] { return list->hasResult() && list->isSettled(); }));
    }
    /// Keeps `rows` as the list's copy, as an earlier read would have.
    void keepCopy(const QJsonArray& rows)
    {
        // Uses the same key the screen reads with no query, so at construction the screen finds
        // these rows as its earlier copy.
        store().cachePut(Repo::listKey(kPath, std::nullopt),
                         QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
    }

    // Returns null when no pill carries that object name.
    Pill* pill(const char* name) { return list->findChild<Pill*>(QString::fromLatin1(name)); }
    QString count() { return list->findChild<Text*>(QStringLiteral("rowCount"))->text(); }
    // Reads the model and not the view, and appends "*" to rows marked `_pending`, so provisional
    // rows can be told apart from server rows in comparisons.
    QStringList shownNames()
    {
        QStringList out;
        for (const QJsonObject& r : list->model()->rows())
            out << r.value(QStringLiteral("name")).toString() + (r.value(QStringLiteral("_pending")).toBool() ? QStringLiteral("*") : QString());
        return out;
    }
    EmptyState* noRows() { return list->findChild<EmptyState*>(QStringLiteral("noRows")); }

    /// The colour drawn at the end of a row's band, away from any text.
    QColor bandColour(int row)
    {
        // The viewport is grabbed, so this is what was actually painted, background tint included.
        QWidget* viewport = list->table()->viewport();
        const QImage image = viewport->grab().toImage();
        // Column 1 is the status column.
        const QRect band = list->table()->visualRect(list->model()->index(row, 1));
        // Four pixels in from the cell's right edge, at its vertical centre.
        return image.pixelColor(band.right() - 4, band.center().y());
    }
};

} // namespace

// Codes are matched without regard to case, French and English codes share one label, an empty
// code gives a dash, and an unknown code shows as lower case with a neutral tone.
TEST(StatusPill, CodesTakeTheirLabelAndTone)
{
    struct Case {
        const char* code;
        const char* label;
        Tone tone;
    } cases[] = {
        {"VALIDEE", "Confirmée", Tone::success}, {"confirmee", "Confirmée", Tone::success},
        {"active", "En cours", Tone::success},   {"available", "Disponible", Tone::success},
        {"pending", "En attente", Tone::warning}, {"en_attente", "En attente", Tone::warning},
        {"cancelled", "Annulée", Tone::danger},  {"terminee", "Terminée", Tone::neutral},
        {"closed", "Terminée", Tone::neutral},   {"rented", "Louée", Tone::info},
        {"maintenance", "Maintenance", Tone::warning}, {"", "—", Tone::neutral},
        {"En_Retard", "en_retard", Tone::neutral},
    };
    // Every case must come back as a pill; the code is printed with a failure to name the case.
    for (const auto& c : cases) {
        const ListCell cell = statusPill(QString::fromUtf8(c.code));
        EXPECT_EQ(cell.kind, ListCell::Kind::pill);
        EXPECT_EQ(cell.pillText, QString::fromUtf8(c.label)) << c.code;
        EXPECT_EQ(cell.tone, c.tone) << c.code;
    }
}

// Text values: "total" is a string with a decimal comma, so 1250,5 must be read as 1250.5, and
// "empty" holds an empty string.
TEST(ListColumns, HelpersReadKeysAndFunctionsAndFormatTheirValue)
{
    const QJsonObject row{{QStringLiteral("name"), QStringLiteral("Salma Berrada")},
                          {QStringLiteral("phone"), QStringLiteral("06 70 11 22 33")},
                          {QStringLiteral("days"), 5},
                          {QStringLiteral("total"), QStringLiteral("1250,5")},
                          {QStringLiteral("start"), QStringLiteral("2025-03-07T10:00:00")},
                          {QStringLiteral("status"), QStringLiteral("annulee")},
                          {QStringLiteral("empty"), QString()}};
    // Decorator given last to moneyCol; it runs on the built cell and recolours the main line.
    const auto red = [](Cell& cell, const QJsonObject&) { cell.main.color = AppTheme::error; };
    struct Case {
        const char* what;
        Col col;
        QString main;
        QString sub; ///< empty: no second line
        bool bold;
    } cases[] = {
        {"text", textCol(QStringLiteral("Durée"), 2, "days"), QStringLiteral("5"), {}, false},
        {"missing text", textCol(QStringLiteral("Heure"), 2, "hour"), QString(), {}, false},
        {"two lines", strongCol(QStringLiteral("Client"), 4, "name", "phone"), QStringLiteral("Salma Berrada"),
         QStringLiteral("06 70 11 22 33"), true},
        {"empty main and sub", strongCol(QStringLiteral("Client"), 4, "empty", "missing"), QStringLiteral("—"), {}, true},
        {"a function", strongCol(QStringLiteral("Client"), 4, [](const QJsonObject& r) {
             // Builds the main text from a function of the row instead of a key.
             return r.value(QStringLiteral("name")).toString().toUpper(); }),
         QStringLiteral("SALMA BERRADA"), {}, true},
        {"money from text", moneyCol(QStringLiteral("Total"), 3, "total"), dh(1250.5), {}, false},
        {"strong money", moneyCol(QStringLiteral("Total"), 3, "days", Emphasis::strong), dh(5), {}, true},
        {"missing money", moneyCol(QStringLiteral("Reste"), 3, "rest"), dh(0), {}, false},
        {"date", dateCol(QStringLiteral("Départ"), 3, "start"), QStringLiteral("07/03/2025"), {}, false},
        {"missing date", dateCol(QStringLiteral("Retour"), 3, "end"), QStringLiteral("—"), {}, false},
    };
    // Each case must be a text cell; an absent second line compares as an empty string, and bold
    // is read from the font weight.
    for (const Case& c : cases) {
        const ListCell cell = c.col.cell(row);
        EXPECT_EQ(cell.kind, ListCell::Kind::text) << c.what;
        EXPECT_EQ(cell.text.main.text, c.main) << c.what;
        EXPECT_EQ(cell.text.sub ? cell.text.sub->text : QString(), c.sub) << c.what;
        EXPECT_EQ(cell.text.main.font.weight() == QFont::Bold, c.bold) << c.what;
    }
    // The decorator is applied after formatting, so the main line ends up in the error colour.
    EXPECT_EQ(moneyCol(QStringLiteral("Reste"), 3, "total", Emphasis::strong, red).cell(row).text.main.color, AppTheme::error);
    // statusCol reads its key and maps the code with the same table statusPill uses.
    const ListCell status = statusCol(QStringLiteral("Statut"), 2, "status").cell(row);
    EXPECT_EQ(status.kind, ListCell::Kind::pill);
    EXPECT_EQ(status.pillText, QStringLiteral("Annulée"));
    EXPECT_EQ(status.tone, Tone::danger);
}

// elidedCellText returns the whole value only when the cell would be cut at that width, otherwise
// an empty string; two lines come back joined by a newline, and a pill gives its label.
TEST(ListTooltips, ACutValueShowsWholeInItsTooltip)
{
    QStandardItemModel model(1, 1);
    QStyleOptionViewItem option;
    option.direction = Qt::LeftToRight;
    const QModelIndex index = model.index(0, 0);
    struct Case {
        ListCell cell;
        int width;
        QString expected;
    } cases[] = {
        {ListCell(strong(QStringLiteral("Youssef El Amrani"), QStringLiteral("+212 6 61 23 45 78"))), 60,
         QStringLiteral("Youssef El Amrani\n+212 6 61 23 45 78")},
        {ListCell(strong(QStringLiteral("Youssef El Amrani"), QStringLiteral("+212 6 61 23 45 78"))), 400, QString()},
        {statusPill(QStringLiteral("en_attente")), 40, QStringLiteral("En attente")},
        {statusPill(QStringLiteral("en_attente")), 300, QString()},
    };
    for (const Case& c : cases) {
        // Only the width changes between cases; the height is the delegate's fixed row height.
        option.rect = QRect(0, 0, c.width, DataListDelegate::rowHeight);
        EXPECT_EQ(DataListDelegate::elidedCellText(c.cell, option, index), c.expected) << c.width;
    }
}

TEST_F(ListTest, OfflineWithNothingCachedShowsThePageWithoutToolbar)
{
    // Closing the server first makes the very first read fail with no copy to show.
    server.close();
    showList();
    // The lambda runs at once; the result of waitUntil is not checked here, the ASSERT below does
    // it.
    auto* failure = [&]() -> EmptyState* {
        EmptyState* f = nullptr;
        waitUntil([&] { return (f = list->findChild<EmptyState*>(QStringLiteral("failureState"))) && f->isVisible(); });
        return f;
    }();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->title()->text(), QStringLiteral("Pas encore de copie hors ligne"));
    EXPECT_EQ(failure->message()->text(),
              QStringLiteral("Connectez-vous à Internet une première fois pour enregistrer ces données."));
    // With no copy and a failure the toolbar is hidden, the search box with it.
    EXPECT_FALSE(list->searchBox()->isVisible());
}

TEST_F(ListTest, AFailedReadShowsItsErrorAndTheNextReadReplacesIt)
{
    // The queued 500 answers the first read only; later reads get the standing reply set with
    // on().
    server.queue(kApiPath, ScriptedReply::json(500, {{QStringLiteral("error"), QStringLiteral("server_error")},
                                                     {QStringLiteral("message"), QStringLiteral("Erreur du serveur")}}));
    server.on(kApiPath, listReply(someCustomers()));
    showList();
    EmptyState* failure = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (failure = list->findChild<EmptyState*>(QStringLiteral("failureState"))) && failure->isVisible(); }));
    EXPECT_EQ(failure->title()->text(), QStringLiteral("Chargement impossible"));
    // The message shown is the "message" field of the error body.
    EXPECT_EQ(failure->message()->text(), QStringLiteral("Erreur du serveur"));

    // A new revision starts another read, which now gets the rows.
    services->bumpRevision();
    // The search box showing again means the failure state has made way for the list.
    ASSERT_TRUE(waitUntil([&] { return list->searchBox()->isVisible(); }));
    EXPECT_EQ(list->model()->rowCount(), 3);
}

TEST_F(ListTest, ACachedCopyIsShownWithItsTimeAndAFreshReadSaysUpToDate)
{
    // An earlier read, stored on 5 March at 09:07 local time.
    const QString key = Repo::listKey(kPath, std::nullopt);
    store().cachePut(key, QString::fromUtf8(QJsonDocument(someCustomers()).toJson(QJsonDocument::Compact)));
    // cachePut stamps its own time, so the row is rewritten with a local time converted to UTC;
    // the pill must convert it back to local time.
    store().exec(QStringLiteral("UPDATE cache SET fetched_at = ? WHERE k = ?"),
                 {isoUtc(QDateTime(QDate(2025, 3, 5), QTime(9, 7)).toUTC()), key});
    server.close();
    showList();
    waitForRows();

    EXPECT_EQ(list->model()->rowCount(), 3);
    ASSERT_TRUE(pill("cachedCopy")->isVisible());
    EXPECT_EQ(pill("cachedCopy")->fr(), QStringLiteral("Copie du 05/03 à 09:07"));
    // stamp is a static formatter and follows the current language; French is restored so the
    // remaining pill checks run as before.
    AppLang::set(QStringLiteral("ar"));
    EXPECT_EQ(DataListScreen::stamp(QDateTime(QDate(2025, 3, 5), QTime(9, 7))), QStringLiteral("05/03 على الساعة 09:07"));
    AppLang::set(QStringLiteral("fr"));
    EXPECT_EQ(pill("cachedCopy")->tone(), Tone::warning);
    // An offline copy shows neither freshness nor an incomplete warning.
    EXPECT_FALSE(pill("freshness")->isVisible());
    EXPECT_FALSE(pill("incomplete")->isVisible());

    // After reopening, the refresh button starts a read whose success swaps the copy pill for the
    // freshness pill.
    ASSERT_TRUE(server.reopen());
    server.on(kApiPath, listReply(someCustomers()));
    QTest::mouseClick(list->findChild<QToolButton*>(QStringLiteral("refreshButton")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return pill("freshness")->isVisible(); }));
    EXPECT_EQ(pill("freshness")->fr(), QStringLiteral("À jour"));
    EXPECT_EQ(pill("freshness")->tone(), Tone::success);
    EXPECT_FALSE(pill("cachedCopy")->isVisible());
}

TEST_F(ListTest, TheKeptCopyShowsAtOnceAndTheAnswerReplacesItInPlace)
{
    // A copy from an earlier read; the server now answers slowly with a new
    // row first, Salma's status changed and Youssef gone.
    keepCopy(someCustomers());
    // The answer puts a new row first, gives id 2 the default status in place of en_attente, and
    // leaves out id 3.
    const QJsonArray fresh{customer(4, "Nadia Tazi"), customer(1, "Amine Alaoui"), customer(2, "Salma Bennani")};
    // The 400 ms delay keeps the copy on screen long enough for the checks before the answer.
    server.on(kApiPath, listReply(fresh).after(400ms));
    showList();

    // At once, before any answer: the copy, marked as being brought up to date.
    ASSERT_TRUE(list->hasResult());
    EXPECT_FALSE(list->findChild<QWidget*>(QStringLiteral("loadingSpinner"))->isVisible());
    EXPECT_EQ(shownNames(), (QStringList{u"Amine Alaoui"_s, u"Salma Bennani"_s, u"Youssef Idrissi"_s}));
    ASSERT_TRUE(pill("updating")->isVisible());
    EXPECT_EQ(pill("updating")->fr(), QStringLiteral("Mise à jour…"));
    EXPECT_FALSE(pill("freshness")->isVisible());

    // The user stands on Salma's row with the keyboard.
    list->table()->setFocus();
    // Row 1 is id 2, the row whose status changes.
    list->table()->setCurrentIndex(list->model()->index(1, 0));
    QWidget* focused = QApplication::focusWidget();
    // The spies show how the answer is applied: by inserts, removals and changes, never by a
    // reset.
    QSignalSpy resets(list->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(list->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(list->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);
    bool blank = false;
    // Set if any removal leaves the model empty, which would mean the old rows were cleared before
    // the new ones came in.
    QObject::connect(list->model(), &QAbstractItemModel::rowsRemoved, list,
                     [&] { blank |= list->model()->rowCount() == 0; });

    ASSERT_TRUE(waitUntil([&] { return list->isSettled(); }));
    EXPECT_EQ(shownNames(), (QStringList{u"Nadia Tazi"_s, u"Amine Alaoui"_s, u"Salma Bennani"_s}));
    EXPECT_EQ(resets.size(), 0);
    // Expected: one insert for the new row, one removal for id 3, one change for id 2's status.
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(changed.size(), 1) << "Salma's new status";
    EXPECT_FALSE(blank);
    ASSERT_TRUE(list->table()->currentIndex().isValid());
    // The current row follows id 2 to its new position instead of staying on row 1.
    EXPECT_EQ(list->model()->rows().at(list->table()->currentIndex().row()).value(u"id"_s).toInt(), 2);
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_TRUE(pill("freshness")->isVisible());
    EXPECT_FALSE(pill("updating")->isVisible());
    // Once settled, the store holds the answer itself in place of the old copy.
    EXPECT_EQ(QJsonDocument::fromJson(store().cacheGet(Repo::listKey(kPath, std::nullopt))->json.toUtf8()).array(),
              fresh)
        << "the fresh answer is what is kept";
}

TEST_F(ListTest, NarrowingASearchKeepsTheCurrentRowWithoutAReset)
{
    // Every other row matches: a hundred runs of rows go at the first letters.
    QJsonArray rows;
    for (int id = 1; id <= 200; ++id)
        rows.append(customer(id, id % 2 ? "Amine Alaoui" : "Salma Bennani"));
    server.on(kApiPath, listReply(rows));
    showList();
    waitForRows();
    const auto currentId = [&] {
        const QModelIndex current = list->table()->currentIndex();
        return current.isValid() ? list->model()->rows().at(current.row()).value(u"id"_s).toInt() : -1;
    };
    list->table()->setFocus();
    // Row 100 holds id 101, an odd id, so it matches every search typed below.
    list->table()->setCurrentIndex(list->model()->index(100, 0)); // id 101, Amine (the row the keyboard is on)
    QSignalSpy resets(list->model(), &QAbstractItemModel::modelReset);

    // Each step widens or narrows the search; after every one the current row is still id 101.
    for (const char* text : {"a", "am", "amine", "amine al", "am", ""}) {
        list->searchBox()->setText(QString::fromLatin1(text));
        EXPECT_EQ(currentId(), 101) << text;
    }
    // Clearing the search brings all 200 rows back.
    EXPECT_EQ(list->model()->rowCount(), 200);
    list->searchBox()->setText(u"amine"_s);
    EXPECT_EQ(list->model()->rowCount(), 100);
    // With 100 matching rows, ids 1, 3, 5 and so on, id 101 sits at (101 - 1) / 2 = 50.
    EXPECT_EQ(list->table()->currentIndex().row(), 50);
    EXPECT_EQ(resets.size(), 0);

    // Salma's rows only: the current row is gone, and nothing points at another.
    list->searchBox()->setText(u"salma"_s);
    // Only even ids remain, so id 101 is filtered out.
    EXPECT_EQ(list->model()->rowCount(), 100);
    EXPECT_EQ(currentId(), -1);
    EXPECT_EQ(resets.size(), 0);
}

TEST_F(ListTest, ARefreshThatFailsKeepsTheCopyAndSaysSo)
{
    // The kept copy is on screen before the failing read returns.
    keepCopy(someCustomers());
    server.on(kApiPath, ScriptedReply::json(500, {{QStringLiteral("error"), QStringLiteral("server_error")},
                                                  {QStringLiteral("message"), QStringLiteral("Erreur du serveur")}}));
    showList();
    waitForRows();
    EXPECT_EQ(list->model()->rowCount(), 3);
    // A failed read with a copy keeps the rows and only adds a pill; its tooltip carries the
    // server's message.
    ASSERT_TRUE(pill("readFailed")->isVisible());
    EXPECT_EQ(pill("readFailed")->fr(), QStringLiteral("Chargement impossible"));
    EXPECT_EQ(pill("readFailed")->toolTip(), QStringLiteral("Erreur du serveur"));
    EXPECT_FALSE(pill("freshness")->isVisible());
    EXPECT_FALSE(pill("updating")->isVisible());
    // No failure state widget exists at all while a copy is shown.
    EXPECT_EQ(list->findChild<EmptyState*>(QStringLiteral("failureState")), nullptr);

    // Out of reach: the same copy, with the offline pill.
    server.close();
    services->bumpRevision();
    ASSERT_TRUE(waitUntil([&] { return list->isSettled() && pill("cachedCopy")->isVisible(); }));
    EXPECT_EQ(list->model()->rowCount(), 3);
    EXPECT_FALSE(pill("readFailed")->isVisible());
}

TEST_F(ListTest, WithoutACopyTheFirstPageShowsAsSoonAsItComes)
{
    // The page comes from the "page" query item and is 1 when it is absent.
    server.on(kApiPath, [](const ReceivedRequest& r) {
        int page = 1;
        for (const auto& [k, v] : r.queryItems())
            if (k == QLatin1String("page"))
                page = v.toInt();
        QJsonArray rows;
        // Pages hold 100 rows up to a total of 250, so page 3 holds ids 201 to 250.
        for (int id = (page - 1) * 100 + 1; id <= std::min(page * 100, 250); ++id)
            rows.append(customer(id, "Client"));
        // The first page answers at once and later pages after 800 ms, so the first page can be
        // seen while the rest are still coming.
        return listReply(rows, 250).after(page == 1 ? 0ms : 800ms);
    });
    showList();
    ASSERT_TRUE(waitUntil([&] { return list->hasResult(); }));
    // The first page is shown while later pages are still being read.
    EXPECT_FALSE(list->isSettled());
    EXPECT_EQ(list->model()->rowCount(), 100);
    ASSERT_TRUE(pill("updating")->isVisible());
    // The progress text counts rows received against the total the server announced.
    EXPECT_EQ(pill("updating")->fr(), QStringLiteral("Chargement… 100 sur 250"));
    // A paged read still in progress is not reported as incomplete.
    EXPECT_FALSE(pill("incomplete")->isVisible());
    ASSERT_TRUE(waitUntil([&] { return list->isSettled(); }));
    EXPECT_EQ(list->model()->rowCount(), 250);
    EXPECT_FALSE(pill("updating")->isVisible());
    EXPECT_TRUE(pill("freshness")->isVisible());
}

TEST_F(ListTest, AListLongerThanFiftyPagesSaysItIsIncomplete)
{
    // Every page has 100 rows whatever its number, and the server announces 5200 rows in all.
    server.on(kApiPath, [](const ReceivedRequest& r) {
        int page = 1;
        for (const auto& [k, v] : r.queryItems())
            if (k == QLatin1String("page"))
                page = v.toInt();
        QJsonArray rows;
        for (int i = 0; i < 100; ++i) {
            const int id = (page - 1) * 100 + i + 1;
            rows.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), QStringLiteral("Client %1").arg(id)}});
        }
        return listReply(rows, 5200);
    });
    showList();
    // The long timeout covers the fifty pages read before the screen stops.
    ASSERT_TRUE(waitUntil([&] { return list->hasResult() && list->isSettled(); }, 30s));
    ASSERT_TRUE(pill("incomplete")->isVisible());
    // The screen stops at 50 pages of 100, so it reports 5000 of 5200 and marks it as danger.
    EXPECT_EQ(pill("incomplete")->fr(), QStringLiteral("Liste incomplète : 5000 sur 5200"));
    EXPECT_EQ(pill("incomplete")->tone(), Tone::danger);
    // The count groups thousands with a narrow no-break space, U+202F.
    EXPECT_EQ(count(), QStringLiteral("5\u202F000 clients"));
}

TEST_F(ListTest, SearchIsTrimmedAndCaseInsensitiveAndSaysWhenNothingMatches)
{
    server.on(kApiPath, listReply(someCustomers()));
    showList();
    waitForRows();
    EXPECT_EQ(count(), QStringLiteral("3 clients"));

    // Typed key by key with surrounding spaces and capitals; the search is trimmed and ignores
    // case.
    QTest::keyClicks(list->searchBox(), QStringLiteral("  SALMA "));
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Salma Bennani")});
    // The noun stays singular for one row, and below for zero as well.
    EXPECT_EQ(count(), QStringLiteral("1 client"));

    list->searchBox()->setText(QStringLiteral("introuvable"));
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_EQ(count(), QStringLiteral("0 client"));
    // No match shows its own empty state, with a title and a hint, distinct from the config's
    // empty text.
    ASSERT_NE(noRows(), nullptr);
    EXPECT_TRUE(noRows()->isVisible());
    EXPECT_EQ(noRows()->title()->text(), QStringLiteral("Aucun résultat"));
    EXPECT_EQ(noRows()->message()->text(), QStringLiteral("Essayez un autre mot."));

    // Clearing the search shows the table again with all its rows.
    list->searchBox()->clear();
    EXPECT_EQ(list->model()->rowCount(), 3);
    EXPECT_TRUE(list->table()->isVisible());
}

TEST_F(ListTest, AnEmptyListShowsItsEmptyTextAndNoFooter)
{
    // A footer is configured, yet the list is expected to end with no rows.
    config.footer = [](QWidget* parent, const QList<QJsonObject>&) { return new QWidget(parent); };
    showList();
    waitForRows();
    ASSERT_NE(noRows(), nullptr);
    EXPECT_EQ(noRows()->title()->text(), QStringLiteral("Aucun client"));
    // The config gives no empty message, so none is made.
    EXPECT_EQ(noRows()->message(), nullptr);
    EXPECT_EQ(count(), QStringLiteral("0 client"));
}

TEST_F(ListTest, AQueuedCreationShowsAtOnceAndIsReplacedByTheServersRowAfterTheFlush)
{
    QJsonArray serverRows = someCustomers();
    // A POST adds id 9 to the server's rows and is answered after 400 ms; the list is captured by
    // reference, so later reads include the new row.
    server.on(kApiPath, [&](const ReceivedRequest& r) {
        if (r.method == "POST") {
            serverRows.append(customer(9, "Nadia Tazi"));
            return ScriptedReply::json(201, {{QStringLiteral("id"), 9}}).after(400ms);
        }
        return listReply(serverRows);
    });
    // A blocked operation is neither shown nor merged.
    int mergedWith = -1;
    // Records how many outbox items the screen passes in and returns the rows unchanged.
    config.mergePending = [&](const QList<QJsonObject>& rows, const QList<OutboxItem>& ops) {
        mergedWith = int(ops.size());
        return rows;
    };
    // An item waiting for resolution: it is neither passed to mergePending nor shown.
    addItem(QStringLiteral("Client Bloqué"), kPath, OutboxStatus::needsResolution, 0, QStringLiteral("Ce CIN existe déjà."),
            {{QStringLiteral("name"), QStringLiteral("Bloqué")}}, QStringLiteral("customer.create"));
    showList();
    waitForRows();
    // Zero, because the only outbox item is blocked.
    EXPECT_EQ(mergedWith, 0);
    const int reads = server.count(kApiPath);

    // Queued through the screen, which rebuilds from the queue right away.
    queueOp(list, {.kind = QStringLiteral("customer.create"),
                   .label = QStringLiteral("Client Nadia Tazi"),
                   .path = kPath,
                   .body = {{QStringLiteral("name"), QStringLiteral("Nadia Tazi")}}});
    // Shown at once, first, marked as provisional, without reading the server again.
    EXPECT_EQ(shownNames().first(), QStringLiteral("Nadia Tazi*"));
    EXPECT_EQ(mergedWith, 1);
    // The provisional row came from the queue; no extra read was made.
    EXPECT_EQ(server.count(kApiPath), reads);
    EXPECT_EQ(count(), QStringLiteral("4 clients"));
    const QColor amber = bandColour(0), plainRow = bandColour(1);
    // The provisional row's band is tinted warm, red above blue by more than 15, while an ordinary
    // row is bluer.
    EXPECT_GT(amber.red(), amber.blue() + 15) << amber.name().toStdString();
    EXPECT_GT(plainRow.blue(), amber.blue()) << plainRow.name().toStdString();

    // The pass sends it; the next revision reads the server's row, without the band.
    ASSERT_TRUE(waitUntil([&] { return store().outboxAll().size() == 1; }));
    services->bumpRevision();
    ASSERT_TRUE(waitUntil([&] { return shownNames().contains(QStringLiteral("Nadia Tazi")); }));
    EXPECT_FALSE(shownNames().contains(QStringLiteral("Nadia Tazi*")));
    // The server appends the new row at the end, so the first row is the server's first again.
    EXPECT_EQ(shownNames().first(), QStringLiteral("Amine Alaoui"));
}

TEST_F(ListTest, RowMenusOpenFromTheMouseAndTheKeyboard)
{
    server.on(kApiPath, listReply(someCustomers()));
    showList();
    waitForRows();
    QTableView* table = list->table();
    const QModelIndex menuCell = list->model()->index(1, 2);
    // The menu button's rect is taken from the delegate for the cell's visual rect, so the click
    // lands where the button is drawn.
    const QRect button = DataListDelegate::menuButtonRect(table->visualRect(menuCell), Qt::LeftToRight);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, button.center());
    QMenu* menu = list->findChild<QMenu*>(QStringLiteral("rowMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Modifier"));
    // Read back from the fourth value given to MenuAction; only the second action has it set.
    EXPECT_FALSE(menu->actions()[0]->property("danger").toBool());
    EXPECT_TRUE(menu->actions()[1]->property("danger").toBool());
    menu->actions()[0]->trigger();
    menu->close();
    // The action records id 2, the row that was clicked.
    EXPECT_EQ(menuTaps, QList<int>{2});
    // Deletes the closed menu now so the next lookup cannot find it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    table->setFocus();
    table->setCurrentIndex(list->model()->index(2, 0));
    // Return on the current row opens that row's menu, here for id 3.
    QTest::keyClick(table, Qt::Key_Return);
    menu = list->findChild<QMenu*>(QStringLiteral("rowMenu"));
    ASSERT_NE(menu, nullptr);
    menu->actions()[0]->trigger();
    menu->close();
    EXPECT_EQ(menuTaps, (QList<int>{2, 3}));
}

TEST_F(ListTest, RowButtonsAnswerTheMouseTheKeyboardAndTheirTooltipsWhereTheyAreDrawn)
{
    QList<int> opened;
    // A button column put first: one button acts, one has no action, and one opens its own menu.
    config.columns.prepend(Col{QString(), 2, [this, &opened](const QJsonObject& r) {
        const int id = r.value(QStringLiteral("id")).toInt();
        return buttonsCell({
            {QStringLiteral("file-text"), QStringLiteral("Ouvrir la fiche"), AppTheme::primary, [&opened, id] { opened.append(id); }},
            {QStringLiteral("clock"), QStringLiteral("Bientôt"), QColor(0x94, 0xA3, 0xB8), {}},
            {QStringLiteral("ellipsis-vertical"), QStringLiteral("Plus"), AppTheme::text, {}, [this, id] {
                 return QList<MenuAction>{{QStringLiteral("Archiver"), QStringLiteral("archive"), [this, id] { menuTaps.append(-id); }}};
             }},
        });
    }});
    server.on(kApiPath, listReply(someCustomers()));
    // A provisional row first: its first cell starts after the clock.
    addItem(QStringLiteral("Client Nadia Tazi"), kPath, OutboxStatus::pending, 0, std::nullopt,
            {{QStringLiteral("name"), QStringLiteral("Nadia Tazi")}}, QStringLiteral("customer.create"));
    showList();
    waitForRows();
    ASSERT_EQ(shownNames().first(), QStringLiteral("Nadia Tazi*"));
    QTableView* table = list->table();
    QWidget* viewport = table->viewport();
    const auto rect = [&](int row, int button) {
        const QModelIndex index = list->model()->index(row, 0);
        // Button rects come from the delegate for column 0 of the row, in the table's layout
        // direction.
        return DataListDelegate::buttonRect(table->visualRect(index), index, button, table->layoutDirection());
    };
    // Collects the entries of any open row menu, then closes it and deletes it at once, so an
    // empty list means no menu opened.
    const auto menuEntries = [&] {
        QStringList entries;
        if (QMenu* menu = list->findChild<QMenu*>(QStringLiteral("rowMenu"))) {
            for (QAction* a : menu->actions())
                entries << a->text();
            menu->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return entries;
    };

    // A button is drawn exactly where the delegate says it is: its tinted
    // background starts on its first column and not one before.
    const auto checkDrawn = [&](int row) {
        const QImage image = viewport->grab().toImage();
        const QRect r = rect(row, 0);
        const int y = r.center().y();
        EXPECT_NE(image.pixelColor(r.left(), y), image.pixelColor(r.left() - 1, y)) << row;
        EXPECT_NE(image.pixelColor(r.right(), y), image.pixelColor(r.right() + 1, y)) << row;
        EXPECT_EQ(image.pixelColor(r.left() - 1, y), image.pixelColor(r.right() + 1, y)) << row;
    };
    checkDrawn(0);
    checkDrawn(1);

    // Mouse: a button acts, an indicator does nothing, a menu button opens its menu.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rect(1, 0).center());
    EXPECT_EQ(opened, QList<int>{1});
    // The button with no action opens nothing.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rect(1, 1).center());
    EXPECT_EQ(menuEntries(), QStringList());
    // The third button opens a menu built from its own factory, for id 2 here.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rect(2, 2).center());
    EXPECT_EQ(menuEntries(), QStringList{QStringLiteral("Archiver")});
    EXPECT_EQ(opened, QList<int>{1});

    // Tooltips: each button's own.
    for (int b : {0, 1, 2}) {
        QHelpEvent tip(QEvent::ToolTip, rect(1, b).center(), viewport->mapToGlobal(rect(1, b).center()));
        QApplication::sendEvent(viewport, &tip);
        EXPECT_EQ(QToolTip::text(), (QStringList{QStringLiteral("Ouvrir la fiche"), QStringLiteral("Bientôt"),
                                                 QStringLiteral("Plus")}[b]));
    }
    QToolTip::hideText();

    // Keyboard, from any cell of a row: one menu with the buttons that act,
    // then the buttons' menus, then the row menu.
    const QStringList rowMenu{QStringLiteral("Ouvrir la fiche"), QStringLiteral("Archiver"), QStringLiteral("Modifier"),
                              QStringLiteral("Supprimer")};
    table->setFocus();
    // Five key combinations, each pressed with column 1 current, must all open the same menu.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Space, Qt::NoModifier},
        {Qt::Key_Menu, Qt::NoModifier},   {Qt::Key_F10, Qt::ShiftModifier}};
    for (const auto& [key, modifiers] : keys) {
        table->setCurrentIndex(list->model()->index(2, 1));
        QTest::keyClick(table, key, modifiers);
        EXPECT_EQ(menuEntries(), rowMenu) << key;
    }
    // Row 3 is id 3; its first two entries open that row and archive it.
    QMenu* menu = list->openRowMenu(3);
    ASSERT_NE(menu, nullptr);
    menu->actions()[0]->trigger();
    menu->actions()[1]->trigger();
    menu->close();
    EXPECT_EQ(opened, (QList<int>{1, 3}));
    EXPECT_EQ(menuTaps, QList<int>{-3});

    // Right to left: the buttons start at the right edge and are still drawn where they are said to be.
    AppLang::set(QStringLiteral("ar"));
    // The language switch can rebuild the screen, so the test waits for it and reads table and
    // viewport again.
    ASSERT_TRUE(waitUntil([&] { return list && list->isRightToLeft() && list->hasResult(); }));
    table = list->table();
    viewport = table->viewport();
    QCoreApplication::processEvents();
    // Right to left, the first button lies to the right of the second.
    EXPECT_GT(rect(1, 0).left(), rect(1, 1).left());
    checkDrawn(0);
    checkDrawn(1);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, rect(0, 0).center());
    // The provisional row has no id, so toInt gives 0 and 0 is recorded.
    EXPECT_EQ(opened, (QList<int>{1, 3, 0}));
}

TEST_F(ListTest, ReadsAgainOnEachRevisionAndRebuildsOnQueueChangesWithoutReading)
{
    server.on(kApiPath, listReply(someCustomers()));
    showList();
    waitForRows();
    const int reads = server.count(kApiPath);

    // A new revision causes exactly one more read.
    services->bumpRevision();
    ASSERT_TRUE(waitUntil([&] { return server.count(kApiPath) == reads + 1; }));
    // The rows stay on screen while the list is read again.
    EXPECT_EQ(list->model()->rowCount(), 3);

    // Discarding an outbox item changes the queue; the screen rebuilds from it without reading the
    // server.
    sync().discard(addItem(QStringLiteral("Dépense 80 DH")));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.count(kApiPath), reads + 1);
}

TEST_F(ListTest, HeaderFooterFiltersActionsAndTheirTabOrder)
{
    int blacklisted = 4;
    // Each reply carries a summary beside the rows; blacklisted is captured by reference so a
    // later read returns a new value.
    server.on(kApiPath, [&](const ReceivedRequest&) {
        return ScriptedReply::json({{QStringLiteral("data"), someCustomers()},
                                    {QStringLiteral("summary"), QJsonObject{{QStringLiteral("blacklisted"), blacklisted}}}});
    });
    const auto headerText = [](const std::optional<QJsonObject>& summary) {
        // The text shows -1 when a read has no summary.
        return QStringLiteral("Liste noire : %1").arg(summary ? summary->value(QStringLiteral("blacklisted")).toInt() : -1);
    };
    QList<int> footerSizes;
    int headersMade = 0, footersMade = 0;
    // header and footer are each made once; updateHeader and updateFooter run on later reads and
    // searches.
    config.header = [&](QWidget* parent, const std::optional<QJsonObject>& summary) -> QWidget* {
        ++headersMade;
        auto* b = new QPushButton(headerText(summary), parent);
        b->setObjectName(QStringLiteral("headerButton"));
        return b;
    };
    config.updateHeader = [&](QWidget* header, const std::optional<QJsonObject>& summary) {
        static_cast<QPushButton*>(header)->setText(headerText(summary));
    };
    config.footer = [&](QWidget* parent, const QList<QJsonObject>& rows) -> QWidget* {
        ++footersMade;
        footerSizes.append(int(rows.size()));
        return new QWidget(parent);
    };
    config.updateFooter = [&](QWidget*, const QList<QJsonObject>& rows) { footerSizes.append(int(rows.size())); };
    config.filters = [](QWidget* parent) -> QWidget* {
        auto* c = new QComboBox(parent);
        c->setObjectName(QStringLiteral("filter"));
        return c;
    };
    config.actions = [](QWidget* parent) -> QWidget* {
        auto* b = new QPushButton(QStringLiteral("Nouveau client"), parent);
        b->setObjectName(QStringLiteral("newButton"));
        return b;
    };
    // Drops the "annulee" row, so the count and the footer see two rows.
    config.rowFilter = [](const QJsonObject& r) { return r.value(QStringLiteral("status")).toString() != QLatin1String("annulee"); };
    showList();
    waitForRows();
    EXPECT_EQ(list->findChild<QPushButton*>(QStringLiteral("headerButton"))->text(), QStringLiteral("Liste noire : 4"));
    EXPECT_EQ(count(), QStringLiteral("2 clients"));
    EXPECT_EQ(footerSizes.last(), 2);
    // Typing updates the footer; the search box keeps the keyboard.
    list->searchBox()->setFocus();
    QTest::keyClicks(list->searchBox(), QStringLiteral("salma"));
    // The footer receives rows after search and rowFilter: one row for this search.
    EXPECT_EQ(footerSizes.last(), 1);
    // Updating the footer does not take focus from the search box.
    EXPECT_EQ(QApplication::focusWidget(), list->searchBox());
    list->searchBox()->clear();

    // A new read gives the header its new summary; nothing is made again.
    blacklisted = 5;
    services->bumpRevision();
    ASSERT_TRUE(waitUntil([&] {
        return list->findChild<QPushButton*>(QStringLiteral("headerButton"))->text() == QStringLiteral("Liste noire : 5");
    }));
    // A new summary goes through updateHeader; header and footer factories ran once only.
    EXPECT_EQ(headersMade, 1);
    EXPECT_EQ(footersMade, 1);

    // Reading order: header, search, filter, refresh, actions, table.
    QList<QWidget*> order{list->findChild<QPushButton*>(QStringLiteral("headerButton")), list->searchBox(),
                          list->findChild<QComboBox*>(QStringLiteral("filter")),
                          list->findChild<QToolButton*>(QStringLiteral("refreshButton")),
                          list->findChild<QPushButton*>(QStringLiteral("newButton")), list->table()};
    order.first()->setFocus();
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << i;
    }
    EXPECT_EQ(list->findChild<QToolButton*>(QStringLiteral("refreshButton"))->toolTip(), QStringLiteral("Actualiser"));
    EXPECT_EQ(list->searchBox()->placeholderText(), QStringLiteral("Rechercher…"));
    // Column titles come out in upper case.
    EXPECT_EQ(list->table()->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("CLIENT"));
}

TEST_F(ListTest, ColumnsShowTheirValuesWholeAndScrollSidewaysOnlyBelowTheirWidths)
{
    // A free-text column beside the others: it takes the width left and cuts
    // its long values; the others never cut theirs.
    const QString note = QStringLiteral("Client fidèle depuis 2019, préfère les voitures automatiques, paie toujours en "
                                        "avance et demande la livraison à l'aéroport Mohammed V pour chaque location");
    // Inserted at 1, the note column moves the menu column to index 3; columns 0 and 2 are the
    // name and status.
    config.columns.insert(1, noteCol(QStringLiteral("Observation"), 2, [note](const QJsonObject&) { return note; }));
    server.on(kApiPath, listReply(someCustomers()));
    showList(QSize(1000, 700));
    waitForRows();
    QTableView* table = list->table();
    QScrollBar* bar = table->horizontalScrollBar();
    const auto widths = [&] {
        QList<int> out;
        for (int c = 0; c < table->model()->columnCount(); ++c)
            out << table->columnWidth(c);
        return out;
    };
    const auto shown = [&](int row, int column) {
        const QModelIndex index = list->model()->index(row, column);
        // The lines the delegate would draw for a cell at its current rect and direction.
        return DataListDelegate::displayedText(list->model()->cellAt(index), table->visualRect(index), index,
                                               table->layoutDirection());
    };
    // No line of the name or status columns may end in an ellipsis, U+2026.
    const auto expectWhole = [&](const char* when) {
        for (int r = 0; r < list->model()->rowCount(); ++r)
            for (int c : {0, 2})
                for (const QString& line : shown(r, c))
                    EXPECT_FALSE(line.contains(QChar(0x2026))) << when << ": " << line.toStdString();
    };

    EXPECT_FALSE(bar->isVisible());
    QList<int> wide = widths();
    int total = 0;
    for (int w : wide)
        total += w;
    // Without scrolling, the columns fill the viewport width exactly.
    EXPECT_EQ(total, table->viewport()->width());
    // The menu column is as narrow as its button; the note has the rest.
    EXPECT_EQ(wide[3], DataListDelegate::naturalWidth(rowMenu({}), false));
    EXPECT_GT(wide[1], wide[0]);
    expectWhole("wide");
    const QString cut = shown(0, 1).value(0);
    // Only the free-text column is cut.
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    QStyleOptionViewItem noteCell;
    noteCell.rect = table->visualRect(list->model()->index(0, 1));
    noteCell.direction = table->layoutDirection();
    // The cut note's tooltip is the whole note.
    EXPECT_EQ(DataListDelegate::elidedCellText(list->model()->cellAt(list->model()->index(0, 1)), noteCell,
                                               list->model()->index(0, 1)),
              note);

    // Narrower than what the columns need: they keep their widths and scroll.
    root->resize(420, 700);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->height(), 10);
    const QList<int> narrow = widths();
    // The name and status columns keep their wide widths; only the note shrinks.
    EXPECT_EQ(narrow[0], wide[0]);
    EXPECT_EQ(narrow[2], wide[2]);
    EXPECT_LT(narrow[1], wide[1]);
    expectWhole("narrow");
    // The note keeps at least its title.
    QFont bold = table->horizontalHeader()->font();
    bold.setWeight(QFont::Bold);
    // The note never shrinks below its bold upper-case title plus 24 px.
    EXPECT_GE(narrow[1], QFontMetrics(bold).horizontalAdvance(QStringLiteral("OBSERVATION")) + 24);

    // In Arabic the values are longer or shorter: measured again, still whole.
    AppLang::set(QStringLiteral("ar"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return list && list->isRightToLeft() && list->hasResult(); }));
    // After the rebuild in Arabic the width is restored and the columns fit again without
    // scrolling.
    root->resize(1000, 700);
    QCoreApplication::processEvents();
    table = list->table();
    bar = table->horizontalScrollBar();
    EXPECT_FALSE(bar->isVisible());
    expectWhole("arabic");
}

TEST_F(ListTest, TheToolbarWrapsWhenNarrowAndMirrorsInArabic)
{
    server.on(kApiPath, listReply(someCustomers()));
    showList(QSize(1000, 700));
    waitForRows();
    auto* start = list->findChild<QWidget*>(QStringLiteral("toolbarStart"));
    auto* end = list->findChild<QWidget*>(QStringLiteral("toolbarEnd"));
    // Wide: the end part's top is above the start part's bottom, so both share one line, with the
    // end part to the right.
    EXPECT_LT(end->geometry().top(), start->geometry().bottom());
    EXPECT_GT(end->x(), start->x());

    root->resize(420, 700);
    QCoreApplication::processEvents();
    // Narrow: the end part wraps below the start part.
    EXPECT_GT(end->geometry().top(), start->geometry().bottom());

    AppLang::set(QStringLiteral("ar"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return list && list->isRightToLeft() && list->hasResult(); }));
    root->resize(1000, 700);
    QCoreApplication::processEvents();
    // The rebuild makes new toolbar parts, so they are looked up again.
    start = list->findChild<QWidget*>(QStringLiteral("toolbarStart"));
    end = list->findChild<QWidget*>(QStringLiteral("toolbarEnd"));
    // In Arabic the start part sits to the right of the end part.
    EXPECT_GT(start->x(), end->x());
}
