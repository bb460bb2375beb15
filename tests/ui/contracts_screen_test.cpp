// The contracts screen, its row actions and the cash register, over real
// services pointed at a scripted server on loopback.
#include <gtest/gtest.h>

#include <algorithm>

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include "api_fixture.h"
#include "outbox_item.h"
#include "recording_platform.h"
#include "core/sync.h"
#include "i18n.h"
#include "services.h"
#include "ui/screens/contracts/contract_actions.h"
#include "ui/form_dialog.h"
#include "ui/pages.h"
#include "ui/root.h"
#include "ui/screens/list/data_list_delegate.h"
#include "ui/shell.h"
#include "ui/screens/cash/cash_register_screen.h"
#include "ui/screens/contracts/contracts_screen.h"
#include "ui/widgets/kpi.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;

namespace {

// Builds one server row for a contract. The number is padded to five digits, total and total_price
// are paid + rest, the deposit is 1500 and the end is 2024-05-20 at 18:00; contract(12, 550, 200)
// gives CT-2024-00012 with a total of 750.
QJsonObject contract(int id, double paid, double rest, const char* status = "active", const char* start = "2024-05-10")
{
    return {{u"id"_s, id},
            {u"contract_number"_s, u"CT-2024-%1"_s.arg(id, 5, 10, QLatin1Char('0'))},
            {u"book_contract_number"_s, QString()},
            {u"customer_name"_s, u"Client %1"_s.arg(id)},
            {u"customer_phone"_s, u"0612"_s},
            {u"car"_s, u"Dacia Logan"_s},
            {u"car_id"_s, 100 + id},
            {u"registration_number"_s, u"1234-A-%1"_s.arg(id)},
            {u"start_date"_s, QString::fromUtf8(start)},
            {u"end_date"_s, u"2024-05-20"_s},
            {u"effective_end"_s, u"2024-05-20 18:00:00"_s},
            {u"days"_s, 10},
            {u"price_per_day"_s, 100},
            {u"total"_s, paid + rest},
            {u"total_price"_s, paid + rest},
            {u"paid"_s, paid},
            {u"rest"_s, rest},
            {u"deposit_amount"_s, 1500.0},
            {u"status"_s, QString::fromUtf8(status)},
            {u"overdue"_s, false}};
}

// Wraps rows as a list answer with data and meta.total; a summary is added only when it is not
// empty, so tests that pass none get an answer without one.
QJsonObject page(const QList<QJsonObject>& rows, const QJsonObject& summary = {})
{
    QJsonArray data;
    for (const QJsonObject& r : rows)
        data.append(r);
    QJsonObject answer{{u"data"_s, data}, {u"meta"_s, QJsonObject{{u"total"_s, rows.size()}}}};
    if (!summary.isEmpty())
        answer.insert(u"summary"_s, summary);
    return answer;
}

// Reduces menu actions to their labels, in order, for whole-menu comparisons.
QStringList labels(const QList<MenuAction>& actions)
{
    QStringList out;
    for (const MenuAction& a : actions)
        out << a.label;
    return out;
}

// Tooltips of a row's buttons, in order; the tests tell the buttons apart by them.
QStringList tooltips(const QList<ContractButton>& buttons)
{
    QStringList out;
    for (const ContractButton& b : buttons)
        out << b.tooltip;
    return out;
}

/// Real services and root over a scripted server. Writes never reach it (the
/// connection is cut), so queued operations stay in the outbox.
struct ScreenTest : ::testing::Test {
    // Holds the store and the data directory, removed with the fixture.
    QTemporaryDir dir;
    // The folder the CSV export writes to, set on each contracts screen so a test can list what
    // was written.
    QTemporaryDir exports;
    // Serves every scripted path and records the requests it receives.
    ScriptedServer server;
    // Built in the constructor and deleted in the destructor, after the root and after the sync
    // has gone idle.
    Services* services = nullptr;
    // Built by show(); deleted in the destructor, or replaced by a test that builds its own.
    QuillmarApp* root = nullptr;
    // Wraps the platform in force at construction; tests read platform.opened to see which paths
    // were handed to the system.
    RecordingPlatform platform{Platform::current()};

    ScreenTest()
    {
        Platform::setCurrent(&platform);
        // await blocks until the store is open; it lives in the temporary directory.
        auto store = await(SqlStore::open(kTestStoreKey, dir.path()));
        // Session keys written before the Session is built, so it finds tokens and an agency in
        // the store.
        store->kvSet(u"session.access"_s, u"A1"_s);
        store->kvSet(u"session.refresh"_s, u"R1"_s);
        store->kvSet(u"session.agency"_s, QString::fromUtf8(R"({"id":"7","name":"Atlas Cars"})"));
        auto session = std::make_unique<Session>(*store, DeviceInfo::make(u"m"_s, u"PC"_s, u"Windows 11"_s));
        Settings settings;
        // All service traffic goes to the scripted server.
        settings.server = server.baseUrl();
        settings.dataDir = dir.path();
        // The services take ownership of the store and the session.
        services = new Services(std::move(store), std::move(session), settings);
        // Unlike the cars fixture, unscripted reads answer 404 with a message instead of an empty
        // list.
        server.setFallback([](const ReceivedRequest& r) {
            // Writes are refused as a busy server would: they stay queued while the
            // client stays online (a dropped connection would take it offline and
            // turn the next read into a cache read).
            return r.method == "GET" ? ScriptedReply::json(404, {{u"message"_s, u"Introuvable"_s}})
                                     : ScriptedReply::json(503, {{u"message"_s, u"Serveur occupé"_s}});
        });
    }

    ~ScreenTest() override
    {
        // The root goes first, so no screen outlives the services it refers to.
        delete root;
        // Let a sending pass or a read still on its way end before the services go.
        QTest::qWait(20);
        // Waits up to five seconds for the sync to go idle before the services are deleted; the
        // result is not asserted.
        waitUntil([&] { return !services->syncService().busy(); }, std::chrono::seconds(5));
        delete services;
        // The static hooks are reset so the next test starts with no home factory and no photos
        // dialog.
        QuillmarApp::setHomeFactory({});
        ContractsScreen::setPhotosDialog({});
        // Cleared last, once nothing can still open a file through the recording platform.
        Platform::setCurrent(nullptr);
    }

