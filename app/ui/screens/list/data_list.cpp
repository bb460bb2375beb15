/*
 * Shows rows read through `Repo` on a page stacked with a spinner and a failure page. `reload`
 * bumps a generation and starts the `load` coroutine, which shows the kept copy, then pages as
 * they arrive, then the answer; answers of older generations are dropped. Each result passes
 * through `showResult`, which merges the sync queue via `ListRows`; then `searched` and `showRows`
 * fill the model, lay out the columns and refresh the toolbar pills. Typing filters locally at
 * once and, when the list is incomplete and the session online, asks the server 400 ms later under
 * its own generation. Column widths are measured from all rows and cached per row key.
 */
#include "ui/screens/list/data_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QStackedLayout>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "app_scope.h"
#include "core/failure.h"
#include "ui/first_frame.h"
#include "core/repo.h"
#include "core/sync.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/login_screen.h"
#include "ui/screens/list/row_tooltips.h"
#include "ui/widgets/card.h"
#include "ui/widgets/empty_state.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"

namespace quillmar {

namespace {

void clearLayout(QLayout* layout)
{
    // Each item's widget is deleted with the item, so the previous empty or failure state and its
    // children go before a new one is added.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

/// The widgets of `root` that take focus with Tab, in creation order.
QList<QWidget*> tabStops(QWidget* root)
{
    QList<QWidget*> out;
    if (!root)
        return out;
    // A widget with a focus proxy hands its focus on, so it is not a stop itself.
    if ((root->focusPolicy() & Qt::TabFocus) && !root->focusProxy())
        out.append(root);
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // A combo box's list lives in its own pop-up window: not a stop of this page.
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy() && w->window() == root->window())
            out.append(w);
    }
    return out;
}

/// The toolbar: the start group at the leading edge, the end group at the
/// trailing edge, on one line when both fit and on two lines otherwise.
class ToolbarLayout : public QLayout {
public:
    // Pixels between the two groups: horizontal on one line, vertical when they stack.
    static constexpr int gap = 10;

    explicit ToolbarLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~ToolbarLayout() override
    {
        // Deletes the layout items only; the group widgets they refer to belong to the parent
        // widget.
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override
    {
        // An out-of-range index gives null, which ends the destructor's `takeAt(0)` loop once the
        // list is empty.
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (m_items.size() < 2)
            return m_items.isEmpty() ? 0 : m_items[0]->sizeHint().height();
        const QSize a = m_items[0]->sizeHint(), b = m_items[1]->sizeHint();
        // Example: groups of 300×36 and 400×32 at width 720 fit (300+10+400=710), so the height is
        // 36; at width 700 they stack, giving 36+10+32=78.
        return fitsOneLine(width) ? qMax(a.height(), b.height()) : a.height() + gap + b.height();
    }
    QSize sizeHint() const override
    {
        QSize s;
        for (QLayoutItem* item : m_items) {
            const QSize h = item->sizeHint();
            // The gap is added only between items: the first item finds the width still at 0.
            s.setWidth(s.width() + h.width() + (s.width() > 0 ? gap : 0));
            s.setHeight(qMax(s.height(), h.height()));
        }
        return s;
    }
    QSize minimumSize() const override
    {
        QSize s;
        for (QLayoutItem* item : m_items) {
            const QSize h = item->minimumSize();
            // The minimum is as narrow as the widest group, which forces the stacked arrangement,
            // so the height is computed for that width.
            s.setWidth(qMax(s.width(), h.width()));
        }
        s.setHeight(heightForWidth(s.width()));
        return s;
    }
    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        // Only the first two items are ever placed; with fewer than two nothing is positioned.
        if (m_items.size() < 2)
            return;
        // `visualRect` mirrors each rect for right-to-left, so the start group then sits at the
        // right edge and the end group at the left.
        const Qt::LayoutDirection dir = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
        const QSize a = m_items[0]->sizeHint(), b = m_items[1]->sizeHint();
        if (fitsOneLine(rect.width())) {
            const int h = qMax(a.height(), b.height());
            // The start group is clipped to the row and centred vertically on the taller of the
            // two groups.
            const int startWidth = qMin(a.width(), rect.width());
            const QRect start(rect.left(), rect.top() + (h - a.height()) / 2, startWidth, a.height());
            // `right()` is left plus width minus one, hence the +1 so the end group ends flush
            // with the edge.
            const QRect end(rect.right() - b.width() + 1, rect.top() + (h - b.height()) / 2, b.width(), b.height());
            m_items[0]->setGeometry(QStyle::visualRect(dir, rect, start));
            m_items[1]->setGeometry(QStyle::visualRect(dir, rect, end));
        } else {
            const QRect start(rect.left(), rect.top(), qMin(a.width(), rect.width()), a.height());
            const int endWidth = qMin(b.width(), rect.width());
            // Stacked, the end group goes below the start group's height plus the gap, still at
            // the trailing edge and clipped to the row.
            const QRect end(rect.right() - endWidth + 1, rect.top() + a.height() + gap, endWidth, b.height());
            m_items[0]->setGeometry(QStyle::visualRect(dir, rect, start));
            m_items[1]->setGeometry(QStyle::visualRect(dir, rect, end));
        }
    }

private:
    bool fitsOneLine(int width) const
    {
        // With fewer than two items there is nothing to fit side by side, so it counts as one
        // line.
        return m_items.size() < 2 || m_items[0]->sizeHint().width() + gap + m_items[1]->sizeHint().width() <= width;
    }

    QList<QLayoutItem*> m_items;
};

} // namespace

// ---------------------------------------------------------------- screen

QString DataListScreen::stamp(const QDateTime& time)
{
    // Converted to local time first, so the day/month and hours:minutes shown are those of the
    // user's zone; the template is passed through `trf`.
    const QDateTime t = time.toLocalTime();
    return trf(QStringLiteral("{0} à {1}"), {t.toString(QStringLiteral("dd/MM")), t.toString(QStringLiteral("HH:mm"))});
}

