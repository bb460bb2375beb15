/*
 * Money arithmetic in centimes, each rule rounding through divRound.
 */
#include "vat.h"

namespace quillmar::server::vat {

qint64 divRound(qint64 num, qint64 den)
{
    const qint64 q = num / den;
    const qint64 r = num % den;
    // Twice the remainder's size reaching den means half or more, so 7 / 2 gives q 3, r 1, then 4,
    // and −7 / 2 gives −4.
    if (2 * (r < 0 ? -r : r) >= den)
        return num < 0 ? q - 1 : q + 1;
    return q;
}

qint64 included(qint64 ttc)
{
    return ttc - divRound(ttc * 10, 12);
}

qint64 added(qint64 ht)
{
    return divRound(ht * 20, 100);
}

qint64 lineTotal(qint64 quantityHundredths, qint64 unitPrice)
{
    return divRound(quantityHundredths * unitPrice, 100);
}

} // namespace quillmar::server::vat
