// The contracts screen, its row actions and the cash register, over real
// services pointed at a scripted server on loopback.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "api_fixture.h"
#include "recording_platform.h"
#include "core/sync.h"
#include "i18n.h"
#include "services.h"
#include "ui/actions.h"
#include "ui/form_dialog.h"
#include "ui/root.h"
#include "ui/screens/caisse_screen.h"
#include "ui/screens/contracts_screen.h"
#include "ui/widgets/kpi.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"

using namespace quillmar;
using namespace quillmar::test;

namespace {

QString S(const char* s)
{
    return QString::fromUtf8(s);
}

QJsonObject contract(int id, double paid, double rest, const char* status = "active", const char* start = "2024-05-10")
{
    return {{S("id"), id},
            {S("contract_number"), S("CT-2024-%1").arg(id, 5, 10, QLatin1Char('0'))},
            {S("book_contract_number"), QString()},
            {S("customer_name"), S("Client %1").arg(id)},
            {S("customer_phone"), S("0612")},
            {S("car"), S("Dacia Logan")},
            {S("car_id"), 100 + id},
            {S("registration_number"), S("1234-A-%1").arg(id)},
            {S("start_date"), S(start)},
            {S("end_date"), S("2024-05-20")},
            {S("effective_end"), S("2024-05-20 18:00:00")},
            {S("days"), 10},
            {S("price_per_day"), 100},
            {S("total"), paid + rest},
            {S("total_price"), paid + rest},
            {S("paid"), paid},
            {S("rest"), rest},
            {S("deposit_amount"), 1500.0},
            {S("status"), S(status)},
            {S("overdue"), false}};
}

QJsonObject page(const QList<QJsonObject>& rows, const QJsonObject& summary = {})
{
    QJsonArray data;
    for (const QJsonObject& r : rows)
        data.append(r);
    QJsonObject answer{{S("data"), data}, {S("meta"), QJsonObject{{S("total"), rows.size()}}}};
    if (!summary.isEmpty())
        answer.insert(S("summary"), summary);
    return answer;
}

QStringList labels(const QList<MenuAction>& actions)
{
    QStringList out;
    for (const MenuAction& a : actions)
        out << a.label;
    return out;
}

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
    QTemporaryDir dir;
    QTemporaryDir exports;
    ScriptedServer server;
    Services* services = nullptr;
    QuillmarApp* root = nullptr;
    RecordingPlatform platform{Platform::current()};

    ScreenTest()
    {
        Platform::setCurrent(&platform);
        auto store = await(SqlStore::open(kTestStoreKey, dir.path()));
        store->kvSet(S("session.access"), S("A1"));
        store->kvSet(S("session.refresh"), S("R1"));
        store->kvSet(S("session.agency"), S(R"({"id":"7","name":"Atlas Cars"})"));
        auto session = std::make_unique<Session>(*store, DeviceInfo::make(S("m"), S("PC"), S("Windows 11")));
        Settings settings;
        settings.server = server.baseUrl();
        settings.dataDir = dir.path();
        services = new Services(std::move(store), std::move(session), settings);
        server.setFallback([](const ReceivedRequest& r) {
            // Writes are refused as a busy server would: they stay queued while the
            // client stays online (a dropped connection would take it offline and
            // turn the next read into a cache read).
            return r.method == "GET" ? ScriptedReply::json(404, {{S("message"), S("Introuvable")}})
                                     : ScriptedReply::json(503, {{S("message"), S("Serveur occupé")}});
        });
    }