DataListScreen::DataListScreen(DataListConfig config, Services* services, QWidget* parent)
    : QWidget(parent), m_config(std::move(config)), m_services(services)
{
    setObjectName(QStringLiteral("list_") + m_config.id);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(24, 20, 24, 20);
    m_layout->setSpacing(14);

    // Spinner, page and failure page share one stacked layout and only one shows at a time; the
    // constructor starts on the spinner, `showResult` switches to the page and `showFailure` to
    // the failure page.
    auto* statesHost = new QWidget(this);
    m_states = new QStackedLayout(statesHost);
    m_layout->addWidget(statesHost, 1);

    // Waiting for the first result: a centred spinner.
    m_spinner = new QWidget(statesHost);
    {
        auto* v = new QVBoxLayout(m_spinner);
        v->addStretch();
        auto* spinner = new Spinner(m_spinner, AppTheme::primary);
        spinner->setFixedSize(36, 36);
        spinner->setObjectName(QStringLiteral("loadingSpinner"));
        spinner->setAccessibleName(quillmar::tr(QStringLiteral("Lecture en cours…")));
        v->addWidget(spinner, 0, Qt::AlignCenter);
        v->addStretch();
    }
    m_states->addWidget(m_spinner);

    // The page: header, toolbar, table card, footer.
    m_page = new QWidget(statesHost);
    auto* page = new QVBoxLayout(m_page);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(14);
    m_headerSlot = new QWidget(m_page);
    // The slot's layout is created with the slot as parent and reached later through `layout()`;
    // it is filled by `showResult` or `showRows`.
    new QVBoxLayout(m_headerSlot);
    m_headerSlot->layout()->setContentsMargins(0, 0, 0, 0);
    // Hidden until the config's header factory returns a widget on the first result.
    m_headerSlot->hide();
    page->addWidget(m_headerSlot);

    auto* toolbarHost = new QWidget(m_page);
    toolbarHost->setObjectName(QStringLiteral("toolbar"));
    // The start group is added first and the end group second; `ToolbarLayout` places item 0 at
    // the leading edge and item 1 at the trailing edge.
    auto* toolbar = new ToolbarLayout(toolbarHost);
    m_startGroup = new QWidget(toolbarHost);
    m_startGroup->setObjectName(QStringLiteral("toolbarStart"));
    auto* startRow = new QHBoxLayout(m_startGroup);
    startRow->setContentsMargins(0, 0, 0, 0);
    startRow->setSpacing(10);
    m_search = new QLineEdit(m_startGroup);
    m_search->setObjectName(QStringLiteral("searchBox"));
    m_search->setFixedWidth(250);
    m_search->setPlaceholderText(quillmar::tr(QStringLiteral("Rechercher…")));
    m_search->setAccessibleName(quillmar::tr(QStringLiteral("Rechercher…")));
    m_search->setClearButtonEnabled(true);
    m_search->addAction(icon(QStringLiteral("search"), AppTheme::secondaryText), QLineEdit::LeadingPosition);
    // Local filtering follows each keystroke; the server search waits for the single-shot timer
    // below, which `applySearch` restarts.
    connect(m_search, &QLineEdit::textChanged, this, &DataListScreen::applySearch);
    m_searchDelay = new QTimer(this);
    m_searchDelay->setSingleShot(true);
    m_searchDelay->setInterval(400);
    connect(m_searchDelay, &QTimer::timeout, this, [this] {
        // A fresh search generation per firing; `applySearch` also bumps it on each new text, so
        // the answer to an earlier text is discarded by `searchServer`.
        const int generation = ++m_searchGeneration;
        [](QPointer<DataListScreen> self, int gen, QString text) -> QCoro::Task<> {
            try {
                co_await self->searchServer(gen, std::move(text));
            } catch (...) {
                // The local rows stay; the pill goes (below).
            }
            // `searchServer` returns without clearing the flag after a failure, a cached answer or
            // a stale generation; this clears it, but only for the latest search on a screen that
            // still exists.
            if (self && gen == self->m_searchGeneration && self->m_searchingServer) {
                self->m_searchingServer = false;
                self->updateToolbar();
            }
        }(QPointer<DataListScreen>(this), generation, m_search->text().trimmed());
    });
    startRow->addWidget(m_search);
    // The filters factory is optional and may return null, in which case the row holds only the
    // search box.
    if (m_config.filters)
        if (QWidget* f = m_config.filters(m_startGroup))
            startRow->addWidget(f);
    toolbar->addWidget(m_startGroup);

    m_endGroup = new QWidget(toolbarHost);
    m_endGroup->setObjectName(QStringLiteral("toolbarEnd"));
    auto* endRow = new QHBoxLayout(m_endGroup);
    endRow->setContentsMargins(0, 0, 0, 0);
    endRow->setSpacing(10);
    m_count = new Text(QString(), m_endGroup);
    m_count->setObjectName(QStringLiteral("rowCount"));
    m_count->setPixelSize(13, QFont::Bold);
    endRow->addWidget(m_count);
    // Of the freshness and copy pills at most one is visible; `updateToolbar` decides which from
    // `m_fromCache`, `m_reading` and `m_readFailure`.
    m_fresh = new Pill(QStringLiteral("À jour"), Tone::success, QString(), true, m_endGroup);
    m_fresh->setObjectName(QStringLiteral("freshness"));
    endRow->addWidget(m_fresh);
    m_copy = new Pill(QString(), Tone::warning, QStringLiteral("cloud-off"), false, m_endGroup);
    m_copy->setObjectName(QStringLiteral("cachedCopy"));
    m_copy->hide();
    endRow->addWidget(m_copy);
    m_incomplete = new Pill(QString(), Tone::danger, QStringLiteral("triangle-alert"), false, m_endGroup);
    m_incomplete->setObjectName(QStringLiteral("incomplete"));
    m_incomplete->hide();
    endRow->addWidget(m_incomplete);
    // A read on its way over rows already shown, or the first pages coming.
    m_updating = new Pill(QStringLiteral("Mise à jour…"), Tone::info, QStringLiteral("refresh-cw"), false, m_endGroup);
    m_updating->setObjectName(QStringLiteral("updating"));
    m_updating->hide();
    endRow->addWidget(m_updating);
    m_failed = new Pill(QStringLiteral("Chargement impossible"), Tone::danger, QStringLiteral("circle-alert"), false,
                        m_endGroup);
    m_failed->setObjectName(QStringLiteral("readFailed"));
    m_failed->hide();
    endRow->addWidget(m_failed);
    // Shows either that a server search is running or how many extra rows it found.
    m_serverPill = new Pill(QString(), Tone::info, QStringLiteral("search"), false, m_endGroup);
    m_serverPill->setObjectName(QStringLiteral("serverSearch"));
    m_serverPill->hide();
    endRow->addWidget(m_serverPill);
    auto* refresh = new IconButton(QStringLiteral("refresh-cw"), QStringLiteral("Actualiser"), m_endGroup);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(refresh, &QToolButton::clicked, this, &DataListScreen::reload);
    endRow->addWidget(refresh);
    m_refresh = refresh;
    if (m_config.actions)
        if (QWidget* a = m_config.actions(m_endGroup))
            endRow->addWidget(a);
    toolbar->addWidget(m_endGroup);
    page->addWidget(toolbarHost);

    m_tableCard = new Card(m_page);
    m_tableCard->setObjectName(QStringLiteral("tableCard"));
    auto* cardLayout = new QVBoxLayout(m_tableCard);
    cardLayout->setContentsMargins(1, 1, 1, 1);
    auto* tableHost = new QWidget(m_tableCard);
    m_tableStates = new QStackedLayout(tableHost);
    cardLayout->addWidget(tableHost);

    // The model and `measureColumns` read the same column list from the config.
    m_model = new DataListModel(m_config.columns, this);
    m_table = new QTableView(tableHost);
    m_table->setObjectName(QStringLiteral("table"));
    m_table->setModel(m_model);
    m_delegate = new DataListDelegate(m_table);
    m_delegate->setListId(m_config.id);
    m_table->setItemDelegate(m_delegate);
    m_table->setMouseTracking(true);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    // Nothing is selected, but the current index is still kept: the keyboard menu opens on it and
    // `showRows` restores it after a reset.
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::StrongFocus);
    // Tab leaves the table instead of walking its cells, so it follows the chain built by
    // `orderTabs`.
    m_table->setTabKeyNavigation(false);
    m_table->setWordWrap(false);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have the delegate's fixed height, so `visualRect` of any cell gives the row's band for
    // `setHoverRow`.
    m_table->verticalHeader()->setDefaultSectionSize(DataListDelegate::rowHeight);
    // Section widths are fixed because `layoutColumns` sets them all.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setSectionsClickable(false);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    m_table->horizontalHeader()->setTextElideMode(Qt::ElideRight);
    m_table->horizontalHeader()->setStyleSheet(AppTheme::sheet(
        QStringLiteral("QHeaderView::section { background: @headerFill; color: @secondaryText; border: none; "
                       "border-bottom: 1px solid @divider; padding: 10px 12px; font-weight: 700; }")));
    m_table->horizontalScrollBar()->setObjectName(QStringLiteral("horizontalBar"));
    m_table->horizontalScrollBar()->setStyleSheet(AppTheme::sheet(QStringLiteral(
        "QScrollBar:horizontal { height: 10px; background: @neutralFill; border: none; } "
        "QScrollBar::handle:horizontal { background: @scrollHandle; border-radius: 5px; min-width: 40px; } "
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; } "
        "QScrollBar::add-page:horizontal, QScrollBar::sub-page:horizontal { background: none; }")));
    // Off until `layoutColumns` finds the columns wider than the viewport.
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setAccessibleName(quillmar::tr(m_config.countNoun));
    // The viewport's events drive hover, cursor and relayout on resize; the table's own key
    // presses open the row menu (`eventFilter`).
    m_table->viewport()->installEventFilter(this);
    m_table->installEventFilter(this);
    // Clicks on a cell's buttons are the delegate's; a double click on a row
    // opens its keyboard menu, as the keys do (`eventFilter`).
    connect(m_table, &QTableView::activated, this, [this](const QModelIndex& index) { openRowMenu(index.row()); });
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = m_table->indexAt(pos);
        if (index.isValid())
            openRowMenu(index.row());
    });
    m_tableStates->addWidget(m_table);
    // Holds the empty state, rebuilt by `showRows` only when it changes between "no rows" and "no
    // match".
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
    // The spinner stays until the first result or a failure page.
    m_states->setCurrentWidget(m_spinner);

    // Ctrl+F anywhere in the window goes to the search box (F5 is handled in `event`).
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        // While the spinner or failure page shows, the search box is hidden, so the shortcut does
        // nothing.
        if (m_states->currentWidget() != m_page)
            return;
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
}

