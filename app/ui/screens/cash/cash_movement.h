#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

#include "quillmar_export.h"

namespace quillmar {

/// One provisional cash movement as the cash register lists it ("type",
/// "categorie", "montant", "mode_paiement", "date_mouvement" — today when the
/// date is missing — and "description"); none when the amount is not positive.
QUILLMAR_EXPORT std::optional<QJsonObject> cashMovement(const QString& type, const QString& categorie,
                                                        const QJsonValue& amount, const QString& mode,
                                                        const QJsonValue& date, const QString& description);

} // namespace quillmar