    // Installs a factory that builds Screen as the home of a new root, shows the root at 1500 ×
    // 900 and returns the home cast to Screen, which is null when the home is of another type.
    template <typename Screen>
    Screen* show()
    {
        QuillmarApp::setHomeFactory([this](bool, QWidget* parent) -> QWidget* { return new Screen(*services, parent); });
        root = new QuillmarApp(*services);
        root->resize(1500, 900);
        root->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root));
        return qobject_cast<Screen*>(root->home());
    }

    ContractsScreen* contracts(const QList<QJsonObject>& rows)
    {
        // One page of these rows answers every contracts read, whatever its query.
        server.on(u"/api/v1/agency/contracts.php"_s, ScriptedReply::json(page(rows)));
        auto* screen = show<ContractsScreen>();
        // Exports go to the fixture's folder, not the user's.
        screen->setExportFolder(exports.path());
        // Waits until every row is in the model; the result is EXPECTed and the screen is returned
        // either way.
        EXPECT_TRUE(waitUntil([&] { return screen->list()->model()->rowCount() == rows.size(); }));
        return screen;
    }

    /// The shown row of a contract id (a copy), or an empty object.
    static QJsonObject rowOf(ContractsScreen* screen, int id)
    {
        for (const QJsonObject& r : screen->list()->model()->rows())
            if (r.value(u"id"_s).toInt() == id)
                return r;
        return {};
    }

    /// The text a column shows for the row with `id`.
    static QString cellText(ContractsScreen* screen, int id, int column)
    {
        DataListModel* model = screen->list()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->rows()[r].value(u"id"_s).toInt() == id) {
                const ListCell cell = model->cellAt(model->index(r, column));
                // Pills give their pill text and other cells their main text line; an id that is
                // not shown gives an empty string.
                return cell.kind == ListCell::Kind::pill ? cell.pillText : cell.text.main.text;
            }
        return {};
    }

    FormDialog* form()
    {
        FormDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = root->findChild<FormDialog*>(u"formDialog"_s)) != nullptr; }));
        return dialog;
    }

    // Submits, flushes deferred deletes and waits up to two seconds for the dialog to go; a dialog
    // held open by a validation error is left in place.
    void closeForm(FormDialog* dialog)
    {
        dialog->submit();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitUntil([&] { return root->findChild<FormDialog*>(u"formDialog"_s) == nullptr; }, std::chrono::seconds(2));
    }

    /// The newest notice.
    QLabel* snackLabel()
    {
        // The last snack label found is taken as the newest.
        const auto labels = root->findChildren<QLabel*>(u"snack"_s);
        return labels.isEmpty() ? nullptr : labels.last();
    }
    QString notice()
    {
        QLabel* label = snackLabel();
        return label ? label->text() : QString();
    }

    // Runs the first entry with this exact label from a given action list, which may come from a
    // row the list does not show.
    void tap(const QList<MenuAction>& actions, const char* label)
    {
        for (const MenuAction& a : actions)
            if (a.label == QString::fromUtf8(label)) {
                a.onTap();
                return;
            }
        ADD_FAILURE() << "no menu entry " << label;
    }

    // Queues straight through the sync service with no method given, so rows and totals take it in
    // as they do an operation made from the screen.
    OutboxItem enqueue(const char* kind, const QString& path, const QJsonObject& body, const QString& label = u"op"_s)
    {
        return services->syncService().enqueue({.kind = QString::fromLatin1(kind), .label = label, .path = path, .body = body});
    }
};

} // namespace

// A payment taken from the menu is counted on the row and in the summary bar before the server
// says anything.
TEST_F(ScreenTest, APaymentThroughTheMenuIsCountedOnTheRowAtOnce)
{
    // Contract 12 has 550 paid and 200 left, a total of 750; contract 13 has 900 left and nothing
    // paid.
    ContractsScreen* screen = contracts({contract(12, 550, 200), contract(13, 0, 900)});
    tap(screen->menuActions(rowOf(screen, 12)), "Enregistrer un paiement");
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    // The subtitle joins number, customer and the total 550 + 200 = 750.
    EXPECT_EQ(dialog->findChild<QLabel*>(u"formSubtitle"_s)->text(), u"CT-2024-00012 — Client 12 · total 750 DH"_s);
    // 300 is more than the 200 left: the row below shows rest 0 and paid 850, so the rest stops at
    // zero while paid takes the whole amount.
    dialog->setText(u"amount"_s, u"300"_s);
    closeForm(dialog);

    // _queued on the row shows the outbox has been taken in.
    ASSERT_TRUE(waitUntil([&] { return rowOf(screen, 12).contains(u"_queued"_s); }));
    const QJsonObject row = rowOf(screen, 12);
    EXPECT_DOUBLE_EQ(row.value(u"rest"_s).toDouble(), 0);
    EXPECT_DOUBLE_EQ(row.value(u"paid"_s).toDouble(), 850);
    // Column 7 is the rest, column 8 the status pill.
    EXPECT_EQ(cellText(screen, 12, 7), dh(0));
    EXPECT_EQ(cellText(screen, 12, 8), u"Paiement en attente"_s);
    // The other contract keeps its server status.
    EXPECT_EQ(cellText(screen, 13, 8), u"En cours"_s);
    EXPECT_EQ(notice(), u"Paiement enregistré (la caisse est mise à jour)."_s);

    const QList<OutboxItem> items = services->store().outboxAll();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].kind, u"payment.create"_s);
    EXPECT_EQ(items[0].label, u"Paiement 300 DH — CT-2024-00012 — Client 12"_s);
    EXPECT_EQ(items[0].path, u"/agency/payments.php"_s);
    // The body adds cash as the method, today's date and the row's numeric id to the typed amount.
    EXPECT_EQ(items[0].body, (QJsonObject{{u"amount"_s, u"300"_s}, {u"method"_s, u"especes"_s}, {u"date"_s, today()},
                                          {u"contract_id"_s, 12}}));
    // The summary bar counts the queued payment too.
    EXPECT_EQ(root->findChild<Text*>(u"summaryPaid"_s)->text(), dh(850));
    // The rest total is 0 from contract 12 plus 900 from contract 13.
    EXPECT_EQ(root->findChild<Text*>(u"summaryRest"_s)->text(), dh(900));
}