DataListScreen::~DataListScreen() = default;

bool DataListScreen::event(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange
        || event->type() == QEvent::LayoutDirectionChange) {
        // A change of language, font or direction changes text widths, so every cached width is
        // dropped and the columns are measured again.
        m_measured = false;
        m_rowWidths.clear();
        layoutColumns();
    }
    // F5 inside the list reads it again; it overrides the window's own F5.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override keeps a window-level F5 shortcut from firing, so the key reaches
        // `keyPressEvent` here.
        if (key->key() == Qt::Key_F5 && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void DataListScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        reload();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DataListScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Connections and the first read happen on the first show only; later shows leave everything
    // as it is.
    if (m_started)
        return;
    m_started = true;
    if (!m_services)
        return; // driven by hand (benchmarks)
    // A new store revision reads the list again; a queue change only merges the outbox again
    // (`queueChanged`).
    connect(m_services, &Services::revisionChanged, this, &DataListScreen::reload);
    connect(&m_services->syncService(), &SyncService::changed, this, &DataListScreen::queueChanged);
    attachRowTooltip(m_config.id, *m_services, this);
    // Its kept copy and the queue are reads of the store: after the program's first frame.
    FirstFrame::after(this, [this] { reload(); });
}

void DataListScreen::reload()
{
    if (!m_services)
        return;
    // Each call supersedes the earlier ones: `load` compares its generation after every await and
    // drops an older answer.
    const int generation = ++m_loadGeneration;
    [](QPointer<DataListScreen> self, int gen) -> QCoro::Task<> {
        // Errors are shown inside the page; nothing escapes.
        try {
            co_await self->load(gen);
        } catch (...) {
        }
    }(QPointer<DataListScreen>(this), generation);
}

