#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <type_traits>

#include "core/values.h"
#include "quillmar_export.h"
#include "ui/screens/list/list_cell.h"

namespace quillmar {

/// How a column takes its width. The list page sets the widths: a column is
/// never cut unless it holds free text.
enum class ColWidth {
    /// As wide as its widest value and its title: identifiers, names, cars and
    /// plates, dates, amounts, pills; a row's buttons exactly as wide as they are.
    whole,
    /// Free text (notes, observations): at least its title, then the width the
    /// other columns leave; a long value ends with "…" and shows whole in its tooltip.
    fill,
};

/// One column: a French title, its share of the width left to share, its
/// cells and how it takes its width.
struct QUILLMAR_EXPORT Col {
    QString label;
    int flex = 1;
    std::function<ListCell(const QJsonObject&)> cell;
    ColWidth width = ColWidth::whole;
};

/// Where a column reads its value: a key of the row, or a function of the
/// row returning anything a `QJsonValue` is made from (text, number, value).
class QUILLMAR_EXPORT RowValue {
public:
    RowValue() = default;
    /// The row's value under `key` (read without making a text per look-up).
    RowValue(const char* key); // NOLINT: a key converts implicitly
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, RowValue> && std::is_invocable_v<const F&, const QJsonObject&>)
    RowValue(F read) // NOLINT: a function converts implicitly
        : m_read([read = std::move(read)](const QJsonObject& row) { return QJsonValue(read(row)); })
    {
    }

    /// Undefined when there is nothing to read.
    QJsonValue operator()(const QJsonObject& row) const { return m_read ? m_read(row) : QJsonValue(QJsonValue::Undefined); }
    /// The value as text (`recordText`: "" for none, numbers without ".0").
    QString text(const QJsonObject& row) const;

private:
    std::function<QJsonValue(const QJsonObject&)> m_read;
};

/// Adjusts a text cell for its row: a colour, a weight.
using CellTint = std::function<void(Cell& cell, const QJsonObject& row)>;

/// How heavy a one-line value is drawn: `plain` or bold (`strong`).
enum class Emphasis { plain, strong };

/// One line of text: the value as text.
QUILLMAR_EXPORT Col textCol(const QString& label, int flex, RowValue value, CellTint tint = {});
/// `col` holding free text (`ColWidth::fill`): cut with "…" when long.
QUILLMAR_EXPORT Col freeText(Col col);
/// Free text on one line: a `textCol` that is cut with "…" when long.
QUILLMAR_EXPORT Col noteCol(const QString& label, int flex, RowValue value);
/// The value in bold ("—" when empty) and, when `sub` gives a text, a grey
/// second line under it.
QUILLMAR_EXPORT Col strongCol(const QString& label, int flex, RowValue main, RowValue sub = {}, CellTint tint = {});
/// An amount as `dh` (read with `numberOf`).
QUILLMAR_EXPORT Col moneyCol(const QString& label, int flex, RowValue amount, Emphasis emphasis = Emphasis::plain,
                             CellTint tint = {});
/// A date or date-time as `frDate` ("—" when there is none).
QUILLMAR_EXPORT Col dateCol(const QString& label, int flex, RowValue date, CellTint tint = {});
/// A status code as its pill (`statusPill`).
QUILLMAR_EXPORT Col statusCol(const QString& label, int flex, RowValue code);

} // namespace quillmar