// A queued return, alone or behind a payment, cuts the menu to the entries that stay open; a
// queued extension removes only Prolonger.
TEST_F(ScreenTest, AQueuedReturnClosesTheRowMenuWhateverCameFirst)
{
    ContractsScreen* screen = contracts({contract(7, 0, 600), contract(8, 0, 600), contract(9, 100, 0, "terminee"),
                                         contract(10, 100, 0, "annulee")});
    // For contract 7 a payment of 100 is queued before a return that pays 50; the row's rest
    // becomes 600 − 100 − 50 = 450.
    enqueue("payment.create", u"/agency/payments.php"_s, {{u"contract_id"_s, 7}, {u"amount"_s, u"100"_s}});
    enqueue("contract.return", u"/agency/contract_return.php?id=7"_s, {{u"payment_now"_s, u"50"_s}});
    enqueue("contract.extend", u"/agency/contract_extend.php?id=8"_s, {{u"days_to_add"_s, u"1"_s}});
    // Waits on contract 8, whose extension is the last one queued.
    ASSERT_TRUE(waitUntil([&] { return rowOf(screen, 8).contains(u"_queued"_s); }));

    EXPECT_EQ(cellText(screen, 7, 8), u"Retour en attente"_s);
    EXPECT_DOUBLE_EQ(rowOf(screen, 7).value(u"rest"_s).toDouble(), 450);
    const QStringList all{u"Retour du véhicule"_s, u"Prolonger"_s, u"Enregistrer un paiement"_s,
                          u"Restituer la caution"_s, u"Notes du contrat"_s, u"Changer de voiture"_s};
    // The entries left for a contract being returned, ended or cancelled.
    const QStringList always{u"Enregistrer un paiement"_s, u"Restituer la caution"_s, u"Notes du contrat"_s};
    EXPECT_EQ(labels(screen->menuActions(rowOf(screen, 7))), always);
    EXPECT_EQ(cellText(screen, 8, 8), u"Prolongation en attente"_s);
    // A queued extension removes only Prolonger; the return and the swap stay.
    EXPECT_EQ(labels(screen->menuActions(rowOf(screen, 8))),
              (QStringList{u"Retour du véhicule"_s, u"Enregistrer un paiement"_s, u"Restituer la caution"_s,
                           u"Notes du contrat"_s, u"Changer de voiture"_s}));
    // terminee and annulee show the same three entries as a queued return.
    EXPECT_EQ(labels(screen->menuActions(rowOf(screen, 9))), always);
    EXPECT_EQ(labels(screen->menuActions(rowOf(screen, 10))), always);
    // A row that is not in the list and has nothing queued gets all six entries.
    EXPECT_EQ(labels(screen->menuActions(contract(11, 0, 0))), all);

    // Server rows: PDF button and menu (photos only once the photos dialog exists).
    EXPECT_EQ(tooltips(screen->rowButtons(rowOf(screen, 9))), (QStringList{u"Ouvrir le contrat en PDF"_s, u"Actions"_s}));
    // Once a photos dialog is set, a photos button sits between the PDF and the menu; a handler
    // that does nothing is enough for it to appear.
    ContractsScreen::setPhotosDialog([](QWidget*, const QJsonObject&, const QString&) {});
    EXPECT_EQ(tooltips(screen->rowButtons(rowOf(screen, 9))),
              (QStringList{u"Ouvrir le contrat en PDF"_s, u"Photos du véhicule (avant / après)"_s, u"Actions"_s}));
}

TEST_F(ScreenTest, AReturnAsksForPhotosOnlyOnceThePhotosDialogExists)
{
    ContractsScreen* screen = contracts({contract(21, 0, 300)});
    // Without the dialog: queued, no question.
    tap(screen->menuActions(rowOf(screen, 21)), "Retour du véhicule");
    // The return form opens on today's date and a full tank.
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(u"return_date"_s), today());
    EXPECT_EQ(dialog->text(u"fuel_level"_s), u"plein"_s);
    closeForm(dialog);
    // _returning marks the row once the return is queued.
    ASSERT_TRUE(waitUntil([&] { return rowOf(screen, 21).contains(u"_returning"_s); }));
    // A short wait, so a confirmation would have time to appear before its absence is checked.
    QTest::qWait(50);
    EXPECT_EQ(root->findChild<QDialog*>(u"confirmDialog"_s), nullptr);
    const OutboxItem queued = services->store().outboxAll().first();
    EXPECT_EQ(queued.kind, u"contract.return"_s);
    EXPECT_EQ(queued.label, u"Retour — CT-2024-00021 — Client 21"_s);
    EXPECT_EQ(queued.body.value(u"payment_method"_s).toString(), u"especes"_s); // sent even without a payment
    // payment_now is left out when no payment was typed.
    EXPECT_FALSE(queued.body.contains(u"payment_now"_s));

    // With the dialog: the question, then the dialog on "retour".
    QStringList opened;
    // Records each call as the contract number, a space and the photo type, instead of opening a
    // dialog.
    ContractsScreen::setPhotosDialog([&opened](QWidget*, const QJsonObject& row, const QString& type) {
        opened << row.value(u"contract_number"_s).toString() + u" "_s + type;
    });
    // The action works from a row object alone; contract 22 is not in the list.
    tap(screen->menuActions(contract(22, 0, 300)), "Retour du véhicule");
    closeForm(form());
    QDialog* question = nullptr;
    // The question appears after the form has been submitted.
    ASSERT_TRUE(waitUntil([&] { return (question = root->findChild<QDialog*>(u"confirmDialog"_s)) != nullptr; }));
    EXPECT_EQ(question->findChild<QLabel*>(u"confirmMessage"_s)->text(), u"Ajouter les photos du véhicule au retour ?"_s);
    question->findChild<QPushButton*>(u"confirmButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    // Confirming opens the photos dialog once, for this contract, with type retour.
    EXPECT_EQ(opened, QStringList{u"CT-2024-00022 retour"_s});
}

// A queued quick contract shows as a draft row with computed figures and a provisional PDF built
// on this computer.
TEST_F(ScreenTest, AQueuedContractIsADraftRowWithItsProvisionalPdf)
{
    ContractsScreen* screen = contracts({contract(1, 0, 100)});
    // A quick contract with a local reference; the screen builds the draft row from this body.
    services->syncService().enqueue({.kind = u"contract.quick"_s,
                                     .label = u"Contrat Dacia Logan — Karim Alaoui"_s,
                                     .path = u"/agency/quick_contract.php"_s,
                                     .body = {{u"car_id"_s, 5}, {u"start_date"_s, u"2024-05-10"_s}, {u"end_date"_s, u"2024-05-13"_s},
                                              {u"custom_price_per_day"_s, u"250"_s}, {u"payment_amount"_s, u"300"_s},
                                              {u"start_time"_s, u"10:00"_s}},
                                     .localRef = u"0123abcd"_s});
    DataListModel* model = screen->list()->model();
    // The draft is added beside the server row and placed first.
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 2; }));
    const QJsonObject draft = model->rows().first();
    EXPECT_TRUE(draft.value(u"_pending"_s).toBool());
    // A draft has no number yet, so column 1 shows BROUILLON.
    EXPECT_EQ(model->cellAt(model->index(0, 1)).text.main.text, u"BROUILLON"_s);
    EXPECT_EQ(model->cellAt(model->index(0, 8)).pillText, u"En attente"_s);
    // Days from 2024-05-10 to 2024-05-13: 3.
    EXPECT_EQ(draft.value(u"days"_s).toInt(), 3);
    // Total 3 days × 250 a day = 750, and rest 750 − 300 paid = 450.
    EXPECT_EQ(model->cellAt(model->index(0, 6)).text.main.text, dh(750));
    EXPECT_EQ(model->cellAt(model->index(0, 7)).text.main.text, dh(450));
    // A draft's buttons: a provisional PDF and a disabled actions button.
    const QList<ContractButton> buttons = screen->rowButtons(draft);
    EXPECT_EQ(tooltips(buttons), (QStringList{u"PDF provisoire (en attente de synchronisation)"_s,
                                              u"Les actions seront disponibles après la synchronisation"_s}));
    // The second button carries only its explaining tooltip and no handler.
    EXPECT_FALSE(buttons[1].onTap);

    // The summary bar leaves the draft out.
    EXPECT_EQ(root->findChild<Text*>(u"summaryTotal"_s)->text(), dh(100));

    // The first button writes a provisional PDF named after the local reference and opens it.
    buttons[0].onTap();
    ASSERT_TRUE(waitUntil([&] { return !platform.opened.isEmpty(); }));
    EXPECT_TRUE(platform.opened.first().endsWith(u"provisoire_0123abcd.pdf"_s));
    QFile file(platform.opened.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file written is a PDF.
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
}