void DataListScreen::setQuery(std::optional<QMap<QString, QString>> query)
{
    m_config.query = std::move(query);
    if (m_started)
        reload();
}

QCoro::Task<> DataListScreen::load(int generation)
{
    QPointer<DataListScreen> self(this);
    Repo& repo = m_services->repo();
    const QString path = m_config.path;
    // The path and query are copied before the await, so a `setQuery` during the read does not
    // change what this read asked for.
    const auto query = m_config.query;
    const QString key = Repo::listKey(path, query);
    ListReading reading;
    // `m_shownKey` is the key of the list now on screen; the kept copy is read only when switching
    // to another key, not on a refresh of the same list.
    if (m_shownKey != key) {
        // The kept copy first: the agency never waits for the network to see
        // what it read before. The answer replaces it in place.
        try {
            if (std::optional<LoadedRows> kept = repo.keptList(path, query)) {
                showResult(std::move(kept->data), true, kept->loadedAt, kept->total, std::move(kept->summary));
                m_shownKey = key;
            }
        } catch (const Failure&) {
            // An unreadable copy: the read below decides.
        }
    }
    // Progress is shown only when neither the same list nor its kept copy is already on screen.
    if (m_shownKey != key) {
        // Nothing of this list on screen: its pages are shown as they come.
        auto shownAt = std::make_shared<QElapsedTimer>();
        reading.progress = [self, generation, shownAt](const QList<QJsonObject>& rows, qint64 total) {
            if (!self || generation != self->m_loadGeneration)
                return;
            // The first page at once, then a few times a second at most.
            if (shownAt->isValid() && shownAt->elapsed() < 200)
                return;
            shownAt->start();
            self->showProgress(rows, total);
        };
    }
    m_reading = true;
    // Clearing the failure text hides the failed pill while the new read runs.
    m_readFailure.clear();
    // Before any result the spinner covers the toolbar, so there is nothing to update.
    if (m_haveResult)
        updateToolbar();
    try {
        auto loaded = co_await repo.list(path, query, std::move(reading));
        // A destroyed screen or a newer `reload` makes this answer void; from here on the screen
        // is known to be alive.
        if (!self || generation != self->m_loadGeneration)
            co_return;
        // Clearing progress before `showResult` turns the "Chargement… x sur y" pill into the
        // freshness or copy pill.
        m_reading = false;
        m_progress.reset();
        m_shownKey = key;
        showResult(std::move(loaded.data), loaded.fromCache, loaded.loadedAt, loaded.total, loaded.summary);
        // The optional `offered` callback learns that the server does provide this list; the 404
        // branch below reports the opposite.
        if (self->m_config.offered)
            self->m_config.offered(true);
    } catch (const OfflineFailure&) {
        if (!self || generation != self->m_loadGeneration)
            co_return;
        // Offline with rows shown, `readFailed` keeps them as a copy; with nothing shown, the page
        // shows this message.
        readFailed(QStringLiteral("cloud-off"), QStringLiteral("Pas encore de copie hors ligne"),
                   QStringLiteral("Connectez-vous à Internet une première fois pour enregistrer ces données."));
    } catch (const Failure& f) {
        if (!self || generation != self->m_loadGeneration)
            co_return;
        const auto* api = dynamic_cast<const ApiFailure*>(&f);
        // A 404 takes the whole page even over a kept copy, but only when the config gives a text
        // for it; otherwise it is an ordinary failure.
        if (api && api->status() == 404 && !self->m_config.notOfferedText.isEmpty()) {
            // The server does not offer this list: no copy stands for it.
            self->failPage(QStringLiteral("circle-off"), QStringLiteral("Non disponible sur ce serveur"),
                           self->m_config.notOfferedText);
            if (self->m_config.offered)
                self->m_config.offered(false);
            co_return;
        }
        readFailed(QStringLiteral("circle-alert"), QStringLiteral("Chargement impossible"), f.message());
    } catch (const std::exception& e) {
        if (!self || generation != self->m_loadGeneration)
            co_return;
        readFailed(QStringLiteral("circle-alert"), QStringLiteral("Chargement impossible"),
                   QString::fromUtf8(e.what()));
    }
}

void DataListScreen::showProgress(const QList<QJsonObject>& rows, qint64 total)
{
    // Rows received so far and the total, for the toolbar's progress pill.
    m_progress = std::pair<qint64, qint64>(rows.size(), total);
    m_reading = true; // the rest is on its way
    // A partial page is shown as not from cache, stamped now, and keeps the last summary.
    showResult(rows, false, QDateTime::currentDateTime(), total, m_summary);
}

void DataListScreen::showUpdating()
{
    // Shows the updating pill without starting a read; it stays until `load` or `readFailed`
    // clears `m_reading`.
    m_reading = true;
    updateToolbar();
}

