#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/outbox.h"
#include "quillmar_export.h"
#include "ui/screens/list/data_list.h"

namespace quillmar {

class Services;

// ---------------------------------------------------------------- rows

/// One provisional row per queued "car.create" item (items set aside left
/// out), in outbox order: brand, model, year, plate, fuel and gearbox as
/// queued, `price_per_day` read as a number (0 when unreadable), status
/// "pending", and the item's local reference under "_ref".
QUILLMAR_EXPORT QList<QJsonObject> pendingCarRows(const QList<OutboxItem>& items);

/// The server rows with the queued update, status change and deletion of
/// each car marked on copies: "_updating", "_status" (the status asked for)
/// and "_deleting", and under "_queued" the French text of the pill shown
/// instead of the status (the deletion first, then the status change, then
/// the update). Items set aside take no part.
QUILLMAR_EXPORT QList<QJsonObject> markQueuedCars(const QList<QJsonObject>& rows, const QList<OutboxItem>& items);

/// ‹year› · ‹fuel label› · ‹gearbox label›, the missing parts left out.
QUILLMAR_EXPORT QString carDetails(const QJsonObject& car);
/// ‹brand› ‹model›, trimmed.
QUILLMAR_EXPORT QString carName(const QJsonObject& car);

// ---------------------------------------------------------------- screen

/// The fleet: one list of cars with the row menu of every action on a car.
class QUILLMAR_EXPORT CarsScreen : public QWidget {
    Q_OBJECT
public:
    CarsScreen(Services& services, QWidget* parent = nullptr);

    /// Asks for a new car and queues its creation with a fresh local
    /// reference, so that a contract queued later can name it. True when queued.
    static QCoro::Task<bool> add(QWidget* context);

    DataListScreen* list() const { return m_list; }
    /// The entries of a server row's menu, in order, under their conditions
    /// (the maintenance toggle read from the status queued last, if any);
    /// none for a pending row or a row without id.
    QList<MenuAction> menuActions(const QJsonObject& row);

private:
    DataListConfig config();

    Services& m_services;
    DataListScreen* m_list = nullptr;
};

} // namespace quillmar
