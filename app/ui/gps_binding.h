#pragma once

#include <QJsonObject>
#include <optional>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"
#include "ui/queued_write.h"

class QWidget;

// Tracking-server connections and the binding of trackers to cars, over
// "/agency/gps_config.php". Used by the GPS configuration tab and by the cars page.
namespace quillmar {

/// Binds a tracker to a car: online only; asks the server for its connections
/// (unless `connection` is given) and for that server's trackers (no offline
/// copy), then for the car (unless `car` is given) and the tracker, and
/// queues "gps.assign". True when queued.
QUILLMAR_EXPORT QCoro::Task<bool> assignGps(QWidget* context, std::optional<QJsonObject> car = std::nullopt,
                                            std::optional<QJsonObject> connection = std::nullopt);
/// Unbinds a car's tracker after a confirmation (queued "gps.unassign").
QUILLMAR_EXPORT QCoro::Task<bool> unassignGps(QWidget* context, QJsonObject car);

/// The connection form (creation when `edit` is false): its password is
/// masked, starts empty and is sent only when typed.
QUILLMAR_EXPORT QList<Field> connectionFields(const QJsonObject& row, bool edit);
QUILLMAR_EXPORT const WriteOp& connectionCreateOp();
QUILLMAR_EXPORT const WriteOp& connectionUpdateOp();
/// Asks, then queues the deletion of a connection.
QUILLMAR_EXPORT QCoro::Task<bool> deleteConnection(QWidget* context, QJsonObject row);

namespace gps {
/// Label of a tracking platform (an unlisted value as it came).
QUILLMAR_EXPORT QString providerLabel(const QString& provider);
} // namespace gps

} // namespace quillmar