void DataListScreen::readFailed(const QString& iconName, const QString& title, const QString& message)
{
    m_reading = false;
    // Progress means only part of the list is on screen.
    const bool partial = m_progress.has_value();
    m_progress.reset();
    if (!m_haveResult || partial) {
        // Part of a list is not a copy of it: the failure takes the page.
        failPage(iconName, title, message);
        return;
    }
    // The rows shown stay (another period's, filtered here, or the copy).
    if (iconName == QLatin1String("cloud-off")) {
        m_fromCache = true;
    } else {
        m_readFailure = message;
    }
    updateToolbar();
}

bool DataListScreen::isSettled() const
{
    // Settled means no read pending and either rows or the failure page on screen; the spinner and
    // a running read are not.
    return !m_reading && (m_haveResult || m_states->currentWidget() == m_failure);
}

void DataListScreen::failPage(const QString& iconName, const QString& title, const QString& message)
{
    m_reading = false;
    m_progress.reset();
    m_haveResult = false;
    // Clearing the shown key makes the next `load` try the kept copy again.
    m_shownKey.clear();
    showFailure(iconName, title, message);
}

void DataListScreen::showFailure(const QString& iconName, const QString& title, const QString& message)
{
    clearLayout(m_failure->layout());
    auto* empty = new EmptyState(iconName, title, message, m_failure);
    empty->setObjectName(QStringLiteral("failureState"));
    m_failure->layout()->addWidget(empty);
    m_states->setCurrentWidget(m_failure);
}

void DataListScreen::showResult(QList<QJsonObject> rows, bool fromCache, QDateTime loadedAt, std::optional<qint64> total,
                                std::optional<QJsonObject> summary)
{
    // True only before the first result since construction or the last `failPage`.
    const bool first = !m_haveResult;
    m_serverRows = std::move(rows);
    m_fromCache = fromCache;
    m_loadedAt = loadedAt;
    m_total = total;
    m_summary = std::move(summary);
    m_haveResult = true;
    // The header is made once, on the first result with a header factory, and later updated in
    // place through `updateHeader`.
    if (m_header) {
        if (m_config.updateHeader)
            m_config.updateHeader(m_header, m_summary);
    } else if (m_config.header) {
        m_header = m_config.header(m_headerSlot, m_summary);
        if (m_header) {
            m_headerSlot->layout()->addWidget(m_header);
            m_headerSlot->show();
        }
    }
    m_states->setCurrentWidget(m_page);
    // The page was given the keyboard while it was still loading: the search box takes it.
    if (first && QApplication::focusWidget() == this)
        m_search->setFocus(Qt::OtherFocusReason);
    // The same rules as `rebuildWith`; the outbox snapshot is kept so `queueChanged` can skip an
    // unchanged queue.
    RowRules rules;
    rules.pendingRows = m_config.pendingRows;
    rules.mergePending = m_config.mergePending;
    rules.rowFilter = m_config.rowFilter;
    rules.searchText = m_config.searchText;
    m_outbox = m_services ? m_services->syncService().snapshot() : QList<OutboxItem>();
    m_rows.rebuild(rules, m_serverRows, m_outbox);
    // The first result starts at the top; later ones keep the vertical scroll.
    showRows(searched(), !first);
    // The header may have brought new controls, so the tab chain is built again.
    orderTabs();
}

void DataListScreen::rebuild()
{
    if (!m_haveResult)
        return;
    QList<OutboxItem> outbox = m_services ? m_services->syncService().snapshot() : QList<OutboxItem>();
    rebuildWith(std::move(outbox));
}

void DataListScreen::queueChanged(SyncChange change)
{
    // The rows are made again only when the queue itself moved, not when only
    // the busy flag did.
    if (!m_haveResult || !change.queue)
        return;
    QList<OutboxItem> outbox = m_services->syncService().snapshot();
    // A queue equal to the one last merged would give the same rows.
    if (outbox == m_outbox)
        return;
    rebuildWith(std::move(outbox));
}

void DataListScreen::rebuildWith(QList<OutboxItem> outbox)
{
    RowRules rules;
    rules.pendingRows = m_config.pendingRows;
    rules.mergePending = m_config.mergePending;
    rules.rowFilter = m_config.rowFilter;
    rules.searchText = m_config.searchText;
    m_rows.rebuild(rules, m_serverRows, outbox);
    // Stored after the rebuild so the next `queueChanged` compares against what is now merged.
    m_outbox = std::move(outbox);
    showRows(searched(), true);
}

void DataListScreen::applySearch()
{
    if (!m_haveResult)
        return;
    const QString text = m_search->text().trimmed();
    // `m_serverSearch` is the text whose server rows are in `m_serverFound`; while the text stays
    // the same those rows stay.
    if (text != m_serverSearch) {
        // Another search: the server's rows of the last one go.
        ++m_searchGeneration;
        m_serverSearch.clear();
        m_serverFound.clear();
        m_searchingServer = false;
        m_searchDelay->stop();
        // Incomplete means the total is known, fewer rows were read and no pages are still coming;
        // e.g. 1000 read of 5000.
        const bool incomplete = m_total && m_serverRows.size() < *m_total && !m_progress;
        // An empty text or a complete list needs no server search; the timer is started only when
        // online.
        if (!text.isEmpty() && incomplete && m_services && m_services->session().online()) {
            m_searchingServer = true;
            m_searchDelay->start();
        }
    }
    // Local filtering redraws at once and does not keep the vertical scroll.
    showRows(searched(), false);
}

DataListScreen::Shown DataListScreen::searched() const
{
    Shown shown;
    // Local matches come first, then the server's extra rows; `keys` stays parallel to `rows`.
    const QList<int> indexes = m_rows.matchingIndexes(m_search->text());
    shown.keys = m_rows.keysOf(indexes);
    shown.rows.reserve(indexes.size() + m_serverFound.size());
    for (int i : indexes)
        shown.rows.append(m_rows.all()[i]);
    for (const QJsonObject& row : m_serverFound) {
        shown.rows.append(row);
        shown.keys.append(ListRows::rowKey(row));
    }
    return shown;
}

