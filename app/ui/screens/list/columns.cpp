/*
 * Turns a column's reader of a row value into a closure that, for one JSON row, reads, formats and
 * returns a `ListCell`. Text, bold, money and date columns go through `textColumn`, which applies
 * the optional tint to the `Cell` before wrapping it. `statusCol` builds its pill directly and so
 * takes no tint. `freeText` only switches the width mode, and `noteCol` is a `textCol` passed
 * through it.
 */
#include "ui/screens/list/columns.h"

#include "i18n.h"
#include "core/values.h"
#include "ui/form_dialog.h"

namespace quillmar {

// The key is copied into a `QByteArray` owned by the closure, and each read looks it up as a
// `QLatin1String`, so no `QString` is built per row.
RowValue::RowValue(const char* key)
    : m_read([key = QByteArray(key)](const QJsonObject& row) { return row.value(QLatin1String(key)); })
{
}

QString RowValue::text(const QJsonObject& row) const
{
    // A default-constructed `RowValue` has no reader and gives an empty text here instead of
    // calling an empty function.
    return m_read ? recordText(m_read(row)) : QString();
}

namespace {

/// A column whose cell is a text cell made by `make`, then tinted.
Col textColumn(const QString& label, int flex, std::function<Cell(const QJsonObject&)> make, CellTint tint)
{
    // The tint runs after the cell is made, so it can change what `make` produced for this row.
    return Col{label, flex, [make = std::move(make), tint = std::move(tint)](const QJsonObject& row) {
                   Cell cell = make(row);
                   if (tint)
                       tint(cell, row);
                   return ListCell(std::move(cell));
               }};
}

} // namespace

Col textCol(const QString& label, int flex, RowValue value, CellTint tint)
{
    return textColumn(label, flex, [value = std::move(value)](const QJsonObject& row) { return plain(value.text(row)); },
                      std::move(tint));
}

Col freeText(Col col)
{
    col.width = ColWidth::fill;
    return col;
}

Col noteCol(const QString& label, int flex, RowValue value)
{
    return freeText(textCol(label, flex, std::move(value)));
}

Col strongCol(const QString& label, int flex, RowValue main, RowValue sub, CellTint tint)
{
    return textColumn(
        label, flex,
        [main = std::move(main), sub = std::move(sub)](const QJsonObject& row) {
            const QString text = main.text(row);
            // An empty main text shows "—" rather than a blank bold line; a default `sub` has no
            // reader and gives an empty second line.
            return strong(text.isEmpty() ? QStringLiteral("—") : text, sub.text(row));
        },
        std::move(tint));
}

Col moneyCol(const QString& label, int flex, RowValue amount, Emphasis emphasis, CellTint tint)
{
    return textColumn(
        label, flex,
        [amount = std::move(amount), emphasis](const QJsonObject& row) {
            // Unlike the other builders, the amount is read as a `QJsonValue` rather than as text,
            // and `numberOf` turns it into a number before `dh` formats it.
            const QString text = dh(numberOf(amount(row)));
            return emphasis == Emphasis::strong ? strong(text) : plain(text);
        },
        std::move(tint));
}

Col dateCol(const QString& label, int flex, RowValue date, CellTint tint)
{
    return textColumn(label, flex, [date = std::move(date)](const QJsonObject& row) { return plain(frDate(date.text(row))); },
                      std::move(tint));
}

Col statusCol(const QString& label, int flex, RowValue code)
{
    // No `textColumn` here, so no tint is applied to the pill.
    return Col{label, flex, [code = std::move(code)](const QJsonObject& row) { return statusPill(code.text(row)); }};
}

} // namespace quillmar