// A server PDF is downloaded, opened and kept, so it opens again with the server gone.
TEST_F(ScreenTest, TheServerPdfOpensAndStaysAvailableOffline)
{
    // Every PDF read answers the same bytes.
    server.on(u"/api/v1/agency/contract_pdf.php"_s, ScriptedReply::raw(200, "%PDF-1.4 contrat", "application/pdf"));
    ContractsScreen* screen = contracts({contract(31, 0, 100)});
    QList<ContractButton> buttons = screen->rowButtons(rowOf(screen, 31));
    buttons[0].onTap();
    // The notice is shown at once, before the download finishes.
    EXPECT_EQ(notice(), u"Préparation du PDF…"_s);
    ASSERT_TRUE(waitUntil([&] { return platform.opened.size() == 1; }));
    // Saved as contrat_ followed by the contract id.
    EXPECT_TRUE(platform.opened[0].endsWith(u"contrat_31.pdf"_s));

    // With the server closed, the second open is served from the file kept after the first.
    server.close();
    buttons[0].onTap();
    ASSERT_TRUE(waitUntil([&] { return platform.opened.size() == 2; }));
    EXPECT_EQ(platform.opened[1], platform.opened[0]);

    // Never downloaded: the reason, in the error style.
    QJsonObject other = contract(32, 0, 100);
    // Contract 32 was never downloaded, and with the server closed the notice says so.
    screen->rowButtons(other)[0].onTap();
    ASSERT_TRUE(waitUntil([&] { return notice().startsWith(u"Ce PDF n'a pas encore été téléchargé."_s); }));
    // The good property false marks the error style.
    EXPECT_FALSE(snackLabel()->property("good").toBool());

    // Signing out erases the kept PDFs with the rest.
    const QString folder = services->pdfService().folder();
    // The kept PDF is there before signing out.
    EXPECT_TRUE(QFile::exists(platform.opened[0]));
    // Signing out removes the whole PDF folder and ends the session.
    services->session().signOut();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(services->session().isSignedIn());
}