    ~ScreenTest() override
    {
        delete root;
        // Let a sending pass or a read still on its way end before the services go.
        QTest::qWait(20);
        waitUntil([&] { return !services->syncService().busy(); }, std::chrono::seconds(5));
        delete services;
        QuillmarApp::setHomeFactory({});
        ContractsScreen::setPhotosDialog({});
        Platform::setCurrent(nullptr);
    }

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
        server.on(S("/api/v1/agency/contracts.php"), ScriptedReply::json(page(rows)));
        auto* screen = show<ContractsScreen>();
        screen->setExportFolder(exports.path());
        EXPECT_TRUE(waitUntil([&] { return screen->list()->model()->rowCount() == rows.size(); }));
        return screen;
    }

    /// The shown row of a contract id (a copy), or an empty object.
    static QJsonObject rowOf(ContractsScreen* screen, int id)
    {
        for (const QJsonObject& r : screen->list()->model()->rows())
            if (r.value(S("id")).toInt() == id)
                return r;
        return {};
    }

    /// The text a column shows for the row with `id`.
    static QString cellText(ContractsScreen* screen, int id, int column)
    {
        DataListModel* model = screen->list()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->rows()[r].value(S("id")).toInt() == id) {
                const ListCell cell = model->cellAt(model->index(r, column));
                return cell.kind == ListCell::Kind::pill ? cell.pillText : cell.text.main.text;
            }
        return {};
    }

    FormDialog* form()
    {
        FormDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = root->findChild<FormDialog*>(S("formDialog"))) != nullptr; }));
        return dialog;
    }

    void closeForm(FormDialog* dialog)
    {
        dialog->submit();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitUntil([&] { return root->findChild<FormDialog*>(S("formDialog")) == nullptr; }, std::chrono::seconds(2));
    }

    /// The newest notice.
    QLabel* snackLabel()
    {
        const auto labels = root->findChildren<QLabel*>(S("snack"));
        return labels.isEmpty() ? nullptr : labels.last();
    }
    QString notice()
    {
        QLabel* label = snackLabel();
        return label ? label->text() : QString();
    }

    void tap(const QList<MenuAction>& actions, const char* label)
    {
        for (const MenuAction& a : actions)
            if (a.label == S(label)) {
                a.onTap();
                return;
            }
        ADD_FAILURE() << "no menu entry " << label;
    }

    OutboxItem enqueue(const char* kind, const QString& path, const QJsonObject& body, const QString& label = S("op"))
    {
        return services->syncService().enqueue({.kind = QString::fromLatin1(kind), .label = label, .path = path, .body = body});
    }
};

} // namespace

TEST_F(ScreenTest, APaymentThroughTheMenuIsCountedOnTheRowAtOnce)
{
    ContractsScreen* screen = contracts({contract(12, 550, 200), contract(13, 0, 900)});
    tap(screen->menuActions(rowOf(screen, 12)), "Enregistrer un paiement");
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(S("formSubtitle"))->text(), S("CT-2024-00012 — Client 12 · total 750 DH"));
    dialog->setText(S("amount"), S("300"));
    closeForm(dialog);

    ASSERT_TRUE(waitUntil([&] { return rowOf(screen, 12).contains(S("_queued")); }));
    const QJsonObject row = rowOf(screen, 12);
    EXPECT_DOUBLE_EQ(row.value(S("rest")).toDouble(), 0);
    EXPECT_DOUBLE_EQ(row.value(S("paid")).toDouble(), 850);
    EXPECT_EQ(cellText(screen, 12, 7), dh(0));
    EXPECT_EQ(cellText(screen, 12, 8), S("Paiement en attente"));
    EXPECT_EQ(cellText(screen, 13, 8), S("En cours"));
    EXPECT_EQ(notice(), S("Paiement enregistré (la caisse est mise à jour)."));

    const QList<OutboxItem> items = services->store().outboxAll();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].kind, S("payment.create"));
    EXPECT_EQ(items[0].label, S("Paiement 300 DH — CT-2024-00012 — Client 12"));
    EXPECT_EQ(items[0].path, S("/agency/payments.php"));
    EXPECT_EQ(items[0].body, (QJsonObject{{S("amount"), S("300")}, {S("method"), S("especes")}, {S("date"), today()},
                                          {S("contract_id"), 12}}));
    // The summary bar counts the queued payment too.
    EXPECT_EQ(root->findChild<Text*>(S("summaryPaid"))->text(), dh(850));
    EXPECT_EQ(root->findChild<Text*>(S("summaryRest"))->text(), dh(900));
}

