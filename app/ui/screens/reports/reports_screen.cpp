/*
 * Builds the "Rapports" page: a wrapping header (view selector, month with chevrons, cached-copy
 * pill, export buttons) above a CachedObjectView that renders each answer. setView and setMonth
 * change the state and call read(), which updates the title, gives the results view a new read
 * closure and refreshes the pill. The builder lambda switches on m_view at render time. showStamp
 * runs on every state change of the results view. The two exports are coroutines started through
 * launch; they copy the state they need before awaiting and check a QPointer afterwards.
 */
#include "ui/screens/reports/reports_screen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/failure.h"
#include "core/ordered_json.h"
#include "core/platform/platform.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/screens/list/data_list.h"
#include "ui/screens/reports/report_export.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/segmented.h"
#include "ui/widgets/text.h"
#include "ui/widgets/tile_grid.h"

using namespace Qt::StringLiterals;

namespace quillmar {

// The month always starts on day 1. The constructor ends with read(), so the current month loads
// at once.
ReportsScreen::ReportsScreen(Services& services, QWidget* parent)
    : QWidget(parent),
      m_services(&services),
      m_month(QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1))
{
    setObjectName(u"reportsScreen"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);

    // Header: the views, then the month between its two chevrons; wraps when narrow.
    auto* header = new FlowRow(12, this);
    header->setObjectName(u"reportsHeader"_s);
    // The labels' order must match the ReportView values, because the selector's index is cast
    // straight to ReportView.
    m_selector =
        new SegmentedSelector({u"Résumé"_s, u"Journal des achats"_s, u"Journal des ventes"_s, u"TVA"_s}, 0, header);
    m_selector->setObjectName(u"reportView"_s);
    header->addItem(m_selector);
    auto* monthBox = new QWidget(header);
    auto* monthRow = new QHBoxLayout(monthBox);
    monthRow->setContentsMargins(0, 0, 0, 0);
    monthRow->setSpacing(6);
    m_previous = new IconButton(u"chevron-left"_s, u"Mois précédent"_s, monthBox);
    m_previous->setObjectName(u"previousMonth"_s);
    m_title = new Text(QString(), monthBox);
    m_title->setObjectName(u"monthTitle"_s);
    m_title->setPixelSize(24, QFont::Bold); // 18 pt
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setMinimumWidth(180);
    m_next = new IconButton(u"chevron-right"_s, u"Mois suivant"_s, monthBox);
    m_next->setObjectName(u"nextMonth"_s);
    monthRow->addWidget(m_previous);
    monthRow->addWidget(m_title);
    monthRow->addWidget(m_next);
    header->addItem(monthBox);
    // Hidden until showStamp finds content that came from the cache.
    m_copy = new Pill(QString(), Tone::warning, u"cloud-off"_s, false, header);
    m_copy->setObjectName(u"copyPill"_s);
    header->addItem(m_copy);
    m_copy->hide();
    // Exports of the view shown, and the month's folder for the accountant.
    auto* exportBox = new QWidget(header);
    exportBox->setObjectName(u"reportExports"_s);
    auto* exportRow = new QHBoxLayout(exportBox);
    exportRow->setContentsMargins(0, 0, 0, 0);
    exportRow->setSpacing(8);
    m_csv = new Button(u"CSV"_s, u"table"_s, exportBox);
    m_csv->setObjectName(u"exportCsv"_s);
    m_csv->setToolTip(quillmar::tr(u"Exporter la vue en CSV"_s));
    m_pdf = new Button(u"PDF"_s, u"file-text"_s, exportBox);
    m_pdf->setObjectName(u"exportPdf"_s);
    m_pdf->setToolTip(quillmar::tr(u"Exporter la vue en PDF"_s));
    m_folder = new Button(u"Dossier du mois"_s, u"folder-down"_s, exportBox);
    m_folder->setObjectName(u"monthFolder"_s);
    m_folder->setToolTip(quillmar::tr(u"Résumé, journaux, TVA et caisse du mois dans un dossier"_s));
    for (Button* button : {m_csv, m_pdf, m_folder}) {
        button->setSecondary(true);
        exportRow->addWidget(button);
    }
    // Each click hands the coroutine to launch. The screen does not await it.
    connect(m_csv, &QPushButton::clicked, this, [this] { launch(this, exportView(exports::Format::csv)); });
    connect(m_pdf, &QPushButton::clicked, this, [this] { launch(this, exportView(exports::Format::pdf)); });
    connect(m_folder, &QPushButton::clicked, this, [this] { launch(this, exportMonth()); });
    header->addItem(exportBox);
    header->relayout();
    column->addWidget(header);

    m_results = new CachedObjectView(
        services, CachedObjectView::Read(),
        [this](const LoadedObject& loaded, QWidget* parent) -> QWidget* {
            // If the text does not parse as an object, the builders get a default OrderedJson.
            const OrderedJson answer = OrderedJson::parseObject(loaded.text).value_or(OrderedJson());
            switch (m_view) {
            case ReportView::summary:
                return summaryView(answer, parent);
            case ReportView::vat:
                return vatView(answer, parent);
            // Covers both journals, which share journalView.
            default:
                return journalView(answer, parent);
            }
        },
        this);
    m_results->setObjectName(u"reportResults"_s);
    // Offline without a copy, like any failure: "Chargement impossible" and the failure's text.
    m_results->setOfflineState(u"cloud-off"_s, u"Chargement impossible"_s, QString());
    column->addWidget(m_results, 1);
    // The pill follows the loaded content, so it is refreshed whenever the view's state changes.
    connect(m_results, &CachedObjectView::stateChanged, this, [this] { showStamp(); });

    // The index is cast directly, which relies on the selector's label order.
    connect(m_selector, &SegmentedSelector::changed, this, [this](int index) { setView(ReportView(index)); });
    // Stepping from day 1 keeps day 1, and there is no limit in either direction.
    connect(m_previous, &QAbstractButton::clicked, this, [this] { setMonth(m_month.addMonths(-1)); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { setMonth(m_month.addMonths(1)); });
    pointChevrons();
    read();
}

void ReportsScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The icons are set again when the layout direction changes.
    if (event->type() == QEvent::LayoutDirectionChange)
        pointChevrons();
}

