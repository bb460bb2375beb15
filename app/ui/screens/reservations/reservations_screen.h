#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "core/outbox.h"
#include "quillmar_export.h"
#include "ui/screens/list/list_cell.h"

namespace quillmar {

class DataListScreen;
class Services;

// ---------------------------------------------------------------- rows

/// The reservation rows with a decision queued (a "reservation." operation not
/// set aside) copied with "_queued" = true and, as "_decision", the action
/// waiting ("approve", "reject", "complete"; the latest one). Order kept.
QUILLMAR_EXPORT QList<QJsonObject> markQueuedReservations(const QList<QJsonObject>& rows,
                                                          const QList<OutboxItem>& items);
/// The booking rows with a decision queued (a "booking." operation not set
/// aside; the latest per request) copied with `status` = "accepted" or
/// "rejected" and "_queued" = "En attente d'envoi". Order kept.
QUILLMAR_EXPORT QList<QJsonObject> applyQueuedBookings(const QList<QJsonObject>& rows, const QList<OutboxItem>& items);

/// The status cell of a reservation: its status pill or, with a decision
/// waiting, the decision and "En attente d'envoi" ("Acceptée · En attente
/// d'envoi", "Refusée · …" in the danger tone, "Terminée · …").
QUILLMAR_EXPORT ListCell reservationStatusCell(const QJsonObject& row);
/// The status cell of a booking request: "Acceptée", "Refusée" or "Nouvelle",
/// followed by " · En attente d'envoi" while its decision is queued.
QUILLMAR_EXPORT ListCell bookingStatusCell(const QJsonObject& row);

/// The menu of a reservation: "Accepter" and "Refuser" (danger) while it
/// waits, "Terminer" once accepted; none with a decision queued or otherwise.
QUILLMAR_EXPORT QList<MenuAction> reservationMenu(QWidget* context, const QJsonObject& row);
/// The menu of a pending booking request without a queued decision:
/// "Accepter", "Refuser" (danger); none otherwise.
QUILLMAR_EXPORT QList<MenuAction> bookingMenu(QWidget* context, const QJsonObject& row);

// ---------------------------------------------------------------- actions

/// Confirms and queues a decision on a reservation ("approve", "reject",
/// "complete"). True when queued.
QUILLMAR_EXPORT QCoro::Task<bool> reservationAction(QWidget* context, QJsonObject row, QString action);
/// Confirms and queues a decision on a booking request ("accept", "reject").
QUILLMAR_EXPORT QCoro::Task<bool> bookingDecision(QWidget* context, QJsonObject row, QString decision);

// ---------------------------------------------------------------- screens

/// The agency's reservations and their decisions.
class QUILLMAR_EXPORT ReservationsScreen : public QWidget {
    Q_OBJECT
public:
    ReservationsScreen(Services& services, QWidget* parent = nullptr);
    DataListScreen* list() const { return m_list; }

private:
    DataListScreen* m_list = nullptr;
};

/// The booking requests customers sent online, decided or not.
class QUILLMAR_EXPORT BookingRequestsScreen : public QWidget {
    Q_OBJECT
public:
    BookingRequestsScreen(Services& services, QWidget* parent = nullptr);
    DataListScreen* list() const { return m_list; }

private:
    DataListScreen* m_list = nullptr;
};

} // namespace quillmar
