// Stand-in server, end to end: the administration and management endpoints and their refusals.
#include "server_fixture.h"

using namespace Qt::StringLiterals;

namespace quillmar::server_tests {

namespace {

// Gives the "data" array of an answer's JSON. When that value is missing or is not an array,
// QJsonValue::toArray yields an empty array, so loops over it simply see no rows.
QJsonArray rows(const HttpAnswer& a)
{
    return a.json.value(u"data"_s).toArray();
}

// Scans the list and returns the first object whose field equals value, compared as QJsonValue.
// When nothing matches it returns an empty object, which the tests read as "row absent", for
// instance after a delete.
QJsonObject rowWith(const QJsonArray& list, const QString& key, const QJsonValue& value)
{
    for (const QJsonValue v : list)
        if (v.toObject().value(key) == value)
            return v.toObject();
    return {};
}

// Reads the answer's "error" code. The result is an empty string when the field is absent.
QString errorOf(const HttpAnswer& a)
{
    return a.json.value(u"error"_s).toString();
}

} // namespace

// Follows one employee account through creation, listing, disabling, re-enabling, a password
// change and deletion. It then checks that the caller's own account and a second administrator
// refuse every change.
TEST_F(ServerTest, AnEmployeeAccountIsRefusedOnceDisabledAndOwnAndAdministratorAccountsStayUntouched)
{
    // Takes eight characters of a fresh key for the address, so only the deliberate duplicate post
    // below meets email_taken.
    const QString email = u"agent.%1@atlas-location.ma"_s.arg(QString::fromLatin1(newKey().left(8)));
    // This password has five characters and must be refused. The accepted "secret6" has seven, so
    // the minimum length lies at six or seven.
    const QJsonObject account{{u"first_name"_s, u"Salma"_s}, {u"last_name"_s, u"Naciri"_s}, {u"email"_s, email},
                              {u"password"_s, u"12345"_s}};
    // No key is passed here, while the successful creation below gets a fresh one.
    const HttpAnswer tooShort = send("POST", u"/agency/agency_users.php"_s, account);
    EXPECT_EQ(tooShort.status, 422);
    EXPECT_EQ(errorOf(tooShort), u"password_too_short"_s);

    QJsonObject good = account;
    good.insert(u"password"_s, u"secret6"_s);
    const HttpAnswer made = send("POST", u"/agency/agency_users.php"_s, good, newKey());
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    const qint64 id = made.json.value(u"id"_s).toInteger();
    // Reposts the same body without a key. Only the error code is checked, not the status.
    EXPECT_EQ(send("POST", u"/agency/agency_users.php"_s, good).json.value(u"error"_s).toString(), u"email_taken"_s);

    // The first sign-in proves the account works and gives last_login a value. The second sign-in
    // keeps its access token for the check after disabling.
    ASSERT_EQ(server().signIn(email, u"secret6"_s).status, 200);
    const QString employeeToken = server().signIn(email, u"secret6"_s).json.value(u"access_token"_s).toString();
    // per_page=500 is large enough that the new row and the caller's row both appear in one page.
    const QJsonArray list = rows(get(u"/agency/agency_users.php?per_page=500"_s));
    const QJsonObject row = rowWith(list, u"id"_s, id);
    EXPECT_EQ(row.value(u"role"_s).toString(), u"employe_agence"_s);
    EXPECT_EQ(row.value(u"is_active"_s), QJsonValue(true));
    EXPECT_EQ(row.value(u"is_self"_s), QJsonValue(false));
    // last_login must be written as "YYYY-MM-DD HH:MM:SS", with no T and no zone suffix.
    EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"_s)
                    .match(row.value(u"last_login"_s).toString())
                    .hasMatch())
        << row.value(u"last_login"_s).toString().toStdString();
    // The caller's own row is found by is_self. Its id later serves as the "own account" target.
    const QJsonObject self = rowWith(list, u"is_self"_s, true);
    ASSERT_FALSE(self.isEmpty());

