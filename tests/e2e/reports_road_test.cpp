// The month's report, journals and VAT statement as the client shows them,
// after expenses, a supplier invoice and cash received were queued while the
// stand-in agency server was down: every figure equals the sums of the
// server's own rows, read one by one through the control API.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTableWidget>

#include "core/sync.h"
#include "i18n.h"
#include "road_env.h"
#include "ui/pages.h"
#include "ui/screens/reports/reports_screen.h"
#include "ui/widgets/kpi.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;

namespace {

/// The VAT at 20 % inside an amount including it, in centimes, rounded half away from zero.
qint64 includedVat(qint64 ttc)
{
    // HT = TTC / 1.2 = TTC·20/24. Adding 12 (half of 24) before the integer division rounds half
    // away from zero, and the −12 mirrors this for negative amounts. For 25005 centimes: (500100 +
    // 12) / 24 = 20838 HT, so VAT = 4167.
    const qint64 ht = (ttc * 10 * 2 + (ttc >= 0 ? 12 : -12)) / 24;
    return ttc - ht;
}

// Centimes become the client's own money text through `dh`, so expected strings are formatted
// exactly as the screen formats them.
QString money(qint64 cents)
{
    return dh(double(cents) / 100.0);
}

// The fixture covers the current calendar month. `last` uses `first`, which is declared before it
// and so is already set.
struct ReportsRoad : RoadEnv {
    QDate first = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    QDate last = first.addMonths(1).addDays(-1);

    /// Ids of a list's rows of the month (`filter` adds to the query).
    QList<qint64> idsOf(const QString& path, const QString& filter = {})
    {
        // This reads pages of 100 rows for the month, for up to 20 pages (2000 ids), and stops at
        // the first short page. Exactly 100 rows on the last page costs one extra request that
        // comes back empty. `filter` is appended as is, so it must begin with "&".
        QList<qint64> ids;
        for (int page = 1; page <= 20; ++page) {
            const HttpAnswer a = server.api(
                "GET",
                u"%1?from=%2&to=%3&per_page=100&page=%4%5"_s.arg(
                    path, first.toString(Qt::ISODate), last.toString(Qt::ISODate), QString::number(page), filter),
                token);
            EXPECT_EQ(a.status, 200) << path.toStdString();
            const QJsonArray rows = a.json.value(u"data"_s).toArray();
            for (const QJsonValue v : rows)
                ids << v.toObject().value(u"id"_s).toInteger();
            if (rows.size() < 100)
                break;
        }
        return ids;
    }

    // This waits until the shell's current page is the reports screen. The result is null if it
    // never appears.
    ReportsScreen* reports()
    {
        ReportsScreen* screen = nullptr;
        EXPECT_TRUE(
            waitUntil([&] { return (screen = qobject_cast<ReportsScreen*>(shell()->currentPage())) != nullptr; }));
        return screen;
    }
    /// Shows `view` and waits for its answer.
    QWidget* show(ReportsScreen* screen, ReportView view)
    {
        // A view counts as shown only once the results widget reaches its content state, which
        // allows up to 20 seconds. Only then is its content returned for inspection.
        screen->setView(view);
        EXPECT_TRUE(waitUntil([&] { return screen->results()->state() == CachedObjectView::State::content; },
                              std::chrono::seconds(20)));
        return screen->results()->content();
    }
    static QString kpi(QWidget* content, const char* name)
    {
        // This gives "(none)" when there is no content or no Kpi of that name. A failing
        // comparison then prints a readable value instead of crashing.
        auto* k = content ? content->findChild<Kpi*>(QString::fromLatin1(name)) : nullptr;
        return k ? k->valueText()->text() : u"(none)"_s;
    }
};

} // namespace

