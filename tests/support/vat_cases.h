// The money rules' cases, shared by the client's and the stand-in server's
// tests so that both sides are held to the same figures. Amounts are
// written as the user types them.
#pragma once

namespace quillmar::test {

/// An amount including VAT at 20 % and the VAT inside it (TTC − TTC / 1.2,
/// half away from zero to the centime).
struct IncludedVatCase {
    const char* ttc;
    const char* vat;
};
inline constexpr IncludedVatCase kIncludedVatCases[] = {
    {"1200", "200.00"},   // not 20 % of the amount (240)
    {"0.01", "0.00"},     // TTC / 1.2 = 0.0083 → 0.01
    {"999.99", "166.66"}, // TTC / 1.2 = 833.325 → 833.33
    {"100", "16.67"},     {"0.06", "0.01"},
};

/// One invoice line before VAT and its total including 20 % VAT.
struct AddedVatCase {
    const char* quantity;
    const char* unitPrice;
    const char* ht;
    const char* ttc;
};
inline constexpr AddedVatCase kAddedVatCases[] = {
    {"2", "150", "300.00", "360.00"},
    {"1.5", "99.99", "149.99", "179.99"}, // 149.985 → 149.99; VAT 29.998 → 30.00
    {"3", "0.05", "0.15", "0.18"},
    {"1", "0.02", "0.02", "0.02"}, // VAT 0.004 → 0.00
};

} // namespace quillmar::test
