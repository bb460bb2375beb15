/*
 * Shows a configured list of JSON rows as a searchable table screen. DataListScreen reads rows
 * through Repo::list on first show, on each revision change and on refresh or F5, and tags each
 * read with a generation so that only the newest answer is shown. The server rows are combined
 * with the local outbox under the config's rules, filtered by the search text and handed to
 * DataListModel, whose cellAt asks each column's cell function for a ListCell. DataListDelegate
 * paints those cells and marks unsynced rows, and openMenu pops up a row's actions when its menu
 * cell is clicked. Stacked layouts switch between spinner, page and failure, and between table and
 * empty state.
 */
#include "ui/screens/data_list.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>

#include "app_scope.h"
#include "core/failure.h"
#include "core/repo.h"
#include "core/sync.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"

namespace quillmar {

// ---------------------------------------------------------------- cells

std::pair<QString, Tone> statusLabel(const QString& code)
{
    // Matching ignores case because the code is lowered first, and French and English server codes
    // share labels: "Pending" and "en_attente" both give "En attente" in warning tone.
    const QString c = code.toLower();
    if (c == QLatin1String("validee") || c == QLatin1String("confirmee"))
        return {QStringLiteral("Confirmée"), Tone::success};
    if (c == QLatin1String("active"))
        return {QStringLiteral("En cours"), Tone::success};
    if (c == QLatin1String("available"))
        return {QStringLiteral("Disponible"), Tone::success};
    if (c == QLatin1String("en_attente") || c == QLatin1String("pending"))
        return {QStringLiteral("En attente"), Tone::warning};
    if (c == QLatin1String("annulee") || c == QLatin1String("cancelled"))
        return {QStringLiteral("Annulée"), Tone::danger};
    if (c == QLatin1String("terminee") || c == QLatin1String("completed") || c == QLatin1String("closed"))
        return {QStringLiteral("Terminée"), Tone::neutral};
    if (c == QLatin1String("rented"))
        return {QStringLiteral("Louée"), Tone::info};
    if (c == QLatin1String("maintenance"))
        return {QStringLiteral("Maintenance"), Tone::warning};
    // An empty code shows a dash; any other unknown code is returned lowered, so "Reserved"
    // appears as "reserved" in neutral tone.
    if (c.isEmpty())
        return {QStringLiteral("—"), Tone::neutral};
    return {c, Tone::neutral};
}

// Only the pill fields are set; kind tells the model and delegate which fields of the cell to
// read.
ListCell pillCell(const QString& text, Tone tone, const QString& icon, bool dot)
{
    ListCell cell;
    cell.kind = ListCell::Kind::pill;
    cell.pillText = text;
    cell.tone = tone;
    cell.pillIcon = icon;
    cell.pillDot = dot;
    return cell;
}

ListCell statusPill(const QString& code)
{
    const auto [label, tone] = statusLabel(code);
    return pillCell(label, tone);
}

ListCell rowMenu(QList<MenuAction> actions)
{
    ListCell cell;
    cell.kind = ListCell::Kind::menu;
    cell.actions = std::move(actions);
    return cell;
}

// ---------------------------------------------------------------- model

DataListModel::DataListModel(QList<Col> columns, QObject* parent) : QAbstractTableModel(parent), m_columns(std::move(columns)) {}

// A full model reset, so views drop every index they held; no per-row insert or remove signals are
// sent.
void DataListModel::setRows(QList<QJsonObject> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// Gives a default ListCell for an invalid or out-of-range index and for a column without a cell
// function. data(), the delegate and openMenu all go through here, so they agree on what a cell
// holds.
ListCell DataListModel::cellAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    const Col& col = m_columns[index.column()];
    return col.cell ? col.cell(m_rows[index.row()]) : ListCell();
}

int DataListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DataListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// Display and accessible text flatten the cell: a text cell with a sub line gives "main\nsub", a
// pill its translated label, a menu cell the word Actions, and a custom cell nothing. RowRole
// returns the whole JSON row, and PendingRole reads its _pending flag, which is false when absent.
QVariant DataListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QJsonObject& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        const ListCell cell = cellAt(index);
        switch (cell.kind) {
        case ListCell::Kind::text:
            return cell.text.sub ? cell.text.main.text + QLatin1Char('\n') + cell.text.sub->text : cell.text.main.text;
        case ListCell::Kind::pill:
            return bidi(quillmar::tr(cell.pillText));
        case ListCell::Kind::menu:
            return quillmar::tr(QStringLiteral("Actions"));
        case ListCell::Kind::custom:
            return QVariant();
        }
        return {};
    }
    case RowRole:
        return row;
    case PendingRole:
        return row.value(QStringLiteral("_pending")).toBool();
    default:
        return {};
    }
}