// The year and month filters narrow the shown rows, and the CSV export writes exactly the shown
// contracts without the draft.
TEST_F(ScreenTest, YearAndMonthFiltersAndTheExportOfWhatIsShown)
{
    // Contract 3 is from 2023, with a customer name holding double quotes to check the CSV
    // quoting.
    QJsonObject quoted = contract(3, 100, 50, "active", "2023-05-02");
    quoted.insert(u"customer_name"_s, u"Karim \"Le Pilote\""_s);
    // Contract 4 has an empty start date.
    ContractsScreen* screen = contracts({contract(1, 100, 0, "active", "2024-05-10"), contract(2, 0, 200, "active", "2024-07-01"),
                                         quoted, contract(4, 0, 0, "active", "")});
    // A queued draft that starts on 2024-05-11.
    services->syncService().enqueue({.kind = u"contract.quick"_s,
                                     .label = u"Contrat Kia — Sara"_s,
                                     .path = u"/agency/quick_contract.php"_s,
                                     .body = {{u"start_date"_s, u"2024-05-11"_s}, {u"end_date"_s, u"2024-05-12"_s}}});
    DataListModel* model = screen->list()->model();
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 5; }));

    auto* year = root->findChild<QComboBox*>(u"yearFilter"_s);
    auto* month = root->findChild<QComboBox*>(u"monthFilter"_s);
    ASSERT_TRUE(year && month);
    EXPECT_EQ(year->count(), 7);
    // The month combo has 13 entries; index 0 shows every period, as the next lines show.
    EXPECT_EQ(month->count(), 13);
    month->setCurrentIndex(month->findData(5)); // May of every year
    EXPECT_EQ(model->rowCount(), 4);            // draft, 1, 3 and the undated 4
    EXPECT_EQ(screen->period().month, 5);
    month->setCurrentIndex(0);
    EXPECT_EQ(model->rowCount(), 5);
    // A year alone: contract 3, from 2023, drops out, while the undated contract 4 stays in every
    // period.
    screen->setPeriod(2024, std::nullopt); // every month of 2024
    EXPECT_EQ(model->rowCount(), 4);       // draft, 1, 2, 4
    screen->setPeriod(2024, 7);
    // July 2024: contract 2 and the undated 4.
    EXPECT_EQ(model->rowCount(), 2); // 2 and the undated 4

    // The export writes the shown contracts, the draft left out, and opens the file.
    screen->setPeriod(std::nullopt, 5);
    // The export runs at once: the file is already opened when exportCsv returns.
    screen->exportCsv();
    ASSERT_EQ(platform.opened.size(), 1);
    const QString path = platform.opened.first();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(u"contrats-quillmar-"_s));
    // Written in the folder the fixture set, which the second export below counts.
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(exports.path()).absoluteFilePath());
    EXPECT_EQ(notice(), trf(u"Export enregistré : {0}"_s, {path}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Split on newlines: the header, three contracts and the empty string after the final newline.
    ASSERT_EQ(lines.size(), 5); // header, 1, 3, 4, end
    // Every field is in double quotes.
    EXPECT_TRUE(lines[1].startsWith("\"CT-2024-00001\""));
    // Quotes inside a field are doubled.
    EXPECT_TRUE(lines[2].contains("\"Karim \"\"Le Pilote\"\"\""));
    EXPECT_TRUE(lines[3].startsWith("\"CT-2024-00004\""));

    // Nothing but the draft shown: nothing written.
    screen->setPeriod(2024, 5);
    // The search narrows May 2024 down to the draft alone.
    screen->list()->searchBox()->setText(u"Sara"_s);
    ASSERT_EQ(model->rowCount(), 1);
    // The summary leaves the draft out, so the total is 0.
    EXPECT_EQ(root->findChild<Text*>(u"summaryTotal"_s)->text(), dh(0));
    screen->exportCsv();
    // With only the draft shown, the export refuses with an error notice.
    EXPECT_EQ(notice(), u"Aucun contrat à exporter."_s);
    EXPECT_FALSE(snackLabel()->property("good").toBool());
    // Nothing opened and no second file written.
    EXPECT_EQ(platform.opened.size(), 1);
    EXPECT_EQ(QDir(exports.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(ScreenTest, AServerIgnoringThePeriodStillGivesThePeriodsRows)
{
    // This server ignores "year" and "month": every read answers all contracts.
    ContractsScreen* screen =
        contracts({contract(1, 100, 0, "active", "2024-05-10"), contract(2, 0, 200, "active", "2024-07-01"),
                   contract(3, 0, 0, "terminee", "2023-05-02")});
    // The path the server logs for contract reads.
    const QString path = u"/api/v1/agency/contracts.php"_s;
    const auto shownIds = [&] {
        QList<int> ids;
        for (const QJsonObject& r : screen->list()->model()->rows())
            ids << r.value(u"id"_s).toInt();
        return ids;
    };
    // The log is cleared so the first request below is the one sent for this period.
    server.clearLog();
    screen->setPeriod(2024, 5);
    EXPECT_EQ(shownIds(), QList<int>{1}) << "the rows shown are filtered at once";
    // Waits for the read to reach the server and for the list to settle.
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo(path).isEmpty() && screen->list()->isSettled(); }));
    // The read sends the year and the month with the first page of 100, sorted by start.
    EXPECT_EQ(server.requestsTo(path).first().queryItems(),
              (QList<std::pair<QString, QString>>{{u"month"_s, u"5"_s},
                                                  {u"page"_s, u"1"_s},
                                                  {u"per_page"_s, u"100"_s},
                                                  {u"sort"_s, u"start"_s},
                                                  {u"year"_s, u"2024"_s}}));
    EXPECT_EQ(shownIds(), QList<int>{1}) << "the server's answer is filtered here as well";
    // contractsQuery builds only the period and sort keys; the paging keys are not part of it.
    EXPECT_EQ(contractsQuery({2024, 5}),
              (QMap<QString, QString>{{u"sort"_s, u"start"_s}, {u"year"_s, u"2024"_s}, {u"month"_s, u"5"_s}}));
    // With no period, only the sort key.
    EXPECT_EQ(contractsQuery({}), (QMap<QString, QString>{{u"sort"_s, u"start"_s}}));

    // Each period keeps its own copy: out of reach, "Toutes" and May 2024 show theirs.
    ASSERT_TRUE(services->store().cacheGet(u"list:/agency/contracts.php?month=5&sort=start&year=2024"_s));
    // From here every read fails, so the screen must use its copies.
    server.close();
    // The all-periods copy made by the first read is shown with the server closed.
    screen->setPeriod(std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->isSettled(); }));
    EXPECT_EQ(shownIds(), (QList<int>{1, 2, 3}));
    screen->setPeriod(2024, 7);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->isSettled(); }));
    // July 2024 was never read: the rows kept on hand are filtered instead.
    EXPECT_EQ(shownIds(), QList<int>{2}) << "a period never read: the rows at hand, filtered";
    screen->setPeriod(2024, 5);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->isSettled(); }));
    EXPECT_EQ(shownIds(), QList<int>{1});
    // The cachedCopy pill is visible, telling the user a copy is shown.
    EXPECT_TRUE(root->findChild<Pill*>(u"cachedCopy"_s)->isVisible());
}

TEST_F(ScreenTest, TheMenuButtonOpensTheMenuUnderTheMouse)
{
    // One active contract with nothing queued and no photos dialog: a PDF button and a menu
    // button.
    ContractsScreen* screen = contracts({contract(41, 0, 100)});
    QTableView* table = screen->list()->table();
    // Cell 0 holds the row's buttons.
    const QRect cell = table->visualRect(screen->list()->model()->index(0, 0));
    // PDF button first, then the menu button.
    const QPoint menuButton(cell.left() + 12 + 30 + 4 + 15, cell.center().y());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, menuButton);
    QMenu* menu = nullptr;
    // The menu is found by its object name under the screen.
    ASSERT_TRUE(waitUntil([&] { return (menu = screen->findChild<QMenu*>(u"rowMenu"_s)) != nullptr; }));
    QStringList entries;
    for (QAction* a : menu->actions())
        entries << a->text();
    // Six entries for an active contract with nothing queued.
    EXPECT_EQ(entries.size(), 6);
    EXPECT_EQ(entries.first(), u"Retour du véhicule"_s);
    menu->close();
    // Deferred deletes flushed so the closed menu is gone before the keyboard opens the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The keyboard opens one menu with the row's PDF button and its menu entries.
    table->setFocus();
    // Any cell of the row will do; column 3 is used here.
    table->setCurrentIndex(screen->list()->model()->index(0, 3));
    QTest::keyClick(table, Qt::Key_Menu);
    ASSERT_TRUE(waitUntil([&] { return (menu = screen->findChild<QMenu*>(u"rowMenu"_s)) != nullptr; }));
    entries.clear();
    for (QAction* a : menu->actions())
        entries << a->text();
    // Seven: the PDF action first, then the six menu entries.
    EXPECT_EQ(entries.size(), 7);
    EXPECT_EQ(entries.value(0), u"Ouvrir le contrat en PDF"_s);
    EXPECT_EQ(entries.value(1), u"Retour du véhicule"_s);
    menu->close();
}