    // The first toggle disables the account, and the answer carries the new is_active value.
    const HttpAnswer off = send("PATCH", u"/agency/agency_users.php?id=%1&action=toggle_active"_s.arg(id), {}, newKey());
    ASSERT_EQ(off.status, 200) << off.body.toStdString();
    EXPECT_EQ(off.json.value(u"is_active"_s), QJsonValue(false));
    // A disabled account gets 403 rather than 401, with the code account_disabled and a French
    // message. This tells it apart from wrong credentials.
    const HttpAnswer refused = server().signIn(email, u"secret6"_s);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(errorOf(refused), u"account_disabled"_s);
    EXPECT_EQ(refused.json.value(u"message"_s).toString(),
              u"Ce compte est désactivé. Contactez l'administrateur de l'agence."_s);
    // The token taken before disabling is now refused. Disabling also closes sessions that were
    // already open.
    EXPECT_EQ(server().api("GET", u"/agency/cars.php"_s, employeeToken).status, 401) << "its open session ends too";

    // A second toggle re-enables the account, and the unchanged password signs in again.
    ASSERT_EQ(send("PATCH", u"/agency/agency_users.php?id=%1&action=toggle_active"_s.arg(id), {}, newKey()).status, 200);
    EXPECT_EQ(server().signIn(email, u"secret6"_s).status, 200);

    // A password change follows the same length rule; the new one signs in.
    EXPECT_EQ(errorOf(send("PATCH", u"/agency/agency_users.php?id=%1"_s.arg(id), {{u"password"_s, u"abc"_s}})),
              u"password_too_short"_s);
    // A password of eight characters is accepted, and only the new password is then tried.
    ASSERT_EQ(send("PATCH", u"/agency/agency_users.php?id=%1"_s.arg(id), {{u"password"_s, u"nouveau1"_s}}).status, 200);
    EXPECT_EQ(server().signIn(email, u"nouveau1"_s).status, 200);

    // Another administrator of the agency, and the caller's own account, are not changed here.
    const qint64 agency = server()
                              .signIn(server().demoEmail(), server().demoPassword())
                              .json.value(u"agency"_s)
                              .toObject()
                              .value(u"id"_s)
                              .toInteger();
    ASSERT_GT(agency, 0);
    // The employee id is put into the address, so each run creates a distinct administrator.
    const HttpAnswer admin = server().createAccount(u"second.admin.%1@atlas-location.ma"_s.arg(id), u"secret66"_s, agency);
    ASSERT_EQ(admin.status, 201) << admin.body.toStdString();
    // Uses "user_id" when present. Otherwise toInteger's default argument falls back to "id".
    const qint64 adminId = admin.json.value(u"user_id"_s).toInteger(admin.json.value(u"id"_s).toInteger());
    ASSERT_GT(adminId, 0) << admin.body.toStdString();
    // Each target gets three calls: toggle, plain PATCH, then DELETE, all carrying a password
    // body. Each must give 403, with admin_account for the second administrator and own_account
    // for the caller.
    for (const qint64 target : {self.value(u"id"_s).toInteger(), adminId}) {
        for (const auto& [method, path] : {std::pair<QByteArray, QString>{"PATCH", u"&action=toggle_active"_s},
                                           {"PATCH", QString()},
                                           {"DELETE", QString()}}) {
            const HttpAnswer a = send(method, u"/agency/agency_users.php?id=%1"_s.arg(target) + path,
                                      {{u"password"_s, u"secret66"_s}});
            EXPECT_EQ(a.status, 403) << method.toStdString() << " " << target;
            EXPECT_EQ(errorOf(a), target == adminId ? u"admin_account"_s : u"own_account"_s);
        }
    }
    // The demo password still works, so the refused PATCH with "secret66" did not change the
    // caller's password.
    EXPECT_EQ(server().signIn(server().demoEmail(), server().demoPassword()).status, 200);

    // After deletion, sign-in gives 401, not the 403 of a disabled account, so the account is gone
    // rather than switched off.
    ASSERT_EQ(send("DELETE", u"/agency/agency_users.php?id=%1"_s.arg(id), {}).status, 200);
    EXPECT_EQ(server().signIn(email, u"nouveau1"_s).status, 401);
}