// Only horizontal headers have text: the column label, translated and then upper-cased.
QVariant DataListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return quillmar::tr(m_columns[section].label).toUpper();
    return {};
}

// ---------------------------------------------------------------- delegate

namespace {
const QColor kPendingBand(0xFF, 0xF3, 0xD6, 153); // light amber, 60 %
const QColor kHoverBand(0xEE, 0xF2, 0xFF, 128);   // light indigo, 50 %
const QColor kAmber(0x92, 0x60, 0x0A);
constexpr int kCellPadding = 12;
constexpr int kClock = 16;

// A 32-pixel square, vertically centred, placed past the padding from the leading edge. For a cell
// spanning x 100 to 299, left-to-right gives x = 112 and right-to-left gives 299 − 12 − 32 + 1 =
// 256. paint and helpEvent both use it, so the drawn button and its tooltip area match.
QRect menuButtonRect(const QRect& cell, Qt::LayoutDirection dir)
{
    const int size = 32;
    const int x = dir == Qt::RightToLeft ? cell.right() - kCellPadding - size + 1 : cell.left() + kCellPadding;
    return QRect(x, cell.center().y() - size / 2, size, size);
}

// Same placement as the menu button but 16 pixels square, shared by paint and helpEvent so the
// tooltip fires over the drawn clock.
QRect clockRect(const QRect& cell, Qt::LayoutDirection dir)
{
    const int x = dir == Qt::RightToLeft ? cell.right() - kCellPadding - kClock + 1 : cell.left() + kCellPadding;
    return QRect(x, cell.center().y() - kClock / 2, kClock, kClock);
}
} // namespace

// Draws the whole cell itself without the base delegate: background band, optional clock, the cell
// by kind, then a bottom divider. save and restore keep pen, brush and antialiasing changes out of
// the next cell.
void DataListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const DataListModel*>(index.model());
    // Cells from any other model are left unpainted.
    if (!model)
        return;
    const bool pending = index.data(DataListModel::PendingRole).toBool();
    const Qt::LayoutDirection dir = option.direction;
    painter->save();
    // A pending row keeps its amber band even under the mouse; the hover band appears only on
    // synced rows.
    if (pending)
        painter->fillRect(option.rect, kPendingBand);
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, kHoverBand);

    QRect content = option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
    // The clock appears only in the first column. The content rectangle then starts 6 pixels past
    // it, or ends 6 before it in right-to-left, so text never covers the icon.
    if (pending && index.column() == 0) {
        const QRect clock = clockRect(option.rect, dir);
        // Rendered at the device pixel ratio so the icon stays sharp on high-density screens.
        painter->drawPixmap(clock, iconPixmap(QStringLiteral("clock"), kAmber, kClock, painter->device()->devicePixelRatioF()));
        if (dir == Qt::RightToLeft)
            content.setRight(clock.left() - 6);
        else
            content.setLeft(clock.right() + 6);
    }

    const ListCell cell = model->cellAt(index);
    switch (cell.kind) {
    case ListCell::Kind::text:
        cell.text.paint(painter, content, dir);
        break;
    case ListCell::Kind::pill:
        Pill::paint(painter, content, bidi(quillmar::tr(cell.pillText)), cell.tone, cell.pillIcon, cell.pillDot,
                    Pill::pillFont(), dir);
        break;
    case ListCell::Kind::menu: {
        // Placed from the full cell rect, the same rect helpEvent tests, rather than from the
        // content rect.
        const QRect r = menuButtonRect(option.rect, dir);
        if (option.state & QStyle::State_MouseOver) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0xE8, 0xEA, 0xF3));
            painter->drawRoundedRect(r, 10, 10);
        }
        // The 7-pixel inset on each side leaves 32 − 14 = 18 pixels, the size the icon is rendered
        // at.
        painter->drawPixmap(r.adjusted(7, 7, -7, -7),
                            iconPixmap(QStringLiteral("ellipsis-vertical"), AppTheme::text, 18,
                                       painter->device()->devicePixelRatioF()));
        break;
    }
    case ListCell::Kind::custom:
        // A custom cell with no paint function draws nothing but the band and divider.
        if (cell.paint)
            cell.paint(painter, content, dir);
        break;
    }
    painter->setPen(QColor(0xE3, 0xE7, 0xEF));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->restore();
}