QCoro::Task<> DataListScreen::searchServer(int generation, QString text)
{
    QPointer<DataListScreen> self(this);
    QMap<QString, QString> query = m_config.query.value_or(QMap<QString, QString>());
    // `insert` replaces any "q" already in the list's query.
    query.insert(QStringLiteral("q"), text);
    updateToolbar();
    ListReading reading;
    reading.keep = false; // shown only: a search is no copy of the list
    // Arguments named, then moved: GCC 12 frees a temporary made inside co_await twice.
    QString path = m_config.path;
    std::optional<ApiQuery> asked = std::move(query);
    LoadedRows found = co_await m_services->repo().list(std::move(path), std::move(asked), std::move(reading));
    // An answer from cache is no server search and is dropped like a stale one; the timer's
    // coroutine then clears the pill.
    if (!self || generation != m_searchGeneration || found.fromCache)
        co_return;
    // The server's rows as this list shows its own: queued changes applied,
    // the list's filter, and the search itself (a server that ignores "q"
    // answers everything).
    const QList<OutboxItem> queued = m_outbox;
    // The queued changes are applied only when the config gives `mergePending`; no pending rows
    // are added (`pendingRows` is not set).
    QList<QJsonObject> rows = m_config.mergePending ? m_config.mergePending(found.data, queued) : found.data;
    ListRows matched;
    RowRules rules;
    rules.rowFilter = m_config.rowFilter;
    rules.searchText = m_config.searchText;
    // An empty outbox here, since the queued changes were already merged above.
    matched.rebuild(rules, rows, {});
    // Only the rows the list does not show already.
    const QList<int> local = m_rows.matchingIndexes(text);
    const QList<QJsonValue> localKeys = m_rows.keysOf(local);
    const QSet<QJsonValue> shown(localKeys.cbegin(), localKeys.cend());
    m_serverSearch = text;
    m_serverFound.clear();
    for (const QJsonObject& row : matched.matching(text)) {
        const QJsonValue key = ListRows::rowKey(row);
        // Rows without a key cannot be matched to a shown one, so they are always added.
        if (key.isUndefined() || !shown.contains(key))
            m_serverFound.append(row);
    }
    m_searchingServer = false;
    // The scroll is kept so appending server rows does not jump the view.
    showRows(searched(), true);
}

void DataListScreen::showRows(Shown shown, bool keepScroll)
{
    // Read before the model reset, which moves both scroll bars.
    const int vertical = m_table->verticalScrollBar()->value();
    const int horizontal = m_table->horizontalScrollBar()->value();
    const int count = int(shown.rows.size());
    // Row indexes change with the new rows, so the hover band is cleared.
    m_delegate->setHoverRow(-1);
    const QModelIndex current = m_table->currentIndex();
    // The current row is remembered by key, not by index, since the rows may move or vanish.
    const QJsonValue currentKey = current.isValid() ? DataListModel::rowKey(m_model->rows().at(current.row()))
                                                    : QJsonValue(QJsonValue::Undefined);
    m_model->setRows(std::move(shown.rows), std::move(shown.keys));
    // Only when the reset lost the current index; if the row is no longer shown, there is none.
    if (!currentKey.isUndefined() && !m_table->currentIndex().isValid()) {
        // The model was reset (a search): the current row is put back when it is still shown.
        const QList<QJsonObject>& rows = m_model->rows();
        for (int r = 0; r < rows.size(); ++r) {
            if (DataListModel::rowKey(rows[r]) == currentKey) {
                m_table->selectionModel()->setCurrentIndex(m_model->index(r, current.column()),
                                                           QItemSelectionModel::NoUpdate);
                break;
            }
        }
    }
    layoutColumns();
    // Without `keepScroll` the vertical position stays where the model reset left it; the
    // horizontal one is always restored.
    if (keepScroll) {
        m_table->verticalScrollBar()->setValue(vertical);
    }
    m_table->horizontalScrollBar()->setValue(horizontal);
    updateToolbar();

    const bool searching = !m_search->text().trimmed().isEmpty();
    if (count > 0) {
        m_tableStates->setCurrentWidget(m_table);
    } else {
        // Made again only when it changes between "nothing matches" and "no rows".
        if (m_noRowsSearching != searching) {
            clearLayout(m_noRows->layout());
            auto* empty = searching ? new EmptyState(m_config.emptyIcon, QStringLiteral("Aucun résultat"),
                                                     QStringLiteral("Essayez un autre mot."), m_noRows)
                                    : new EmptyState(m_config.emptyIcon, m_config.emptyText, QString(), m_noRows);
            empty->setObjectName(QStringLiteral("noRows"));
            m_noRows->layout()->addWidget(empty);
            m_noRowsSearching = searching;
        }
        m_tableStates->setCurrentWidget(m_noRows);
    }
    // The footer is made once from the first non-empty rows shown, later updated in place, and
    // hidden whenever no row shows.
    if (count > 0 && m_footer) {
        if (m_config.updateFooter)
            m_config.updateFooter(m_footer, m_model->rows());
    } else if (count > 0 && m_config.footer) {
        m_footer = m_config.footer(m_footerSlot, m_model->rows());
        if (m_footer)
            m_footerSlot->layout()->addWidget(m_footer);
    }
    m_footerSlot->setVisible(count > 0 && m_footer);
    // `enableWhileAnyRow` listens to this to re-test its control.
    emit rowsShown();
}

