#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/export/csv.h"
#include "core/outbox.h"
#include "core/values.h"
#include "quillmar_export.h"
#include "ui/screens/list/data_list.h"

class QComboBox;

namespace quillmar {

class Services;
class SqlStore;
class Text;

// ---------------------------------------------------------------- rows

/// Calendar days from `start` to `end`, times of day ignored; at least 1
/// (also when a date is invalid).
QUILLMAR_EXPORT int rentalDays(const QDate& start, const QDate& end);

/// The cached cars and customers (the copies of "/agency/cars.php" and
/// "/agency/customers.php") by the text of their id, for pending rows.
struct QUILLMAR_EXPORT ContractLookups {
    QHash<QString, QJsonObject> cars;
    QHash<QString, QJsonObject> customers;
    /// Reads both cached lists; a missing entry gives an empty map.
    static ContractLookups fromCache(SqlStore& store);
};

/// The provisional row of a queued new contract ("contract.quick"): number
/// "BROUILLON", status "pending", days, total and rest computed from the body,
/// plate and phone from the cached car and customer when found.
QUILLMAR_EXPORT QJsonObject pendingContractRow(const OutboxItem& item, const ContractLookups& lookups);

/// One pending row per queued "contract.quick" item, in outbox order. The
/// cached lists are read only when there is such an item.
QUILLMAR_EXPORT QList<QJsonObject> pendingContractRows(const QList<OutboxItem>& items, SqlStore* store);

/// The server rows with the queued payments, returns and extensions applied
/// (copies; `rows` is not changed): `paid` raised, `rest` lowered (never below
/// 0), and the markers "_queued", "_returning", "_extending" set. Items set
/// aside (`needsResolution`) take no part.
QUILLMAR_EXPORT QList<QJsonObject> applyQueued(const QList<QJsonObject>& rows, const QList<OutboxItem>& items);

/// The year and month filter of the contracts list (none = all).
struct QUILLMAR_EXPORT ContractPeriod {
    std::optional<int> year;
    std::optional<int> month;
    /// True when `start_date` is not a date, or its year and month match the
    /// chosen ones.
    bool accepts(const QJsonObject& row) const;
};

/// The query of the contracts list for a period: "sort" = "start", and the
/// chosen "year" and "month" when there are, so that the server answers that
/// period (its own cached copy) and not only the 5000 newest contracts.
QUILLMAR_EXPORT QMap<QString, QString> contractsQuery(const ContractPeriod& period);

/// Sums of the summary bar over the rows, pending rows left out.
struct QUILLMAR_EXPORT ContractTotals {
    double total = 0;
    double paid = 0;
    double rest = 0;
    static ContractTotals of(const QList<QJsonObject>& rows);
};

/// The CSV export of the rows (pending rows left out): byte-order mark, the
/// header line, one line per contract, ";" between fields, "\n" after each line.
QUILLMAR_EXPORT QByteArray contractsCsv(const QList<QJsonObject>& rows);

/// "contrats-quillmar-YYYY-MM-DD-HH-MM-SS.csv" for a local time.
QUILLMAR_EXPORT QString contractsExportName(const QDateTime& local);

// ---------------------------------------------------------------- screen

/// A button of a contract row's actions cell.
using ContractButton = RowButton;

/// The list of rental contracts: fourteen columns, year and month filters, a
/// summary bar, the CSV export, pending rows for queued new contracts and
/// queued payments, returns and extensions shown on their rows.
class QUILLMAR_EXPORT ContractsScreen : public QWidget {
    Q_OBJECT
public:
    /// Opens the vehicle photos dialog for a contract row with an inspection
    /// type ("depart" or "retour").
    using PhotosDialog = std::function<void(QWidget* context, const QJsonObject& row, const QString& type)>;
    /// Opens the new-contract dialog.
    using NewContractDialog = std::function<void(QWidget* context)>;

    ContractsScreen(Services& services, QWidget* parent = nullptr);

    /// The photos dialog (the photos button and the return's photo question
    /// exist only once it is set).
    static void setPhotosDialog(PhotosDialog dialog);
    static void setNewContractDialog(NewContractDialog dialog);

    DataListScreen* list() const { return m_list; }
    ContractPeriod period() const { return m_period; }
    /// Chooses the period (as the two choosers do) and redraws at once.
    void setPeriod(std::optional<int> year, std::optional<int> month);

    /// The buttons of a row's actions cell, in order: PDF, photos, and the
    /// menu ("Actions", with `menuActions`); for a draft the provisional PDF
    /// and a clock that does nothing.
    QList<ContractButton> rowButtons(const QJsonObject& row);
    /// The entries of a server row's menu, under their conditions.
    QList<MenuAction> menuActions(const QJsonObject& row);

    /// The rows shown without the pending ones: what the summary and the export use.
    QList<QJsonObject> shownContracts() const;
    /// Writes the shown contracts to a CSV file in the documents folder and opens it.
    void exportCsv();
    /// Folder of the export instead of the documents folder (tests).
    void setExportFolder(const QString& folder) { m_exportFolder = folder; }

    /// The year chooser's years: the current year + 1 down to the current year − 4.
    static QList<int> yearChoices(int currentYear);

private:
    Services& m_services;
    DataListConfig config();
    QWidget* filters(QWidget* parent);
    QWidget* summaryBar(QWidget* parent);
    void showTotals(const QList<QJsonObject>& rows);
    /// Filters the rows shown for the period chosen and reads that period.
    void periodChanged();
    void openPdf(const QJsonObject& row);
    void openProvisional(const QJsonObject& row);
    void runReturn(const QJsonObject& row);

    DataListScreen* m_list = nullptr;
    Text* m_summaryTotal = nullptr;
    Text* m_summaryPaid = nullptr;
    Text* m_summaryRest = nullptr;
    ContractPeriod m_period;
    QComboBox* m_year = nullptr;
    QComboBox* m_month = nullptr;
    QString m_exportFolder;
};

} // namespace quillmar