// The width is nominal: layoutColumns sets column widths, and row heights are fixed to rowHeight
// on the vertical header.
QSize DataListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(80, rowHeight);
}

// Shows its own tooltips only over something drawn: the clock of a pending row's first cell, and a
// menu cell's button. Any other help event goes to the base delegate.
bool DataListDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        if (index.column() == 0 && index.data(DataListModel::PendingRole).toBool()
            && clockRect(option.rect, option.direction).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), quillmar::tr(QStringLiteral("En attente de synchronisation")), view);
            return true;
        }
        const auto* model = qobject_cast<const DataListModel*>(index.model());
        if (model && model->cellAt(index).kind == ListCell::Kind::menu
            && menuButtonRect(option.rect, option.direction).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), quillmar::tr(QStringLiteral("Actions")), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---------------------------------------------------------------- screen

QString DataListScreen::stamp(const QDateTime& time)
{
    const QDateTime t = time.toLocalTime();
    return t.toString(QStringLiteral("dd/MM")) + QStringLiteral(" à ") + t.toString(QStringLiteral("HH:mm"));
}

// Builds the whole widget tree once. An outer stack holds spinner, page and failure, and inside
// the page a second stack swaps the table for an empty state. The spinner stays until the first
// load answers.
DataListScreen::DataListScreen(DataListConfig config, QWidget* parent) : QWidget(parent), m_config(std::move(config))
{
    setObjectName(QStringLiteral("list_") + m_config.id);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(24, 20, 24, 20);
    m_layout->setSpacing(14);

    auto* statesHost = new QWidget(this);
    m_states = new QStackedLayout(statesHost);
    m_layout->addWidget(statesHost, 1);

    // Waiting for the first result.
    m_spinner = new QWidget(statesHost);
    {
        auto* v = new QVBoxLayout(m_spinner);
        v->addStretch();
        auto* bar = new QProgressBar(m_spinner);
        bar->setObjectName(QStringLiteral("loadingSpinner"));
        // A 0–0 range makes the bar an indeterminate busy indicator.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedWidth(180);
        bar->setAccessibleName(quillmar::tr(QStringLiteral("Chargement…")));
        v->addWidget(bar, 0, Qt::AlignCenter);
        v->addStretch();
    }
    m_states->addWidget(m_spinner);

    // The page with its toolbar and table.
    m_page = new QWidget(statesHost);
    auto* page = new QVBoxLayout(m_page);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(14);
    m_headerSlot = new QWidget(m_page);
    // The header, footer, no-rows and failure holders get an empty layout now, so later code only
    // has to clear and refill it.
    new QVBoxLayout(m_headerSlot);
    m_headerSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_headerSlot->hide();
    page->addWidget(m_headerSlot);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(10);
    m_search = new QLineEdit(m_page);
    m_search->setObjectName(QStringLiteral("searchBox"));
    m_search->setFixedWidth(250);
    m_search->setPlaceholderText(quillmar::tr(QStringLiteral("Rechercher…")));
    m_search->setAccessibleName(quillmar::tr(QStringLiteral("Rechercher…")));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(icon(QStringLiteral("search"), QColor(0x47, 0x55, 0x69)), QLineEdit::LeadingPosition);
    // Each keystroke refilters the rows already loaded; it sends no server request.
    connect(m_search, &QLineEdit::textChanged, this, &DataListScreen::applySearch);
    toolbar->addWidget(m_search);
    // The filter and action factories are optional and may return null, in which case nothing is
    // added.
    if (m_config.filters)
        if (QWidget* f = m_config.filters(m_page))
            toolbar->addWidget(f);
    toolbar->addStretch(1);
    m_count = new Text(QString(), m_page);
    m_count->setObjectName(QStringLiteral("rowCount"));
    m_count->setPixelSize(13, QFont::Bold);
    toolbar->addWidget(m_count);
    m_fresh = new Pill(QStringLiteral("À jour"), Tone::success, QString(), true, m_page);
    m_fresh->setObjectName(QStringLiteral("freshness"));
    toolbar->addWidget(m_fresh);
    m_incomplete = new Pill(QString(), Tone::danger, QStringLiteral("triangle-alert"), false, m_page);
    m_incomplete->setObjectName(QStringLiteral("incomplete"));
    m_incomplete->hide();
    toolbar->addWidget(m_incomplete);
    auto* refresh = new IconButton(QStringLiteral("refresh-cw"), QStringLiteral("Actualiser"), m_page);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(refresh, &QToolButton::clicked, this, &DataListScreen::reload);
    toolbar->addWidget(refresh);
    if (m_config.actions)
        if (QWidget* a = m_config.actions(m_page))
            toolbar->addWidget(a);
    page->addLayout(toolbar);

    m_tableCard = new Card(m_page);
    auto* cardLayout = new QVBoxLayout(m_tableCard);
    cardLayout->setContentsMargins(1, 1, 1, 1);
    auto* tableHost = new QWidget(m_tableCard);
    m_tableStates = new QStackedLayout(tableHost);
    cardLayout->addWidget(tableHost);

    // The model keeps its own copy of the columns, while layoutColumns reads m_config.columns;
    // both start from the same list.
    m_model = new DataListModel(m_config.columns, this);
    m_table = new QTableView(tableHost);
    m_table->setObjectName(QStringLiteral("table"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new DataListDelegate(m_table));
    m_table->setMouseTracking(true);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    // No selection and no editing, so a click has no effect except opening a menu cell's menu.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::StrongFocus);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->hide();
    // Fixed row heights equal to the delegate's rowHeight keep every row the same size.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(DataListDelegate::rowHeight);
    // Fixed sections: only layoutColumns sets widths, and the user can't drag them.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    m_table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background: #F6F7FB; color: #475569; border: none; "
                       "border-bottom: 1px solid #E3E7EF; padding: 10px 12px; font-weight: 700; }"));
    m_table->horizontalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:horizontal { height: 10px; background: #EEF1F7; } "
        "QScrollBar::handle:horizontal { background: #A8B1C4; border-radius: 5px; min-width: 40px; } "
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"));
    m_table->setAccessibleName(quillmar::tr(m_config.countNoun));
    // Every cell click reaches openMenu, which ignores cells that aren't menus.
    connect(m_table, &QTableView::clicked, this, &DataListScreen::openMenu);
    m_tableStates->addWidget(m_table);
    m_noRows = new QWidget(tableHost);
    new QVBoxLayout(m_noRows);
    m_tableStates->addWidget(m_noRows);
    page->addWidget(m_tableCard, 1);

    m_footerSlot = new QWidget(m_page);
    new QVBoxLayout(m_footerSlot);
    m_footerSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_footerSlot->hide();
    page->addWidget(m_footerSlot);
    m_states->addWidget(m_page);

    m_failure = new QWidget(statesHost);
    new QVBoxLayout(m_failure);
    m_states->addWidget(m_failure);
    m_states->setCurrentWidget(m_spinner);

    // Ctrl+F goes to the search box; F5 reads the list again.
    auto* find = new QShortcut(QKeySequence::Find, this);
    // Fires only while focus is inside this screen, so several list screens can coexist without
    // fighting over Ctrl+F and F5.
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, &DataListScreen::reload);
}

