// The expenses, invoices and quotes pages over real services pointed at a
// scripted server on loopback.
#include <gtest/gtest.h>

#include <QDate>
#include <QLabel>
#include <QPushButton>

#include "app_env.h"
#include "core/pdf_service.h"
#include "core/platform/platform.h"
#include "recording_platform.h"
#include "ui/form_dialog.h"
#include "ui/screens/cash/cash_register_screen.h"
#include "ui/screens/finance/expenses_screen.h"
#include "ui/screens/finance/invoices_screen.h"
#include "ui/screens/finance/quotes_screen.h"
#include "ui/screens/list/data_list.h"

using namespace Qt::StringLiterals;
using namespace quillmar;
using namespace quillmar::test;

namespace {

// The fixture installs a recording platform so PDF opens can be read back, then signs in. The
// fallback answers every unscripted GET with an empty list and every other method with 503, so
// each write a screen makes stays in the outbox for the test to inspect.
struct FinanceTest : UiEnv {
    // Built from the platform that is current when the fixture is constructed, before the
    // constructor body installs this recorder in its place.
    RecordingPlatform platform{Platform::current()};

    FinanceTest()
    {
        // Installed before any screen exists, so every open during a test goes through the
        // recorder; the destructor sets the current platform back to null.
        Platform::setCurrent(&platform);
        signedIn();
        // Writes are refused as a busy server would: they stay queued while the client stays online.
        server.setFallback([](const ReceivedRequest& r) {
            if (r.method == "GET")
                return ScriptedReply::json({{u"data"_s, QJsonArray()}});
            return ScriptedReply::json(503, {{u"message"_s, u"Serveur occupé"_s}});
        });
    }
    // Teardown order: the screen tree is deleted first, a short wait lets queued events run, then
    // the sync service gets up to five seconds to finish a pass. Only after that is the platform
    // cleared and the recorder member destroyed.
    ~FinanceTest() override
    {
        delete root;
        // Reset right after deletion so nothing later in teardown can reach the deleted tree
        // through root.
        root = nullptr;
        QTest::qWait(20);
        waitUntil([&] { return !sync().busy(); }, std::chrono::seconds(5));
        Platform::setCurrent(nullptr);
    }

    // With a path, `path` under /api/v1 lists `rows` on GET and refuses every other method with
    // 503. The screen is then built as the root's home page, and qobject_cast returns null if that
    // page is not a Screen.
    template <typename Screen>
    Screen* show(const char* path = nullptr, const QJsonArray& rows = {})
    {
        // The list for reads; writes on the same path stay queued, as the fallback's do.
        if (path)
            server.on(u"/api/v1"_s + QString::fromUtf8(path), [rows](const ReceivedRequest& r) {
                return r.method == "GET" ? listReply(rows)
                                         : ScriptedReply::json(503, {{u"message"_s, u"Serveur occupé"_s}});
            });
        // The factory ignores its bool argument and hands the screen the shared services.
        showRoot([this](bool, QWidget* parent) -> QWidget* { return new Screen(*services, parent); });
        return qobject_cast<Screen*>(root->home());
    }

    // True once the list model holds exactly `rows` rows within waitUntil's default timeout, false
    // if it never does.
    static bool shows(DataListScreen* list, int rows)
    {
        return waitUntil([&] { return list->model()->rowCount() == rows; });
    }

    /// The cell of a shown row and column.
    static ListCell cell(DataListScreen* list, int row, int column)
    {
        // Goes through the model's own index and cellAt, so the cell is what the list renders,
        // including its kind, pill and actions.
        return list->model()->cellAt(list->model()->index(row, column));
    }

