// The money rules and the provisional rows of expenses, invoices and quotes.
#include <gtest/gtest.h>

#include <QJsonArray>

#include "core/vat.h"
#include "outbox_item.h"
#include "ui/screens/cash/cash_register_screen.h"
#include "ui/screens/finance/finance_rows.h"
#include "vat_cases.h"

using namespace Qt::StringLiterals;
using namespace quillmar;

namespace {

// Prints an amount held in cents through vat::dirhams with exactly two decimals, so the shared
// cases are compared as the text a user would see rather than as doubles.
QString centsText(qint64 cents)
{
    return QString::number(vat::dirhams(cents), 'f', 2);
}

QJsonObject invoiceBody(const QJsonValue& quantity, const QJsonValue& price)
{
    return {
        {u"client_name"_s, u"Atlas Tours"_s},
        {u"items"_s, QJsonArray{QJsonObject{
                         {u"designation"_s, u"Location"_s}, {u"quantite"_s, quantity}, {u"prix_unitaire"_s, price}}}}};
}

} // namespace

// The VAT cases come from a table shared with other tests, so a change to the rounding shows up in
// every test that reads it.
TEST(MoneyRules, VatFollowsTheSharedCases)
{
    // Each included-VAT case parses its TTC text into cents. A text that cannot be parsed stops
    // only that case, through ASSERT, before the dereference below.
    for (const auto& c : test::kIncludedVatCases) {
        const auto ttc = vat::cents(QString::fromUtf8(c.ttc));
        ASSERT_TRUE(ttc) << c.ttc;
        EXPECT_EQ(centsText(vat::included(*ttc)), QString::fromUtf8(c.vat)) << c.ttc;
    }
    // Each added-VAT case goes through a whole invoice body. The total is built from quantity
    // times unit price plus VAT and is checked against the case's TTC, printed with two decimals.
    for (const auto& c : test::kAddedVatCases) {
        const QJsonObject body = invoiceBody(QString::fromUtf8(c.quantity), QString::fromUtf8(c.unitPrice));
        EXPECT_EQ(QString::number(customerInvoiceTotal(body), 'f', 2), QString::fromUtf8(c.ttc))
            << c.quantity << " × " << c.unitPrice;
    }
    // Half away from zero on both signs; numbers and texts read alike.
    EXPECT_EQ(vat::divRound(5, 10), 1);
    // A negative half rounds to -1, away from zero. It does not round toward positive infinity,
    // which would give 0.
    EXPECT_EQ(vat::divRound(-5, 10), -1);
    EXPECT_EQ(vat::divRound(4, 10), 0);
    // 2 × 150 gives 300 before tax, and the expected 360 means 60 of VAT is added, a fifth of 300.
    EXPECT_EQ(customerInvoiceTotal(invoiceBody(2, 150)), 360);
    // The refused texts are an empty text, letters, three decimals, an exponent, a minus sign and
    // a space between thousands. Each one gives an empty optional, not zero.
    for (const char* bad : {"", "abc", "1.234", "1e3", "-5", "1 000"})
        EXPECT_FALSE(vat::cents(QString::fromUtf8(bad))) << bad;
    // A comma is read as the decimal mark: "12,5" becomes 1250 cents.
    EXPECT_EQ(vat::cents(u"12,5"_s), 1250);
    // A double is taken as it stands: 1250.5 becomes 125050 cents.
    EXPECT_EQ(vat::cents(1250.5), 125050);
}

TEST(FinanceRows, QueuedCreationsGiveTheirProvisionalRows)
{
    // Five queued items of five kinds. Each row builder below must keep only its own kind, and the
    // caisse item is there to be ignored by the row builders.
    const QList<OutboxItem> items = {
        test::outboxItem(
            u"expense.create"_s, u"/agency/expenses.php"_s,
            {{u"category"_s, u"lavage"_s}, {u"amount"_s, u"1250.50"_s}, {u"expense_date"_s, u"2026-03-04"_s}}),
        test::outboxItem(u"expense.create"_s, u"/agency/expenses.php"_s,
                         {{u"category"_s, u"peage"_s}, {u"amount"_s, u"300"_s}}),
        test::outboxItem(u"facture_out.create"_s, u"/agency/factures_out.php"_s, invoiceBody(2, 150)),
        test::outboxItem(
            u"facture_in.create"_s, u"/agency/factures_in.php"_s,
            {{u"fournisseur_name"_s, u"Garage"_s}, {u"categorie"_s, u"taxes"_s}, {u"montant"_s, u" 840 "_s}}),
        test::outboxItem(u"caisse.create"_s, u"/agency/caisse.php"_s, {{u"montant"_s, 5}}),
    };
    // Only the two expense.create items become expense rows, in queue order.
    const QList<QJsonObject> expenses = pendingExpenseRows(items);
    ASSERT_EQ(expenses.size(), 2);
    // The amount text "1250.50" turns into the JSON number 1250.5, not a string.
    EXPECT_EQ(expenses[0].value(u"amount"_s), QJsonValue(1250.5));
    EXPECT_EQ(expenses[1].value(u"amount"_s), QJsonValue(300));
    // A body without a description still gives the key, as an empty string.
    EXPECT_EQ(expenses[1].value(u"description"_s).toString(), QString());
    // A provisional row carries no id until the server has assigned one.
    EXPECT_FALSE(expenses[0].contains(u"id"_s));

    const QList<QJsonObject> customer = pendingCustomerInvoiceRows(items);
    ASSERT_EQ(customer.size(), 1);
    // The customer invoice shows "BROUILLON" as its number. Its TTC is the 360 worked out in the
    // MoneyRules test.
    EXPECT_EQ(customer[0].value(u"numero"_s).toString(), u"BROUILLON"_s);
    EXPECT_EQ(customer[0].value(u"montant_ttc"_s).toDouble(), 360);

    const QList<QJsonObject> supplier = pendingSupplierInvoiceRows(items);
    ASSERT_EQ(supplier.size(), 1);
    // The supplier amount " 840 " is trimmed and becomes the number 840.
    EXPECT_EQ(supplier[0].value(u"montant"_s), QJsonValue(840));
    // labelOf gives a known category's label. For an unknown key it falls back to the key itself.
    EXPECT_EQ(labelOf(supplierCategories(), u"taxes"_s), u"Taxes & Frais"_s);
    EXPECT_EQ(labelOf(supplierCategories(), u"voyage"_s), u"voyage"_s);

    // Expenses and supplier invoices are cash out, in cash, while queued.
    const QList<QJsonObject> cash = queuedMovements(items);
    // Four of the five items give a movement. Index 2 holds the supplier invoice's 840, so the
    // customer invoice, queued between the expenses and it, gives none.
    ASSERT_EQ(cash.size(), 4);
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(cash[i].value(u"type"_s).toString(), u"sortie"_s);
        EXPECT_EQ(cash[i].value(u"categorie"_s).toString(), u"depense"_s);
        EXPECT_EQ(cash[i].value(u"mode_paiement"_s).toString(), u"especes"_s);
    }
    // The first movement's amount is read from the expense's text "1250.50".
    EXPECT_EQ(cash[0].value(u"montant"_s).toDouble(), 1250.5);
    EXPECT_EQ(cash[2].value(u"montant"_s).toDouble(), 840);
}