// Refund, notes, extension and car swap each queue an operation with its own label, and the swap
// offers only other available cars.
TEST_F(ScreenTest, ActionsQueueTheirOperationsWithTheirLabels)
{
    ContractsScreen* screen = contracts({contract(51, 0, 100)});
    const QJsonObject row = rowOf(screen, 51);
    tap(screen->menuActions(row), "Restituer la caution");
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    // The refund amount starts at the deposit, 1500, paid back in cash.
    EXPECT_EQ(dialog->text(u"amount"_s), u"1500"_s);
    EXPECT_EQ(dialog->text(u"refund_method"_s), u"especes"_s);
    closeForm(dialog);
    tap(screen->menuActions(row), "Notes du contrat");
    // Notes submitted empty still queue a PATCH carrying an empty string.
    closeForm(form());
    tap(screen->menuActions(row), "Prolonger");
    dialog = form();
    ASSERT_NE(dialog, nullptr);
    // The extension's subtitle shows the current effective end.
    EXPECT_EQ(dialog->findChild<QLabel*>(u"formSubtitle"_s)->text(),
              u"CT-2024-00051 — Client 51 · fin actuelle 2024-05-20 18:00:00"_s);
    // Submitted with its defaults: one day, keeping the 18:00 end time.
    closeForm(dialog);

    const QList<OutboxItem> items = services->store().outboxAll();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].kind, u"deposit.refund"_s);
    // The refund label reads the amount in DH and the contract number.
    EXPECT_EQ(items[0].label, u"Caution rendue 1500 DH — CT-2024-00051"_s);
    // The contract id goes in the query.
    EXPECT_EQ(items[0].path, u"/agency/contract_deposit_refund.php?id=51"_s);
    EXPECT_EQ(items[1].kind, u"contract.notes"_s);
    EXPECT_EQ(items[1].method, u"PATCH"_s);
    EXPECT_EQ(items[1].body, (QJsonObject{{u"notes"_s, u""_s}}));
    EXPECT_EQ(items[1].label, u"Notes — CT-2024-00051"_s);
    EXPECT_EQ(items[2].kind, u"contract.extend"_s);
    // The end time comes from effective_end and current_end_date from end_date.
    EXPECT_EQ(items[2].body, (QJsonObject{{u"days_to_add"_s, u"1"_s}, {u"new_end_time"_s, u"18:00"_s},
                                          {u"current_end_date"_s, u"2024-05-20"_s}}));

    // The swap offers only the other available cars.
    server.on(u"/api/v1/agency/cars.php"_s,
              ScriptedReply::json(page({{{u"id"_s, 151}, {u"status"_s, u"available"_s}, {u"registration_number"_s, u"X"_s}},
                                        {{u"id"_s, 152}, {u"status"_s, u"rented"_s}, {u"registration_number"_s, u"Y"_s}},
                                        {{u"id"_s, 153}, {u"brand"_s, u"Kia"_s}, {u"model"_s, u"Picanto"_s},
                                         {u"status"_s, u"available"_s}, {u"registration_number"_s, u"Z-3"_s}}})));
    // Of the three cars, 151 is the contract's own (car_id 100 + 51) and 152 is rented, so only
    // 153 is offered.
    tap(screen->menuActions(row), "Changer de voiture");
    dialog = form();
    ASSERT_NE(dialog, nullptr);
    auto* choice = dialog->findChild<QComboBox*>(u"new_car_id"_s);
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->count(), 1);
    // Each choice reads brand and model, a middle dot and the registration.
    EXPECT_EQ(choice->itemText(0), u"Kia Picanto · Z-3"_s);
    closeForm(dialog);
    const OutboxItem swap = services->store().outboxAll().last();
    // new_car_id is the choice's value as text.
    EXPECT_EQ(swap.body, (QJsonObject{{u"new_car_id"_s, u"153"_s}}));
    EXPECT_EQ(swap.label, u"Changement de voiture — CT-2024-00051"_s);
}

// A refund with no deposit on the contract waits for an amount, and a swap with no car to offer
// queues nothing.
TEST_F(ScreenTest, ARefundWithoutDepositWaitsForAnAmountAndASwapWithoutCarQueuesNothing)
{
    QJsonObject bare = contract(61, 0, 100);
    // With no deposit_amount on the row, the refund form opens with no amount.
    bare.remove(u"deposit_amount"_s);
    ContractsScreen* screen = contracts({bare});
    tap(screen->menuActions(rowOf(screen, 61)), "Restituer la caution");
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(u"amount"_s), QString());
    // Submitting empty shows the amount error, keeps the dialog open and queues nothing.
    dialog->submit();
    QLabel* error = dialog->findChild<QLabel*>(u"error_amount"_s);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(services->store().outboxAll().isEmpty());
    dialog->setText(u"amount"_s, u"700"_s);
    closeForm(dialog);
    ASSERT_EQ(services->store().outboxAll().size(), 1);
    // The typed amount and the default cash method.
    EXPECT_EQ(services->store().outboxAll().first().body,
              (QJsonObject{{u"amount"_s, u"700"_s}, {u"refund_method"_s, u"especes"_s}}));

    // Only the contract's own car and a rented one: the notice, no form.
    server.on(u"/api/v1/agency/cars.php"_s,
              ScriptedReply::json(page({{{u"id"_s, 161}, {u"status"_s, u"available"_s}, {u"registration_number"_s, u"P"_s}},
                                        {{u"id"_s, 162}, {u"status"_s, u"rented"_s}, {u"registration_number"_s, u"Q"_s}}})));
    // 161 is the contract's own car (100 + 61) and 162 is rented: no form, an error notice.
    tap(screen->menuActions(rowOf(screen, 61)), "Changer de voiture");
    ASSERT_TRUE(waitUntil([&] { return notice() == u"Aucune voiture disponible pour le remplacement."_s; }));
    EXPECT_FALSE(snackLabel()->property("good").toBool());
    EXPECT_EQ(root->findChild<FormDialog*>(u"formDialog"_s), nullptr);

    // A car list that cannot be read: the error, nothing queued.
    server.on(u"/api/v1/agency/cars.php"_s, ScriptedReply::json(500, {{u"message"_s, u"Erreur du serveur"_s}}));
    // A 500 on the car list shows the server's message and opens no form.
    tap(screen->menuActions(rowOf(screen, 61)), "Changer de voiture");
    ASSERT_TRUE(waitUntil([&] { return notice() == u"Erreur du serveur"_s; }));
    EXPECT_EQ(root->findChild<FormDialog*>(u"formDialog"_s), nullptr);
    // Still only the refund from above.
    EXPECT_EQ(services->store().outboxAll().size(), 1);
}

// ---------------------------------------------------------------- cash register