TEST_F(ReportsRoad, TheMonthOnTheClientEqualsTheSumsOfTheServerRows)
{
    // Offline: two expenses (one whose VAT is not deductible), a supplier invoice, cash received.
    ASSERT_EQ(server.goDown().status, 200);
    const QString day = QDate::currentDate().toString(Qt::ISODate);
    // The four operations go straight into the sync queue while the server is down. The second
    // expense brings 50 of VAT marked not deductible.
    SyncService& sync = services->syncService();
    sync.enqueue({.kind = u"expense.create"_s,
                  .label = u"Dépense"_s,
                  .path = u"/agency/expenses.php"_s,
                  .body = {{u"category"_s, u"carburant"_s}, {u"amount"_s, u"100.01"_s}, {u"expense_date"_s, day}}});
    sync.enqueue({.kind = u"expense.create"_s,
                  .label = u"Dépense"_s,
                  .path = u"/agency/expenses.php"_s,
                  .body = {{u"category"_s, u"amende"_s},
                           {u"amount"_s, u"300"_s},
                           {u"tva_amount"_s, u"50"_s},
                           {u"tva_deductible"_s, u"0"_s},
                           {u"expense_date"_s, day}}});
    sync.enqueue({.kind = u"facture_in.create"_s,
                  .label = u"Facture"_s,
                  .path = u"/agency/factures_in.php"_s,
                  .body = {{u"fournisseur_name"_s, u"Garage Al Amal"_s},
                           {u"date_facture"_s, day},
                           {u"categorie"_s, u"entretien"_s},
                           {u"montant"_s, u"840.55"_s},
                           {u"description"_s, u"Plaquettes"_s}}});
    sync.enqueue({.kind = u"caisse.create"_s,
                  .label = u"Mouvement"_s,
                  .path = u"/agency/caisse.php"_s,
                  .body = {{u"type"_s, u"entree"_s},
                           {u"categorie"_s, u"autre"_s},
                           {u"montant"_s, u"250.05"_s},
                           {u"date_mouvement"_s, day}}});
    // The shell opens on the reports page after the server is back. The automatic pass is awaited,
    // then an explicit one, and the queue must be empty.
    ASSERT_EQ(server.comeUp().status, 200);
    showShell(pageIndex(PageId::reports));
    waitUntil([&] { return !sync.busy(); });
    awaitVoid(shell()->sync(), std::chrono::seconds(30));
    ASSERT_TRUE(sync.snapshot().isEmpty());

    // The server's rows of the month, each read from its table.
    qint64 purchaseTtc = 0, purchaseVat = 0, deductible = 0, salesTtc = 0, salesVat = 0, in = 0, out = 0;
    int purchaseLines = 0, salesLines = 0;
    for (const qint64 id : idsOf(u"/agency/expenses.php"_s)) {
        const QJsonObject r = server.record(u"expenses"_s, id);
        purchaseTtc += r.value(u"amount_c"_s).toInteger();
        purchaseVat += r.value(u"tva_c"_s).toInteger();
        // An expense's VAT counts as deductible only when its flag is set. A supplier invoice's
        // VAT always counts.
        deductible += r.value(u"tva_deductible"_s).toInteger() ? r.value(u"tva_c"_s).toInteger() : 0;
        ++purchaseLines;
    }
    for (const qint64 id : idsOf(u"/agency/factures_in.php"_s)) {
        const QJsonObject r = server.record(u"factures_in"_s, id);
        purchaseTtc += r.value(u"montant_c"_s).toInteger();
        purchaseVat += r.value(u"tva_c"_s).toInteger();
        deductible += r.value(u"tva_c"_s).toInteger();
        ++purchaseLines;
    }
    for (const qint64 id : idsOf(u"/agency/caisse.php"_s)) {
        const QJsonObject r = server.record(u"cash_movements"_s, id);
        const qint64 amount = r.value(u"montant_c"_s).toInteger();
        // Cash received is treated as a sale with 20 % VAT included. Money paid out only adds to
        // `out`.
        if (r.value(u"type"_s).toString() == u"entree"_s) {
            in += amount;
            salesTtc += amount;
            salesVat += includedVat(amount);
            ++salesLines;
        } else {
            out += amount;
        }
    }
    // At least the three queued purchases and the one receipt must be among the month's rows.
    ASSERT_GE(purchaseLines, 3);
    ASSERT_GE(salesLines, 1);

    ReportsScreen* screen = reports();
    EXPECT_EQ(screen->month(), first);
    QWidget* summary = show(screen, ReportView::summary);
    EXPECT_EQ(kpi(summary, "kpiIn"), money(in));
    EXPECT_EQ(kpi(summary, "kpiOut"), money(out));
    EXPECT_EQ(kpi(summary, "kpiBalance"), money(in - out));

    QWidget* purchases = show(screen, ReportView::purchases);
    ASSERT_TRUE(purchases->findChild<QTableWidget*>(u"journalTable"_s));
    EXPECT_EQ(purchases->findChild<QTableWidget*>(u"journalTable"_s)->rowCount(), purchaseLines);
    // HT is derived here as TTC minus VAT, in centimes, before formatting.
    EXPECT_EQ(purchases->findChild<Text*>(u"journalTotals"_s)->text(),
              u"Montant HT : "_s + money(purchaseTtc - purchaseVat) + u"     TVA : "_s + money(purchaseVat)
                  + u"     TVA déductible : "_s + money(deductible) + u"     Montant TTC : "_s + money(purchaseTtc));

    QWidget* sales = show(screen, ReportView::sales);
    EXPECT_EQ(sales->findChild<QTableWidget*>(u"journalTable"_s)->rowCount(), salesLines);
    EXPECT_EQ(sales->findChild<Text*>(u"journalTotals"_s)->text(),
              u"Montant HT : "_s + money(salesTtc - salesVat) + u"     TVA : "_s + money(salesVat)
                  + u"     Montant TTC : "_s + money(salesTtc));

    QWidget* vat = show(screen, ReportView::vat);
    EXPECT_EQ(kpi(vat, "kpiCollected"), money(salesVat));
    EXPECT_EQ(kpi(vat, "kpiDeductible"), money(deductible));
    // The sign picks the label: a negative balance is a VAT credit, anything else is VAT to pay.
    // The amount itself is shown without its sign.
    const qint64 balance = salesVat - deductible;
    EXPECT_EQ(kpi(vat, "kpiVatBalance"), money(std::abs(balance)));
    EXPECT_EQ(vat->findChild<Kpi*>(u"kpiVatBalance"_s)->labelText()->fr(),
              balance < 0 ? u"Crédit de TVA"_s : u"TVA à payer"_s);
}
