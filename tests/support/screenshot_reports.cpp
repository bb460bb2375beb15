// The reports page of a small agency for the current month, each view from its
// offline copy (the screenshot program reaches no server).
#include <QDir>
#include <QLabel>

#include "app_scope.h"
#include "core/outbox.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/store.h"
#include "screenshots.h"
#include "services.h"
#include "recording_platform.h"
#include "ui/export/exports.h"
#include "ui/screens/reports/reports_screen.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

using namespace quillmar;

namespace {

// The canned summary for the reports cache. Its totals agree with each other: solde 35490.25 is
// total_entree 48250.5 minus total_sortie 12760.25, and the three sortie categories add up to
// 12760.25.
const char* kSummary = R"json({"month":"2025-06","period_label":"01/06/2025 – 30/06/2025",
 "caisse":{"total_entree":48250.5,"total_sortie":12760.25,"solde":35490.25,"by_categorie":[
  {"categorie":"Paiement client","type":"(entrée)","total":46150.5},{"categorie":"Autre","type":"(entrée)","total":2100},
  {"categorie":"Dépense","type":"(sortie)","total":6560.25},{"categorie":"Salaire","type":"(sortie)","total":4200},
  {"categorie":"Restitution de caution","type":"(sortie)","total":2000}]},
 "reservations":{"count":23,"revenue":51300}})json";

// Purchase journal answer whose totals are the sums of its lines. For example, ht 5134 = 500 +
// 700.46 + 250 + 3683.54. The one line with tva_deductible 0 (tva 50) is why tva 1026.8 exceeds
// tva_deductible 976.8.
const char* kPurchases = R"json({"type":"achats","month":"2025-06","period_label":"01/06/2025 – 30/06/2025","lines":[
 {"date":"2025-06-02","numero_piece":"DEP-41","compte":"6125","libelle":"Plein gasoil Dacia Duster","montant_ht":500,"tva":100,"tva_deductible":100,"montant_ttc":600,"source":{"table":"expenses","id":41}},
 {"date":"2025-06-05","numero_piece":"FF-2025-00012","compte":"6133","libelle":"Garage Al Amal — Plaquettes","montant_ht":700.46,"tva":140.09,"tva_deductible":140.09,"montant_ttc":840.55,"source":{"table":"factures_in","id":12}},
 {"date":"2025-06-09","numero_piece":"DEP-44","compte":"6167","libelle":"Amende stationnement","montant_ht":250,"tva":50,"tva_deductible":0,"montant_ttc":300,"source":{"table":"expenses","id":44}},
 {"date":"2025-06-14","numero_piece":"DEP-47","compte":"6134","libelle":"Assurance flotte — juin","montant_ht":3683.54,"tva":736.71,"tva_deductible":736.71,"montant_ttc":4420.25,"source":{"table":"expenses","id":47}}],
 "totals":{"ht":5134,"tva":1026.8,"tva_deductible":976.8,"ttc":6160.8}})json";

// Sales journal answer: ht 1925 + 166.67 + 1250 = 3341.67, and ttc 2310 + 200 + 1500 = 4010.
const char* kSales = R"json({"type":"ventes","month":"2025-06","period_label":"01/06/2025 – 30/06/2025","lines":[
 {"date":"2025-06-01","numero_piece":"CT-2025-00052","compte":"7124","libelle":"Paiement au retour — contrat CT-2025-00052","montant_ht":1925,"tva":385,"montant_ttc":2310,"mode_paiement":"virement","source":{"table":"cash_movements","id":36}},
 {"date":"2025-06-03","numero_piece":"ENC-37","compte":"7124","libelle":"Frais de lavage","montant_ht":166.67,"tva":33.33,"montant_ttc":200,"mode_paiement":"especes","source":{"table":"cash_movements","id":37}},
 {"date":"2025-06-10","numero_piece":"CT-2025-00057","compte":"7124","libelle":"Avance à la signature — contrat CT-2025-00057","montant_ht":1250,"tva":250,"montant_ttc":1500,"mode_paiement":"carte","source":{"table":"cash_movements","id":39}}],
 "totals":{"ht":3341.67,"tva":668.33,"ttc":4010}})json";

// VAT answer built from the two journals. tva_non_deductible 50 = 1026.8 − 976.8, and balance
// −308.47 = sales tva 668.33 − deductible 976.8.
const char* kVat = R"json({"type":"tva","month":"2025-06","period_label":"01/06/2025 – 30/06/2025",
 "sales":{"ttc":4010,"ht":3341.67,"tva":668.33},
 "purchases":{"ttc":6160.8,"ht":5134,"tva":1026.8,"tva_non_deductible":50,"tva_deductible":976.8},"balance":-308.47})json";

