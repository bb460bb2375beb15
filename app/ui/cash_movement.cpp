/*
 * Builds provisional cash movements and keeps a process-wide table that maps operation kinds to
 * projections, which turn queued outbox items into such movements. Features register their
 * projections through cashProjections::add. queuedMovements walks the outbox items, skips those
 * set aside and those whose kind has no projection, and collects what the projections return.
 * CashTotals::of then adds those movements to the server's summary totals. The table is a
 * function-local static, so projections must be registered before queuedMovements reads it if they
 * are to count.
 */
#include "ui/cash_movement.h"

#include "i18n.h"

#include <QHash>

#include "core/values.h"
#include "ui/form_dialog.h"
#include "ui/queued_write.h"

using namespace Qt::StringLiterals;

namespace quillmar {

std::optional<QJsonObject> cashMovement(const QString& type, const QString& categorie, const QJsonValue& amount,
                                        const QString& mode, const QJsonValue& date, const QString& description)
{
    const double montant = numberOf(amount);
    // A zero or negative amount yields no movement, which is how a projection drops an operation
    // that moves no money.
    if (montant <= 0)
        return std::nullopt;
    // Only the leading ten characters (the YYYY-MM-DD part of a date-time text) are kept, and a
    // shorter text falls back to today().
    const QString dateText = recordText(date);
    return QJsonObject{
        {u"type"_s, type},
        {u"categorie"_s, categorie},
        {u"montant"_s, montant},
        {u"mode_paiement"_s, mode},
        {u"date_mouvement"_s, dateText.size() < 10 ? today() : dateText.left(10)},
        {u"description"_s, description},
    };
}

namespace {

QHash<QString, CashProjection>& projections()
{
    static QHash<QString, CashProjection> table;
    return table;
}

} // namespace

void cashProjections::add(const QString& kind, CashProjection projection)
{
    // An empty std::function unregisters the kind, and adding a kind that is already present
    // replaces its projection.
    if (projection)
        projections().insert(kind, std::move(projection));
    else
        projections().remove(kind);
}

void cashProjections::add(const WriteOp& op)
{
    // An op without a projection leaves the table untouched, so it never removes another
    // registration for its kind.
    if (op.cashMovement)
        add(op.kind, op.cashMovement);
}

QList<QJsonObject> queuedMovements(const QList<OutboxItem>& items)
{
    const auto& table = projections();
    QList<QJsonObject> out;
    for (const OutboxItem& item : items) {
        if (item.status == OutboxStatus::needsResolution)
            continue;
        const auto projection = table.constFind(item.kind);
        if (projection == table.constEnd())
            continue;
        // The description is replaced only when it is exactly the item's raw label; any other
        // description the projection built stays.
        if (std::optional<QJsonObject> m = (*projection)(item)) {
            // The operation's own label, in the reader's language.
            if (m->value(u"description"_s).toString() == item.label)
                m->insert(u"description"_s, outboxLabel(item));
            out.append(*m);
        }
    }
    return out;
}

CashTotals CashTotals::of(const QJsonObject& summary, const QList<QJsonObject>& queued)
{
    CashTotals t;
    t.in = numberOf(summary.value(u"total_entree"_s));
    t.out = numberOf(summary.value(u"total_sortie"_s));
    for (const QJsonObject& m : queued) {
        // Any type other than "entree", including a missing or unknown one, counts as an outflow.
        if (m.value(u"type"_s).toString() == QLatin1String("entree"))
            t.in += numberOf(m.value(u"montant"_s));
        else
            t.out += numberOf(m.value(u"montant"_s));
    }
    return t;
}

} // namespace quillmar
