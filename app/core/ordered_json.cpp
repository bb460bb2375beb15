/*
 * Parses a JSON object into an OrderedJson tree that keeps object keys in text order, and converts
 * trees back to Qt's JSON. parseObject first lets QJsonDocument validate the text, then runs
 * OrderedJsonReader over the same bytes; the reader checks nothing and relies on that validation.
 * value() dispatches on the first non-space byte and recurses for members and items, string()
 * decodes quoted text, and both advance the one shared position m_at.
 */
#include "ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace quillmar {

/// Reads a text that Qt's own reader has already accepted, so only valid
/// JSON (within Qt's nesting limit) ever reaches it.
class OrderedJsonReader {
public:
    explicit OrderedJsonReader(const QByteArray& text) : m_text(text) {}

    OrderedJson value()
    {
        skipSpace();
        OrderedJson v;
        const char c = peek();
        if (c == '{') {
            v.m_type = QJsonValue::Object;
            ++m_at;
            skipSpace();
            if (peek() == '}') {
                ++m_at;
                return v;
            }
            while (true) {
                skipSpace();
                QString key = string();
                skipSpace();
                ++m_at; // ':'
                OrderedJson member = value();
                // A repeated key overwrites the earlier member's value in place:
                // {"a":1,"b":2,"a":3} gives a=3, b=2 in that order.
                auto same = std::find_if(v.m_members.begin(), v.m_members.end(),
                                         [&](const OrderedJson::Member& m) { return m.first == key; });
                if (same != v.m_members.end())
                    same->second = std::move(member);
                else
                    v.m_members.emplace_back(std::move(key), std::move(member));
                skipSpace();
                // The byte after a member is ',' or '}'; the post-increment consumes it either
                // way, so the next turn starts past the comma.
                if (m_text.at(m_at++) == '}')
                    return v;
            }
        }
        if (c == '[') {
            v.m_type = QJsonValue::Array;
            ++m_at;
            skipSpace();
            if (peek() == ']') {
                ++m_at;
                return v;
            }
            while (true) {
                v.m_items.push_back(value());
                skipSpace();
                if (m_text.at(m_at++) == ']')
                    return v;
            }
        }
        if (c == '"') {
            v.m_type = QJsonValue::String;
            v.m_scalar = string();
            return v;
        }
        // Any other value is a bare token (true, false, null or a number) ending at a delimiter or
        // whitespace, so "12.5}" yields "12.5"; null leaves the type Null.
        const qsizetype start = m_at;
        while (m_at < m_text.size() && !QByteArrayView(",]} \t\r\n").contains(m_text.at(m_at)))
            ++m_at;
        const QByteArray token = m_text.mid(start, m_at - start);
        if (token == "true" || token == "false") {
            v.m_type = QJsonValue::Bool;
            v.m_scalar = token == "true";
        } else if (token != "null") {
            v.m_type = QJsonValue::Double;
            v.m_scalar = token.toDouble();
        }
        return v;
    }

private:
    char peek() const { return m_at < m_text.size() ? m_text.at(m_at) : '\0'; }
    void skipSpace()
    {
        while (m_at < m_text.size() && QByteArrayView(" \t\r\n").contains(m_text.at(m_at)))
            ++m_at;
    }
    /// A string token, its escapes decoded (UTF-16 units of "\u" escapes kept
    /// as they are, so surrogate pairs join up).
    QString string()
    {
        ++m_at; // opening quote
        QString out;
        qsizetype run = m_at;
        // Unescaped bytes are decoded as whole runs with fromUtf8; escapes begin with an ASCII
        // backslash, so a run never splits a multi-byte sequence. For "a\nb" the run "a" is
        // flushed, '\n' appended, then "b" flushed at the closing quote.
        while (m_text.at(m_at) != '"') {
            if (m_text.at(m_at) != '\\') {
                ++m_at;
                continue;
            }
            out += QString::fromUtf8(m_text.mid(run, m_at - run));
            const char e = m_text.at(m_at + 1);
            m_at += 2;
            switch (e) {
            case 'b':
                out += QLatin1Char('\b');
                break;
            case 'f':
                out += QLatin1Char('\f');
                break;
            case 'n':
                out += QLatin1Char('\n');
                break;
            case 'r':
                out += QLatin1Char('\r');
                break;
            case 't':
                out += QLatin1Char('\t');
                break;
            case 'u':
                out += QChar(char16_t(m_text.mid(m_at, 4).toUShort(nullptr, 16)));
                m_at += 4;
                break;
            default:
                out += QLatin1Char(e);
                break; // '"', '\\', '/'
            }
            run = m_at;
        }
        out += QString::fromUtf8(m_text.mid(run, m_at - run));
        ++m_at; // closing quote
        return out;
    }

    const QByteArray& m_text;
    qsizetype m_at = 0;
};

std::optional<OrderedJson> OrderedJson::parseObject(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // Also rejects top-level arrays and scalars, so the reader always starts at '{'.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return OrderedJsonReader(text).value();
}

QStringList OrderedJson::keys() const
{
    QStringList out;
    for (const Member& m : m_members)
        out.append(m.first);
    return out;
}

OrderedJson OrderedJson::value(const QString& key) const
{
    // The reader merged duplicate keys, so the first match is the only one.
    for (const Member& m : m_members)
        if (m.first == key)
            return m.second;
    return {};
}

QJsonValue OrderedJson::toJson() const
{
    if (m_type == QJsonValue::Object) {
        QJsonObject o;
        for (const Member& m : m_members)
            o.insert(m.first, m.second.toJson());
        return o;
    }
    if (m_type == QJsonValue::Array) {
        QJsonArray a;
        for (const OrderedJson& item : m_items)
            a.append(item.toJson());
        return a;
    }
    // Bool, Double and String return m_scalar, which the reader set from the matching C++ type.
    return m_type == QJsonValue::Null ? QJsonValue() : m_scalar;
}

} // namespace quillmar