TEST_F(ScreenTest, TheCashRegisterCountsQueuedMoneyAtOnce)
{
    // A server movement: money going out for a deposit refund of 200.
    const QJsonObject movement{{u"id"_s, 1}, {u"type"_s, u"sortie"_s}, {u"categorie"_s, u"restitution_caution"_s},
                               {u"montant"_s, 200}, {u"mode_paiement"_s, u"especes"_s},
                               {u"date_mouvement"_s, u"2024-05-03"_s}, {u"description"_s, u""_s}};
    // The summary gives 1000 in and 200 out, a balance of 800.
    server.on(u"/api/v1/agency/caisse.php"_s,
              ScriptedReply::json(page({movement}, {{u"total_entree"_s, 1000}, {u"total_sortie"_s, 200}})));
    auto* screen = show<CashRegisterScreen>();
    DataListModel* model = screen->list()->model();
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 1; }));
    auto* totals = root->findChild<CashTotalsBlock*>(u"cashTotals"_s);
    ASSERT_NE(totals, nullptr);
    EXPECT_EQ(totals->balanceFigure()->valueText()->text(), dh(800));
    // No queued pill while nothing waits to be sent.
    EXPECT_FALSE(totals->queuedPill()->isVisible());
    // A code of the server's own has its label too.
    EXPECT_EQ(model->cellAt(model->index(0, 1)).text.main.text, u"Restitution de caution"_s);
    // The server's category code shows as its label on both lines.
    EXPECT_EQ(model->cellAt(model->index(0, 1)).text.sub->text, u"Restitution de caution"_s);
    // Money going out carries a minus sign.
    EXPECT_EQ(model->cellAt(model->index(0, 3)).text.main.text, u"-200 DH"_s);

    // A payment of 300 adds a pending movement with the payment's label.
    enqueue("payment.create", u"/agency/payments.php"_s, {{u"contract_id"_s, 12}, {u"amount"_s, u"300"_s}},
            u"Paiement 300 DH — CT-12 — Karim"_s);
    // The return pays 0 and adds no movement: two rows and, as the pill says, one operation
    // counted.
    enqueue("contract.return", u"/agency/contract_return.php?id=12"_s, {{u"payment_now"_s, u"0"_s}});
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 2; }));
    // The pending movement is placed first.
    EXPECT_TRUE(model->rows().first().value(u"_pending"_s).toBool());
    EXPECT_EQ(model->cellAt(model->index(0, 1)).text.main.text, u"Paiement 300 DH — CT-12 — Karim"_s);
    EXPECT_EQ(model->cellAt(model->index(0, 3)).text.main.text, u"+300 DH"_s);
    // In: 1000 + 300 = 1300, out unchanged at 200, balance 1100.
    EXPECT_EQ(totals->inFigure()->valueText()->text(), dh(1300));
    EXPECT_EQ(totals->outFigure()->valueText()->text(), dh(200));
    EXPECT_EQ(totals->balanceFigure()->valueText()->text(), dh(1100));
    EXPECT_TRUE(totals->queuedPill()->isVisible());
    EXPECT_EQ(totals->queuedPill()->fr(), u"1 opération en attente d'envoi, déjà comptée"_s);

    // A manual movement.
    root->findChild<QPushButton*>(u"newMovementButton"_s)->click();
    // The new movement button opens a form.
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    dialog->setText(u"montant"_s, u"250"_s);
    dialog->setText(u"description"_s, u"Fond de caisse"_s);
    closeForm(dialog);
    const OutboxItem manual = services->store().outboxAll().last();
    EXPECT_EQ(manual.kind, u"caisse.create"_s);
    EXPECT_EQ(manual.label, u"Caisse +250 DH"_s);
    // Defaults: money coming in, a customer payment, cash and today's date.
    EXPECT_EQ(manual.body, (QJsonObject{{u"type"_s, u"entree"_s}, {u"categorie"_s, u"paiement_client"_s},
                                        {u"montant"_s, u"250"_s}, {u"mode_paiement"_s, u"especes"_s},
                                        {u"date_mouvement"_s, today()}, {u"description"_s, u"Fond de caisse"_s}}));
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 3; }));
    // Balance 1100 + 250 = 1350.
    EXPECT_EQ(totals->balanceFigure()->valueText()->text(), dh(1350));
}

// A cash list answer with no summary builds no totals block.
TEST_F(ScreenTest, ACachedCashListWithoutSummaryShowsNoTotals)
{
    server.on(u"/api/v1/agency/caisse.php"_s,
              ScriptedReply::json(page({{{u"id"_s, 1}, {u"type"_s, u"entree"_s}, {u"montant"_s, 10}}})));
    auto* screen = show<CashRegisterScreen>();
    ASSERT_TRUE(waitUntil([&] { return screen->list()->model()->rowCount() == 1; }));
    EXPECT_EQ(root->findChild<CashTotalsBlock*>(u"cashTotals"_s), nullptr);
}

TEST_F(ScreenTest, TheCashTotalsFollowEachReadInTheSameBlock)
{
    // Both are captured by reference by the handler, so changing them shapes every read that
    // follows.
    double in = 1000;
    bool summarised = true;
    const QJsonObject movement{{u"id"_s, 1}, {u"type"_s, u"entree"_s}, {u"montant"_s, 10}};
    server.on(u"/api/v1/agency/caisse.php"_s, [&](const ReceivedRequest&) {
        return ScriptedReply::json(
            page({movement}, summarised ? QJsonObject{{u"total_entree"_s, in}, {u"total_sortie"_s, 200}} : QJsonObject{}));
    });
    show<CashRegisterScreen>();
    CashTotalsBlock* totals = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (totals = root->findChild<CashTotalsBlock*>(u"cashTotals"_s)) != nullptr; }));
    EXPECT_EQ(totals->balanceFigure()->valueText()->text(), dh(800));

    in = 1500;
    // bumpRevision makes the screen read again; balance 1500 − 200 = 1300.
    services->bumpRevision();
    ASSERT_TRUE(waitUntil([&] { return totals->balanceFigure()->valueText()->text() == dh(1300); }));
    // The same block is updated; no second one is added.
    EXPECT_EQ(root->findChildren<CashTotalsBlock*>().size(), 1);
    EXPECT_TRUE(totals->isVisible());

    // A read without summary hides the totals instead of showing old ones.
    summarised = false;
    // The count is taken before the bump, so the wait below sees a new read.
    const int reads = server.count(u"/api/v1/agency/caisse.php"_s);
    services->bumpRevision();
    ASSERT_TRUE(waitUntil([&] { return server.count(u"/api/v1/agency/caisse.php"_s) > reads; }));
    ASSERT_TRUE(waitUntil([&] { return !totals->isVisible(); }));
    // The hidden block is still the same object.
    EXPECT_EQ(root->findChild<CashTotalsBlock*>(u"cashTotals"_s), totals);
}

