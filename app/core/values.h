#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "quillmar_export.h"

namespace quillmar {

// Reading the values of server records. Records are plain JSON objects whose
// values may come as numbers or as texts ("1500", "1500.50", "12,5"), or be
// missing; these readers give every screen the same answer for each of them.

/// Text form of a record's value as forms compare and show it: null and
/// missing → "", numbers without a trailing ".0", texts as they are.
QUILLMAR_EXPORT QString recordText(const QJsonValue& value);
/// `recordText` of the row's value under `key`.
QUILLMAR_EXPORT QString textOf(const QJsonObject& row, const char* key);
QUILLMAR_EXPORT QString textOf(const QJsonObject& row, const QString& key);

/// A value read as a number: a number as it is, any other value read as
/// text and parsed as a decimal number ("," taken as the decimal point); an
/// empty or unreadable value is 0.
QUILLMAR_EXPORT double numberOf(const QJsonValue& value);

/// A value read as a decimal number and written without a decimal part when
/// it is whole (1500.0 → "1500", 1500.5 → "1500.5"), at most two decimals;
/// empty when unreadable.
QUILLMAR_EXPORT QString plainNumber(const QJsonValue& value);

/// The JSON number a typed value stands for: its text, trimmed, read as a
/// whole number, or else as a decimal number, or else 0 ("300" → 300,
/// " 1250.50 " → 1250.5, "abc" and missing → 0). What provisional rows show
/// for the amounts and quantities of a queued body.
QUILLMAR_EXPORT QJsonValue numberValue(const QJsonValue& value);

} // namespace quillmar