DataListScreen::~DataListScreen() = default;

// Connects and starts the first load on the first show only. Services are looked up from the
// widget tree at that moment, so the screen must already sit under a scope when it is shown.
void DataListScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    m_services = AppScope::find(this);
    if (!m_services)
        return; // driven by hand (benchmarks)
    // A revision change reads from the server again, while a sync change only recombines the rows
    // already held with the new outbox.
    connect(m_services, &Services::revisionChanged, this, &DataListScreen::reload);
    connect(&m_services->syncService(), &SyncService::changed, this, &DataListScreen::rebuild);
    reload();
}

// Each call bumps the generation. load compares it after its await and drops any answer that isn't
// the newest, so a slow earlier read can't overwrite a later one.
void DataListScreen::reload()
{
    if (!m_services)
        return;
    const int generation = ++m_loadGeneration;
    // The coroutine is started without being awaited and holds a QPointer, which load checks after
    // the await so a deleted screen is never touched.
    [](QPointer<DataListScreen> self, int gen) -> QCoro::Task<> {
        // Errors are shown inside the page; nothing escapes.
        try {
            co_await self->load(gen);
        } catch (...) {
        }
    }(QPointer<DataListScreen>(this), generation);
}

// Path and query are copied before the await, and each branch rechecks self and the generation
// before touching widgets. An offline failure with no stored copy gets its own icon and message;
// any other Failure shows its own message.
QCoro::Task<> DataListScreen::load(int generation)
{
    QPointer<DataListScreen> self(this);
    Repo& repo = m_services->repo();
    const QString path = m_config.path;
    const auto query = m_config.query;
    try {
        auto loaded = co_await repo.list(path, query);
        if (!self || generation != m_loadGeneration)
            co_return;
        showResult(std::move(loaded.data), loaded.fromCache, loaded.loadedAt, loaded.total, loaded.summary);
    } catch (const OfflineFailure&) {
        if (!self || generation != m_loadGeneration)
            co_return;
        showFailure(QStringLiteral("cloud-off"), QStringLiteral("Pas encore de copie hors ligne"),
                    QStringLiteral("Connectez-vous à Internet une première fois pour enregistrer ces données."));
    } catch (const Failure& f) {
        if (!self || generation != m_loadGeneration)
            co_return;
        showFailure(QStringLiteral("circle-alert"), QStringLiteral("Chargement impossible"), f.message());
    }
}

