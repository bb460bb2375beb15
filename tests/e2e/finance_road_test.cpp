// Expenses and invoices recorded while the stand-in agency server is down:
// counted at once in the cash register, sent exactly once when it is back,
// with the same balance before and after; the invoice and quote PDFs open
// online, then from their copies.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <QUuid>

#include "core/pdf_service.h"
#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "i18n.h"
#include "road_env.h"
#include "server_process.h"
#include "services.h"
#include "test_support.h"
#include "ui/form_dialog.h"
#include "ui/pages.h"
#include "ui/root.h"
#include "ui/screens/cash/cash_register_screen.h"
#include "ui/screens/finance/expenses_screen.h"
#include "ui/screens/finance/invoices_screen.h"
#include "ui/screens/finance/quotes_screen.h"
#include "ui/screens/list/data_list.h"
#include "ui/shell.h"
#include "ui/widgets/kpi.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;

namespace {

struct FinanceRoad : RoadEnv {
    void SetUp() override
    {
        RoadEnv::SetUp();
        showShell(pageIndex(PageId::cashRegister));
    }

    template <typename Screen>
    Screen* page(PageId id)
    {
        if (shell()->currentPage() == nullptr || !qobject_cast<Screen*>(shell()->currentPage()))
            shell()->selectPage(pageIndex(id));
        Screen* screen = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (screen = qobject_cast<Screen*>(shell()->currentPage())) != nullptr; }));
        return screen;
    }

    /// The balance the cash register shows, once its totals are there.
    QString balanceShown()
    {
        auto* screen = page<CashRegisterScreen>(PageId::cashRegister);
        CashTotalsBlock* totals = nullptr;
        EXPECT_TRUE(
            waitUntil([&] { return (totals = screen->findChild<CashTotalsBlock*>(u"cashTotals"_s)) != nullptr; }));
        return totals ? totals->balanceFigure()->valueText()->text() : QString();
    }

    /// Clicks the toolbar button `button`, fills the form and submits it.
    void record(const char* button, const QList<std::pair<QString, QString>>& values)
    {
        QPushButton* add = nullptr;
        ASSERT_TRUE(
            waitUntil([&] { return (add = root->findChild<QPushButton*>(QString::fromLatin1(button))) != nullptr; }));
        add->click();
        FormDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = root->findChild<FormDialog*>(u"formDialog"_s)) != nullptr; }));
        for (const auto& [key, value] : values)
            dialog->setText(key, value);
        dialog->submit();
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return root->findChild<FormDialog*>(u"formDialog"_s) == nullptr;
        }));
    }

    /// Runs the PDF action of the first shown row whose `key` is `value`, once
    /// the list is read to its end (its first page shows before the others
    /// come; only a whole read is kept for offline use).
    void openPdf(DataListScreen* list, int column, const char* key, qint64 value)
    {
        ASSERT_TRUE(waitUntil([&] { return list->isSettled(); }));
        ASSERT_TRUE(waitUntil([&] {
            for (const QJsonObject& r : list->model()->rows())
                if (r.value(QLatin1String(key)).toInteger() == value)
                    return true;
            return false;
        }));
        const QList<QJsonObject>& rows = list->model()->rows();
        for (int r = 0; r < rows.size(); ++r)
            if (rows[r].value(QLatin1String(key)).toInteger() == value) {
                const ListCell cell = list->model()->cellAt(list->model()->index(r, column));
                if (cell.kind == ListCell::Kind::buttons)
                    cell.buttons.first().onTap();
                else
                    cell.actions.first().onTap(); // "Ouvrir le PDF" comes first in a quote's menu
                return;
            }
    }
};

} // namespace