TEST(FinanceRows, AQuoteAmountFollowsTheServersRule)
{
    struct Case {
        QJsonObject body;
        double amount;
    };
    // A price per day times days gives the amount, and a given montant overrides it. A missing
    // price or zero days gives 0. Numbers are read as well as texts: 99.99 × 3 is 299.97, compared
    // within a few ULPs by EXPECT_DOUBLE_EQ.
    const Case cases[] = {
        {{{u"price_per_day"_s, u"300"_s}, {u"days"_s, u"4"_s}}, 1200},
        {{{u"montant"_s, u"900"_s}}, 900},
        {{{u"price_per_day"_s, u"300"_s}, {u"days"_s, u"4"_s}, {u"montant"_s, u"1000"_s}}, 1000}, // a given total wins
        {{{u"days"_s, u"4"_s}}, 0},
        {{{u"price_per_day"_s, u"300"_s}, {u"days"_s, u"0"_s}}, 0},
        {{{u"price_per_day"_s, 99.99}, {u"days"_s, 3}}, 299.97},
    };
    // Each case is checked twice: once through quoteAmount directly, and once through the
    // provisional row built from a single queued devis.create.
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(quoteAmount(c.body), c.amount);
        const QList<QJsonObject> rows =
            pendingQuoteRows({test::outboxItem(u"devis.create"_s, u"/agency/devis.php"_s, c.body)});
        ASSERT_EQ(rows.size(), 1);
        // A queued quote has an ellipsis in place of its number and the status en_attente.
        EXPECT_EQ(rows[0].value(u"numero"_s).toString(), u"…"_s);
        EXPECT_EQ(rows[0].value(u"status"_s).toString(), u"en_attente"_s);
        EXPECT_DOUBLE_EQ(rows[0].value(u"montant"_s).toDouble(), c.amount);
    }
    // A known quote status maps to a French label and a tone. An unknown one, "signe", comes back
    // as itself with the warning tone.
    EXPECT_EQ(quoteStatus(u"accepte"_s), std::make_pair(u"Accepté"_s, Tone::success));
    EXPECT_EQ(quoteStatus(u"signe"_s), std::make_pair(u"signe"_s, Tone::warning));
    EXPECT_EQ(rentalInvoiceStatus(u"partiel"_s), std::make_pair(u"Partielle"_s, Tone::warning));
    // An empty rental invoice status reads as unpaid, with the danger tone.
    EXPECT_EQ(rentalInvoiceStatus(QString()), std::make_pair(u"Non payée"_s, Tone::danger));
}

TEST(FinanceRows, AQueuedDeletionMarksOnlyItsRow)
{
    // Id 120 checks that the path's "id=12" is not matched as a prefix. The text "7" checks that a
    // text id is compared like a number.
    const QList<QJsonObject> rows = {{{u"id"_s, 12}}, {{u"id"_s, 120}}, {{u"id"_s, u"7"_s}}};
    const QList<OutboxItem> items = {
        test::outboxItem(u"expense.delete"_s, u"/agency/expenses.php?id=12"_s, {}),
        test::outboxItem(u"devis.delete"_s, u"/agency/devis.php?id=7"_s, {}),
    };
    // Only deletions of the given kind count: the queued devis.delete for id 7 leaves row 7
    // unmarked.
    const QList<QJsonObject> marked = markQueuedDeletions(rows, items, u"expense.delete"_s);
    EXPECT_TRUE(isQueued(marked[0]));
    EXPECT_FALSE(isQueued(marked[1]));
    EXPECT_FALSE(isQueued(marked[2])); // another kind's deletion
}