void DataListScreen::showFailure(const QString& iconName, const QString& title, const QString& message)
{
    if (m_haveResult)
        return; // keep the rows already shown; a reload that fails changes nothing
    // The previous failure widgets are deleted before the new one is added, so repeated failures
    // don't pile up.
    auto* layout = m_failure->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* empty = new EmptyState(iconName, title, message, m_failure);
    empty->setObjectName(QStringLiteral("failureState"));
    layout->addWidget(empty);
    m_states->setCurrentWidget(m_failure);
}

void DataListScreen::showResult(QList<QJsonObject> rows, bool fromCache, QDateTime loadedAt, std::optional<qint64> total,
                                std::optional<QJsonObject> summary)
{
    m_serverRows = std::move(rows);
    m_fromCache = fromCache;
    m_loadedAt = loadedAt;
    m_total = total;
    // The header is rebuilt only on the first result or when the summary differs; two empty
    // summaries count as equal.
    const bool headerChanged = !m_haveResult || summary != m_summary;
    m_summary = std::move(summary);
    m_haveResult = true;
    if (m_config.header && headerChanged) {
        auto* layout = m_headerSlot->layout();
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (QWidget* h = m_config.header(m_headerSlot, m_summary))
            layout->addWidget(h);
        m_headerSlot->show();
    }
    m_states->setCurrentWidget(m_page);
    rebuild();
}

// Combines the last server rows with the current outbox under the config's rules, then reapplies
// the search. Without services the outbox is empty. It does nothing until a first result exists.
void DataListScreen::rebuild()
{
    if (!m_haveResult)
        return;
    RowRules rules;
    rules.pendingRows = m_config.pendingRows;
    rules.mergePending = m_config.mergePending;
    rules.rowFilter = m_config.rowFilter;
    rules.searchText = m_config.searchText;
    const QList<OutboxItem> outbox = m_services ? m_services->store().outboxAll() : QList<OutboxItem>();
    m_rows.rebuild(rules, m_serverRows, outbox);
    applySearch();
}

