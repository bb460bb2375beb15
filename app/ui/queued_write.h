#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "core/outbox.h"
#include "ui/form_dialog.h"
#include "quillmar_export.h"

class QWidget;

namespace quillmar {

/// A write the user starts on a record (a contract row, a car…), described as
/// data: the form it asks for, the request it queues, its label and notices.
/// `runWrite` carries it out; a screen's actions are a table of these.
struct QUILLMAR_EXPORT WriteOp {
    using RowText = std::function<QString(const QJsonObject& row)>;
    using AnswerText = std::function<QString(const FormValues& values, const QJsonObject& row)>;
    using AnswerLabel = std::function<OpLabel(const FormValues& values, const QJsonObject& row)>;

    QString kind;                                  ///< entity + "." + verb
    QString method = QStringLiteral("POST");
    RowText path;                                  ///< the endpoint for the record
    QString title;                                 ///< French: the form's title
    QString submitLabel = QStringLiteral("Enregistrer");
    RowText subtitle;                              ///< optional line under the title
    std::function<QList<Field>(const QJsonObject& row)> fields;
    FormCheck check;                               ///< optional: may keep the form open
    /// The request body from the answer; `cleanBody` (the non-empty answers) when unset.
    std::function<QJsonObject(const FormValues& values, const QJsonObject& row)> body;
    AnswerLabel label;                             ///< French template and values, as queued (sync screen)
    std::optional<QString> done;                   ///< notice when online; "envoi en cours" otherwise
    bool form = false;                             ///< URL-encoded instead of JSON
    bool createsRecord = false;                    ///< queued with a fresh local reference
    bool skipEmptyBody = false;                    ///< an empty body (an edit without change) queues nothing
    /// What the queued operation counts for in the cash register until the
    /// server has it (a provisional movement, `cashMovement`), if anything.
    std::function<std::optional<QJsonObject>(const OutboxItem& item)> cashMovement;
};

/// Shows the operation's form for `row`; when answered and `context` still
/// exists, queues it (`queueOp`) and tells the user. True when it was queued;
/// false when cancelled, when the context went away meanwhile, or when the store
/// refused it (the failure is then shown). Run it through `launch`.
QUILLMAR_EXPORT QCoro::Task<bool> runWrite(QWidget* context, WriteOp op, QJsonObject row = {});

/// The value of `key` in a form's answer ("" when absent).
QUILLMAR_EXPORT QString answerOf(const FormValues& values, const QString& key);

// Operations queued without a form (toggles, decisions, deletions): each
// queues one operation; none changes local data directly.

/// Asks the yes/no question, then queues `op` (the answer "Supprimer" and the
/// like); false when declined or when the context went away.
QUILLMAR_EXPORT QCoro::Task<bool> confirmThenQueue(QWidget* context, QString title, QString message, Operation op,
                                                   bool danger = false);
/// An operation on the agency server: kind, method, path with its query, French label, body.
QUILLMAR_EXPORT Operation operationOf(QString kind, QString method, QString path, OpLabel label, QJsonObject body = {});
/// Queues `op` at once, without a question (toggles, decisions, reads).
QUILLMAR_EXPORT bool queueNow(QWidget* context, Operation op);

} // namespace quillmar