TEST_F(ScreenTest, AQueuedReturnClosesTheRowMenuWhateverCameFirst)
{
    ContractsScreen* screen = contracts({contract(7, 0, 600), contract(8, 0, 600), contract(9, 100, 0, "terminee"),
                                         contract(10, 100, 0, "annulee")});
    enqueue("payment.create", S("/agency/payments.php"), {{S("contract_id"), 7}, {S("amount"), S("100")}});
    enqueue("contract.return", S("/agency/contract_return.php?id=7"), {{S("payment_now"), S("50")}});
    enqueue("contract.extend", S("/agency/contract_extend.php?id=8"), {{S("days_to_add"), S("1")}});
    ASSERT_TRUE(waitUntil([&] { return rowOf(screen, 8).contains(S("_queued")); }));

    EXPECT_EQ(cellText(screen, 7, 8), S("Retour en attente"));
    EXPECT_DOUBLE_EQ(rowOf(screen, 7).value(S("rest")).toDouble(), 450);
    const QStringList all{S("Retour du véhicule"), S("Prolonger"), S("Enregistrer un paiement"),
                          S("Restituer la caution"), S("Notes du contrat"), S("Changer de voiture")};
    const QStringList always{S("Enregistrer un paiement"), S("Restituer la caution"), S("Notes du contrat")};
    EXPECT_EQ(labels(screen->menuActions(rowOf(screen, 7))), always);
    EXPECT_EQ(cellText(screen, 8, 8), S("Prolongation en attente"));
    EXPECT_EQ(labels(screen->menuActions(rowOf(screen, 8))),
              (QStringList{S("Retour du véhicule"), S("Enregistrer un paiement"), S("Restituer la caution"),
                           S("Notes du contrat"), S("Changer de voiture")}));
    EXPECT_EQ(labels(screen->menuActions(rowOf(screen, 9))), always);
    EXPECT_EQ(labels(screen->menuActions(rowOf(screen, 10))), always);
    EXPECT_EQ(labels(screen->menuActions(contract(11, 0, 0))), all);

    // Server rows: PDF button and menu (photos only once the photos dialog exists).
    EXPECT_EQ(tooltips(screen->rowButtons(rowOf(screen, 9))), (QStringList{S("Ouvrir le contrat en PDF"), S("Actions")}));
    ContractsScreen::setPhotosDialog([](QWidget*, const QJsonObject&, const QString&) {});
    EXPECT_EQ(tooltips(screen->rowButtons(rowOf(screen, 9))),
              (QStringList{S("Ouvrir le contrat en PDF"), S("Photos du véhicule (avant / après)"), S("Actions")}));
}

TEST_F(ScreenTest, AReturnAsksForPhotosOnlyOnceThePhotosDialogExists)
{
    ContractsScreen* screen = contracts({contract(21, 0, 300)});
    // Without the dialog: queued, no question.
    tap(screen->menuActions(rowOf(screen, 21)), "Retour du véhicule");
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(S("return_date")), today());
    EXPECT_EQ(dialog->text(S("fuel_level")), S("plein"));
    closeForm(dialog);
    ASSERT_TRUE(waitUntil([&] { return rowOf(screen, 21).contains(S("_returning")); }));
    QTest::qWait(50);
    EXPECT_EQ(root->findChild<QDialog*>(S("confirmDialog")), nullptr);
    const OutboxItem queued = services->store().outboxAll().first();
    EXPECT_EQ(queued.kind, S("contract.return"));
    EXPECT_EQ(queued.label, S("Retour — CT-2024-00021 — Client 21"));
    EXPECT_EQ(queued.body.value(S("payment_method")).toString(), S("especes")); // sent even without a payment
    EXPECT_FALSE(queued.body.contains(S("payment_now")));

    // With the dialog: the question, then the dialog on "retour".
    QStringList opened;
    ContractsScreen::setPhotosDialog([&opened](QWidget*, const QJsonObject& row, const QString& type) {
        opened << row.value(S("contract_number")).toString() + S(" ") + type;
    });
    tap(screen->menuActions(contract(22, 0, 300)), "Retour du véhicule");
    closeForm(form());
    QDialog* question = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (question = root->findChild<QDialog*>(S("confirmDialog"))) != nullptr; }));
    EXPECT_EQ(question->findChild<QLabel*>(S("confirmMessage"))->text(), S("Ajouter les photos du véhicule au retour ?"));
    question->findChild<QPushButton*>(S("confirmButton"))->click();
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{S("CT-2024-00022 retour")});
}

