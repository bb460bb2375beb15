/*
 * Builds the single table of shell pages. Each entry pairs a PageId with its French sidebar label,
 * an icon name, a sidebar section and a factory that constructs the page's screen from the shared
 * services. placedById moves every entry to the index its id converts to, so the table's order
 * follows the enum rather than the order written. It stops the program on an out-of-range or
 * repeated id. Feature registration runs while this file's namespace-scope statics are
 * initialised.
 */
#include "ui/pages.h"

#include "ui/features.h"
#include "ui/screens/calendar/calendar_screen.h"
#include "ui/screens/cars/cars_screen.h"
#include "ui/screens/cash/cash_register_screen.h"
#include "ui/screens/contracts/contracts_screen.h"
#include "ui/screens/dashboard/dashboard_screen.h"
#include "ui/screens/reports/reports_screen.h"
#include "ui/screens/finance/expenses_screen.h"
#include "ui/screens/finance/invoices_screen.h"
#include "ui/screens/finance/quotes_screen.h"
#include "ui/screens/customers/customers_screen.h"
#include "ui/screens/fines/fines_screen.h"
#include "ui/screens/reservations/reservations_screen.h"
#include "ui/screens/gps/gps_screen.h"
#include "ui/screens/admin/admin_screen.h"
#include "ui/screens/management/management_screen.h"
#include "ui/screens/sync_screen.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

// Turns a screen type into a PageFactory. The lambda captures nothing and constructs a new Screen
// from the services and parent on each call, so every listed screen needs a (Services&, QWidget*)
// constructor.
template <typename Screen>
PageFactory screen()
{
    return [](Services& services, QWidget* parent) -> QWidget* { return new Screen(services, parent); };
}

/// What the features offer each other is registered once, as the program
/// loads: before any page is made and before any queued operation is counted.
[[maybe_unused]] const bool kFeaturesRegistered = (registerFeatures(), true);

/// The entries, each at the index of its page: the table cannot drift from
/// `PageId`'s order. A page missing or given twice stops the program at once.
QList<PageEntry> placedById(std::initializer_list<PageEntry> entries)
{
    // Sized to the number of entries given, with every slot default-built. An empty label marks a
    // slot that is not filled yet.
    QList<PageEntry> table(qsizetype(entries.size()));
    for (const PageEntry& entry : entries) {
        const int at = pageIndex(entry.id);
        // An index past the end means an id beyond the entries given. With the 17 PageId values
        // but only 16 entries, the table has 16 slots and sync, at index 16, falls outside. A
        // non-empty label already in the slot means the same id came twice.
        if (at < 0 || at >= table.size() || !table[at].label.isEmpty())
            qFatal("Page table: page %d missing or declared twice", at);
        // The entry is copied into its slot, factory included.
        table[at] = entry;
    }
    return table;
}

} // namespace

const QList<PageEntry>& pages()
{
    // Built on first call. The order written here need not match PageId, because each entry is
    // moved to pageIndex(id). Only sync sits in the footer section.
    static const QList<PageEntry> table = placedById({
        {PageId::dashboard, u"Tableau de bord"_s, u"layout-dashboard"_s, NavSection::business,
         screen<DashboardScreen>()},
        {PageId::reservations, u"Réservations"_s, u"calendar-check"_s, NavSection::business, screen<ReservationsScreen>()},
        {PageId::bookingRequests, u"Demandes en ligne"_s, u"mail-warning"_s, NavSection::business,
         screen<BookingRequestsScreen>()},
        {PageId::contracts, u"Contrats"_s, u"file-text"_s, NavSection::business, screen<ContractsScreen>()},
        {PageId::fines, u"Amendes"_s, u"siren"_s, NavSection::business, screen<FinesScreen>()},
        {PageId::cars, u"Voitures"_s, u"car"_s, NavSection::business, screen<CarsScreen>()},
        {PageId::customers, u"Clients"_s, u"users"_s, NavSection::business, screen<CustomersScreen>()},
        {PageId::cashRegister, u"Caisse"_s, u"wallet"_s, NavSection::business, screen<CashRegisterScreen>()},
        {PageId::expenses, u"Dépenses"_s, u"receipt"_s, NavSection::business, screen<ExpensesScreen>()},
        {PageId::invoices, u"Factures"_s, u"receipt-text"_s, NavSection::business, screen<InvoicesScreen>()},
        {PageId::quotes, u"Devis"_s, u"file-badge"_s, NavSection::business, screen<QuotesScreen>()},
        {PageId::calendar, u"Calendrier"_s, u"calendar-days"_s, NavSection::business, screen<CalendarScreen>()},
        {PageId::reports, u"Rapports"_s, u"chart-column"_s, NavSection::business, screen<ReportsScreen>()},
        {PageId::gps, u"GPS"_s, u"satellite"_s, NavSection::business, screen<GpsScreen>()},
        {PageId::management, u"Gestion"_s, u"sliders-horizontal"_s, NavSection::business, screen<ManagementScreen>()},
        {PageId::administration, u"Administration"_s, u"shield-check"_s, NavSection::business, screen<AdminScreen>()},
        {PageId::sync, u"Synchronisation"_s, u"cloud-upload"_s, NavSection::footer, screen<SyncScreen>()},
    });
    return table;
}

} // namespace quillmar
