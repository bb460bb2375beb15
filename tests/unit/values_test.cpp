#include <gtest/gtest.h>

#include <QJsonObject>

#include "core/values.h"
#include "test_support.h"

using namespace quillmar;

namespace {

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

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
    const Case cases[] = {
        {"whole number", 1500, "1500", 1500, "1500", 1500},
        {"number with decimals", 1500.5, "1500.5", 1500.5, "1500.5", 1500.5},
        {"numeric text", L("1500.50"), "1500.50", 1500.5, "1500.5", 1500.5},
        {"text with spaces", L(" 300 "), " 300 ", 300, "300", 300},
        {"decimal comma", L("12,5"), "12,5", 12.5, "12.5", 0}, // typed bodies carry points
        {"negative", -350, "-350", -350, "-350", -350},
        {"unreadable text", L("abc"), "abc", 0, "", 0},
        {"empty text", L(""), "", 0, "", 0},
        {"null", QJsonValue(QJsonValue::Null), "", 0, "", 0},
        {"missing", QJsonValue(QJsonValue::Undefined), "", 0, "", 0},
        {"boolean", true, "true", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recordText(c.value), L(c.text));
        EXPECT_DOUBLE_EQ(numberOf(c.value), c.number);
        EXPECT_EQ(plainNumber(c.value), L(c.plain));
        EXPECT_EQ(numberValue(c.value), c.json);
    }
    // A whole amount stays a whole number in the JSON a provisional row shows.
    EXPECT_TRUE(numberValue(L("300")).toVariant().typeId() == QMetaType::LongLong);
}

TEST(Values, TextOfReadsARowByEitherKeyForm)
{
    const QJsonObject row{{L("id"), 12}, {L("name"), L("Salma")}, {L("notes"), QJsonValue::Null}};
    EXPECT_EQ(textOf(row, "id"), L("12"));
    EXPECT_EQ(textOf(row, L("name")), L("Salma"));
    EXPECT_EQ(textOf(row, "notes"), QString());
    EXPECT_EQ(textOf(row, "absent"), QString());
}