// At the default width, the key contract columns show whole values in French and Arabic while the
// long observation column gives way.
TEST_F(ScreenTest, AtTheDefaultWidthTheKeyColumnsShowWholeValuesInBothLanguages)
{
    // Contracts as an agency has them: long names, big amounts, every pill,
    // one with a payment queued.
    const auto sample = [](int id, const char* name, const char* car, double paid, double rest, const char* status) {
        // Every sample starts on 2026-11-28 and ends on 2026-12-31 at 18:00, with a long phone
        // number.
        QJsonObject c = contract(id, paid, rest, status, "2026-11-28");
        c.insert(u"contract_number"_s, u"CT-2026-%1"_s.arg(id, 5, 10, QLatin1Char('0')));
        c.insert(u"customer_name"_s, QString::fromUtf8(name));
        c.insert(u"customer_phone"_s, u"+212 6 61 22 33 44"_s);
        c.insert(u"car"_s, QString::fromUtf8(car));
        // The registration ends in id % 90, so 123 gives 45120-A-33.
        c.insert(u"registration_number"_s, u"45120-A-%1"_s.arg(id % 90));
        c.insert(u"end_date"_s, u"2026-12-31"_s);
        c.insert(u"effective_end"_s, u"2026-12-31 18:00:00"_s);
        // This long text is what column 9 shows; it is checked below to be the one cut.
        c.insert(u"agent_name"_s, u"Rayure légère sur la portière arrière gauche, plein fait au départ, siège bébé "
                                  u"installé, livraison à l'aéroport Mohammed V et retour à l'agence du centre-ville"_s);
        return c;
    };
    QList<QJsonObject> rows{sample(123, "Mohammed-Amine El Khattabi", "Volkswagen T-Roc", 12500.5, 98750.25, "active"),
                            sample(124, "Salma Bennani", "Dacia Logan", 1200, 0, "terminee"),
                            sample(125, "Youssef Idrissi", "Renault Clio 5", 0, 3500, "annulee"),
                            sample(126, "Fatima-Zahra Ouazzani", "Peugeot 208", 0, 2100, "en_attente")};
    rows[3].insert(u"overdue"_s, false);
    QJsonObject late = sample(127, "Abdelkader Benjelloun", "Hyundai Tucson", 500, 4500, "active");
    // overdue on an active contract gives the En retard pill.
    late.insert(u"overdue"_s, true);
    rows << late;
    // Stored straight in the outbox, a payment for contract 125; reload makes the sync service
    // read it so the row shows Paiement en attente.
    services->store().outboxAdd(test::outboxItem(u"payment.create"_s, u"/agency/payments.php"_s,
                                                 {{u"amount"_s, u"300"_s}, {u"contract_id"_s, 125}})
                                    .label(u"Paiement 300 DH"_s)
                                    .stored());
    services->syncService().reload();
    server.on(u"/api/v1/agency/contracts.php"_s, ScriptedReply::json(page(rows)));

    // Each language rebuilds the root, so texts and layout direction follow it.
    for (const char* lang : {"fr", "ar"}) {
        AppLang::set(QString::fromLatin1(lang));
        // The contracts page of the shell in a window of the default width, or
        // maximised on a 1366 × 768 screen.
        Shell::setProcessPage(pageIndex(PageId::contracts));
        // The shell is the home, opened on the contracts page.
        QuillmarApp::setHomeFactory([](bool, QWidget* parent) -> QWidget* { return new Shell(parent); });
        // The previous root is deleted before the next one is built, on both passes.
        delete root;
        root = new QuillmarApp(*services);
        // 1366 × 768, the size this width check is about.
        root->resize(1366, 768);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
        ContractsScreen* screen = nullptr;
        // Waits until the shell has built the contracts screen and it holds all five rows.
        ASSERT_TRUE(waitUntil([&] {
            screen = root->findChild<ContractsScreen*>();
            return screen && screen->list()->model()->rowCount() == rows.size();
        }));
        // One more event pass so the table is laid out before its cells are measured.
        QCoreApplication::processEvents();
        QTableView* table = screen->list()->table();
        DataListModel* model = screen->list()->model();

        QStringList numbers, pills;
        // Number, customer, car, start, end, total, rest, status: never cut.
        for (int r = 0; r < model->rowCount(); ++r) {
            // Columns 1 to 8: number, customer, car, start, end, total, rest and status.
            for (int c = 1; c <= 8; ++c) {
                const QModelIndex index = model->index(r, c);
                // displayedText gives the lines the delegate would paint in that rect; an
                // ellipsis, U+2026, in any line means the value was cut.
                const QStringList shown = DataListDelegate::displayedText(
                    model->cellAt(index), table->visualRect(index), index, table->layoutDirection());
                ASSERT_FALSE(shown.isEmpty()) << lang << " " << r << "," << c;
                for (const QString& line : shown)
                    EXPECT_FALSE(line.contains(QChar(0x2026))) << lang << " column " << c << ": " << line.toStdString();
                if (c == 1)
                    numbers << shown.first();
                if (c == 8)
                    pills << shown.first();
            }
        }
        // Compared without the marks that keep their order in Arabic.
        const auto bare = [](QString text) {
            // Strips the direction marks U+200E and U+200F and the isolates U+2066 to U+2069.
            text.removeIf([](QChar c) {
                return c == QChar(0x200E) || c == QChar(0x200F) || (c >= QChar(0x2066) && c <= QChar(0x2069));
            });
            return text;
        };
        // True when any shown line matches the text once both are stripped.
        const auto has = [&](const QStringList& shown, const QString& text) {
            return std::any_of(shown.begin(), shown.end(), [&](const QString& s) { return bare(s) == bare(text); });
        };
        for (const QString& number : {u"CT-2026-00123"_s, u"CT-2026-00127"_s})
            EXPECT_TRUE(has(numbers, number)) << lang << " " << number.toStdString();
        // Each pill text is looked up in the language in force.
        for (const char* label : {"En cours", "Terminée", "Paiement en attente", "En attente", "En retard"})
            EXPECT_TRUE(has(pills, quillmar::tr(QString::fromUtf8(label)))) << lang << " " << label;
        // The observation is long: it is the column that gives way.
        const QModelIndex note = model->index(0, 9);
        // The observation in column 9 shows an ellipsis in both languages.
        const QStringList noteShown = DataListDelegate::displayedText(model->cellAt(note), table->visualRect(note),
                                                                      note, table->layoutDirection());
        EXPECT_TRUE(noteShown.value(0).contains(QChar(0x2026))) << lang;
        // The actions column is as narrow as its buttons.
        int buttons = 0;
        // The most buttons any row has.
        for (int r = 0; r < model->rowCount(); ++r)
            buttons = qMax(buttons, int(model->cellAt(model->index(r, 0)).buttons.size()));
        // Width = 2 × 12 of padding + 34 per button − 4, since the last button has no gap after
        // it; two buttons give 24 + 68 − 4 = 88.
        EXPECT_EQ(table->columnWidth(0), 2 * 12 + buttons * 34 - 4) << lang;
    }
    // The shell's page is set back to 0 so later tests start on the first page.
    Shell::setProcessPage(0);
}