void DataListScreen::applySearch()
{
    if (!m_haveResult)
        return;
    // The count and the empty-state choice below follow the rows left after combining and
    // searching, not the server's row count.
    QList<QJsonObject> shown = m_rows.matching(m_search->text());
    const int count = int(shown.size());
    m_model->setRows(std::move(shown));
    updateToolbar();

    // Search text made only of spaces counts as no search, so the configured empty text is shown
    // instead of "Aucun résultat".
    const bool searching = !m_search->text().trimmed().isEmpty();
    if (count > 0) {
        m_tableStates->setCurrentWidget(m_table);
    } else {
        // The empty state is rebuilt each time, so its message follows the current search state.
        auto* layout = m_noRows->layout();
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        auto* empty = searching ? new EmptyState(m_config.emptyIcon, QStringLiteral("Aucun résultat"),
                                                 QStringLiteral("Essayez un autre mot."), m_noRows)
                                : new EmptyState(m_config.emptyIcon, m_config.emptyText, QString(), m_noRows);
        empty->setObjectName(QStringLiteral("noRows"));
        layout->addWidget(empty);
        m_tableStates->setCurrentWidget(m_noRows);
    }
    // The footer is rebuilt from the rows now shown and hidden when there are none.
    if (m_config.footer) {
        auto* layout = m_footerSlot->layout();
        while (QLayoutItem* item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (count > 0)
            if (QWidget* f = m_config.footer(m_footerSlot, m_model->rows()))
                layout->addWidget(f);
        m_footerSlot->setVisible(count > 0);
    }
    layoutColumns();
}

void DataListScreen::updateToolbar()
{
    m_count->setVerbatim(QString::number(m_model->rowCount()) + QLatin1Char(' ') + quillmar::tr(m_config.countNoun));
    if (m_fromCache) {
        // Rows read from cache show their load time in warning tone; a server answer shows "À
        // jour" in success tone.
        m_fresh->setFr(trf(QStringLiteral("Copie du {0}"), {stamp(m_loadedAt)}));
        m_fresh->setTone(Tone::warning);
    } else {
        m_fresh->setFr(QStringLiteral("À jour"));
        m_fresh->setTone(Tone::success);
    }
    // Compares the server rows read, before combining and search, with the total the server
    // reports. For example, 50 read of 120 shows "Liste incomplète : 50 sur 120". No total, or a
    // read count that reaches the total, hides the pill.
    const qint64 read = m_serverRows.size();
    if (m_total && read < *m_total) {
        m_incomplete->setFr(trf(QStringLiteral("Liste incomplète : {0} sur {1}"), {read, *m_total}));
        m_incomplete->show();
    } else {
        m_incomplete->hide();
    }
}

void DataListScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutColumns();
}

void DataListScreen::layoutColumns()
{
    if (!m_table || m_config.columns.isEmpty())
        return;
    // Uses the table width minus 2, or 0 while the viewport has no width yet, which makes the
    // columns fall back to minWidth.
    const int available = m_table->viewport()->width() > 0 ? m_table->width() - 2 : 0;
    const int width = qMax(available, m_config.minWidth);
    int flexSum = 0;
    for (const Col& c : m_config.columns)
        flexSum += qMax(1, c.flex);
    int used = 0;
    for (int i = 0; i < m_config.columns.size(); ++i) {
        // Each column gets width × flex / flexSum, with a flex below 1 counted as 1, and the last
        // column takes the remainder so rounding leaves no gap. For width 1000 and flexes 2, 1, 1
        // this gives 500, 250, then 1000 − 750 = 250; for flexes 1, 1, 1 it gives 333, 333, 334.
        const int w = i == m_config.columns.size() - 1 ? width - used : width * qMax(1, m_config.columns[i].flex) / flexSum;
        m_table->setColumnWidth(i, w);
        used += w;
    }
    // The horizontal scroll bar appears only when a minimum width is set and the table is narrower
    // than it.
    m_table->setHorizontalScrollBarPolicy(m_config.minWidth > 0 && available < m_config.minWidth ? Qt::ScrollBarAlwaysOn
                                                                                                 : Qt::ScrollBarAlwaysOff);
}

// Opens a menu only for a menu cell with actions, and the menu deletes itself on close. Each
// callback is copied into its own lambda, so it stays valid after the cell value is gone. The menu
// opens below the clicked cell at its leading corner.
void DataListScreen::openMenu(const QModelIndex& index)
{
    const ListCell cell = m_model->cellAt(index);
    if (cell.kind != ListCell::Kind::menu || cell.actions.isEmpty())
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuAction& a : cell.actions) {
        const QColor color = a.danger ? AppTheme::error : AppTheme::text;
        QAction* action = menu->addAction(icon(a.icon, color), quillmar::tr(a.label));
        // Danger actions get an error-coloured icon and a "danger" property on the action.
        if (a.danger)
            action->setProperty("danger", true);
        const auto onTap = a.onTap;
        connect(action, &QAction::triggered, this, [onTap] {
            if (onTap)
                onTap();
        });
    }
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 18px; }"));
    const QRect r = m_table->visualRect(index);
    menu->popup(m_table->viewport()->mapToGlobal(layoutDirection() == Qt::RightToLeft ? r.bottomRight() : r.bottomLeft()));
}

} // namespace quillmar