    // Polls for the dialog named formDialog; on timeout it records a non-fatal failure and returns
    // null.
    FormDialog* form()
    {
        FormDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = root->findChild<FormDialog*>(u"formDialog"_s)) != nullptr; }));
        return dialog;
    }
    bool formClosed()
    {
        return waitUntil([&] {
            // Deferred deletions are flushed on each poll, so a dialog that has closed and been
            // scheduled for deletion stops being found.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return root->findChild<FormDialog*>(u"formDialog"_s) == nullptr;
        });
    }
    /// The refusals the form shows: above its buttons and under its fields.
    QString formError(FormDialog* dialog)
    {
        // Only visible labels count. A field's error label stays in the tree when hidden, so
        // leaving out invisible ones keeps old messages out of the result.
        QStringList shown;
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if ((l->objectName() == u"formError"_s || l->objectName().startsWith(u"error_"_s)) && l->isVisible())
                shown << l->text();
        return shown.join(u"|"_s);
    }

    // Runs the first action whose label matches exactly; with no match it records a failure and
    // the test goes on.
    void tap(const QList<MenuAction>& actions, const QString& label)
    {
        for (const MenuAction& a : actions)
            if (a.label == label) {
                a.onTap();
                return;
            }
        ADD_FAILURE() << "no menu entry " << label.toStdString();
    }

    /// Accepts the confirmation on screen, after checking its message.
    void confirmWith(const QString& message)
    {
        QDialog* question = nullptr;
        // ASSERT here ends only this helper, which is why it returns void.
        ASSERT_TRUE(waitUntil([&] { return (question = root->findChild<QDialog*>(u"confirmDialog"_s)) != nullptr; }));
        EXPECT_EQ(question->findChild<QLabel*>(u"confirmMessage"_s)->text(), message);
        question->findChild<QPushButton*>(u"confirmButton"_s)->click();
    }

    /// The queued operations of `kind`.
    QList<OutboxItem> queued(const QString& kind)
    {
        // Filters the sync service's outbox snapshot by kind, keeping the snapshot's order.
        QList<OutboxItem> out;
        for (const OutboxItem& item : sync().snapshot())
            if (item.kind == kind)
                out << item;
        return out;
    }

    QString notice()
    {
        // The last snack label under root, or an empty string when none is shown.
        const auto labels = root->findChildren<QLabel*>(u"snack"_s);
        return labels.isEmpty() ? QString() : labels.last()->text();
    }
};

} // namespace

TEST_F(FinanceTest, AnExpenseShowsAtOnceAndCountsAsCashOutInCash)
{
    // No path is scripted, so the fallback's empty list is the first result and the list starts
    // with no rows.
    auto* screen = show<ExpensesScreen>();
    ASSERT_TRUE(waitUntil([&] { return screen->list()->hasResult(); }));
    root->findChild<QPushButton*>(u"newExpenseButton"_s)->click();
    FormDialog* dialog = form();
    // Defaults the new-expense form fills in: category carburant and today's date in ISO form.
    EXPECT_EQ(dialog->text(u"category"_s), u"carburant"_s);
    EXPECT_EQ(dialog->text(u"expense_date"_s), QDate::currentDate().toString(Qt::ISODate));
    // Typed with two decimals: the outbox label keeps "1250.50" as typed, while the row holds the
    // number 1250.5.
    dialog->setText(u"amount"_s, u"1250.50"_s);
    dialog->submit();
    ASSERT_TRUE(formClosed());

    // The row shows even though the 503 keeps the create in the outbox, and it carries _pending.
    ASSERT_TRUE(shows(screen->list(), 1));
    const QJsonObject row = screen->list()->model()->rows().first();
    EXPECT_TRUE(row.value(u"_pending"_s).toBool());
    EXPECT_EQ(row.value(u"amount"_s), QJsonValue(1250.5));
    // Column 1 shows the category key carburant through its label, Carburant.
    EXPECT_EQ(cell(screen->list(), 0, 1).text.main.text, u"Carburant"_s);
    EXPECT_EQ(cell(screen->list(), 0, 4).kind, ListCell::Kind::text); // no menu on a provisional row

    const QList<OutboxItem> items = queued(u"expense.create"_s);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].label, u"Dépense 1250.50 DH"_s);
    EXPECT_FALSE(items[0].body.contains(u"tva_amount"_s)); // the server applies its rule
    // queuedMovements reads cash-register movements out of the outbox. One "sortie" in especes for
    // the same 1250.5 is how the expense counts as cash out.
    const QList<QJsonObject> cash = queuedMovements(sync().snapshot());
    ASSERT_EQ(cash.size(), 1);
    EXPECT_EQ(cash[0].value(u"type"_s).toString(), u"sortie"_s);
    EXPECT_EQ(cash[0].value(u"mode_paiement"_s).toString(), u"especes"_s);
    EXPECT_EQ(cash[0].value(u"montant"_s).toDouble(), 1250.5);
}