TEST_F(ScreenTest, AQueuedContractIsADraftRowWithItsProvisionalPdf)
{
    ContractsScreen* screen = contracts({contract(1, 0, 100)});
    services->syncService().enqueue({.kind = S("contract.quick"),
                                     .label = S("Contrat Dacia Logan — Karim Alaoui"),
                                     .path = S("/agency/quick_contract.php"),
                                     .body = {{S("car_id"), 5}, {S("start_date"), S("2024-05-10")}, {S("end_date"), S("2024-05-13")},
                                              {S("custom_price_per_day"), S("250")}, {S("payment_amount"), S("300")},
                                              {S("start_time"), S("10:00")}},
                                     .localRef = S("0123abcd")});
    DataListModel* model = screen->list()->model();
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 2; }));
    const QJsonObject draft = model->rows().first();
    EXPECT_TRUE(draft.value(S("_pending")).toBool());
    EXPECT_EQ(model->cellAt(model->index(0, 1)).text.main.text, S("BROUILLON"));
    EXPECT_EQ(model->cellAt(model->index(0, 8)).pillText, S("En attente"));
    EXPECT_EQ(draft.value(S("days")).toInt(), 3);
    EXPECT_EQ(model->cellAt(model->index(0, 6)).text.main.text, dh(750));
    EXPECT_EQ(model->cellAt(model->index(0, 7)).text.main.text, dh(450));
    const QList<ContractButton> buttons = screen->rowButtons(draft);
    EXPECT_EQ(tooltips(buttons), (QStringList{S("PDF provisoire (en attente de synchronisation)"),
                                              S("Les actions seront disponibles après la synchronisation")}));
    EXPECT_FALSE(buttons[1].onTap);

    // The summary bar leaves the draft out.
    EXPECT_EQ(root->findChild<Text*>(S("summaryTotal"))->text(), dh(100));

    buttons[0].onTap();
    ASSERT_TRUE(waitUntil([&] { return !platform.opened.isEmpty(); }));
    EXPECT_TRUE(platform.opened.first().endsWith(S("provisoire_0123abcd.pdf")));
    QFile file(platform.opened.first());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
}

TEST_F(ScreenTest, TheServerPdfOpensAndStaysAvailableOffline)
{
    server.on(S("/api/v1/agency/contract_pdf.php"), ScriptedReply::raw(200, "%PDF-1.4 contrat", "application/pdf"));
    ContractsScreen* screen = contracts({contract(31, 0, 100)});
    QList<ContractButton> buttons = screen->rowButtons(rowOf(screen, 31));
    buttons[0].onTap();
    EXPECT_EQ(notice(), S("Préparation du PDF…"));
    ASSERT_TRUE(waitUntil([&] { return platform.opened.size() == 1; }));
    EXPECT_TRUE(platform.opened[0].endsWith(S("contrat_31.pdf")));

    server.close();
    buttons[0].onTap();
    ASSERT_TRUE(waitUntil([&] { return platform.opened.size() == 2; }));
    EXPECT_EQ(platform.opened[1], platform.opened[0]);

    // Never downloaded: the reason, in the error style.
    QJsonObject other = contract(32, 0, 100);
    screen->rowButtons(other)[0].onTap();
    ASSERT_TRUE(waitUntil([&] { return notice().startsWith(S("Ce PDF n'a pas encore été téléchargé.")); }));
    EXPECT_FALSE(snackLabel()->property("good").toBool());

    // Signing out erases the kept PDFs with the rest.
    const QString folder = services->pdfService().folder();
    EXPECT_TRUE(QFile::exists(platform.opened[0]));
    services->session().signOut();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(services->session().isSignedIn());
}

