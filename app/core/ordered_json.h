#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "quillmar_export.h"

namespace quillmar {

/// A JSON value whose objects keep their keys in the order of the text they
/// were read from (`QJsonObject` sorts them). For answers whose key order
/// means something, such as the columns of an accounting journal.
class QUILLMAR_EXPORT OrderedJson {
public:
    using Member = std::pair<QString, OrderedJson>;

    /// The document of `text` when it is valid JSON whose top level is an
    /// object; none otherwise.
    static std::optional<OrderedJson> parseObject(const QByteArray& text);

    /// Null for a missing value.
    OrderedJson() = default;

    bool isObject() const { return m_type == QJsonValue::Object; }
    bool isArray() const { return m_type == QJsonValue::Array; }
    /// The object's members in order (empty for other values). A key given
    /// twice keeps its first place and its last value.
    const std::vector<Member>& members() const { return m_members; }
    QStringList keys() const;
    /// The member's value; null when absent or when this is not an object.
    OrderedJson value(const QString& key) const;
    /// The array's items (empty for other values).
    const std::vector<OrderedJson>& items() const { return m_items; }
    /// The value as Qt's JSON (objects lose their order).
    QJsonValue toJson() const;

private:
    friend class OrderedJsonReader;

    QJsonValue::Type m_type = QJsonValue::Null;
    QJsonValue m_scalar;
    std::vector<Member> m_members;
    std::vector<OrderedJson> m_items;
};

} // namespace quillmar
