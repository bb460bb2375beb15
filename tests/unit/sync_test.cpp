#include <gtest/gtest.h>

#include <QJsonArray>
#include <QRegularExpression>

#include "core/api.h"
#include "core/failure.h"
#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "test_support.h"

using namespace quillmar;

namespace {

const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

QString L(const char* text)
{
    return QString::fromUtf8(text);
}

OutboxItem op(const QString& path, const QJsonObject& body = {}, std::optional<QString> localRef = std::nullopt)
{
    OutboxItem item;
    item.path = path;
    item.body = body;
    item.localRef = std::move(localRef);
    return item;
}

QStringList sorted(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

} // namespace

// ----------------------------------------------------------------- pure rules

TEST(SyncRules, SubjectsOfAnItem)
{
    struct Case {
        const char* name;
        OutboxItem item;
        QStringList expected;
    };
    const QJsonObject nested{{L("lines"), QJsonArray{QJsonObject{{L("car"), L("local:c1")}}, L("local:c2"), 7}},
                             {L("deep"), QJsonObject{{L("x"), QJsonObject{{L("y"), L("local:c3")}}}}}};
    const std::vector<Case> cases = {
        {"nothing", op(L("/agency/expenses.php"), {{L("amount"), 5}}), {}},
        {"own reference", op(L("/agency/customers.php"), {}, L("abc")), {L("local:abc")}},
        {"references at any depth", op(L("/agency/x.php"), nested), {L("local:c1"), L("local:c2"), L("local:c3")}},
        {"contracts path", op(L("/agency/contracts.php?id=12")), {L("contract:12")}},
        {"contract_* path", op(L("/agency/contract_photos.php?action=add&id=9")), {L("contract:9")}},
        {"car path", op(L("/agency/car_photos.php?id=3")), {L("car:3")}},
        {"other path keeps its name", op(L("/agency/customers.php?id=5")), {L("customers:5")}},
        {"path without id", op(L("/agency/stock.php?action=movement")), {}},
        {"body ids", op(L("/agency/payments.php"), {{L("contract_id"), 4}, {L("car_id"), L("8")}, {L("customer_id"), 5}}),
         {L("car:8"), L("contract:4"), L("customer:5")}},
        {"local body id is only a reference",
         op(L("/agency/contracts.php"), {{L("customer_id"), L("local:r1")}}, L("r2")),
         {L("local:r1"), L("local:r2")}},
        {"nested ids are not body ids", op(L("/agency/x.php"), {{L("inner"), QJsonObject{{L("car_id"), 1}}}}), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sorted(SyncService::subjectsOf(c.item)), c.expected) << c.name;
}

TEST(SyncRules, FailureClasses)
{
    struct Case {
        int status;
        const char* code;
        FailureClass expected;
    };
    const std::vector<Case> cases = {
        {401, "unauthorized", FailureClass::stopsEverything},
        {200, "", FailureClass::transient}, // a success that is not JSON
        {204, "", FailureClass::transient},
        {408, "", FailureClass::transient},
        {429, "", FailureClass::transient},
        {500, "", FailureClass::transient},
        {503, "", FailureClass::transient},
        {409, "request_in_progress", FailureClass::transient},
        {422, "request_in_progress", FailureClass::transient},
        {409, "conflict", FailureClass::notTransient},
        {400, "", FailureClass::notTransient},
        {403, "forbidden", FailureClass::notTransient},
        {404, "", FailureClass::notTransient},
        {407, "", FailureClass::notTransient},
        {422, "validation", FailureClass::notTransient},
        {430, "", FailureClass::notTransient},
        {499, "", FailureClass::notTransient},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classifyFailure(ApiFailure(c.status, L("m"), QString::fromLatin1(c.code))), c.expected)
            << c.status << " " << c.code;
    }
}

TEST(SyncRules, NewKeysAreRandomLowerCaseHex)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString key = SyncService::newKey();
        EXPECT_TRUE(hex.match(key).hasMatch()) << key.toStdString();
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), 200);
}