TEST_F(ScreenTest, YearAndMonthFiltersAndTheExportOfWhatIsShown)
{
    QJsonObject quoted = contract(3, 100, 50, "active", "2023-05-02");
    quoted.insert(S("customer_name"), S("Karim \"Le Pilote\""));
    ContractsScreen* screen = contracts({contract(1, 100, 0, "active", "2024-05-10"), contract(2, 0, 200, "active", "2024-07-01"),
                                         quoted, contract(4, 0, 0, "active", "")});
    services->syncService().enqueue({.kind = S("contract.quick"),
                                     .label = S("Contrat Kia — Sara"),
                                     .path = S("/agency/quick_contract.php"),
                                     .body = {{S("start_date"), S("2024-05-11")}, {S("end_date"), S("2024-05-12")}}});
    DataListModel* model = screen->list()->model();
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 5; }));

    auto* year = root->findChild<QComboBox*>(S("yearFilter"));
    auto* month = root->findChild<QComboBox*>(S("monthFilter"));
    ASSERT_TRUE(year && month);
    EXPECT_EQ(year->count(), 7);
    EXPECT_EQ(month->count(), 13);
    month->setCurrentIndex(month->findData(5)); // May of every year
    EXPECT_EQ(model->rowCount(), 4);            // draft, 1, 3 and the undated 4
    EXPECT_EQ(screen->period().month, 5);
    month->setCurrentIndex(0);
    EXPECT_EQ(model->rowCount(), 5);
    screen->setPeriod(2024, std::nullopt); // every month of 2024
    EXPECT_EQ(model->rowCount(), 4);       // draft, 1, 2, 4
    screen->setPeriod(2024, 7);
    EXPECT_EQ(model->rowCount(), 2); // 2 and the undated 4

    // The export writes the shown contracts, the draft left out, and opens the file.
    screen->setPeriod(std::nullopt, 5);
    screen->exportCsv();
    ASSERT_EQ(platform.opened.size(), 1);
    const QString path = platform.opened.first();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(S("contrats-quillmar-")));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(exports.path()).absoluteFilePath());
    EXPECT_EQ(notice(), trf(S("Export enregistré : {0}"), {path}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 5); // header, 1, 3, 4, end
    EXPECT_TRUE(lines[1].startsWith("\"CT-2024-00001\""));
    EXPECT_TRUE(lines[2].contains("\"Karim \"\"Le Pilote\"\"\""));
    EXPECT_TRUE(lines[3].startsWith("\"CT-2024-00004\""));

    // Nothing but the draft shown: nothing written.
    screen->setPeriod(2024, 5);
    screen->list()->searchBox()->setText(S("Sara"));
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(root->findChild<Text*>(S("summaryTotal"))->text(), dh(0));
    screen->exportCsv();
    EXPECT_EQ(notice(), S("Aucun contrat à exporter."));
    EXPECT_FALSE(snackLabel()->property("good").toBool());
    EXPECT_EQ(platform.opened.size(), 1);
    EXPECT_EQ(QDir(exports.path()).entryList(QDir::Files).size(), 1);
}

