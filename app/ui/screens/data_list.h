#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"
#include "ui/screens/data_list_rows.h"
#include "ui/widgets/cell.h"
#include "ui/widgets/tone.h"
#include "ui/widgets/menu.h"

class QLineEdit;
class QMenu;
class QTableView;
class QStackedLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace quillmar {

class Services;
class Pill;
class Text;

/// What one table cell shows: a text cell (`plain`, `strong`), a status pill,
/// a row menu, or a custom painting. Made on demand for the visible cells only.
struct QUILLMAR_EXPORT ListCell {
    enum class Kind { text, pill, menu, custom };
    Kind kind = Kind::text;
    Cell text;
    QString pillText; ///< French; shown as bidi(tr(text))
    Tone tone = Tone::neutral;
    QString pillIcon;
    bool pillDot = false;
    QList<MenuAction> actions;
    std::function<void(QPainter*, const QRect&, Qt::LayoutDirection)> paint;

    ListCell() = default;
    ListCell(Cell cell) : text(std::move(cell)) {} // NOLINT: a text cell converts implicitly
};

/// A status code as a pill (lower-cased; known codes get their label and tone).
QUILLMAR_EXPORT ListCell statusPill(const QString& code);
/// The label and tone `statusPill` uses for a code.
QUILLMAR_EXPORT std::pair<QString, Tone> statusLabel(const QString& code);
/// A "more" button that opens the actions as a menu.
QUILLMAR_EXPORT ListCell rowMenu(QList<MenuAction> actions);
/// A pill cell with any text and tone.
QUILLMAR_EXPORT ListCell pillCell(const QString& text, Tone tone, const QString& icon = QString(), bool dot = false);

/// One column: a French title, a share of the width and its cells.
struct QUILLMAR_EXPORT Col {
    QString label;
    int flex = 1;
    std::function<ListCell(const QJsonObject&)> cell;
};

/// How a list page is configured by its caller.
struct QUILLMAR_EXPORT DataListConfig {
    QString id; ///< identity of the page ("staff", "contracts", …)
    QString path;
    QList<Col> columns;
    std::function<QString(const QJsonObject&)> searchText;
    QString emptyText;
    QString emptyIcon;
    QString countNoun;
    std::optional<QMap<QString, QString>> query;
    std::function<QList<QJsonObject>(const QList<OutboxItem>&)> pendingRows;
    std::function<QList<QJsonObject>(const QList<QJsonObject>&, const QList<OutboxItem>&)> mergePending;
    std::function<bool(const QJsonObject&)> rowFilter;
    std::function<QWidget*(QWidget* parent)> filters;
    std::function<QWidget*(QWidget* parent)> actions;
    std::function<QWidget*(QWidget* parent, const std::optional<QJsonObject>& summary)> header;
    std::function<QWidget*(QWidget* parent, const QList<QJsonObject>& rows)> footer;
    int minWidth = 0;
};

/// The table model of a list: rows by index, cells made by the columns.
class QUILLMAR_EXPORT DataListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int RowRole = Qt::UserRole + 1;
    static constexpr int PendingRole = Qt::UserRole + 2;

    explicit DataListModel(QList<Col> columns, QObject* parent = nullptr);
    /// Shows `rows` (a model reset).
    void setRows(QList<QJsonObject> rows);
    const QList<QJsonObject>& rows() const { return m_rows; }
    const QList<Col>& columns() const { return m_columns; }
    ListCell cellAt(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<Col> m_columns;
    QList<QJsonObject> m_rows;
};

/// Paints a list's cells: provisional rows on amber with a clock, hovered rows
/// on light indigo, pills and the row menu button.
class QUILLMAR_EXPORT DataListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    static constexpr int rowHeight = 56;

    /// The row under the pointer (-1: none); its whole band is drawn hovered.
    void setHoverRow(int row) { m_hoverRow = row; }
    int hoverRow() const { return m_hoverRow; }
    /// Where the "more" button of a menu cell is drawn.
    static QRect menuButtonRect(const QRect& cell, Qt::LayoutDirection direction);
    /// The whole text of a cell whose text or pill is cut with "…" in the
    /// space `option` gives it; empty when everything is shown.
    static QString elidedCellText(const ListCell& cell, const QStyleOptionViewItem& option, const QModelIndex& index);

private:
    int m_hoverRow = -1;
};

/// The generic list page: reads the endpoint through the cached reader, shows
/// queued operations beside the server's rows, searches, tells whether the
/// data is fresh, and reloads on every change of `Services::revision`.
class QUILLMAR_EXPORT DataListScreen : public QWidget {
    Q_OBJECT
public:
    explicit DataListScreen(DataListConfig config, QWidget* parent = nullptr);
    ~DataListScreen() override;

    /// Reads the list again (toolbar button, F5, `Services::revision`).
    void reload();
    /// Rebuilds the rows from the last result and the outbox (no server read).
    void rebuild();
    /// Applies the search box's text.
    void applySearch();

    /// Opens the action menu of a shown row (its first menu cell), as a click
    /// on its "more" button, Enter or the context-menu key does. Null when the
    /// row has no menu.
    QMenu* openRowMenu(int row);

    // For tests and benchmarks.
    DataListModel* model() const { return m_model; }
    QLineEdit* searchBox() const { return m_search; }
    QTableView* table() const { return m_table; }
    const DataListConfig& config() const { return m_config; }
    /// True once a result is shown (from the server or the cache).
    bool hasResult() const { return m_haveResult; }
    /// Shows a result as if it had just been read (benchmarks drive the screen without a server).
    void showResult(QList<QJsonObject> rows, bool fromCache, QDateTime loadedAt, std::optional<qint64> total,
                    std::optional<QJsonObject> summary);

    /// "05/03 à 09:07".
    static QString stamp(const QDateTime& time);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> load(int generation);
    void showFailure(const QString& icon, const QString& title, const QString& message);
    void showRows(QList<QJsonObject> rows, bool keepScroll);
    void queueChanged();
    void rebuildWith(QList<OutboxItem> outbox);
    void layoutColumns();
    void updateToolbar();
    void openMenu(const QModelIndex& index);
    QMenu* openMenuAt(const QModelIndex& index);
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
    QWidget* m_startGroup = nullptr;
    QWidget* m_endGroup = nullptr;
    QWidget* m_refresh = nullptr;
    QWidget* m_tableCard = nullptr;
    QStackedLayout* m_tableStates = nullptr;
    QTableView* m_table = nullptr;
    QWidget* m_noRows = nullptr;
    QWidget* m_footerSlot = nullptr;
    DataListModel* m_model = nullptr;
    DataListDelegate* m_delegate = nullptr;
};

} // namespace quillmar