TEST_F(ServerTest, ASalaryPaymentIsOneCashOutAppliedOncePerKey)
{
    // Uses the first member listed by the salaries endpoint as the payee.
    const QJsonObject member = rows(get(u"/agency/salaries.php"_s)).first().toObject();
    ASSERT_FALSE(member.isEmpty());
    // Keeps the totals from before the payment, so the later check measures only this payment.
    const QJsonObject before = cashSummary();
    const QJsonObject body{{u"staff_id"_s, member.value(u"id"_s)}, {u"montant"_s, u"4500"_s},
                           {u"mode_paiement"_s, u"virement"_s}, {u"date_mouvement"_s, u"2026-01-31"_s}};
    // The same key is used for both posts. The second answer must be byte-for-byte the first.
    const QByteArray key = newKey();
    const HttpAnswer paid = send("POST", u"/agency/salaries.php"_s, body, key);
    ASSERT_EQ(paid.status, 201) << paid.body.toStdString();
    EXPECT_EQ(send("POST", u"/agency/salaries.php"_s, body, key).body, paid.body);
    const QJsonObject after = cashSummary();
    // total_sortie grows by 4500 only once, even though the body was posted twice.
    EXPECT_DOUBLE_EQ(after.value(u"total_sortie"_s).toDouble(), before.value(u"total_sortie"_s).toDouble() + 4500);
    // Reads the stored movement directly by the id that the payment answer returned.
    const QJsonObject cash = server().record(u"cash_movements"_s, paid.json.value(u"cash_movement_id"_s).toInteger());
    EXPECT_EQ(cash.value(u"categorie"_s).toString(), u"salaire"_s);
    // montant_c holds the amount times 100: 4500 becomes 450000.
    EXPECT_EQ(cash.value(u"montant_c"_s).toInteger(), 450000);

    // Each refusal gives a body, the expected status and the field the answer must name. An empty
    // field means the field is not checked.
    const struct {
        QJsonObject body;
        int status;
        const char* field;
    } refusals[] = {
        {{{u"staff_id"_s, 999999}, {u"montant"_s, 10}}, 404, ""},
        {{{u"staff_id"_s, member.value(u"id"_s)}, {u"montant"_s, 0}}, 422, "montant"},
        {{{u"staff_id"_s, member.value(u"id"_s)}, {u"montant"_s, u"12.345"_s}}, 422, "montant"},
        {{{u"staff_id"_s, member.value(u"id"_s)}, {u"montant"_s, 10}, {u"mode_paiement"_s, u"bitcoin"_s}}, 422,
         "mode_paiement"},
    };
    // These posts carry no key. They cover an unknown member (404), a zero amount, three decimals,
    // and an unknown payment mode.
    for (const auto& r : refusals) {
        const HttpAnswer a = send("POST", u"/agency/salaries.php"_s, r.body);
        EXPECT_EQ(a.status, r.status) << a.body.toStdString();
        // Testing the first character skips the field check for the empty string.
        if (*r.field) {
            EXPECT_EQ(a.json.value(u"field"_s).toString(), QString::fromUtf8(r.field)) << a.body.toStdString();
        }
    }
    // The total is unchanged after all the refusals, so none of them wrote a cash movement.
    EXPECT_DOUBLE_EQ(cashSummary().value(u"total_sortie"_s).toDouble(), after.value(u"total_sortie"_s).toDouble());
}