TEST_F(ScreenTest, TheMenuButtonOpensTheMenuUnderTheMouse)
{
    ContractsScreen* screen = contracts({contract(41, 0, 100)});
    QTableView* table = screen->list()->table();
    const QRect cell = table->visualRect(screen->list()->model()->index(0, 0));
    // PDF button first, then the menu button.
    const QPoint menuButton(cell.left() + 12 + 30 + 4 + 15, cell.center().y());
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, menuButton);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = screen->findChild<QMenu*>(S("rowMenu"))) != nullptr; }));
    QStringList entries;
    for (QAction* a : menu->actions())
        entries << a->text();
    EXPECT_EQ(entries.size(), 6);
    EXPECT_EQ(entries.first(), S("Retour du véhicule"));
    menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The keyboard opens one menu with the row's PDF button and its menu entries.
    table->setFocus();
    table->setCurrentIndex(screen->list()->model()->index(0, 3));
    QTest::keyClick(table, Qt::Key_Menu);
    ASSERT_TRUE(waitUntil([&] { return (menu = screen->findChild<QMenu*>(S("rowMenu"))) != nullptr; }));
    entries.clear();
    for (QAction* a : menu->actions())
        entries << a->text();
    EXPECT_EQ(entries.size(), 7);
    EXPECT_EQ(entries.value(0), S("Ouvrir le contrat en PDF"));
    EXPECT_EQ(entries.value(1), S("Retour du véhicule"));
    menu->close();
}

TEST_F(ScreenTest, ActionsQueueTheirOperationsWithTheirLabels)
{
    ContractsScreen* screen = contracts({contract(51, 0, 100)});
    const QJsonObject row = rowOf(screen, 51);
    tap(screen->menuActions(row), "Restituer la caution");
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(S("amount")), S("1500"));
    EXPECT_EQ(dialog->text(S("refund_method")), S("especes"));
    closeForm(dialog);
    tap(screen->menuActions(row), "Notes du contrat");
    closeForm(form());
    tap(screen->menuActions(row), "Prolonger");
    dialog = form();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(S("formSubtitle"))->text(),
              S("CT-2024-00051 — Client 51 · fin actuelle 2024-05-20 18:00:00"));
    closeForm(dialog);

    const QList<OutboxItem> items = services->store().outboxAll();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].kind, S("deposit.refund"));
    EXPECT_EQ(items[0].label, S("Caution rendue 1500 DH — CT-2024-00051"));
    EXPECT_EQ(items[0].path, S("/agency/contract_deposit_refund.php?id=51"));
    EXPECT_EQ(items[1].kind, S("contract.notes"));
    EXPECT_EQ(items[1].method, S("PATCH"));
    EXPECT_EQ(items[1].body, (QJsonObject{{S("notes"), S("")}}));
    EXPECT_EQ(items[1].label, S("Notes — CT-2024-00051"));
    EXPECT_EQ(items[2].kind, S("contract.extend"));
    EXPECT_EQ(items[2].body, (QJsonObject{{S("days_to_add"), S("1")}, {S("new_end_time"), S("18:00")},
                                          {S("current_end_date"), S("2024-05-20")}}));

    // The swap offers only the other available cars.
    server.on(S("/api/v1/agency/cars.php"),
              ScriptedReply::json(page({{{S("id"), 151}, {S("status"), S("available")}, {S("registration_number"), S("X")}},
                                        {{S("id"), 152}, {S("status"), S("rented")}, {S("registration_number"), S("Y")}},
                                        {{S("id"), 153}, {S("brand"), S("Kia")}, {S("model"), S("Picanto")},
                                         {S("status"), S("available")}, {S("registration_number"), S("Z-3")}}})));
    tap(screen->menuActions(row), "Changer de voiture");
    dialog = form();
    ASSERT_NE(dialog, nullptr);
    auto* choice = dialog->findChild<QComboBox*>(S("new_car_id"));
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->count(), 1);
    EXPECT_EQ(choice->itemText(0), S("Kia Picanto · Z-3"));
    closeForm(dialog);
    const OutboxItem swap = services->store().outboxAll().last();
    EXPECT_EQ(swap.body, (QJsonObject{{S("new_car_id"), S("153")}}));
    EXPECT_EQ(swap.label, S("Changement de voiture — CT-2024-00051"));
}

