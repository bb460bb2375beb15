// The row rules of the administration and management lists, and the bodies
// their forms queue: pure functions over rows and queued operations.
#include <gtest/gtest.h>

#include "outbox_item.h"
#include "ui/screens/admin/admin_actions.h"
#include "ui/screens/admin/admin_rows.h"
#include "ui/screens/admin/settings_views.h"
#include "ui/screens/management/management_rows.h"

using namespace Qt::StringLiterals;
using namespace quillmar;

namespace {

// Builds a season row with just the two fields adjustmentText reads; the type is passed in as
// UTF-8 text.
QJsonObject season(const QJsonValue& value, const char* type)
{
    return {{u"adjustment_value"_s, value}, {u"adjustment_type"_s, QString::fromUtf8(type)}};
}

// Rows with only an id, kept in the order given, so later id lists can be checked for order as
// well as content.
QList<QJsonObject> rowsWithIds(std::initializer_list<int> ids)
{
    QList<QJsonObject> rows;
    for (int id : ids)
        rows.append({{u"id"_s, id}});
    return rows;
}

// Lists row ids as decimal strings in row order. With a flag, it keeps only rows whose flag field
// is boolean true; a missing field reads as false through toBool.
QStringList idsOf(const QList<QJsonObject>& rows, const char* flag = nullptr)
{
    QStringList out;
    for (const QJsonObject& r : rows)
        if (!flag || r.value(QLatin1String(flag)).toBool())
            out << QString::number(r.value(u"id"_s).toInt());
    return out;
}

// A queued operation with the given kind, path and body. It is pending unless told otherwise;
// tests pass needsResolution to stand for an operation set aside.
OutboxItem op(const char* kind, const char* path, const QJsonObject& body = {},
              OutboxStatus status = OutboxStatus::pending)
{
    return test::outboxItem(QString::fromUtf8(kind), QString::fromUtf8(path), body).status(status);
}

} // namespace

// Numbers and numeric strings read alike: a positive value gets a plus sign, zero gets none, and a
// string that is not a number shows as 0. "percentage" ends in " %" and "fixed" in " DH". For
// stars, the rating is held to 0..5, so 7 shows five full stars, while -2 and null show five empty
// ones; the string "4" counts as 4.
TEST(AdminRows, AdjustmentsAndStarsReadAsTheUserExpects)
{
    const struct {
        QJsonValue value;
        const char* type;
        const char* shown;
    } adjustments[] = {
        {15, "percentage", "+15 %"},       {-100, "fixed", "-100 DH"}, {0, "percentage", "0 %"},
        {u"12.5"_s, "percentage", "+12.5 %"}, {u"-10"_s, "percentage", "-10 %"}, {u"abc"_s, "fixed", "0 DH"},
        {250.0, "fixed", "+250 DH"},
    };
    for (const auto& a : adjustments)
        EXPECT_EQ(adjustmentText(season(a.value, a.type)), QString::fromUtf8(a.shown)) << a.shown;

    const struct {
        QJsonValue rating;
        const char* stars;
    } ratings[] = {
        {7, "★★★★★"}, {3, "★★★☆☆"}, {QJsonValue(), "☆☆☆☆☆"}, {-2, "☆☆☆☆☆"}, {u"4"_s, "★★★★☆"}, {5, "★★★★★"},
    };
    for (const auto& r : ratings)
        EXPECT_EQ(starsText(r.rating), QString::fromUtf8(r.stars)) << r.stars;
}