TEST_F(ServerTest, AStockOutAboveTheQuantityIsAConflictAndChangesNothing)
{
    // Starts the item with quantity 3 and minimum 1. The price is sent as the text "250.50" and
    // read back as the number 250.5.
    const HttpAnswer made = send("POST", u"/agency/stock.php?action=add_item"_s,
                                 {{u"name"_s, u"Chaînes à neige"_s}, {u"category"_s, u"accessoire"_s},
                                  {u"quantity"_s, u"3"_s}, {u"min_quantity"_s, u"1"_s}, {u"unit_price"_s, u"250.50"_s}});
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    const qint64 id = made.json.value(u"id"_s).toInteger();
    // Re-fetches the listing on every call, so each check sees the server's current state.
    const auto item = [&] { return rowWith(rows(get(u"/agency/stock.php?per_page=500"_s)), u"id"_s, id); };
    EXPECT_DOUBLE_EQ(item().value(u"unit_price"_s).toDouble(), 250.5);
    // With 3 in stock against a minimum of 1, the item is not low.
    EXPECT_EQ(item().value(u"low_stock"_s), QJsonValue(false));

    // Taking out 4 from 3 gives 409 insufficient_stock. The quantity after stays 3, so nothing
    // partial was applied.
    const HttpAnswer tooMany = send("POST", u"/agency/stock.php?action=movement"_s,
                                    {{u"item_id"_s, id}, {u"type"_s, u"sortie"_s}, {u"quantity"_s, 4}});
    EXPECT_EQ(tooMany.status, 409);
    EXPECT_EQ(errorOf(tooMany), u"insufficient_stock"_s);
    EXPECT_EQ(item().value(u"quantity"_s).toInteger(), 3);

    // Taking out 2 leaves 1, equal to the minimum of 1, and low_stock turns true. An item is
    // therefore low at or below its minimum.
    const HttpAnswer out = send("POST", u"/agency/stock.php?action=movement"_s,
                                {{u"item_id"_s, id}, {u"type"_s, u"sortie"_s}, {u"quantity"_s, u"2"_s}, {u"reason"_s, u"Client"_s}});
    ASSERT_EQ(out.status, 201) << out.body.toStdString();
    EXPECT_EQ(item().value(u"quantity"_s).toInteger(), 1);
    EXPECT_EQ(item().value(u"low_stock"_s), QJsonValue(true));

    // The table expects 422 for a zero quantity, an unknown movement type, a fractional entry, and
    // an unknown category. It expects 400 for an unknown action.
    for (const auto& [target, body, status] :
         {std::tuple{u"/agency/stock.php?action=movement"_s, QJsonObject{{u"item_id"_s, id}, {u"type"_s, u"sortie"_s}, {u"quantity"_s, 0}}, 422},
          std::tuple{u"/agency/stock.php?action=movement"_s, QJsonObject{{u"item_id"_s, id}, {u"type"_s, u"vol"_s}, {u"quantity"_s, 1}}, 422},
          std::tuple{u"/agency/stock.php?action=movement"_s, QJsonObject{{u"item_id"_s, id}, {u"type"_s, u"entree"_s}, {u"quantity"_s, u"1.5"_s}}, 422},
          std::tuple{u"/agency/stock.php?action=steal"_s, QJsonObject{}, 400},
          std::tuple{u"/agency/stock.php?action=add_item"_s, QJsonObject{{u"name"_s, u"X"_s}, {u"category"_s, u"jouet"_s}}, 422}})
        EXPECT_EQ(send("POST", target, body).status, status) << target.toStdString();

    // After deletion the item no longer appears in the listing.
    ASSERT_EQ(send("DELETE", u"/agency/stock.php?id=%1"_s.arg(id), {}).status, 200);
    EXPECT_TRUE(item().isEmpty());
}

TEST_F(ServerTest, TheActivityLogNamesWhoDidWhatNewestFirstAndCapsItsTotal)
{
    // Each branch is created with its own key, so three separate actions are logged.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(send("POST", u"/agency/branches.php"_s, {{u"name"_s, u"Agence %1"_s.arg(i)}}, newKey()).status, 201);
    // limit=2 caps the whole result. meta.total reports 2 even though at least three entries
    // exist.
    const HttpAnswer a = get(u"/agency/activity_logs.php?limit=2&per_page=50"_s);
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    EXPECT_EQ(a.json.value(u"meta"_s).toObject().value(u"total"_s).toInteger(), 2);
    const QJsonArray list = rows(a);
    ASSERT_EQ(list.size(), 2);
    // Newest first shows as the first row having the larger id.
    const QJsonObject newest = list.first().toObject();
    EXPECT_EQ(newest.value(u"user_name"_s).toString(), u"Rachid Alaoui"_s);
    EXPECT_EQ(newest.value(u"entity_type"_s).toString(), u"succursale"_s);
    EXPECT_EQ(newest.value(u"action_type"_s).toString(), u"create"_s);
    EXPECT_TRUE(newest.value(u"description"_s).toString().startsWith(u"Succursale — ajout"_s));
    EXPECT_GT(newest.value(u"id"_s).toInteger(), list.at(1).toObject().value(u"id"_s).toInteger());
    // With the cap of 2 and one row per page, page 2 holds exactly the second capped row.
    EXPECT_EQ(get(u"/agency/activity_logs.php?limit=2&page=2&per_page=1"_s).json.value(u"data"_s).toArray().size(), 1);
    // limit must be a positive whole number. Zero, a negative number, letters and trailing
    // characters each give 400.
    for (const char* bad : {"0", "-1", "abc", "2x"})
        EXPECT_EQ(get(u"/agency/activity_logs.php?limit="_s + QString::fromLatin1(bad)).status, 400) << bad;
}

