#pragma once

#include <QJsonValue>
#include <QtGlobal>
#include <optional>

#include "quillmar_export.h"

namespace quillmar::vat {

// The agency's money rules, in centimes, as the server applies them: every
// rounding is half away from zero, to the centime, and happens here only.

/// num / den rounded half away from zero (den > 0).
QUILLMAR_EXPORT qint64 divRound(qint64 num, qint64 den);
/// The VAT at 20 % inside an amount including it: TTC − TTC / 1.2 (1200 → 200).
QUILLMAR_EXPORT qint64 included(qint64 ttc);
/// The VAT at 20 % added to an amount before VAT.
QUILLMAR_EXPORT qint64 added(qint64 ht);
/// A line's amount before VAT: quantity (in hundredths) × unit price.
QUILLMAR_EXPORT qint64 lineTotal(qint64 quantityHundredths, qint64 unitPrice);

/// An amount as typed or stored ("1250.50", "12,5", 300) in centimes, read
/// digit by digit; none when it is not a plain amount with at most two decimals.
QUILLMAR_EXPORT std::optional<qint64> cents(const QJsonValue& value);
/// Centimes as the JSON number of dirhams a row shows.
QUILLMAR_EXPORT double dirhams(qint64 cents);

} // namespace quillmar::vat