TEST_F(FinanceTest, ADeletionNamesTheCategoryAndMarksItsRowAsWaiting)
{
    // The second row has no id, so nothing can target it on the server.
    auto* screen = show<ExpensesScreen>(
        "/agency/expenses.php",
        {QJsonObject{
             {u"id"_s, 88}, {u"category"_s, u"peage"_s}, {u"amount"_s, 35}, {u"expense_date"_s, u"2026-06-03"_s}},
         QJsonObject{{u"category"_s, u"autre"_s}, {u"amount"_s, 10}}});
    ASSERT_TRUE(shows(screen->list(), 2));
    EXPECT_EQ(cell(screen->list(), 1, 4).kind, ListCell::Kind::text); // a row without id has no menu
    const ListCell menu = cell(screen->list(), 0, 4);
    ASSERT_EQ(menu.kind, ListCell::Kind::menu);
    tap(menu.actions, u"Supprimer"_s);
    // The confirmation joins the category's label (peage shown as Péage) and the amount with a
    // middle dot.
    confirmWith(u"Péage · 35 DH"_s);

    // The delete is queued only after the confirmation, on a later turn of the event loop, hence
    // the wait.
    ASSERT_TRUE(waitUntil([&] { return queued(u"expense.delete"_s).size() == 1; }));
    const OutboxItem item = queued(u"expense.delete"_s).first();
    EXPECT_EQ(item.method, u"DELETE"_s);
    // The id travels in the query string and the method is DELETE.
    EXPECT_EQ(item.path, u"/agency/expenses.php?id=88"_s);
    EXPECT_EQ(item.label, u"Suppression dépense 35 DH"_s);
    // Once queued, the row is marked _queued and loses its menu, so the same deletion cannot be
    // asked for twice from the row.
    ASSERT_TRUE(waitUntil([&] { return screen->list()->model()->rows().first().contains(u"_queued"_s); }));
    EXPECT_EQ(cell(screen->list(), 0, 4).kind, ListCell::Kind::text);
}

TEST_F(FinanceTest, AQuoteWithoutAPriceKeepsTheFormAndWhatWasTyped)
{
    auto* screen = show<QuotesScreen>();
    ASSERT_TRUE(waitUntil([&] { return screen->list()->hasResult(); }));
    root->findChild<QPushButton*>(u"newQuoteButton"_s)->click();
    FormDialog* dialog = form();
    // The validity date defaults to today plus 15 days.
    EXPECT_EQ(dialog->text(u"date_validite"_s), QDate::currentDate().addDays(15).toString(Qt::ISODate));
    dialog->setText(u"client_name"_s, u"Sara Tazi"_s);
    dialog->setText(u"days"_s, u"4"_s);
    dialog->setText(u"description"_s, u"Clio"_s);
    dialog->submit();
    // A short wait lets a refused submit settle before checking that the very same dialog is still
    // open.
    QTest::qWait(50);
    ASSERT_EQ(root->findChild<FormDialog*>(u"formDialog"_s), dialog);
    EXPECT_TRUE(formError(dialog).contains(u"Indiquez le prix par jour et le nombre de jours, ou le montant total."_s));
    EXPECT_EQ(dialog->text(u"client_name"_s), u"Sara Tazi"_s);
    // A refusal queues nothing, and the typed client name stays in the field.
    EXPECT_TRUE(queued(u"devis.create"_s).isEmpty());

    // Price per day and a total: the total wins, as on the server.
    dialog->setText(u"price_per_day"_s, u"300"_s);
    // With 300 per day over 4 days the computed price would be 1200, but the typed total of 1000
    // is what the row shows.
    dialog->setText(u"montant"_s, u"1000"_s);
    dialog->submit();
    ASSERT_TRUE(formClosed());
    ASSERT_TRUE(shows(screen->list(), 1));
    const QJsonObject row = screen->list()->model()->rows().first();
    // "…" stands in the number column until the server assigns one.
    EXPECT_EQ(row.value(u"numero"_s).toString(), u"…"_s);
    EXPECT_EQ(row.value(u"montant"_s).toDouble(), 1000);
    EXPECT_EQ(cell(screen->list(), 0, 4).pillText, u"En attente"_s);
    EXPECT_EQ(queued(u"devis.create"_s).first().label, u"Devis — Sara Tazi"_s);
}