TEST_F(ServerTest, SeasonsTakeSignedAdjustmentsWithinBoundsAndToggle)
{
    // A fixed adjustment may be negative. It is stored as -100 and the season starts active.
    const QJsonObject season{{u"name"_s, u"Hiver"_s}, {u"start_date"_s, u"2026-01-01"_s}, {u"end_date"_s, u"2026-02-01"_s},
                             {u"adjustment_type"_s, u"fixed"_s}, {u"adjustment_value"_s, u"-100"_s}};
    const HttpAnswer made = send("POST", u"/agency/seasonal_pricing.php"_s, season);
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    const qint64 id = made.json.value(u"id"_s).toInteger();
    const auto stored = [&] { return rowWith(rows(get(u"/agency/seasonal_pricing.php?per_page=500"_s)), u"id"_s, id); };
    EXPECT_DOUBLE_EQ(stored().value(u"adjustment_value"_s).toDouble(), -100);
    EXPECT_EQ(stored().value(u"is_active"_s), QJsonValue(true));

    // Each refusal overrides one field. An empty key means nothing.
    const struct {
        const char* key;
        QJsonValue value;
    } refusals[] = {
        {"adjustment_value", u"-150"_s},   // more than the whole price
        {"adjustment_value", u"--5"_s},
        {"adjustment_value", u"1.234"_s},
        {"end_date", u"2025-12-31"_s},     // before the start
        {"adjustment_type", u"ratio"_s},
    };
    // Every refused body is first switched to percentage. So "-150" means more than the whole
    // price, and "ratio" then overrides the type itself.
    for (const auto& r : refusals) {
        QJsonObject body = season;
        body.insert(u"adjustment_type"_s, u"percentage"_s);
        body.insert(QString::fromUtf8(r.key), r.value);
        EXPECT_EQ(send("POST", u"/agency/seasonal_pricing.php"_s, body).status, 422) << r.key;
    }
    // A percentage sent as the number 12.5 is accepted, while three decimals ("1.234") are
    // refused.
    QJsonObject percent = season;
    percent.insert(u"adjustment_type"_s, u"percentage"_s);
    percent.insert(u"adjustment_value"_s, 12.5);
    EXPECT_EQ(send("POST", u"/agency/seasonal_pricing.php"_s, percent).status, 201);

    // The toggle flips the season from active to inactive. An unknown action gives 400.
    ASSERT_EQ(send("POST", u"/agency/seasonal_pricing.php?action=toggle&id=%1"_s.arg(id), {}).status, 200);
    EXPECT_EQ(stored().value(u"is_active"_s), QJsonValue(false));
    EXPECT_EQ(send("POST", u"/agency/seasonal_pricing.php?action=drop&id=%1"_s.arg(id), {}).status, 400);
}