TEST_F(ScreenTest, ARefundWithoutDepositWaitsForAnAmountAndASwapWithoutCarQueuesNothing)
{
    QJsonObject bare = contract(61, 0, 100);
    bare.remove(S("deposit_amount"));
    ContractsScreen* screen = contracts({bare});
    tap(screen->menuActions(rowOf(screen, 61)), "Restituer la caution");
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(S("amount")), QString());
    dialog->submit();
    QLabel* error = dialog->findChild<QLabel*>(S("error_amount"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(services->store().outboxAll().isEmpty());
    dialog->setText(S("amount"), S("700"));
    closeForm(dialog);
    ASSERT_EQ(services->store().outboxAll().size(), 1);
    EXPECT_EQ(services->store().outboxAll().first().body,
              (QJsonObject{{S("amount"), S("700")}, {S("refund_method"), S("especes")}}));

    // Only the contract's own car and a rented one: the notice, no form.
    server.on(S("/api/v1/agency/cars.php"),
              ScriptedReply::json(page({{{S("id"), 161}, {S("status"), S("available")}, {S("registration_number"), S("P")}},
                                        {{S("id"), 162}, {S("status"), S("rented")}, {S("registration_number"), S("Q")}}})));
    tap(screen->menuActions(rowOf(screen, 61)), "Changer de voiture");
    ASSERT_TRUE(waitUntil([&] { return notice() == S("Aucune voiture disponible pour le remplacement."); }));
    EXPECT_FALSE(snackLabel()->property("good").toBool());
    EXPECT_EQ(root->findChild<FormDialog*>(S("formDialog")), nullptr);

    // A car list that cannot be read: the error, nothing queued.
    server.on(S("/api/v1/agency/cars.php"), ScriptedReply::json(500, {{S("message"), S("Erreur du serveur")}}));
    tap(screen->menuActions(rowOf(screen, 61)), "Changer de voiture");
    ASSERT_TRUE(waitUntil([&] { return notice() == S("Erreur du serveur"); }));
    EXPECT_EQ(root->findChild<FormDialog*>(S("formDialog")), nullptr);
    EXPECT_EQ(services->store().outboxAll().size(), 1);
}

// ---------------------------------------------------------------- cash register

TEST_F(ScreenTest, TheCashRegisterCountsQueuedMoneyAtOnce)
{
    const QJsonObject movement{{S("id"), 1}, {S("type"), S("sortie")}, {S("categorie"), S("restitution_caution")},
                               {S("montant"), 200}, {S("mode_paiement"), S("especes")},
                               {S("date_mouvement"), S("2024-05-03")}, {S("description"), S("")}};
    server.on(S("/api/v1/agency/caisse.php"),
              ScriptedReply::json(page({movement}, {{S("total_entree"), 1000}, {S("total_sortie"), 200}})));
    auto* screen = show<CaisseScreen>();
    DataListModel* model = screen->list()->model();
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 1; }));
    auto* totals = root->findChild<CaisseTotalsBlock*>(S("caisseTotals"));
    ASSERT_NE(totals, nullptr);
    EXPECT_EQ(totals->balanceFigure()->valueText()->text(), dh(800));
    EXPECT_FALSE(totals->queuedPill()->isVisible());
    // A code of the server's own has its label too.
    EXPECT_EQ(model->cellAt(model->index(0, 1)).text.main.text, S("Restitution de caution"));
    EXPECT_EQ(model->cellAt(model->index(0, 1)).text.sub->text, S("Restitution de caution"));
    EXPECT_EQ(model->cellAt(model->index(0, 3)).text.main.text, S("− ") + dh(200));

    enqueue("payment.create", S("/agency/payments.php"), {{S("contract_id"), 12}, {S("amount"), S("300")}},
            S("Paiement 300 DH — CT-12 — Karim"));
    enqueue("contract.return", S("/agency/contract_return.php?id=12"), {{S("payment_now"), S("0")}});
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 2; }));
    EXPECT_TRUE(model->rows().first().value(S("_pending")).toBool());
    EXPECT_EQ(model->cellAt(model->index(0, 1)).text.main.text, S("Paiement 300 DH — CT-12 — Karim"));
    EXPECT_EQ(model->cellAt(model->index(0, 3)).text.main.text, S("+ ") + dh(300));
    EXPECT_EQ(totals->inFigure()->valueText()->text(), dh(1300));
    EXPECT_EQ(totals->outFigure()->valueText()->text(), dh(200));
    EXPECT_EQ(totals->balanceFigure()->valueText()->text(), dh(1100));
    EXPECT_TRUE(totals->queuedPill()->isVisible());
    EXPECT_EQ(totals->queuedPill()->fr(), S("1 opération(s) en attente d'envoi, déjà comptées"));

    // A manual movement.
    root->findChild<QPushButton*>(S("newMovementButton"))->click();
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    dialog->setText(S("montant"), S("250"));
    dialog->setText(S("description"), S("Fond de caisse"));
    closeForm(dialog);
    const OutboxItem manual = services->store().outboxAll().last();
    EXPECT_EQ(manual.kind, S("caisse.create"));
    EXPECT_EQ(manual.label, S("Caisse +250 DH"));
    EXPECT_EQ(manual.body, (QJsonObject{{S("type"), S("entree")}, {S("categorie"), S("paiement_client")},
                                        {S("montant"), S("250")}, {S("mode_paiement"), S("especes")},
                                        {S("date_mouvement"), today()}, {S("description"), S("Fond de caisse")}}));
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() == 3; }));
    EXPECT_EQ(totals->balanceFigure()->valueText()->text(), dh(1350));
}

