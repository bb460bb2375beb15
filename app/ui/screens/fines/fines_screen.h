#pragma once

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"
#include "ui/screens/fines/fine_match.h"
#include "ui/screens/list/data_list.h"
#include "ui/screens/list/row_tooltips.h"

class QButtonGroup;
class QComboBox;
class QVBoxLayout;

namespace quillmar {

class Button;
class Services;

namespace fines {

/// What the match of a fine shows, read from the cache and the queue.
struct QUILLMAR_EXPORT MatchContext {
    QJsonObject fine;
    FineMatch match;
    std::optional<QJsonObject> trip;
    QString tripNote;                      ///< French: why no trip is shown ("" with a trip)
    QHash<QString, QJsonObject> customers; ///< by id
    QJsonObject agency;                    ///< the agency's details
};

/// Reads what the match of `fine` needs: the cached contracts (as the queue will
/// leave them), the customers, the agency's details and, when the car has a
/// tracker, the trips of the day. Never raises for a read that fails: the match
/// is made from what could be read.
QUILLMAR_EXPORT QCoro::Task<MatchContext> loadMatch(Services& services, QJsonObject fine);

/// The match of one fine: the contract(s) in force or "Véhicule à l'agence", the
/// trip covering the minute with its link to the map, and the actions: the
/// designation letter in French or Arabic, "Marquer désigné", "Refacturer au client".
class QUILLMAR_EXPORT FineMatchView : public QWidget {
    Q_OBJECT
public:
    FineMatchView(Services& services, QWidget* parent = nullptr);
    void showContext(MatchContext context);
    const MatchContext& context() const { return m_context; }
    /// The contract chosen among the candidates (the only one, or the one ticked); empty when none.
    QJsonObject chosenContract() const;

    /// The letter drawn into the PDF folder; opened with the system viewer when `open`.
    QString drawLetter(bool arabic, bool open = true);
    bool designate();
    bool chargeBack();

signals:
    /// A write was queued: the dialog closes.
    void queued();

private:
    QWidget* candidateBlock(QWidget* parent);
    QWidget* tripBlock(QWidget* parent);
    QWidget* actionRow(QWidget* parent);
    QWidget* noticeHost();

    Services& m_services;
    MatchContext m_context;
    QVBoxLayout* m_layout = nullptr;  ///< the notice, the contracts and the trip (scrolled)
    QVBoxLayout* m_actions = nullptr; ///< the actions' row, under the scrolled part
    QButtonGroup* m_choice = nullptr;
};

/// Opens the match of `fine` in a dialog (read first, then shown).
QUILLMAR_EXPORT QCoro::Task<> showFineMatch(QWidget* context, QJsonObject fine);

/// The contracts list's row tooltip: the fines charged back on the contract
/// (read from the fines list when the list is first shown, then kept up with the queue).
QUILLMAR_EXPORT RowTooltip contractFineTooltip();

} // namespace fines

/// The "Amendes" page: notices with their status, filters (status, period,
/// car), search; a new notice and each row's match, letter and status.
class QUILLMAR_EXPORT FinesScreen : public QWidget {
    Q_OBJECT
public:
    FinesScreen(Services& services, QWidget* parent = nullptr);
    DataListScreen* list() const { return m_list; }
    /// The entries of a row's menu (exposed for tests).
    QList<MenuAction> menuActions(const QJsonObject& row);
    /// False once the server answered 404 to the list.
    bool offered() const { return m_offered; }

private:
    QWidget* filters(QWidget* parent);
    bool accepts(const QJsonObject& row) const;
    QCoro::Task<> loadCars();

    Services& m_services;
    DataListScreen* m_list = nullptr;
    std::shared_ptr<QHash<QString, QJsonObject>> m_cars;
    QComboBox* m_status = nullptr;
    QComboBox* m_period = nullptr;
    QComboBox* m_car = nullptr;
    QPointer<Button> m_add;
    bool m_offered = true;
};

} // namespace quillmar
