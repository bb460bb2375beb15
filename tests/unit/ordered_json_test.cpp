/*
 * Checks OrderedJson's parser. A parsed object reports its keys in the order the text gives them,
 * at every nesting level and inside arrays, while toJson gives the plain QJsonValue form. Text
 * that is not exactly one JSON object yields an empty optional. A repeated key stays at its first
 * position but takes its last value.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include "core/ordered_json.h"
#include "test_support.h"

using namespace Qt::StringLiterals;
using namespace quillmar;

TEST(OrderedJson, KeepsTheKeyOrderOfEveryObject)
{
    const auto doc = OrderedJson::parseObject(
        R"({"z": 1, "a": {"y": true, "b": null}, "m": [{"k2": "x", "k1": -2.5e1}], "é": "t\u00e9l\n\"q\" \ud83d\ude97"})");
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->keys(), (QStringList{u"z"_s, u"a"_s, u"m"_s, u"é"_s}));
    EXPECT_EQ(doc->value(u"a"_s).keys(), (QStringList{u"y"_s, u"b"_s}));
    const OrderedJson line = doc->value(u"m"_s).items().at(0);
    EXPECT_EQ(line.keys(), (QStringList{u"k2"_s, u"k1"_s}));
    // -2.5e1 is 2.5 times ten, negated, so it compares equal to the integer value -25.
    EXPECT_EQ(line.value(u"k1"_s).toJson(), QJsonValue(-25));
    EXPECT_EQ(doc->value(u"é"_s).toJson(), QJsonValue(u"tél\n\"q\" \U0001F697"_s));
    EXPECT_TRUE(doc->value(u"a"_s).value(u"y"_s).toJson().toBool());
    EXPECT_TRUE(doc->value(u"a"_s).value(u"b"_s).toJson().isNull());
    EXPECT_TRUE(doc->value(u"missing"_s).toJson().isNull());
    // Its plain form is what Qt's own reader makes of the text.
    EXPECT_EQ(doc->toJson().toObject().value(u"m"_s).toArray().at(0).toObject().value(u"k2"_s), u"x"_s);
}

TEST(OrderedJson, RefusesWhatIsNotAJsonObject)
{
    // Each text fails for its own reason: it is empty, it is an array at the top, a value is
    // missing, a brace is unclosed, it is a bare string, or text trails a complete object.
    for (const char* text : {"", "[1, 2]", "{\"a\": }", "{\"a\": 1", "\"texte\"", "{\"a\": 1} x"})
        EXPECT_FALSE(OrderedJson::parseObject(text).has_value()) << text;
    // A key given twice keeps its first place and its last value.
    const auto twice = OrderedJson::parseObject(R"({"b": 1, "a": 2, "b": 3})");
    ASSERT_TRUE(twice.has_value());
    EXPECT_EQ(twice->keys(), (QStringList{u"b"_s, u"a"_s}));
    EXPECT_EQ(twice->value(u"b"_s).toJson(), QJsonValue(3));
}