TEST_F(FinanceTest, AQuoteMenuOffersTheOtherStatusesAndQueuesTheChange)
{
    auto* screen =
        show<QuotesScreen>("/agency/devis.php",
                           {QJsonObject{{u"id"_s, 17},
                                        {u"numero"_s, u"DV-2026-00017"_s},
                                        {u"client_name"_s, u"Sara"_s},
                                        {u"montant"_s, 1200},
                                        {u"price_per_day"_s, 300},
                                        {u"days"_s, 4},
                                        {u"status"_s, u"accepte"_s}},
                            QJsonObject{{u"id"_s, 18}, {u"numero"_s, u"DV-2026-00018"_s}, {u"status"_s, u"signe"_s}}});
    ASSERT_TRUE(shows(screen->list(), 2));
    // The sub-line is built from price_per_day and days: 300 and 4 give "300 DH × 4 jours".
    EXPECT_EQ(cell(screen->list(), 0, 2).text.sub->text, u"300 DH × 4 jours"_s);
    // An unknown status such as signe is shown raw, in the warning tone.
    EXPECT_EQ(cell(screen->list(), 1, 4).pillText, u"signe"_s);
    EXPECT_EQ(cell(screen->list(), 1, 4).tone, Tone::warning);

    const QList<MenuAction> actions = screen->menuActions(screen->list()->model()->rows().first());
    QStringList labels;
    for (const MenuAction& a : actions)
        labels << a.label;
    // The row's current status, accepte, is left out of the "Marquer" entries. The order is the
    // PDF, the other three statuses, then delete.
    EXPECT_EQ(labels, (QStringList{u"Ouvrir le PDF"_s, u"Marquer : En attente"_s, u"Marquer : Refusé"_s,
                                   u"Marquer : Expiré"_s, u"Supprimer"_s}));
    tap(actions, u"Marquer : Refusé"_s);
    ASSERT_TRUE(waitUntil([&] { return queued(u"devis.status"_s).size() == 1; }));
    const OutboxItem item = queued(u"devis.status"_s).first();
    EXPECT_EQ(item.method, u"PATCH"_s);
    EXPECT_EQ(item.path, u"/agency/devis.php?id=17"_s);
    // The PATCH body carries only the new status key, refuse for "Refusé".
    EXPECT_EQ(item.body, (QJsonObject{{u"status"_s, u"refuse"_s}}));
    EXPECT_EQ(item.label, u"Devis DV-2026-00017"_s);
}