void DataListScreen::updateToolbar()
{
    // Counts the rows shown after the search, not all rows read.
    m_count->setVerbatim(countOf(m_model->rowCount(), m_config.countNoun));
    if (m_progress) {
        // The first pages of a list never read before.
        m_updating->setFr(trf(QStringLiteral("Chargement… {0} sur {1}"), {m_progress->first, m_progress->second}));
        m_updating->show();
    } else if (m_reading) {
        m_updating->setFr(QStringLiteral("Mise à jour…"));
        m_updating->show();
    } else {
        m_updating->hide();
    }
    m_failed->setVisible(!m_readFailure.isEmpty());
    if (m_searchingServer) {
        m_serverPill->setFr(QStringLiteral("Recherche aussi sur le serveur…"));
        m_serverPill->show();
    } else if (!m_serverSearch.isEmpty()) {
        m_serverPill->setFr(trf(QStringLiteral("Recherche sur le serveur : {0} de plus"), {m_serverFound.size()}));
        m_serverPill->show();
    } else {
        m_serverPill->hide();
    }
    m_failed->setToolTip(m_readFailure);
    // While reading or after a failure the freshness pill hides; the copy pill shows only after a
    // failed read over a copy, not during a read.
    if (m_reading || !m_readFailure.isEmpty()) {
        m_fresh->hide();
        const bool copy = m_fromCache && !m_reading;
        if (copy)
            m_copy->setFr(trf(QStringLiteral("Copie du {0}"), {bidi(stamp(m_loadedAt))}));
        m_copy->setVisible(copy);
    } else if (m_fromCache) {
        // The time keeps its left-to-right order inside Arabic text.
        m_copy->setFr(trf(QStringLiteral("Copie du {0}"), {bidi(stamp(m_loadedAt))}));
        m_copy->show();
        m_fresh->hide();
    } else {
        m_fresh->show();
        m_copy->hide();
    }
    const qint64 read = m_serverRows.size();
    // Hidden while pages still arrive, since the progress pill already tells how many.
    if (m_total && read < *m_total && !m_progress) {
        m_incomplete->setFr(trf(QStringLiteral("Liste incomplète : {0} sur {1}"), {read, *m_total}));
        m_incomplete->show();
    } else {
        m_incomplete->hide();
    }
    // The pills change the end group's width, which may switch the toolbar between one line and
    // two.
    m_endGroup->updateGeometry();
}

