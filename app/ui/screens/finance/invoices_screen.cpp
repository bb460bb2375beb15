/*
 * Builds the invoices page: a segmented selector of three tabs above one data list, which is
 * rebuilt whenever the tab changes. The constructor lays out the selector and connects its changed
 * signal to showTab. showTab swaps the current list for the one makeList configures for that tab.
 * makeList fills a DataListConfig with the tab's endpoint, search text and columns. For the
 * customer and supplier tabs it also adds the provisional rows of queued creations and marks rows
 * whose deletion is queued; the rental tab only reads rows and opens their PDFs.
 */
#include "ui/screens/finance/invoices_screen.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/pdf_service.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/launch.h"
#include "ui/screens/finance/finance_actions.h"
#include "ui/screens/finance/finance_rows.h"
#include "ui/screens/list/data_list.h"
#include "ui/widgets/segmented.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

/// The search text of a row: the values of `keys` joined by spaces.
std::function<QString(const QJsonObject&)> searchOf(std::initializer_list<const char*> keys)
{
    // The initializer_list's backing array ends with this call, so the keys are copied into a list
    // that the returned lambda owns.
    const QList<const char*> list(keys);
    return [list](const QJsonObject& row) {
        QStringList parts;
        for (const char* key : list)
            parts << textOf(row, key);
        // Example: keys numero and client_name on a row holding "F-12" and "Ali" give "F-12 Ali".
        return parts.join(QLatin1Char(' '));
    };
}

} // namespace

InvoicesScreen::InvoicesScreen(Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(u"invoicesScreen"_s);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(24, 16, 24, 0); // the tabs on the pages' grid (GPS, reports)
    m_selector =
        new SegmentedSelector({u"Factures de location"_s, u"Factures clients"_s, u"Factures fournisseurs"_s}, 0, this);
    m_selector->setObjectName(u"invoiceTabs"_s);
    top->addWidget(m_selector);
    top->addStretch(1);
    m_layout->addLayout(top);
    // Picking a segment and calling showTab directly go through the same code.
    connect(m_selector, &SegmentedSelector::changed, this, &InvoicesScreen::showTab);
    // The page opens on the rental invoices tab.
    showTab(0);
}

void InvoicesScreen::showTab(int tab)
{
    // Choosing the tab already shown keeps its list as it is instead of rebuilding it.
    if (tab == m_tab)
        return;
    m_tab = tab;
    // Keeps the selector in step when showTab is called directly rather than from the selector.
    m_selector->setCurrent(tab);
    // The old list is deleted once control returns to the event loop, not at once; the new list
    // takes the remaining height with stretch 1.
    if (m_list)
        m_list->deleteLater();
    m_list = makeList(tab);
    m_layout->addWidget(m_list, 1);
}

DataListScreen* InvoicesScreen::makeList(int tab)
{
    DataListConfig c;
    if (tab == 0) {
        c.id = u"rental"_s;
        c.path = u"/agency/invoices.php"_s;
        c.emptyText = u"Aucune facture de location"_s;
        c.emptyIcon = u"receipt"_s;
        c.countNoun = u"factures"_s;
        c.searchText = searchOf({"invoice_number", "customer_name", "car", "status"});
        // A guarded pointer, so a PDF button clicked after the screen is gone does nothing.
        QPointer<InvoicesScreen> self(this);
        c.columns = {
            strongCol(u"Facture"_s, 2, "invoice_number",
                      [](const QJsonObject& row) { return frDate(textOf(row, "invoice_date")); }),
            textCol(u"Client"_s, 3, "customer_name"),
            textCol(u"Voiture"_s, 3, "car"),
            moneyCol(u"Total"_s, 2, "total_amount"),
            moneyCol(u"Payé"_s, 2, "paid_amount"),
            {u"Statut"_s, 2,
             [](const QJsonObject& row) {
                 const auto [label, tone] = rentalInvoiceStatus(textOf(row, "status"));
                 return pillCell(label, tone);
             }},
            {u"PDF"_s, 1,
             [self](const QJsonObject& row) {
                 // The id goes through qint64 so it prints as plain digits; as a double, 1234567
                 // would print as 1.23457e+06.
                 const QString id = QString::number(qint64(numberOf(row.value(u"id"_s))));
                 return buttonsCell({{u"file-text"_s, u"Ouvrir en PDF"_s, AppTheme::primary, [self, id] {
                                          if (self)
                                              launch(self, openServerPdf(self, self->m_services.pdfService(),
                                                                         self->m_services.pdfService().invoice(id)));
                                      }}});
             }},
        };
    } else if (tab == 1) {
        c.id = u"free"_s;
        c.path = u"/agency/factures_out.php"_s;
        c.emptyText = u"Aucune facture client"_s;
        c.emptyIcon = u"file-text"_s;
        c.countNoun = u"factures"_s;
        c.searchText = searchOf({"numero", "client_name", "client_ice"});
        // Queued "facture_out.create" operations show as provisional rows, and rows whose
        // "facture_out.delete" is queued are marked.
        c.pendingRows = pendingCustomerInvoiceRows;
        c.mergePending = [](const QList<QJsonObject>& rows, const QList<OutboxItem>& items) {
            return markQueuedDeletions(rows, items, u"facture_out.delete"_s);
        };
        c.actions = newRecordButton(this, "Nouvelle facture", "newCustomerInvoiceButton", customerInvoiceCreateOp());
        c.columns = {
            strongCol(u"Numéro"_s, 2, "numero",
                      [](const QJsonObject& row) { return frDate(textOf(row, "date_facture")); }),
            strongCol(u"Client"_s, 4, "client_name", "client_ice"),
            moneyCol(u"Total TTC"_s, 2, "montant_ttc", Emphasis::strong),
            {QString(), 1,
             [this](const QJsonObject& row) { return deletableRowMenu(this, row, customerInvoiceDeletion); }},
        };
    } else {
        c.id = u"supplier"_s;
        c.path = u"/agency/factures_in.php"_s;
        c.emptyText = u"Aucune facture fournisseur"_s;
        c.emptyIcon = u"package"_s;
        c.countNoun = u"factures"_s;
        c.searchText = searchOf({"numero", "fournisseur_name", "categorie", "description"});
        // The same two hooks as the customer tab, keyed on the supplier invoice operations.
        c.pendingRows = pendingSupplierInvoiceRows;
        c.mergePending = [](const QList<QJsonObject>& rows, const QList<OutboxItem>& items) {
            return markQueuedDeletions(rows, items, u"facture_in.delete"_s);
        };
        c.actions = newRecordButton(this, "Nouvelle facture fournisseur", "newSupplierInvoiceButton",
                                    supplierInvoiceCreateOp());
        c.columns = {
            strongCol(u"Fournisseur"_s, 4, "fournisseur_name", "description"),
            dateCol(u"Date"_s, 2, "date_facture"),
            textCol(u"Catégorie"_s, 2,
                    [](const QJsonObject& row) { return labelOf(supplierCategories(), textOf(row, "categorie")); }),
            moneyCol(u"Montant"_s, 2, "montant", Emphasis::strong),
            {QString(), 1,
             [this](const QJsonObject& row) { return deletableRowMenu(this, row, supplierInvoiceDeletion); }},
        };
    }
    // The config is moved in; the list gets the services by pointer and this screen as its parent.
    return new DataListScreen(std::move(c), &m_services, this);
}

} // namespace quillmar