TEST_F(FinanceTest, ACustomerInvoiceRefusesNoQuantityAndShowsItsDraftWithVat)
{
    auto* screen = show<InvoicesScreen>();
    // Tab 1 is the customer-invoice list that the newCustomerInvoiceButton belongs to.
    screen->showTab(1);
    ASSERT_TRUE(waitUntil([&] { return screen->list()->hasResult(); }));
    root->findChild<QPushButton*>(u"newCustomerInvoiceButton"_s)->click();
    FormDialog* dialog = form();
    // The quantity starts at 1; 0 is refused by the form before anything is queued.
    EXPECT_EQ(dialog->text(u"quantite"_s), u"1"_s);
    dialog->setText(u"client_name"_s, u"Riad Dar Zitoun"_s);
    dialog->setText(u"designation"_s, u"Transfert aéroport"_s);
    dialog->setText(u"quantite"_s, u"0"_s);
    dialog->setText(u"prix_unitaire"_s, u"150"_s);
    dialog->submit();
    QTest::qWait(50);
    ASSERT_EQ(root->findChild<FormDialog*>(u"formDialog"_s), dialog);
    EXPECT_TRUE(formError(dialog).contains(u"La quantité doit être supérieure à 0."_s));

    dialog->setText(u"quantite"_s, u"2"_s);
    dialog->submit();
    ASSERT_TRUE(formClosed());
    ASSERT_TRUE(shows(screen->list(), 1));
    const QJsonObject row = screen->list()->model()->rows().first();
    EXPECT_EQ(row.value(u"numero"_s).toString(), u"BROUILLON"_s);
    // A draft shows BROUILLON. Its total here is 2 × 150 = 300 before tax and 360 with it, so the
    // row adds 20%: 300 × 1.2 = 360.
    EXPECT_EQ(row.value(u"montant_ttc"_s).toDouble(), 360);

    const OutboxItem item = queued(u"facture_out.create"_s).first();
    // Optional fields left empty are dropped from the body, not sent as empty strings.
    for (const char* absent : {"client_ice", "client_address", "notes"})
        EXPECT_FALSE(item.body.contains(QString::fromUtf8(absent))) << absent;
    // Lines travel in an items array, with quantity and unit price as JSON numbers.
    const QJsonObject line = item.body.value(u"items"_s).toArray().first().toObject();
    EXPECT_EQ(line.value(u"quantite"_s), QJsonValue(2));
    EXPECT_EQ(line.value(u"prix_unitaire"_s), QJsonValue(150));

    // Each tab is a list of its own; supplier invoices name their categories.
    server.on(
        u"/api/v1/agency/factures_in.php"_s,
        listReply(
            {QJsonObject{
                 {u"id"_s, 5}, {u"fournisseur_name"_s, u"DGI"_s}, {u"categorie"_s, u"taxes"_s}, {u"montant"_s, 100}},
             QJsonObject{{u"id"_s, 6}, {u"fournisseur_name"_s, u"X"_s}, {u"categorie"_s, u"voyage"_s}}}));
    screen->showTab(2);
    // Waits on the list's config id too, because the previous tab's list could already hold two
    // rows.
    ASSERT_TRUE(waitUntil(
        [&] { return screen->list()->config().id == u"supplier"_s && screen->list()->model()->rowCount() == 2; }));
    // The known category key taxes shows its label; an unknown key such as voyage is shown as it
    // stands.
    EXPECT_EQ(cell(screen->list(), 0, 2).text.main.text, u"Taxes & Frais"_s);
    EXPECT_EQ(cell(screen->list(), 1, 2).text.main.text, u"voyage"_s);
}

TEST_F(FinanceTest, ARentalInvoicePdfOpensOnlineThenFromItsCopyOffline)
{
    // The PDF endpoint answers raw bytes with the application/pdf type.
    server.on(u"/api/v1/agency/invoice_pdf.php"_s, ScriptedReply::raw(200, "%PDF-1.4 facture", "application/pdf"));
    auto* screen = show<InvoicesScreen>(
        "/agency/invoices.php",
        {QJsonObject{{u"id"_s, 58},
                     {u"invoice_number"_s, u"FA-2026-00058"_s},
                     {u"total_amount"_s, 1400},
                     {u"paid_amount"_s, 700},
                     {u"status"_s, u"partiel"_s}},
         QJsonObject{{u"id"_s, 59}, {u"invoice_number"_s, u"FA-2026-00059"_s}, {u"status"_s, u""_s}}});
    ASSERT_TRUE(shows(screen->list(), 2));
    // partiel is shown as "Partielle". An empty status reads as "Non payée", in the danger tone.
    EXPECT_EQ(cell(screen->list(), 0, 5).pillText, u"Partielle"_s);
    EXPECT_EQ(cell(screen->list(), 1, 5).pillText, u"Non payée"_s);
    EXPECT_EQ(cell(screen->list(), 1, 5).tone, Tone::danger);

    // The first button of column 6 opens the row's PDF.
    const auto openPdf = [&](int row) { cell(screen->list(), row, 6).buttons.first().onTap(); };
    openPdf(0);
    // The notice appears at once, before the download finishes.
    EXPECT_EQ(notice(), u"Préparation du PDF…"_s);
    ASSERT_TRUE(waitUntil([&] { return platform.opened.size() == 1; }));
    // The downloaded copy is saved as facture_<id>.pdf, here facture_58.pdf.
    EXPECT_TRUE(platform.opened[0].endsWith(u"facture_58.pdf"_s));

    server.close();
    openPdf(0);
    ASSERT_TRUE(waitUntil([&] { return platform.opened.size() == 2; }));
    // With the server closed, the second open of invoice 58 reuses the same local file path.
    EXPECT_EQ(platform.opened[1], platform.opened[0]);
    openPdf(1);
    // Invoice 59 was never downloaded, so offline it only gets a notice.
    ASSERT_TRUE(waitUntil([&] { return notice().startsWith(u"Ce PDF n'a pas encore été téléchargé."_s); }));
}
