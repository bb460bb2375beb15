#include "ui/pages.h"

#include "ui/screens/cash/cash_register_screen.h"
#include "ui/screens/contracts/contracts_screen.h"
#include "ui/screens/dashboard/dashboard_screen.h"
#include "ui/screens/reports/reports_screen.h"
#include "ui/screens/finance/expenses_screen.h"
#include "ui/screens/finance/invoices_screen.h"
#include "ui/screens/finance/quotes_screen.h"
#include "ui/screens/sync_screen.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

template <typename Screen>
PageFactory screen()
{
    return [](Services& services, QWidget* parent) -> QWidget* { return new Screen(services, parent); };
}

} // namespace

const QList<PageEntry>& pages()
{
    static const QList<PageEntry> table = {
        {PageId::dashboard, u"Tableau de bord"_s, u"layout-dashboard"_s, NavSection::business, screen<DashboardScreen>()},
        {PageId::reservations, u"Réservations"_s, u"calendar-check"_s},
        {PageId::bookingRequests, u"Demandes en ligne"_s, u"mail-warning"_s},
        {PageId::contracts, u"Contrats"_s, u"file-text"_s, NavSection::business, screen<ContractsScreen>()},
        {PageId::cars, u"Voitures"_s, u"car"_s},
        {PageId::customers, u"Clients"_s, u"users"_s},
        {PageId::cashRegister, u"Caisse"_s, u"wallet"_s, NavSection::business, screen<CashRegisterScreen>()},
        {PageId::expenses, u"Dépenses"_s, u"receipt"_s, NavSection::business, screen<ExpensesScreen>()},
        {PageId::invoices, u"Factures"_s, u"receipt-text"_s, NavSection::business, screen<InvoicesScreen>()},
        {PageId::quotes, u"Devis"_s, u"file-badge"_s, NavSection::business, screen<QuotesScreen>()},
        {PageId::calendar, u"Calendrier"_s, u"calendar-days"_s},
        {PageId::reports, u"Rapports"_s, u"chart-column"_s, NavSection::business, screen<ReportsScreen>()},
        {PageId::gps, u"GPS"_s, u"satellite"_s},
        {PageId::management, u"Gestion"_s, u"sliders-horizontal"_s},
        {PageId::administration, u"Administration"_s, u"shield-check"_s},
        {PageId::sync, u"Synchronisation"_s, u"cloud-upload"_s, NavSection::footer, screen<SyncScreen>()},
    };
    return table;
}

} // namespace quillmar