TEST_F(ServerTest, MessagingSecretsAreWrittenButNeverAnsweredAndATestOnlyAnswersWhatTheControlSet)
{
    // Testing a channel that is not enabled gives 422 channel_disabled before any configuration is
    // looked at.
    const HttpAnswer disabled = send("POST", u"/agency/notification_settings.php?action=test"_s, {{u"channel"_s, u"telegram"_s}});
    EXPECT_EQ(disabled.status, 422);
    EXPECT_EQ(errorOf(disabled), u"channel_disabled"_s);

    // Enables the channel and sets a chat id but no token. The test that follows then gives
    // channel_not_configured.
    ASSERT_EQ(send("PATCH", u"/agency/notification_settings.php"_s,
                   {{u"telegram_enabled"_s, true}, {u"telegram_chat_id"_s, u"-100200"_s}, {u"browser_enabled"_s, false},
                    {u"papers_reminder_days"_s, u"10"_s}})
                  .status,
              200);
    EXPECT_EQ(errorOf(send("POST", u"/agency/notification_settings.php?action=test"_s, {{u"channel"_s, u"telegram"_s}})),
              u"channel_not_configured"_s);
    ASSERT_EQ(send("PATCH", u"/agency/notification_settings.php"_s, {{u"telegram_bot_token"_s, u"123:SECRET"_s}}).status, 200);
    // Saving again without the token keeps it.
    ASSERT_EQ(send("PATCH", u"/agency/notification_settings.php"_s, {{u"telegram_bot_token"_s, u""_s}}).status, 200);

    // The token's text never appears in the raw body. Only the flag telegram_bot_token_set reveals
    // that one is stored.
    const HttpAnswer read = get(u"/agency/notification_settings.php"_s);
    EXPECT_FALSE(read.body.contains("SECRET"));
    const QJsonObject data = read.json.value(u"data"_s).toObject();
    EXPECT_FALSE(data.contains(u"telegram_bot_token"_s));
    EXPECT_EQ(data.value(u"telegram_bot_token_set"_s), QJsonValue(true));
    EXPECT_EQ(data.value(u"telegram_enabled"_s), QJsonValue(true));
    EXPECT_EQ(data.value(u"browser_enabled"_s), QJsonValue(false));
    EXPECT_EQ(data.value(u"papers_reminder_days"_s).toInteger(), 10);

    // With the channel enabled and a token stored, the test call succeeds with a French
    // confirmation.
    const HttpAnswer sent = send("POST", u"/agency/notification_settings.php?action=test"_s, {{u"channel"_s, u"telegram"_s}});
    EXPECT_EQ(sent.status, 200) << sent.body.toStdString();
    EXPECT_EQ(sent.json.value(u"message"_s).toString(), u"Message de test envoyé."_s);
    // Through the control endpoint, the next test reports a failure. The answer becomes 502 and
    // carries the message that was set.
    ASSERT_EQ(server().control("POST", u"/control/notify_test"_s, {{u"ok"_s, false}, {u"message"_s, u"Jeton refusé"_s}}).status, 200);
    const HttpAnswer failed = send("POST", u"/agency/notification_settings.php?action=test"_s, {{u"channel"_s, u"telegram"_s}});
    EXPECT_EQ(failed.status, 502);
    EXPECT_EQ(failed.json.value(u"message"_s).toString(), u"Jeton refusé"_s);
    // Sets the test outcome back to success.
    ASSERT_EQ(server().control("POST", u"/control/notify_test"_s, {{u"ok"_s, true}}).status, 200);

    // A text value for a boolean field, and a reminder of 400 days, are both refused with 422.
    EXPECT_EQ(send("PATCH", u"/agency/notification_settings.php"_s, {{u"whatsapp_enabled"_s, u"oui"_s}}).status, 422);
    EXPECT_EQ(send("PATCH", u"/agency/notification_settings.php"_s, {{u"vidange_reminder_days"_s, 400}}).status, 422);
}

TEST_F(ServerTest, ReadAllStopsAtTheNewestNotificationSeenAndAReviewIsDecidedOnce)
{
    // The first row counts as newest and the second as already seen, so at least two rows are
    // required.
    const QJsonArray notes = rows(get(u"/agency/notifications.php"_s));
    ASSERT_GE(notes.size(), 2);
    const qint64 newest = notes.first().toObject().value(u"id"_s).toInteger();
    const qint64 seen = notes.at(1).toObject().value(u"id"_s).toInteger();
    // read_all with up_to_id marks the seen row read and leaves the newer one unread. It covers
    // only ids up to the given one.
    ASSERT_EQ(send("POST", u"/agency/notifications.php?action=read_all"_s, {{u"up_to_id"_s, seen}}).status, 200);
    const QJsonArray after = rows(get(u"/agency/notifications.php"_s));
    EXPECT_EQ(rowWith(after, u"id"_s, newest).value(u"read"_s), QJsonValue(false));
    EXPECT_EQ(rowWith(after, u"id"_s, seen).value(u"read"_s), QJsonValue(true));

    // Approves the first listed review. A later reject gives 409, so a decision is final.
    const qint64 review = rows(get(u"/agency/reviews.php"_s)).first().toObject().value(u"id"_s).toInteger();
    EXPECT_EQ(send("POST", u"/agency/reviews.php?id=%1&action=approve"_s.arg(review), {}).status, 200);
    EXPECT_EQ(send("POST", u"/agency/reviews.php?id=%1&action=reject"_s.arg(review), {}).status, 409);
    // A decided review leaves the default listing. An unknown action such as delete gives 400.
    EXPECT_TRUE(rowWith(rows(get(u"/agency/reviews.php"_s)), u"id"_s, review).isEmpty());
    EXPECT_EQ(send("POST", u"/agency/reviews.php?id=%1&action=delete"_s.arg(review), {}).status, 400);
}

