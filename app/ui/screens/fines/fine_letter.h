#pragma once

#include <QJsonObject>
#include <QString>

#include "quillmar_export.h"

namespace quillmar::fines {

/// What the designation letter is made from: the agency's details
/// ("/agency/settings.php"), the fine, the contract in force and its customer.
struct QUILLMAR_EXPORT LetterData {
    QJsonObject agency;
    QJsonObject fine;
    QJsonObject contract;
    QJsonObject customer;
};

/// "designation_<fine id>_<fr|ar>.pdf" (a queued fine's local reference for its id).
QUILLMAR_EXPORT QString letterFileName(const QJsonObject& fine, bool arabic);

/// Draws "Lettre de désignation du conducteur" to `file` (A4, drawn here, no
/// server), in French or in Arabic (right to left). Raises `Failure` when the
/// file cannot be written.
QUILLMAR_EXPORT void drawDesignationLetter(const LetterData& data, bool arabic, const QString& file);

} // namespace quillmar::fines
