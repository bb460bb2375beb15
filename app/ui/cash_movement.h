#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "core/outbox.h"
#include "quillmar_export.h"

namespace quillmar {

/// One provisional cash movement as the cash register lists it ("type",
/// "categorie", "montant", "mode_paiement", "date_mouvement" — today when the
/// date is missing — and "description"); none when the amount is not positive.
QUILLMAR_EXPORT std::optional<QJsonObject> cashMovement(const QString& type, const QString& categorie,
                                                        const QJsonValue& amount, const QString& mode,
                                                        const QJsonValue& date, const QString& description);

/// What a queued operation adds to the cash register while it waits: its
/// provisional movement, if any.
using CashProjection = std::function<std::optional<QJsonObject>(const OutboxItem& item)>;

struct WriteOp;

/// The registry of cash projections, filled once at start-up by the features
/// whose operations move money (`registerFeatures`): the cash register and
/// the dashboard read it and know no feature.
namespace cashProjections {
/// Registers the projection of the operations of `kind` (an empty one removes it).
QUILLMAR_EXPORT void add(const QString& kind, CashProjection projection);
/// Registers `op`'s own projection (`WriteOp::cashMovement`), when it has one.
QUILLMAR_EXPORT void add(const WriteOp& op);
} // namespace cashProjections

/// The provisional cash movements of the queued operations that move money
/// (manual movements, payments, returns and extensions paid on the spot,
/// expenses, salaries, deposit refunds, supplier invoices), in outbox order.
/// Operations without a positive amount, and operations set aside, give none.
QUILLMAR_EXPORT QList<QJsonObject> queuedMovements(const QList<OutboxItem>& items);

/// Entrées, sorties and solde of the cash register: the server's summary plus
/// the queued movements.
struct QUILLMAR_EXPORT CashTotals {
    double in = 0;
    double out = 0;
    double balance() const { return in - out; }
    static CashTotals of(const QJsonObject& summary, const QList<QJsonObject>& queued);
};

} // namespace quillmar