void ReportsScreen::pointChevrons()
{
    // Previous points back in reading order (the icons mirror right to left).
    m_previous->setIcon(icon(u"chevron-left"_s, AppTheme::text));
    m_next->setIcon(icon(u"chevron-right"_s, AppTheme::text));
}

void ReportsScreen::setView(ReportView view)
{
    m_view = view;
    // The selector is updated as well, so a call from code shows the same view that is selected.
    m_selector->setCurrent(int(view));
    read();
}

void ReportsScreen::setMonth(const QDate& month)
{
    // Any day of a month gives that month's first day: 17 March 2024 gives 1 March 2024.
    m_month = QDate(month.year(), month.month(), 1);
    read();
}

void ReportsScreen::read()
{
    m_title->setVerbatim(monthTitle(m_month));
    const QString path = reportEndpoint(m_view, m_month);
    Repo* repo = &m_services->repo();
    // The repo pointer and the path are captured by value, so the closure keeps this view and
    // month even if m_view or m_month change later.
    m_results->setRead([repo, path] { return repo->objectInOrder(path); });
    // setRead may change the view's state, so the pill is checked again.
    showStamp();
}

void ReportsScreen::showStamp()
{
    const auto& loaded = m_results->loaded();
    // The pill shows only when the view has content, has a loaded answer and that answer came from
    // the cache.
    const bool copy = m_results->state() == CachedObjectView::State::content && loaded && loaded->fromCache;
    if (copy)
        m_copy->setFr(trf(u"Copie du {0}"_s, {bidi(DataListScreen::stamp(loaded->loadedAt))}));
    m_copy->setVisible(copy);
    // Showing or hiding the pill changes the header's width, so the flow row lays its items out
    // again.
    if (auto* header = qobject_cast<FlowRow*>(m_copy->parentWidget()))
        header->relayout();
}

QCoro::Task<> ReportsScreen::exportView(exports::Format format)
{
    const auto& loaded = m_results->loaded();
    // Nothing is exported while the view is loading, empty or failed, or before anything has
    // loaded.
    if (m_results->state() != CachedObjectView::State::content || !loaded) {
        snack(this, u"Rien à exporter : attendez l'affichage de la vue."_s, false);
        co_return;
    }
    // The view, month, answer and note are copied before the await, so changing the view or month
    // while the heading loads does not change the export.
    const ReportView view = m_view;
    const QDate month = m_month;
    const OrderedJson answer = OrderedJson::parseObject(loaded->text).value_or(OrderedJson());
    const QString note = exports::copyNote(loaded->fromCache, loaded->loadedAt);
    QPointer<ReportsScreen> self(this);
    const QStringList heading = co_await exports::agencyHeading(*m_services);
    // The screen may have been destroyed during the await. If so, nothing is saved.
    if (!self)
        co_return;
    exports::save(this, reportDocument(view, month, answer, heading, note), format, reportFileStem(view, month));
}

QCoro::Task<> ReportsScreen::exportMonth()
{
    // The disabled button blocks a second run while one is in progress.
    if (!m_folder->isEnabled())
        co_return;
    QPointer<ReportsScreen> self(this);
    // The button has a pointer of its own, so it is restored only if it still exists.
    QPointer<Button> button(m_folder);
    m_folder->setEnabled(false);
    auto progress = [button](int done, int total) {
        if (button)
            button->setFr(trf(u"Dossier du mois… {0}/{1}"_s, {done, total}));
    };
    // Shows 0/6 before the first file is written.
    progress(0, 6);
    try {
        const QString folder = co_await writeMonthFolder(*m_services, m_month, exports::folder(), progress);
        if (!self)
            co_return;
        // A failure to open the folder is thrown into the same catch as a failure to write it, so
        // both end in one "Export impossible" message.
        if (!Platform::current().openWithSystem(folder))
            throw Failure(u"Le dossier n'a pas pu être ouvert."_s);
        snack(this, trf(u"Dossier du mois enregistré : {0}"_s, {bidi(folder)}));
    } catch (const Failure& failure) {
        if (self)
            snack(this, trf(u"Export impossible : {0}"_s, {quillmar::tr(failure.message())}), false);
    }
    // The button's label and state are restored after both success and failure.
    if (button) {
        button->setFr(u"Dossier du mois"_s);
        button->setEnabled(true);
    }
}

} // namespace quillmar
