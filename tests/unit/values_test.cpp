/*
 * Checks that the readers in core/values agree on how any JSON value reads as record text, as a
 * number, as plain number text and as a JSON number, and that textOf finds a row field by either
 * key type.
 */
#include <gtest/gtest.h>

#include <QJsonObject>

#include "core/values.h"
#include "test_support.h"

using namespace Qt::StringLiterals;

using namespace quillmar;

namespace {

} // namespace

TEST(Values, EveryReaderAgreesOnNumbersTextsAndMissingValues)
{
    struct Case {
        const char* name;
        QJsonValue value;
        const char* text;   // recordText
        double number;      // numberOf
        const char* plain;  // plainNumber
        QJsonValue json;    // numberValue
    };
    // Text is kept as given, spaces included; missing, null, empty, unreadable and boolean values
    // give zero and empty number text; a decimal comma is read by numberOf and plainNumber, but
    // numberValue gives 0.
    const Case cases[] = {
        {"whole number", 1500, "1500", 1500, "1500", 1500},
        {"number with decimals", 1500.5, "1500.5", 1500.5, "1500.5", 1500.5},
        {"numeric text", u"1500.50"_s, "1500.50", 1500.5, "1500.5", 1500.5},
        {"text with spaces", u" 300 "_s, " 300 ", 300, "300", 300},
        {"decimal comma", u"12,5"_s, "12,5", 12.5, "12.5", 0}, // typed bodies carry points
        {"negative", -350, "-350", -350, "-350", -350},
        {"unreadable text", u"abc"_s, "abc", 0, "", 0},
        {"empty text", u""_s, "", 0, "", 0},
        {"null", QJsonValue(QJsonValue::Null), "", 0, "", 0},
        {"missing", QJsonValue(QJsonValue::Undefined), "", 0, "", 0},
        {"boolean", true, "true", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordText(c.value), QString::fromUtf8(c.text));
        EXPECT_DOUBLE_EQ(numberOf(c.value), c.number);
        EXPECT_EQ(plainNumber(c.value), QString::fromUtf8(c.plain));
        EXPECT_EQ(numberValue(c.value), c.json);
    }
    // A whole amount stays a whole number in the JSON a provisional row shows.
    EXPECT_TRUE(numberValue(u"300"_s).toVariant().typeId() == QMetaType::LongLong);
}

TEST(Values, TextOfReadsARowByEitherKeyForm)
{
    const QJsonObject row{{u"id"_s, 12}, {u"name"_s, u"Salma"_s}, {u"notes"_s, QJsonValue::Null}};
    EXPECT_EQ(textOf(row, "id"), u"12"_s);
    EXPECT_EQ(textOf(row, u"name"_s), u"Salma"_s);
    // A null field reads as an empty string, the same as a missing key.
    EXPECT_EQ(textOf(row, "notes"), QString());
    EXPECT_EQ(textOf(row, "absent"), QString());
}
