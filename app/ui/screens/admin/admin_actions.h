#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include "core/outbox.h"
#include "quillmar_export.h"
#include "ui/queued_write.h"

class QWidget;

namespace quillmar {

// The queued writes of the administration and management tabs. Each asks for
// its data (form or confirmation) and queues one operation; none changes local
// data directly. Each answers true when it queued. Run them through `launch`.

/// Asks the yes/no question, then queues `op` (the answer "Supprimer" and the
/// like); false when declined or when the context went away.
QUILLMAR_EXPORT QCoro::Task<bool> confirmThenQueue(QWidget* context, QString title, QString message, Operation op,
                                                   bool danger = false);
/// An operation on the agency server: kind, method, path with its query, French label, body.
QUILLMAR_EXPORT Operation operationOf(QString kind, QString method, QString path, OpLabel label, QJsonObject body = {});
/// Queues `op` at once, without a question (toggles, decisions, reads).
QUILLMAR_EXPORT bool queueNow(QWidget* context, Operation op);

// Staff.
QUILLMAR_EXPORT const WriteOp& newStaffOp();
QUILLMAR_EXPORT const WriteOp& editStaffOp();
QUILLMAR_EXPORT QCoro::Task<bool> deleteStaff(QWidget* context, QJsonObject row);
/// The edit's body: the fields that differ from the row, a row without status
/// counting as "actif" (the form shows it so); an empty hiring date stays empty.
QUILLMAR_EXPORT QJsonObject staffChanges(const QList<QPair<QString, QString>>& values, const QJsonObject& row);

// Accounts.
QUILLMAR_EXPORT const WriteOp& newAccountOp();
QUILLMAR_EXPORT const WriteOp& accountPasswordOp();
QUILLMAR_EXPORT bool toggleAccount(QWidget* context, const QJsonObject& row);
QUILLMAR_EXPORT QCoro::Task<bool> deleteAccount(QWidget* context, QJsonObject row);

// Branches.
QUILLMAR_EXPORT const WriteOp& newBranchOp();
QUILLMAR_EXPORT const WriteOp& editBranchOp();
QUILLMAR_EXPORT QCoro::Task<bool> deleteBranch(QWidget* context, QJsonObject row);

// Seasons.
QUILLMAR_EXPORT const WriteOp& newSeasonOp();
QUILLMAR_EXPORT bool toggleSeason(QWidget* context, const QJsonObject& row);
QUILLMAR_EXPORT QCoro::Task<bool> deleteSeason(QWidget* context, QJsonObject row);

} // namespace quillmar
