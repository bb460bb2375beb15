#pragma once

#include <QtGlobal>

namespace quillmar::server::vat {

// The agency's money rules, in centimes. Every rounding is half away from
// zero, to the centime, and happens here only.

/// num / den rounded half away from zero (den > 0).
qint64 divRound(qint64 num, qint64 den);
/// The VAT at 20 % inside an amount including it: TTC − TTC / 1.2.
qint64 included(qint64 ttc);
/// The VAT at 20 % added to an amount before VAT.
qint64 added(qint64 ht);
/// A line's amount before VAT: quantity (in hundredths) × unit price.
qint64 lineTotal(qint64 quantityHundredths, qint64 unitPrice);

} // namespace quillmar::server::vat