TEST_F(FinanceRoad, OfflineExpensesAndInvoicesKeepTheBalanceAndReachTheServerOnce)
{
    // Online: a quote of the server's and a rental invoice, their PDFs opened once.
    const QJsonObject quoteBody{{u"client_name"_s, u"يوسف الإدريسي"_s},
                                {u"description"_s, u"Duster 5 jours"_s},
                                {u"price_per_day"_s, 400},
                                {u"days"_s, 5}};
    const HttpAnswer quote = server.api("POST", u"/agency/devis.php"_s, token, &quoteBody,
                                        QUuid::createUuid().toString(QUuid::Id128).toLatin1());
    ASSERT_EQ(quote.status, 201) << quote.body.toStdString();
    const qint64 quoteId = quote.json.value(u"id"_s).toInteger();
    const qint64 invoiceId = server.api("GET", u"/agency/invoices.php?per_page=1"_s, token)
                                 .json.value(u"data"_s)
                                 .toArray()
                                 .first()
                                 .toObject()
                                 .value(u"id"_s)
                                 .toInteger();
    const QString before = balanceShown();
    const QJsonObject summary = server.api("GET", u"/agency/caisse.php"_s, token).json.value(u"summary"_s).toObject();
    ASSERT_EQ(before, dh(summary.value(u"solde"_s).toDouble()));

    openPdf(page<QuotesScreen>(PageId::quotes)->list(), 5, "id", quoteId);
    ASSERT_TRUE(waitUntil([&] { return platform.opened.size() == 1; }));
    openPdf(page<InvoicesScreen>(PageId::invoices)->list(), 6, "id", invoiceId);
    ASSERT_TRUE(waitUntil([&] { return platform.opened.size() == 2; }));
    for (const QString& file : platform.opened) {
        QFile pdf(file);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        EXPECT_TRUE(pdf.read(4) == "%PDF") << file.toStdString();
    }
    EXPECT_TRUE(platform.opened[0].endsWith(u"devis_%1.pdf"_s.arg(quoteId)));
    EXPECT_TRUE(platform.opened[1].endsWith(u"facture_%1.pdf"_s.arg(invoiceId)));

    // The server goes down: an expense with its VAT left empty, a supplier
    // invoice and a customer invoice of 2 × 150 before VAT.
    ASSERT_EQ(server.goDown().status, 200);
    const QJsonArray opsBefore = server.appliedOps();
    const qint64 seqBefore = opsBefore.isEmpty() ? 0 : opsBefore.last().toObject().value(u"seq"_s).toInteger();
    page<ExpensesScreen>(PageId::expenses);
    record("newExpenseButton", {{u"amount"_s, u"1200"_s}, {u"description"_s, u"Plein gasoil"_s}});
    auto* invoices = page<InvoicesScreen>(PageId::invoices);
    invoices->showTab(2);
    record(
        "newSupplierInvoiceButton",
        {{u"fournisseur_name"_s, u"Garage Al Amal"_s}, {u"montant"_s, u"840"_s}, {u"description"_s, u"Plaquettes"_s}});
    invoices->showTab(1);
    record("newCustomerInvoiceButton", {{u"client_name"_s, u"Riad Dar Zitoun"_s},
                                        {u"designation"_s, u"Transfert"_s},
                                        {u"quantite"_s, u"2"_s},
                                        {u"prix_unitaire"_s, u"150"_s}});
    ASSERT_TRUE(waitUntil([&] { return !services->session().online(); }));
    EXPECT_EQ(services->syncService().snapshot().size(), 3);

    // The PDFs open from their copies.
    invoices->showTab(0);
    openPdf(invoices->list(), 6, "id", invoiceId);
    ASSERT_TRUE(waitUntil([&] { return platform.opened.size() == 3; }));
    EXPECT_EQ(platform.opened[2], platform.opened[1]);
    openPdf(page<QuotesScreen>(PageId::quotes)->list(), 5, "id", quoteId);
    ASSERT_TRUE(waitUntil([&] { return platform.opened.size() == 4; }));
    EXPECT_EQ(platform.opened[3], platform.opened[0]);

    // The cash register counts the two cash-outs already.
    const QString offline = dh(summary.value(u"solde"_s).toDouble() - 1200 - 840);
    EXPECT_EQ(balanceShown(), offline);

    // Back up: each operation is applied once, and the balance stays.
    ASSERT_EQ(server.comeUp().status, 200);
    waitUntil([&] { return !services->syncService().busy(); });
    awaitVoid(shell()->sync(), std::chrono::seconds(30));
    EXPECT_TRUE(services->syncService().snapshot().isEmpty());
    QStringList paths;
    qint64 expenseId = 0, customerInvoiceId = 0;
    for (const QJsonValue v : server.appliedOps(seqBefore)) {
        const QJsonObject op = v.toObject();
        paths << op.value(u"method"_s).toString() + u" "_s + op.value(u"path"_s).toString();
        if (op.value(u"path"_s).toString() == u"/agency/expenses.php"_s)
            expenseId = op.value(u"record_id"_s).toVariant().toLongLong();
        if (op.value(u"path"_s).toString() == u"/agency/factures_out.php"_s)
            customerInvoiceId = op.value(u"record_id"_s).toVariant().toLongLong();
    }
    EXPECT_EQ(paths, (QStringList{u"POST /agency/expenses.php"_s, u"POST /agency/factures_in.php"_s,
                                  u"POST /agency/factures_out.php"_s}));
    ASSERT_TRUE(waitUntil([&] { return balanceShown() == offline; }, std::chrono::seconds(10)));
    for (const QJsonObject& r : page<CashRegisterScreen>(PageId::cashRegister)->list()->model()->rows())
        EXPECT_FALSE(r.value(u"_pending"_s).toBool());

    EXPECT_EQ(server.record(u"expenses"_s, expenseId).value(u"tva_c"_s).toInteger(), 20000); // 1200 − 1200 / 1.2
    EXPECT_EQ(server.record(u"factures_out"_s, customerInvoiceId).value(u"montant_ttc_c"_s).toInteger(), 36000);
}
