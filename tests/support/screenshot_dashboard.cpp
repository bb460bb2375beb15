// The dashboard of a small agency, shown from its offline copy (the
// screenshot program reaches no server), with the three quick actions.
#include "app_scope.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/store.h"
#include "screenshots.h"
#include "services.h"
#include "ui/screens/dashboard/dashboard_screen.h"
#include "ui/screens/dashboard/quick_actions.h"
#include "ui/widgets/object_view.h"

using namespace Qt::StringLiterals;

using namespace quillmar;

namespace {

// Seeds a signed-in user and agency, plus one cached dashboard object with a negative cash balance
// and three expiring documents of different kinds.
void seedDashboard(Services& services)
{
    SqlStore& store = services.store();
    store.kvSet(u"session.access"_s, u"screenshot"_s);
    store.kvSet(u"session.user"_s, QString::fromUtf8(R"({"first_name":"Samira","last_name":"Bennani"})"));
    store.kvSet(u"session.agency"_s, QString::fromUtf8(R"({"id":"7","name":"Atlas Cars Casablanca"})"));
    store.cachePut(Repo::objectKey(u"/agency/dashboard.php"_s), QString::fromUtf8(R"json({
        "pickups_today": 3, "returns_today": 2, "reservations_pending": 4, "caisse_balance": -1250.75,
        "cars_available": 7, "cars_total": 14, "cars_rented": 5, "cars_maintenance": 2,
        "revenue_this_month": 48250.5,
        "expiring_documents": [
            {"car_label": "Dacia Logan (45120-A-6)", "doc": "insurance", "expires": "2025-06-09"},
            {"car_label": "Renault Clio 5 (38211-B-1)", "doc": "carte_grise", "expires": "2025-06-18"},
            {"car_label": "Peugeot 208 (77302-D-6)", "doc": "technical_inspection", "expires": "2025-07-02"}
        ]})json"));
    // Replaces every quick action's creation with a function that does nothing, so triggering one
    // during the run opens nothing.
    for (const QuickAction& action : creations::allQuickActions())
        creations::setCreation(action.creation, [](QWidget*) {});
    services.session().markOnline(false);
    services.session().notify();
}

// Ready once the dashboard's view shows content. It stays false while the view is in any other
// state, or if the page is not a DashboardScreen.
bool showsContent(QWidget* page)
{
    auto* screen = qobject_cast<DashboardScreen*>(page);
    return screen && screen->view()->state() == CachedObjectView::State::content;
}

} // namespace

// Both dashboard shots use the same seed and check. The narrow one also passes a 900 by 820 size.
QUILLMAR_SCREENSHOT(
    "dashboard", [](QWidget* parent) -> QWidget* { return new DashboardScreen(AppScope::of(parent), parent); },
    seedDashboard, false, showsContent);
// Narrow: the key figures go to two columns.
QUILLMAR_SCREENSHOT(
    "dashboard-narrow", [](QWidget* parent) -> QWidget* { return new DashboardScreen(AppScope::of(parent), parent); },
    seedDashboard, false, showsContent, QSize(900, 820));
