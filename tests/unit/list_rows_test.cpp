#include <gtest/gtest.h>

#include <QJsonArray>

#include "outbox_item.h"
#include "test_support.h"
#include "ui/screens/list/data_list_rows.h"

using namespace quillmar;

namespace {

OutboxItem queued(const char* kind, const char* name, OutboxStatus status = OutboxStatus::pending)
{
    return test::outboxItem(QString::fromLatin1(kind), QString(), {{QStringLiteral("name"), QString::fromUtf8(name)}})
        .status(status);
}

QJsonObject row(const char* id, const char* name)
{
    return QJsonObject{{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("name"), QString::fromUtf8(name)}};
}

QStringList names(const QList<QJsonObject>& rows)
{
    QStringList out;
    for (const auto& r : rows)
        out << r.value(QStringLiteral("name")).toString() + (r.value(QStringLiteral("_pending")).toBool() ? QStringLiteral("*") : QString());
    return out;
}

} // namespace

TEST(ListRows, ProvisionalRowsComeFirstAndBlockedOperationsTakeNoPart)
{
    RowRules rules;
    int mergeSaw = -1;
    rules.pendingRows = [](const QList<OutboxItem>& ops) {
        QList<QJsonObject> out;
        for (const auto& op : ops)
            if (op.kind == QLatin1String("customer.create"))
                out.append(op.body);
        return out;
    };
    rules.mergePending = [&](const QList<QJsonObject>& rows, const QList<OutboxItem>& ops) {
        mergeSaw = int(ops.size());
        return rows;
    };
    rules.rowFilter = [](const QJsonObject& r) { return r.value(QStringLiteral("name")).toString() != QStringLiteral("Caché"); };
    rules.searchText = [](const QJsonObject& r) { return r.value(QStringLiteral("name")).toString(); };

    ListRows rows;
    rows.rebuild(rules, {row("1", "Amine Alaoui"), row("2", "Caché"), row("3", "Salma Bennani")},
                 {queued("customer.create", "Youssef Idrissi"), queued("customer.create", "Bloqué", OutboxStatus::needsResolution),
                  queued("payment.create", "x")});
    EXPECT_EQ(names(rows.all()), (QStringList{"Youssef Idrissi*", "Amine Alaoui", "Salma Bennani"}));
    EXPECT_EQ(mergeSaw, 2);

    struct Case {
        const char* search;
        QStringList expected;
    } cases[] = {
        {"", {"Youssef Idrissi*", "Amine Alaoui", "Salma Bennani"}},
        {"  SALMA ", {"Salma Bennani"}},
        {"ala", {"Amine Alaoui"}},
        {"introuvable", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(rows.matching(QString::fromUtf8(c.search))), c.expected) << c.search;
}

TEST(ListRows, SearchTextsFollowTheRowsThatChangedBetweenRebuilds)
{
    RowRules rules;
    int made = 0;
    rules.searchText = [&](const QJsonObject& r) {
        ++made;
        return r.value(QStringLiteral("name")).toString();
    };
    // A queued rename, applied by the merge to the first row; the merge is
    // counted, as a rebuild over the same rows and queue reuses its rows.
    int merges = 0;
    rules.mergePending = [&](const QList<QJsonObject>& rows, const QList<OutboxItem>& ops) {
        ++merges;
        QList<QJsonObject> out = rows;
        for (const OutboxItem& op : ops)
            if (op.kind == QLatin1String("customer.rename"))
                out[0].insert(QStringLiteral("name"), op.body.value(QStringLiteral("name")));
        return out;
    };
    const QList<QJsonObject> server{row("1", "Amine Alaoui"), row("2", "Salma Bennani"), row("3", "Youssef Idrissi")};

    ListRows rows;
    rows.rebuild(rules, server, {});
    EXPECT_EQ(made, 0); // nothing is made before a search needs it
    EXPECT_EQ(names(rows.matching(QStringLiteral("amine"))), QStringList{"Amine Alaoui"});
    EXPECT_EQ(made, 3);
    EXPECT_EQ(names(rows.matching(QStringLiteral("e"))).size(), 3);
    EXPECT_EQ(made, 3); // kept for the next keystroke

    // Rebuilt with the same server rows and queue: the rows, their texts and
    // the answers of the searches stay; the merge is not asked again.
    const quint64 generation = rows.generation();
    rows.rebuild(rules, server, {});
    EXPECT_EQ(merges, 1);
    EXPECT_EQ(rows.generation(), generation);
    EXPECT_EQ(names(rows.matching(QStringLiteral("amine"))), QStringList{"Amine Alaoui"});
    EXPECT_EQ(made, 3);

    // A rename queued: only the changed row is made again.
    const QList<OutboxItem> rename{queued("customer.rename", "Karim Tazi")};
    rows.rebuild(rules, server, rename);
    EXPECT_EQ(merges, 2);
    EXPECT_NE(rows.generation(), generation);
    EXPECT_TRUE(rows.matching(QStringLiteral("amine")).isEmpty());
    EXPECT_EQ(names(rows.matching(QStringLiteral("karim"))), QStringList{"Karim Tazi"});
    EXPECT_EQ(names(rows.matching(QStringLiteral("kar"))), QStringList{"Karim Tazi"});
    EXPECT_EQ(made, 4);
    // A longer word looks among the rows of a shorter one; typing back finds it again.
    EXPECT_EQ(names(rows.matching(QStringLiteral("karim t"))), QStringList{"Karim Tazi"});
    EXPECT_EQ(names(rows.matching(QStringLiteral("a"))), (QStringList{"Karim Tazi", "Salma Bennani"}));
    EXPECT_EQ(names(rows.matching(QStringLiteral("ka"))), QStringList{"Karim Tazi"});

    // A new answer of the server with other content at the same places.
    rows.rebuild(rules, {row("1", "Karim Tazi"), row("2", "Nadia Lahlou")}, {});
    EXPECT_EQ(names(rows.matching(QStringLiteral("nadia"))), QStringList{"Nadia Lahlou"});
    EXPECT_TRUE(rows.matching(QStringLiteral("salma")).isEmpty());
}