TEST_F(ServerTest, StaffEditsChangeOnlyWhatTheyNameAndAgencyDetailsKeepTheirConditions)
{
    // The salary is sent as text. No status or hiring date is sent, so both defaults are checked
    // next.
    const HttpAnswer made = send("POST", u"/agency/staff.php"_s,
                                 {{u"first_name"_s, u"Imane"_s}, {u"last_name"_s, u"Zerouali"_s}, {u"salaire_mensuel"_s, u"4200.50"_s}});
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    const qint64 id = made.json.value(u"id"_s).toInteger();
    const auto member = [&] { return rowWith(rows(get(u"/agency/staff.php?per_page=500"_s)), u"id"_s, id); };
    EXPECT_EQ(member().value(u"status"_s).toString(), u"actif"_s);
    EXPECT_TRUE(member().value(u"date_embauche"_s).isNull()) << "no hiring date is made up";
    // A PATCH naming only poste leaves first_name and salaire_mensuel unchanged.
    ASSERT_EQ(send("PATCH", u"/agency/staff.php?id=%1"_s.arg(id), {{u"poste"_s, u"Agent"_s}}).status, 200);
    EXPECT_EQ(member().value(u"first_name"_s).toString(), u"Imane"_s);
    EXPECT_DOUBLE_EQ(member().value(u"salaire_mensuel"_s).toDouble(), 4200.5);
    // An empty first name and an unknown status are each refused with 422.
    EXPECT_EQ(send("PATCH", u"/agency/staff.php?id=%1"_s.arg(id), {{u"first_name"_s, u""_s}}).status, 422);
    EXPECT_EQ(send("PATCH", u"/agency/staff.php?id=%1"_s.arg(id), {{u"status"_s, u"parti"_s}}).status, 422);
    ASSERT_EQ(send("DELETE", u"/agency/staff.php?id=%1"_s.arg(id), {}).status, 200);
    // A second delete of the same member gives 404.
    EXPECT_EQ(send("DELETE", u"/agency/staff.php?id=%1"_s.arg(id), {}).status, 404);

    // Multi-line conditions must come back identical, newline included.
    const QString conditions = u"1. Permis de deux ans.\n2. Plein pour plein."_s;
    ASSERT_EQ(send("PATCH", u"/agency/settings.php"_s, {{u"general_conditions"_s, conditions}, {u"baby_seat_fee"_s, u"60"_s}}).status,
              200);
    const QJsonObject details = get(u"/agency/settings.php"_s).json.value(u"data"_s).toObject();
    EXPECT_EQ(details.value(u"general_conditions"_s).toString(), conditions);
    EXPECT_DOUBLE_EQ(details.value(u"baby_seat_fee"_s).toDouble(), 60);
    // The agency name was not sent in the PATCH and stays as it was.
    EXPECT_EQ(details.value(u"name"_s).toString(), u"Atlas Location Auto"_s);
    EXPECT_EQ(send("PATCH", u"/agency/settings.php"_s, {{u"name"_s, u""_s}}).status, 422);
    // An ICE number containing the control character U+0001 is refused.
    EXPECT_EQ(send("PATCH", u"/agency/settings.php"_s, {{u"ice_number"_s, u"A\u0001B"_s}}).status, 422);
}

} // namespace quillmar::server_tests
