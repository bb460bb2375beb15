/*
 * Builds one provisional cash movement from queued form values, in the shape the register lists,
 * or none when the amount is unusable.
 */
#include "ui/screens/cash/cash_movement.h"

#include "core/values.h"
#include "ui/form_dialog.h"

using namespace Qt::StringLiterals;

namespace quillmar {

std::optional<QJsonObject> cashMovement(const QString& type, const QString& categorie, const QJsonValue& amount,
                                        const QString& mode, const QJsonValue& date, const QString& description)
{
    const double montant = numberOf(amount);
    // A zero or negative amount yields no movement.
    if (montant <= 0)
        return std::nullopt;
    const QString dateText = recordText(date);
    // A date shorter than 10 characters becomes today(); a longer one is cut to its first 10
    // characters.
    return QJsonObject{
        {u"type"_s, type},
        {u"categorie"_s, categorie},
        {u"montant"_s, montant},
        {u"mode_paiement"_s, mode},
        {u"date_mouvement"_s, dateText.size() < 10 ? today() : dateText.left(10)},
        {u"description"_s, description},
    };
}

} // namespace quillmar