void DataListScreen::orderTabs()
{
    // Reading order: the header's controls, the toolbar, the table, the footer.
    QList<QWidget*> chain = tabStops(m_headerSlot);
    chain += tabStops(m_startGroup);
    chain += tabStops(m_endGroup);
    chain.append(m_table);
    // Each stop is chained to the one before it, so Tab walks header, start group, end group, then
    // the table.
    for (int i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void DataListScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutColumns();
}

bool DataListScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport()) {
        switch (event->type()) {
        case QEvent::Resize:
            layoutColumns();
            break;
        case QEvent::MouseMove: {
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            // `rowAt` gives -1 below the last row, which clears the hover.
            setHoverRow(m_table->rowAt(pos.y()));
            // A hand over what a click would run or open.
            const QModelIndex index = m_table->indexAt(pos);
            bool acts = false;
            if (index.isValid()) {
                const ListCell cell = m_model->cellAt(index);
                const int hit = DataListDelegate::buttonAt(cell, m_table->visualRect(index), index,
                                                           m_table->layoutDirection(), pos);
                // A hand over a menu cell, or over a button that acts; a miss gives a negative
                // index.
                acts = hit >= 0 && (cell.kind == ListCell::Kind::menu || cell.buttons[hit].acts());
            }
            m_table->viewport()->setCursor(acts ? Qt::PointingHandCursor : Qt::ArrowCursor);
            break;
        }
        case QEvent::Leave:
            setHoverRow(-1);
            break;
        default:
            break;
        }
    } else if (watched == m_table && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keyboard reaches a row's buttons and menus through one menu.
        const bool menuKey = key->key() == Qt::Key_Menu || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter
                             || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)
                             || (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier);
        // Without a current row the keys go on to the table's own handling.
        if (menuKey && m_table->currentIndex().isValid()) {
            openRowMenu(m_table->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DataListScreen::setHoverRow(int row)
{
    const int previous = m_delegate->hoverRow();
    // Unchanged row: nothing to repaint.
    if (previous == row)
        return;
    m_delegate->setHoverRow(row);
    QWidget* viewport = m_table->viewport();
    for (int r : {previous, row}) {
        if (r < 0)
            continue;
        const QModelIndex index = m_model->index(r, 0);
        const QRect band = m_table->visualRect(index);
        // Only the old and new rows are repainted, each across the whole viewport width.
        viewport->update(QRect(0, band.top(), viewport->width(), band.height()));
    }
}

int DataListScreen::headerWidth(int column) const
{
    QFont font = m_table->horizontalHeader()->font();
    font.setWeight(QFont::Bold);
    const QString title = m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    // The section's padding (12 on each side) and a pixel of rounding.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(title))) + 2 * 12 + 2;
}

void DataListScreen::measureColumns()
{
    // Every row read, not only those the search shows: the columns keep their
    // widths while the user types. A row measured before and unchanged keeps
    // its widths.
    const QList<QJsonObject>& rows = m_rows.all();
    const int count = int(m_config.columns.size());
    const auto measure = [&](const QJsonObject& row) {
        MeasuredRow m{row, QList<int>(count, 0), 0};
        for (int c = 0; c < count; ++c) {
            const Col& col = m_config.columns[c];
            // Free-text columns take their width from the title only; a column without a cell
            // stays at 0.
            if (col.width == ColWidth::fill || !col.cell)
                continue;
            const bool pendingFirst = c == 0 && row.value(QLatin1String("_pending")).toBool();
            const ListCell cell = col.cell(row);
            // One bit per column in a 64-bit mask; columns from the 64th on are never counted as
            // button columns.
            if ((cell.kind == ListCell::Kind::buttons || cell.kind == ListCell::Kind::menu) && c < 64)
                m.buttons |= quint64(1) << c;
            m.widths[c] = DataListDelegate::naturalWidth(cell, pendingFirst);
        }
        return m;
    };
    m_naturalWidths.resize(count);
    for (int c = 0; c < count; ++c)
        m_naturalWidths[c] = m_config.columns[c].width == ColWidth::fill ? qMax(headerWidth(c), kFillMinimum)
                                                                          : headerWidth(c);
    quint64 buttons = 0;
    QHash<QJsonValue, MeasuredRow> measured;
    measured.reserve(rows.size());
    for (const QJsonObject& row : rows) {
        const QJsonValue key = ListRows::rowKey(row);
        const auto known = key.isUndefined() ? m_rowWidths.constEnd() : m_rowWidths.constFind(key);
        // A cached measure is reused only when its key matches and the row object is equal; any
        // change measures it again.
        MeasuredRow m = known != m_rowWidths.constEnd() && known->row == row ? *known : measure(row);
        for (int c = 0; c < count; ++c)
            m_naturalWidths[c] = qMax(m_naturalWidths[c], m.widths[c]);
        buttons |= m.buttons;
        if (!key.isUndefined())
            measured.insert(key, std::move(m));
    }
    // The new table replaces the old one, dropping rows no longer read.
    m_rowWidths = std::move(measured);
    m_buttonColumns.resize(count);
    for (int c = 0; c < count; ++c)
        m_buttonColumns[c] = c < 64 && (buttons >> c) & 1;
    m_measured = true;
    // `layoutColumns` compares this with the rows' generation to notice a rebuild.
    m_measuredGeneration = m_rows.generation();
}

void DataListScreen::layoutColumns()
{
    if (!m_table || m_config.columns.isEmpty())
        return;
    // Measured again only after the rows were rebuilt or a language, font or direction change
    // invalidated the cache.
    if (!m_measured || m_measuredGeneration != m_rows.generation())
        measureColumns();
    // Every column gets what it needs to be shown whole (free text: its
    // title); what is left goes to the free-text columns, or to all columns
    // but the buttons when there is none. Narrower than that, the table scrolls.
    const int count = int(m_config.columns.size());
    QList<int> widths = m_naturalWidths;
    int needed = 0;
    for (int w : widths)
        needed += w;
    const int available = m_table->viewport()->width();
    const int least = qMax(needed, m_config.minWidth);
    const bool scrolls = available < least;
    // Example: viewport 900, needed 700, `minWidth` 600 gives a rest of 200 to share; a viewport
    // of 500 with `minWidth` 800 scrolls and shares 800 - 700 = 100.
    const int rest = (scrolls ? least : available) - needed;
    bool anyFill = false;
    for (const Col& col : m_config.columns)
        anyFill = anyFill || col.width == ColWidth::fill;
    const auto takesRest = [&](int c) {
        // With free-text columns only they grow; without any, every column but the button columns
        // grows.
        return anyFill ? m_config.columns[c].width == ColWidth::fill : !m_buttonColumns.value(c);
    };
    int flexSum = 0, last = -1;
    for (int c = 0; c < count; ++c)
        if (takesRest(c)) {
            flexSum += qMax(1, m_config.columns[c].flex);
            last = c;
        }
    int given = 0;
    for (int c = 0; c < count && flexSum > 0; ++c) {
        if (!takesRest(c))
            continue;
        // Each gets rest × flex / flexSum rounded down, and the last takes what is left so nothing
        // is lost; e.g. rest 100 with flexes 1 and 2 gives 33 and 67.
        const int share = c == last ? rest - given : rest * qMax(1, m_config.columns[c].flex) / flexSum;
        widths[c] += share;
        given += share;
    }
    // Only changed widths are set, avoiding needless relayouts of the header.
    for (int c = 0; c < count; ++c)
        if (m_table->columnWidth(c) != widths[c])
            m_table->setColumnWidth(c, widths[c]);
    const Qt::ScrollBarPolicy policy = scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    if (m_table->horizontalScrollBarPolicy() != policy)
        m_table->setHorizontalScrollBarPolicy(policy);
}

QList<MenuAction> DataListScreen::rowActions(int row) const
{
    QList<MenuAction> actions;
    for (int c = 0; c < m_model->columnCount(); ++c)
        actions += keyboardEntries(m_model->cellAt(m_model->index(row, c)));
    return actions;
}

QMenu* DataListScreen::openRowMenu(int row)
{
    const QList<MenuAction> actions = rowActions(row);
    if (actions.isEmpty())
        return nullptr;
    // The menu opens under the first cell that offers something.
    QModelIndex anchor;
    ListCell cell;
    // The first cell with keyboard entries anchors the menu; `cell` keeps that cell for
    // `menuAnchor`.
    for (int c = 0; c < m_model->columnCount() && !anchor.isValid(); ++c) {
        cell = m_model->cellAt(m_model->index(row, c));
        if (!keyboardEntries(cell).isEmpty())
            anchor = m_model->index(row, c);
    }
    // Scrolled into view first so the rect the menu is placed at is on screen.
    m_table->scrollTo(anchor);
    const QRect rect = m_table->visualRect(anchor);
    return DataListDelegate::popUpMenu(actions, m_table,
                                       DataListDelegate::menuAnchor(cell, rect, anchor, m_table->layoutDirection()));
}

void enableWhileAnyRow(QWidget* control, DataListScreen* list, std::function<bool(const QJsonObject&)> test,
                       QString whyDisabled)
{
    // Tests all rows read, not only those the search shows.
    const auto update = [control, list, test = std::move(test), why = std::move(whyDisabled)] {
        const QList<QJsonObject>& rows = list->allRows();
        // Nothing read yet: the control waits for the rows.
        const bool any = std::any_of(rows.begin(), rows.end(), test);
        control->setEnabled(any);
        control->setToolTip(any ? QString() : quillmar::tr(why));
    };
    // Re-tested after every `showRows`; the call below sets the state at once.
    QObject::connect(list, &DataListScreen::rowsShown, control, update);
    update();
}

} // namespace quillmar
