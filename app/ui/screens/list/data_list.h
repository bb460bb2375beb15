#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"
#include "ui/screens/list/columns.h"
#include "ui/screens/list/data_list_delegate.h"
#include "ui/screens/list/data_list_model.h"
#include "ui/screens/list/data_list_rows.h"

class QLineEdit;
class QMenu;
class QTableView;
class QStackedLayout;
class QTimer;
class QHBoxLayout;
class QVBoxLayout;

namespace quillmar {

class Services;
struct SyncChange;
class Pill;
class Text;

/// How a list page is configured by its caller.
struct QUILLMAR_EXPORT DataListConfig {
    QString id; ///< identity of the page ("staff", "contracts", …)
    QString path;
    QList<Col> columns;
    std::function<QString(const QJsonObject&)> searchText;
    QString emptyText;
    QString emptyIcon;
    QString countNoun; ///< French plural ("contrats"); shown with the count, singular or plural (`countOf`)
    std::optional<QMap<QString, QString>> query;
    std::function<QList<QJsonObject>(const QList<OutboxItem>&)> pendingRows;
    std::function<QList<QJsonObject>(const QList<QJsonObject>&, const QList<OutboxItem>&)> mergePending;
    std::function<bool(const QJsonObject&)> rowFilter;
    /// Made once, beside the search box.
    std::function<QWidget*(QWidget* parent)> filters;
    /// Made once, at the end of the toolbar.
    std::function<QWidget*(QWidget* parent)> actions;
    /// Makes the header above the toolbar for a result's summary; null when
    /// there is nothing to show yet (asked again with the next result). Made
    /// once: later results go to `updateHeader`.
    std::function<QWidget*(QWidget* parent, const std::optional<QJsonObject>& summary)> header;
    /// Shows a later result's summary in the header `header` made.
    std::function<void(QWidget* header, const std::optional<QJsonObject>& summary)> updateHeader;
    /// Makes the footer under the table for the first rows shown. Made once:
    /// later rows go to `updateFooter`; hidden while no row is shown.
    std::function<QWidget*(QWidget* parent, const QList<QJsonObject>& rows)> footer;
    /// Shows the rows now shown in the footer `footer` made.
    std::function<void(QWidget* footer, const QList<QJsonObject>& rows)> updateFooter;
    /// A floor under the width the columns need (`ColWidth`); 0: none. The
    /// list page sizes its columns itself: a page rarely needs this.
    int minWidth = 0;
    /// Set for a list the agency's server may not offer yet: a 404 on the read
    /// shows this explanation (titled "Non disponible sur ce serveur") instead of a failure.
    QString notOfferedText;
    /// Told after each read whether the server offers the list (false: it answered 404).
    std::function<void(bool offered)> offered;
};

/// The generic list page: reads the endpoint through the cached reader, shows
/// queued operations beside the server's rows, searches, tells whether the
/// data is fresh, and reloads on every change of `Services::revision`.
class QUILLMAR_EXPORT DataListScreen : public QWidget {
    Q_OBJECT
public:
    /// A list over `services` (none: driven by hand, as the benchmarks do).
    DataListScreen(DataListConfig config, Services* services, QWidget* parent = nullptr);
    ~DataListScreen() override;

    /// Reads the list again (toolbar button, F5, `Services::revision`). The rows
    /// shown stay, marked "Mise à jour…", until the answer replaces them in
    /// place; before any rows, the kept copy of the list is shown at once when
    /// there is one, else the first page as soon as it comes.
    void reload();
    /// Reads the list under another query (a period chosen): its kept copy
    /// first when there is one, then the server, as `reload`.
    void setQuery(std::optional<QMap<QString, QString>> query);
    /// Rebuilds the rows from the last result and the outbox (no server read).
    void rebuild();
    /// Applies the search box's text. When the list is incomplete (the server
    /// holds more rows than were read) and the program is online, the server
    /// is also asked (its "q" key) a moment after the last keystroke; the rows
    /// it finds are shown after the local ones, and a pill says so.
    void applySearch();

    /// What the keyboard's menu of a shown row offers: each cell's buttons
    /// and menu entries (`keyboardEntries`), in column order.
    QList<MenuAction> rowActions(int row) const;
    /// Opens the keyboard's menu of a shown row, as Enter, Space, the menu key,
    /// Shift+F10 or a double click on the row do. Null when it offers nothing.
    QMenu* openRowMenu(int row);

    // For tests and benchmarks.
    DataListModel* model() const { return m_model; }
    QLineEdit* searchBox() const { return m_search; }
    QTableView* table() const { return m_table; }
    const DataListConfig& config() const { return m_config; }
    /// Every row shown before the search: the provisional ones, then the server's.
    const QList<QJsonObject>& allRows() const { return m_rows.all(); }
    /// True once a result is shown (from the server or the cache).
    bool hasResult() const { return m_haveResult; }
    /// Whether the result shown is the cached copy, and when it was read or stored.
    bool fromCache() const { return m_fromCache; }
    QDateTime loadedAt() const { return m_loadedAt; }
    /// Whether the last read has ended, with rows or with its failure shown.
    bool isSettled() const;
    /// True while a read is on its way.
    bool isReading() const { return m_reading; }
    /// The rows read so far of a list shown for the first time, with
    /// "Chargement… {0} sur {1}" (a read page by page; screenshots too).
    void showProgress(const QList<QJsonObject>& rows, qint64 total);
    /// Marks the rows shown as being brought up to date ("Mise à jour…"), as a
    /// read on its way does; the next result or failure ends it (screenshots).
    void showUpdating();
    /// Shows a result as if it had just been read (benchmarks drive the screen without a server).
    void showResult(QList<QJsonObject> rows, bool fromCache, QDateTime loadedAt, std::optional<qint64> total,
                    std::optional<QJsonObject> summary);