TEST_F(ScreenTest, ACachedCashListWithoutSummaryShowsNoTotals)
{
    server.on(S("/api/v1/agency/caisse.php"),
              ScriptedReply::json(page({{{S("id"), 1}, {S("type"), S("entree")}, {S("montant"), 10}}})));
    auto* screen = show<CaisseScreen>();
    ASSERT_TRUE(waitUntil([&] { return screen->list()->model()->rowCount() == 1; }));
    EXPECT_EQ(root->findChild<CaisseTotalsBlock*>(S("caisseTotals")), nullptr);
}

TEST_F(ScreenTest, TheCashTotalsFollowEachReadInTheSameBlock)
{
    double in = 1000;
    bool summarised = true;
    const QJsonObject movement{{S("id"), 1}, {S("type"), S("entree")}, {S("montant"), 10}};
    server.on(S("/api/v1/agency/caisse.php"), [&](const ReceivedRequest&) {
        return ScriptedReply::json(
            page({movement}, summarised ? QJsonObject{{S("total_entree"), in}, {S("total_sortie"), 200}} : QJsonObject{}));
    });
    show<CaisseScreen>();
    CaisseTotalsBlock* totals = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (totals = root->findChild<CaisseTotalsBlock*>(S("caisseTotals"))) != nullptr; }));
    EXPECT_EQ(totals->balanceFigure()->valueText()->text(), dh(800));

    in = 1500;
    services->bumpRevision();
    ASSERT_TRUE(waitUntil([&] { return totals->balanceFigure()->valueText()->text() == dh(1300); }));
    EXPECT_EQ(root->findChildren<CaisseTotalsBlock*>().size(), 1);
    EXPECT_TRUE(totals->isVisible());

    // A read without summary hides the totals instead of showing old ones.
    summarised = false;
    const int reads = server.count(S("/api/v1/agency/caisse.php"));
    services->bumpRevision();
    ASSERT_TRUE(waitUntil([&] { return server.count(S("/api/v1/agency/caisse.php")) > reads; }));
    ASSERT_TRUE(waitUntil([&] { return !totals->isVisible(); }));
    EXPECT_EQ(root->findChild<CaisseTotalsBlock*>(S("caisseTotals")), totals);
}