// Fills the store so that every report view finds a cached body while offline. It runs before the
// page is built.
void seedReports(Services& services)
{
    SqlStore& store = services.store();
    store.kvSet(u"session.access"_s, u"screenshot"_s);
    store.kvSet(u"session.agency"_s, QString::fromUtf8(R"({"id":"7","name":"Atlas Cars Casablanca"})"));
    // Keys use the first day of today's month, so the cache matches whatever month the tool runs
    // in. The JSON bodies still carry their own fixed month.
    const QDate today = QDate::currentDate();
    const QDate month(today.year(), today.month(), 1);
    const std::pair<ReportView, const char*> answers[] = {{ReportView::summary, kSummary},
                                                          {ReportView::purchases, kPurchases},
                                                          {ReportView::sales, kSales},
                                                          {ReportView::vat, kVat}};
    // Each view gets its own cache entry under the key that Repo derives from that view's endpoint
    // for this month.
    for (const auto& [view, json] : answers) {
        const QString key = Repo::objectKey(reportEndpoint(view, month));
        store.cachePut(key, QString::fromUtf8(json));
        // Forces a fixed fetch time so the age of the offline copy looks the same on every run.
        // The QDateTime is local and converted to UTC before formatting.
        store.exec(u"UPDATE cache SET fetched_at = ? WHERE k = ?"_s,
                   {isoUtc(QDateTime(QDate(2025, 6, 12), QTime(8, 30)).toUTC()), key});
    }
    // Marks the session offline and then notifies. The cache is already filled by then, so
    // observers see an offline session with data ready.
    services.session().markOnline(false);
    services.session().notify();
}

// Instantiated once per ReportView, which gives each registration below its own page factory that
// opens the screen on that view.
template <ReportView View>
QWidget* reportsPage(QWidget* parent)
{
    auto* screen = new ReportsScreen(AppScope::of(parent), parent);
    screen->setView(View);
    return screen;
}

// Readiness test. It is false if the page is not a ReportsScreen, and true only once its results
// view has left loading for the content state.
bool showsContent(QWidget* page)
{
    auto* screen = qobject_cast<ReportsScreen*>(page);
    return screen && screen->results()->state() == CachedObjectView::State::content;
}

} // namespace

QUILLMAR_SCREENSHOT("reports-summary", reportsPage<ReportView::summary>, seedReports, false, showsContent);
QUILLMAR_SCREENSHOT("reports-purchases", reportsPage<ReportView::purchases>, seedReports, false, showsContent);
QUILLMAR_SCREENSHOT("reports-sales", reportsPage<ReportView::sales>, seedReports, false, showsContent);
QUILLMAR_SCREENSHOT("reports-vat", reportsPage<ReportView::vat>, seedReports, false, showsContent);

namespace {

/// The purchase journal exported to CSV: its notice is on screen. The file is
/// written to a folder of the temporary folder, and not opened.
void seedExport(Services& services)
{
    // Static, so the platform object handed to setCurrent stays alive after this function returns
    // and for the rest of the run. It wraps whichever platform was current at first call.
    static test::RecordingPlatform platform{Platform::current()};
    Platform::setCurrent(&platform);
    // The CSV goes under the system temp folder instead of a user folder.
    exports::setFolder(QDir::temp().filePath(u"Documents"_s));
    seedReports(services);
}

// Readiness test in two phases. The first poll that sees content clicks CSV and returns false;
// later polls succeed once a visible "snack" notice exists in the window.
bool exported(QWidget* page)
{
    auto* screen = qobject_cast<ReportsScreen*>(page);
    if (!showsContent(page))
        return false;
    // A dynamic property on the screen remembers the click between polls, so the export is asked
    // for only once per page.
    if (!screen->property("exportAsked").toBool()) {
        screen->setProperty("exportAsked", true);
        screen->csvButton()->click();
        return false;
    }
    const auto notices = page->window()->findChildren<QLabel*>(u"snack"_s);
    // Uses the last snack label, the one added most recently.
    return !notices.isEmpty() && notices.last()->isVisible();
}

} // namespace

QUILLMAR_SCREENSHOT("reports-export", reportsPage<ReportView::purchases>, seedExport, false, exported);