TEST(AdminRows, QueuedDecisionsShowAtOnceUntilTheirOperationIsSetAside)
{
    const QList<QJsonObject> reviews = rowsWithIds({1, 2, 3});
    // The review id comes from the path's id=2 query, so a pending reject drops row 2 and keeps 1
    // and 3 in order.
    EXPECT_EQ(idsOf(withoutDecidedReviews(reviews, {op("review.reject", "/agency/reviews.php?id=2&action=reject")})),
              (QStringList{u"1"_s, u"3"_s}));
    // The same decision in needsResolution status no longer counts, so every review stays listed.
    EXPECT_EQ(idsOf(withoutDecidedReviews(
                  reviews, {op("review.approve", "/agency/reviews.php?id=2&action=approve", {}, OutboxStatus::needsResolution)})),
              (QStringList{u"1"_s, u"2"_s, u"3"_s}));

    // Ids run newest first. With up_to_id "7", rows 7 and 4 (ids up to 7) become read and 9 does
    // not.
    const QList<QJsonObject> notes = rowsWithIds({9, 7, 4});
    // "Tout lire" reads up to the newest notification seen; one raised since stays unread.
    EXPECT_EQ(idsOf(withQueuedReads(notes, {op("notification.read_all", "/agency/notifications.php?action=read_all",
                                               {{u"up_to_id"_s, u"7"_s}})}),
                    "read"),
              (QStringList{u"7"_s, u"4"_s}));
    // With no up_to_id in the body, read_all marks every row read.
    EXPECT_EQ(idsOf(withQueuedReads(notes, {op("notification.read_all", "/agency/notifications.php?action=read_all")}),
                    "read"),
              (QStringList{u"9"_s, u"7"_s, u"4"_s}));
    // A single read takes its id from the path, so only row 4 is marked.
    EXPECT_EQ(idsOf(withQueuedReads(notes, {op("notification.read", "/agency/notifications.php?id=4&action=read")}), "read"),
              (QStringList{u"4"_s}));
    // An empty queue leaves the list whole, with no rows added or dropped.
    EXPECT_EQ(withQueuedReads(notes, {}).size(), 3);
    // Expected as a string; 9 is both the first and the largest id here.
    EXPECT_EQ(newestId(notes), u"9"_s);

    // Toggles, payments and stock movements mark their row, found by the path's id or the body's key.
    const QList<OutboxItem> queue{
        op("account.toggle", "/agency/agency_users.php?id=3&action=toggle_active"),
        op("salary.pay", "/agency/salaries.php", {{u"staff_id"_s, 9}, {u"montant"_s, u"4500"_s}}),
        op("stock.movement", "/agency/stock.php?action=movement", {{u"item_id"_s, u"4"_s}}),
        op("season.toggle", "/agency/seasonal_pricing.php?action=toggle&id=7", {}, OutboxStatus::needsResolution),
    };
    const QList<QJsonObject> rows = rowsWithIds({3, 4, 7, 9});
    // The toggle's id comes from the path's id=3, so only row 3 carries kQueuedMark.
    EXPECT_EQ(idsOf(markQueued(rows, queuedRecordIds(queue, {u"account.toggle"_s})), kQueuedMark), (QStringList{u"3"_s}));
    // Given a body key, the id comes from the body instead. staff_id is the number 9 here and
    // item_id is the string "4" below, so both forms match a row's integer id.
    EXPECT_EQ(idsOf(markQueued(rows, queuedRecordIds(queue, {u"salary.pay"_s}, u"staff_id"_s)), kQueuedMark),
              (QStringList{u"9"_s}));
    EXPECT_EQ(idsOf(markQueued(rows, queuedRecordIds(queue, {u"stock.movement"_s}, u"item_id"_s)), kQueuedMark),
              (QStringList{u"4"_s}));
    // The only season.toggle is in needsResolution status, so it yields no ids at all.
    EXPECT_TRUE(queuedRecordIds(queue, {u"season.toggle"_s}).isEmpty());
}

TEST(AdminRows, ProvisionalRowsOfQueuedCreations)
{
    // Only staff.create operations become rows; the branch.create is skipped, which is why two
    // rows come back.
    const QList<QJsonObject> staff = pendingStaffRows(
        {op("staff.create", "/agency/staff.php", {{u"first_name"_s, u"Imane"_s}}),
         op("staff.create", "/agency/staff.php", {{u"first_name"_s, u"Omar"_s}, {u"status"_s, u"conge"_s}}),
         op("branch.create", "/agency/branches.php", {{u"name"_s, u"X"_s}})});
    ASSERT_EQ(staff.size(), 2);
    // A body without status gets "actif"; a given status is kept.
    EXPECT_EQ(staff[0].value(u"status"_s).toString(), u"actif"_s);
    EXPECT_EQ(staff[1].value(u"status"_s).toString(), u"conge"_s);

    const QList<QJsonObject> stock = pendingStockRows({op("stock.add_item", "/agency/stock.php?action=add_item",
                                                         {{u"name"_s, u"Chaînes"_s}, {u"category"_s, u"accessoire"_s},
                                                          {u"quantity"_s, u" 3 "_s}, {u"unit_price"_s, u"12.5"_s}})});
    ASSERT_EQ(stock.size(), 1);
    // The quantity text " 3 " is trimmed and stored as the integer 3, and the price text as the
    // number 12.5.
    EXPECT_EQ(stock[0].value(u"quantity"_s), QJsonValue(3));
    EXPECT_EQ(stock[0].value(u"unit_price"_s), QJsonValue(12.5));
    EXPECT_EQ(stock[0].value(u"low_stock"_s), QJsonValue(false));
    // The row has no id, since none is assigned while the creation is still queued.
    EXPECT_FALSE(stock[0].contains(u"id"_s));
}

