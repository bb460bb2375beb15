#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include <QCoro/QCoroTask>

#include "core/export/export_document.h"
#include "core/outbox.h"
#include "ui/money_codes.h"
#include "quillmar_export.h"
#include "ui/cash_movement.h"
#include "ui/queued_write.h"

namespace quillmar {

class DataListScreen;
class Kpi;
class Pill;
class Services;

/// The manual cash movement ("caisse.create") as data, with its provisional movement.
QUILLMAR_EXPORT const WriteOp& cashMovementOp();
/// Asks for a manual cash movement and queues it ("caisse.create").
QUILLMAR_EXPORT QCoro::Task<bool> newCashMovement(QWidget* context);

/// The cash register: the server's movements with the queued ones above them
/// and already counted in the three totals.
class QUILLMAR_EXPORT CashRegisterScreen : public QWidget {
    Q_OBJECT
public:
    CashRegisterScreen(Services& services, QWidget* parent = nullptr);
    DataListScreen* list() const { return m_list; }
    /// Writes the movements shown (queued ones left out) as a CSV file in the
    /// documents folder and opens it; offline, the file says the copy's date.
    QCoro::Task<> exportCsv();

private:
    Services* m_services = nullptr;
    DataListScreen* m_list = nullptr;
};

/// The totals block above the cash movements (the list's header, made with the
/// first summary and given the later ones): three figures and, when
/// operations are queued, the pill that says they are already counted.
/// Follows the outbox by itself.
class QUILLMAR_EXPORT CashTotalsBlock : public QWidget {
    Q_OBJECT
public:
    /// The totals of `summary` with the queued movements of `services` (none: the summary alone).
    CashTotalsBlock(QJsonObject summary, Services* services, QWidget* parent = nullptr);
    /// Shows the totals of a new summary of the server.
    void setSummary(QJsonObject summary);
    /// Shows the totals with the queue as it stands.
    void refresh();
    Kpi* inFigure() const { return m_in; }
    Kpi* outFigure() const { return m_out; }
    Kpi* balanceFigure() const { return m_balance; }
    Pill* queuedPill() const { return m_pill; }

private:
    QJsonObject m_summary;
    Services* m_services = nullptr;
    Kpi* m_in = nullptr;
    Kpi* m_out = nullptr;
    Kpi* m_balance = nullptr;
    Pill* m_pill = nullptr;
};

} // namespace quillmar