    /// "05/03 à 09:07".
    static QString stamp(const QDateTime& time);

signals:
    /// The rows were made again (a read, the queue, the search): `allRows` and
    /// the model hold the new ones.
    void rowsShown();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> load(int generation);
    void showFailure(const QString& icon, const QString& title, const QString& message);
    /// A read that failed: over rows already shown, the rows stay and a pill
    /// tells it; otherwise the page's failure state.
    void readFailed(const QString& icon, const QString& title, const QString& message);
    /// The read ended without rows to show: the failure takes the page, no rows stand for the list.
    void failPage(const QString& icon, const QString& title, const QString& message);
    /// Rows to show, with their `ListRows::rowKey`s.
    struct Shown {
        QList<QJsonObject> rows;
        QList<QJsonValue> keys;
    };
    void showRows(Shown shown, bool keepScroll);
    /// The rows matching the search: the local ones, then those the server found.
    Shown searched() const;
    QCoro::Task<> searchServer(int generation, QString text);
    void queueChanged(SyncChange change);
    void rebuildWith(QList<OutboxItem> outbox);
    void measureColumns();
    /// How wide a column's title is drawn, with the section's padding.
    int headerWidth(int column) const;
    /// Sets the columns' widths (`ColWidth`) for the table's width.
    void layoutColumns();
    void updateToolbar();
    void setHoverRow(int row);
    void orderTabs();

    DataListConfig m_config;
    Services* m_services = nullptr;
    ListRows m_rows;
    QList<QJsonObject> m_serverRows;
    QList<OutboxItem> m_outbox; ///< the queue the rows were made with
    bool m_haveResult = false;
    bool m_fromCache = false;
    QDateTime m_loadedAt;
    std::optional<qint64> m_total;
    std::optional<QJsonObject> m_summary;
    int m_loadGeneration = 0;
    bool m_started = false;
    bool m_reading = false;
    /// The cache key of the rows shown ("" before any).
    QString m_shownKey;
    /// While the first read of a list without a copy comes page by page: rows read, total.
    std::optional<std::pair<qint64, qint64>> m_progress;
    /// The failure of the last read, shown as a pill over the rows kept ("" when it did not fail).
    QString m_readFailure;
    /// The search asked of the server, and the rows it answered.
    QString m_serverSearch;
    QList<QJsonObject> m_serverFound;
    int m_searchGeneration = 0;
    bool m_searchingServer = false;
    QTimer* m_searchDelay = nullptr;

    QVBoxLayout* m_layout = nullptr;
    QStackedLayout* m_states = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_failure = nullptr;
    QWidget* m_page = nullptr;
    QWidget* m_headerSlot = nullptr;
    QLineEdit* m_search = nullptr;
    Text* m_count = nullptr;
    Pill* m_fresh = nullptr;
    Pill* m_copy = nullptr;
    Pill* m_incomplete = nullptr;
    Pill* m_updating = nullptr;
    Pill* m_failed = nullptr;
    Pill* m_serverPill = nullptr;
    QWidget* m_startGroup = nullptr;
    QWidget* m_endGroup = nullptr;
    QWidget* m_refresh = nullptr;
    QWidget* m_tableCard = nullptr;
    QStackedLayout* m_tableStates = nullptr;
    QTableView* m_table = nullptr;
    QWidget* m_noRows = nullptr;
    std::optional<bool> m_noRowsSearching; ///< which no-rows state is shown (none yet)
    QWidget* m_footerSlot = nullptr;
    QPointer<QWidget> m_header; ///< made once by `DataListConfig::header`
    QPointer<QWidget> m_footer; ///< made once by `DataListConfig::footer`
    DataListModel* m_model = nullptr;
    DataListDelegate* m_delegate = nullptr;
    QList<int> m_naturalWidths;  ///< per column, what it needs to be shown whole
    QList<bool> m_buttonColumns; ///< per column, whether it holds a row's buttons
    bool m_measured = false;     ///< whether the two above hold for the rows read
    quint64 m_measuredGeneration = 0; ///< the `ListRows::generation` they were measured for
    /// What one row needs per column, kept while the row stays the same, so
    /// that a rebuild measures only the rows that changed.
    struct MeasuredRow {
        QJsonObject row;
        QList<int> widths;
        quint64 buttons = 0; ///< bit c: column c holds the row's buttons or menu
    };
    QHash<QJsonValue, MeasuredRow> m_rowWidths; ///< by `ListRows::rowKey`
    /// The least a free-text column is given (more when its title is wider).
    static constexpr int kFillMinimum = 140;
};

/// Keeps `control` enabled while one of the list's rows read (before the
/// search) passes `test`; disabled, it tells why with `whyDisabled` (French,
/// translated at display) as its tooltip.
QUILLMAR_EXPORT void enableWhileAnyRow(QWidget* control, DataListScreen* list, std::function<bool(const QJsonObject&)> test,
                                       QString whyDisabled);

} // namespace quillmar
