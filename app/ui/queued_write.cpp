/*
 * Turns a user action into a queued outbox Operation. runWrite shows a WriteOp's form, builds the
 * Operation from the answers and the record row through the op's optional callbacks, and hands it
 * to queueOp. confirmThenQueue queues after a yes/no question, and queueNow queues at once. Both
 * coroutines keep a QPointer on the context, so nothing is queued if the widget was destroyed
 * while waiting.
 */
#include "ui/queued_write.h"

#include <QPointer>
#include <QWidget>

#include "core/sync.h"

using namespace Qt::StringLiterals;

namespace quillmar {

// The first matching key wins, and a missing key gives an empty string.
QString answerOf(const FormValues& values, const QString& key)
{
    for (const auto& [k, v] : values)
        if (k == key)
            return v;
    return {};
}

QCoro::Task<bool> runWrite(QWidget* context, WriteOp op, QJsonObject row)
{
    QPointer<QWidget> guard(context);
    // Every WriteOp callback is optional: without fields the form has none, and without subtitle
    // no subtitle line is shown.
    QList<Field> fields = op.fields ? op.fields(row) : QList<Field>{};
    QString title = op.title;
    QString submit = op.submitLabel;
    std::optional<QString> subtitle;
    if (op.subtitle)
        subtitle = op.subtitle(row);
    auto form = showFormDialog(context, std::move(fields), std::move(title), std::move(submit), std::move(subtitle),
                               op.check);
    const auto values = co_await std::move(form);
    // Checked after the await: a cancelled form gives no values, and a destroyed context leaves
    // the guard null.
    if (!values || !guard)
        co_return false;
    Operation queued;
    queued.kind = op.kind;
    queued.method = op.method;
    queued.path = op.path ? op.path(row) : QString();
    // Without a body callback the answers go through cleanBody. With skipEmptyBody set, an empty
    // result ends the task here with false and queues nothing.
    queued.body = op.body ? op.body(*values, row) : cleanBody(*values);
    if (op.skipEmptyBody && queued.body.isEmpty())
        co_return false;
    // Without a label callback the label falls back to the form's title.
    queued.label = op.label ? op.label(*values, row) : op.title;
    queued.form = op.form;
    // Only operations that create a record get a fresh local key.
    if (op.createsRecord)
        queued.localRef = SyncService::newKey();
    // The guard is passed on rather than the raw context, and queueOp's outcome becomes the task's
    // result.
    co_return queueOp(guard, std::move(queued), op.done);
}

Operation operationOf(QString kind, QString method, QString path, OpLabel label, QJsonObject body)
{
    Operation op;
    op.kind = std::move(kind);
    op.method = std::move(method);
    op.path = std::move(path);
    op.label = std::move(label);
    op.body = std::move(body);
    return op;
}

QCoro::Task<bool> confirmThenQueue(QWidget* context, QString title, QString message, Operation op, bool danger)
{
    QPointer<QWidget> guard(context);
    // The confirming button always reads "Supprimer", whatever the operation.
    auto asked = confirm(context, std::move(title), std::move(message), u"Supprimer"_s, danger);
    const bool yes = co_await std::move(asked);
    if (!yes || !guard)
        co_return false;
    co_return queueOp(guard, std::move(op));
}

bool queueNow(QWidget* context, Operation op)
{
    return queueOp(context, std::move(op));
}

} // namespace quillmar