TEST(AdminRows, EditsSendOnlyWhatTheUserChanged)
{
    const QJsonObject row{{u"id"_s, 5}, {u"first_name"_s, u"Imane"_s}, {u"poste"_s, u"Agent"_s}, {u"salaire_mensuel"_s, 4500.0}};
    const QList<QPair<QString, QString>> untouched{{u"first_name"_s, u"Imane"_s}, {u"poste"_s, u"Agent"_s},
                                                   {u"salaire_mensuel"_s, u"4500"_s}, {u"date_embauche"_s, QString()},
                                                   {u"status"_s, u"actif"_s}};
    // No hiring date and no status on the row: the form shows none and "actif", and sends nothing.
    EXPECT_TRUE(staffChanges(untouched, row).isEmpty());
    auto changed = untouched;
    changed[1].second = u"Responsable"_s;
    // Only index 1, poste, differs, so the body holds that one key and nothing else.
    EXPECT_EQ(staffChanges(changed, row), (QJsonObject{{u"poste"_s, u"Responsable"_s}}));

    // The reminders: every key but the secrets, switches as booleans; a secret only when typed.
    QList<QPair<QString, QString>> reminders{
        {u"papers_reminder_enabled"_s, u"1"_s},   {u"papers_reminder_days"_s, u"3"_s},
        {u"vidange_reminder_enabled"_s, u"0"_s},  {u"vidange_reminder_days"_s, u"7"_s},
        {u"reservation_reminder_enabled"_s, u"0"_s}, {u"reservation_reminder_days"_s, u"1"_s},
        {u"whatsapp_enabled"_s, u"1"_s},          {u"whatsapp_phone"_s, u"+212 6 61"_s},
        {u"whatsapp_api_key"_s, QString()},       {u"telegram_enabled"_s, u"0"_s},
        {u"telegram_chat_id"_s, QString()},       {u"telegram_bot_token"_s, QString()},
        {u"browser_enabled"_s, u"0"_s},
    };
    // Of the 13 pairs, the two empty secrets are left out, giving 11 keys. The _enabled values "1"
    // and "0" become true and false, and an empty non-secret such as telegram_chat_id is still
    // sent as "".
    QJsonObject body = notifySettingsBody(reminders);
    EXPECT_EQ(body.size(), 11);
    EXPECT_FALSE(body.contains(u"whatsapp_api_key"_s));
    EXPECT_FALSE(body.contains(u"telegram_bot_token"_s));
    EXPECT_EQ(body.value(u"browser_enabled"_s), QJsonValue(false));
    EXPECT_EQ(body.value(u"papers_reminder_enabled"_s), QJsonValue(true));
    EXPECT_EQ(body.value(u"telegram_chat_id"_s), QJsonValue(u""_s));
    // Index 11 is telegram_bot_token; once typed it is sent, while the still-empty
    // whatsapp_api_key stays out.
    reminders[11].second = u"123:NEW"_s;
    body = notifySettingsBody(reminders);
    EXPECT_EQ(body.value(u"telegram_bot_token"_s), QJsonValue(u"123:NEW"_s));
    EXPECT_FALSE(body.contains(u"whatsapp_api_key"_s));
}

TEST(AdminRows, QueuedEditsAndStockMovementsAddUpOnTheirRows)
{
    const QList<QJsonObject> staff{{{u"id"_s, 1}, {u"phone"_s, u"0600"_s}, {u"poste"_s, u"Agent"_s}}, {{u"id"_s, 2}}};
    // Pending updates are applied in queue order to the row named by the path id, each one adding
    // its own fields, and the row gets the _updating flag.
    const QList<QJsonObject> edited = withQueuedEdits(
        staff,
        {op("staff.update", "/agency/staff.php?id=1", {{u"phone"_s, u"0611"_s}}),
         op("staff.update", "/agency/staff.php?id=1", {{u"poste"_s, u"Chef"_s}}),
         op("staff.update", "/agency/staff.php?id=2", {{u"poste"_s, u"x"_s}}, OutboxStatus::needsResolution)},
        u"staff.update"_s);
    EXPECT_EQ(edited[0].value(u"phone"_s).toString(), u"0611"_s);
    EXPECT_EQ(edited[0].value(u"poste"_s).toString(), u"Chef"_s);
    // Row 2's only update is in needsResolution status, so row 2 keeps its fields and gets no
    // flag.
    EXPECT_EQ(idsOf(edited, "_updating"), QStringList{u"1"_s}) << "an edit set aside changes nothing";

    const QList<QJsonObject> stock{{{u"id"_s, 7}, {u"quantity"_s, 10}}, {{u"id"_s, 8}, {u"quantity"_s, 4}}};
    // A sortie subtracts and an entree adds, on the row named by item_id. Row 7 goes 10 - 3 - 2 +
    // 1 = 6 and gets the _moving flag.
    const QList<QJsonObject> moved =
        withQueuedMovements(stock, {op("stock.movement", "/agency/stock.php?action=movement",
                                       {{u"item_id"_s, 7}, {u"type"_s, u"sortie"_s}, {u"quantity"_s, u"3"_s}}),
                                    op("stock.movement", "/agency/stock.php?action=movement",
                                       {{u"item_id"_s, 7}, {u"type"_s, u"sortie"_s}, {u"quantity"_s, u"2"_s}}),
                                    op("stock.movement", "/agency/stock.php?action=movement",
                                       {{u"item_id"_s, 7}, {u"type"_s, u"entree"_s}, {u"quantity"_s, u"1"_s}}),
                                    op("stock.movement", "/agency/stock.php?action=movement",
                                       {{u"item_id"_s, 8}, {u"type"_s, u"sortie"_s}, {u"quantity"_s, u"4"_s}},
                                       OutboxStatus::needsResolution)});
    EXPECT_DOUBLE_EQ(moved[0].value(u"quantity"_s).toDouble(), 6);
    EXPECT_EQ(idsOf(moved, "_moving"), QStringList{u"7"_s});
    // Row 8's only movement is set aside, so the row comes back equal to its input, with no flag
    // and the quantity still 4.
    EXPECT_EQ(moved[1], stock[1]);
}
