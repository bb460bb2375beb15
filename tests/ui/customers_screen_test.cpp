// The customers page: new customers queued with their identity number, the
// CIN already known, edits of the changed fields only, the blacklist.
#include <QFile>
#include <QRegularExpression>

#include "core/id_scan.h"
#include "core/photo_store.h"
#include "outbox_item.h"
#include "photo_files.h"
#include "rentals_env.h"
#include "ui/file_picker.h"
#include "ui/screens/customers/customer_history.h"
#include "ui/screens/customers/customers_screen.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;
using namespace quillmar;
using namespace quillmar::test;

namespace {

// Builds one customer row as the list endpoint returns it. The phone number is built from the id,
// so each row gets its own. Email and passport are JSON null rather than absent, and the licence
// number is the same for every row.
QJsonObject customer(int id, const char* first, const char* last, const char* cin, bool blacklisted = false)
{
    QJsonObject c{{u"id"_s, id},
                  {u"first_name"_s, QString::fromUtf8(first)},
                  {u"last_name"_s, QString::fromUtf8(last)},
                  {u"phone"_s, u"+212 661 00 00 0%1"_s.arg(id)},
                  {u"email"_s, QJsonValue::Null},
                  {u"cin"_s, QString::fromUtf8(cin)},
                  {u"passport_number"_s, QJsonValue::Null},
                  {u"license_number"_s, u"12/345678"_s},
                  {u"is_blacklisted"_s, blacklisted}};
    return c;
}

// Turns name/value pairs into FormValues in the order given, as a submitted form would hand them
// over. Each pair is appended, so a repeated name stays as two entries.
FormValues answers(std::initializer_list<std::pair<const char*, const char*>> values)
{
    FormValues out;
    for (const auto& [k, v] : values)
        out.append({QString::fromUtf8(k), QString::fromUtf8(v)});
    return out;
}

// Fixture for the screen tests. RentalsEnv supplies the server, session, outbox and dialog helpers
// used below. screen stays null until open is called.
struct CustomersTest : RentalsEnv {
    CustomersScreen* screen = nullptr;
    // Only valid after open has set screen.
    DataListScreen* list() { return screen->list(); }

    void open(const QList<QJsonObject>& rows)
    {
        // The rows are served for the customers endpoint while the page loads. Waiting for
        // hasResult means every cell the tests read is already filled.
        screen = showPage<CustomersScreen>(u"/agency/customers.php"_s, rows);
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(waitUntil([&] { return list()->hasResult(); }));
    }
};

} // namespace

// An empty CIN is replaced by a temporary number: TMP- followed by eight lowercase hex digits,
// fresh on each call. Empty optional fields such as email are left out of the body. A passport
// number stands in for the identity, so no CIN is sent at all. A CIN that was typed is kept as it
// is.
TEST(CustomerRows, ANewCustomerAlwaysCarriesAnIdentityNumber)
{
    const QRegularExpression temporary(u"^TMP-[0-9a-f]{8}$"_s);
    const QJsonObject none = newCustomerBody(answers({{"first_name", "Amal"}, {"last_name", "Tazi"}, {"cin", ""}, {"email", ""}}));
    EXPECT_TRUE(temporary.match(none.value(u"cin"_s).toString()).hasMatch()) << none.value(u"cin"_s).toString().toStdString();
    EXPECT_FALSE(none.contains(u"email"_s));
    EXPECT_NE(newCustomerBody(answers({{"cin", ""}})).value(u"cin"_s), none.value(u"cin"_s)); // a new number each time

    const QJsonObject passport = newCustomerBody(answers({{"cin", ""}, {"passport_number", "AB123"}}));
    EXPECT_FALSE(passport.contains(u"cin"_s));
    EXPECT_EQ(newCustomerBody(answers({{"cin", "BE123456"}})).value(u"cin"_s).toString(), u"BE123456"_s);
}

// cinHolder trims the input and ignores case, and it returns the holder as "first last". A TMP
// number gives no holder even when a row carries it, as Sara's does here. An empty string and an
// unknown CIN also give nothing.
TEST(CustomerRows, TheCinHolderIsFoundWhateverTheCaseButNotForTemporaryNumbers)
{
    const QList<QJsonObject> known{customer(1, "Omar", "Alaoui", "BE123456"), customer(2, "Sara", "Bennis", "TMP-0a1b2c3d")};
    EXPECT_EQ(cinHolder(u" be123456 "_s, known), std::optional<QString>(u"Omar Alaoui"_s));
    EXPECT_EQ(cinHolder(u"TMP-0a1b2c3d"_s, known), std::nullopt);
    EXPECT_EQ(cinHolder(QString(), known), std::nullopt);
    EXPECT_EQ(cinHolder(u"X1"_s, known), std::nullopt);
}

// Rows are addressed by customer id. Column 4 is the status pill and column 5 the row menu. The
// menu's third entry follows is_blacklisted. The blacklisting entry is marked as a danger action;
// the removal is not.
TEST_F(CustomersTest, RowsShowTheirStatusAndTheBlacklistEntryThatFits)
{
    open({customer(1, "Omar", "Alaoui", "BE1"), customer(2, "Sara", "Bennis", "BE2", true)});
    EXPECT_EQ(cellOf(list(), 1, 4).pillText, u"OK"_s);
    EXPECT_EQ(cellOf(list(), 2, 4).pillText, u"Liste noire"_s);
    EXPECT_EQ(cellOf(list(), 2, 4).tone, Tone::danger);
    EXPECT_EQ(labels(cellOf(list(), 1, 5).actions), (QStringList{u"Modifier"_s, u"Historique"_s, u"Liste noire (danger)"_s}));
    EXPECT_EQ(labels(cellOf(list(), 2, 5).actions),
              (QStringList{u"Modifier"_s, u"Historique"_s, u"Retirer de la liste noire"_s}));

    // Taking off the blacklist asks, then queues an empty body.
    tap(cellOf(list(), 2, 5).actions, u"Retirer de la liste noire"_s);
    // The removal goes through a yes/no question, and only the yes answer queues the item.
    answer(question(), true);
    ASSERT_EQ(queued().size(), 1);
    EXPECT_EQ(queued()[0].kind, u"customer.unblacklist"_s);
    // Both the id and the action travel in the query string, which is why the body can stay empty.
    EXPECT_EQ(queued()[0].path, u"/agency/customer_blacklist.php?id=2&action=unblacklist"_s);
    EXPECT_TRUE(queued()[0].body.isEmpty());

    // Putting on it asks for the reason.
    tap(cellOf(list(), 1, 5).actions, u"Liste noire"_s);
    // Blacklisting opens a form rather than a question. Its reason field becomes the whole body.
    FormDialog* reason = form();
    ASSERT_NE(reason, nullptr);
    reason->setText(u"reason"_s, u"Chèque sans provision"_s);
    submit(reason);
    ASSERT_EQ(queued().size(), 2);
    // The label joins the action name and the customer's full name with an em dash.
    EXPECT_EQ(queued()[1].label, u"Liste noire — Omar Alaoui"_s);
    EXPECT_EQ(queued()[1].body, (QJsonObject{{u"reason"_s, u"Chèque sans provision"_s}}));
}

// applyQueuedCustomers lays the queued items over the server rows in queue order. Customer 1 gets
// both updates merged field by field and ends blacklisted. Customer 2 is taken off the blacklist.
// Each row touched is flagged _queued. Customer 3's only item is in needsResolution, so its row
// comes back identical.
TEST(CustomerRows, QueuedChangesAreLaidOverTheRowsTheLastBlacklistDecisionWinning)
{
    const QList<QJsonObject> rows{customer(1, "Omar", "Alaoui", "BE1"), customer(2, "Sara", "Bennis", "BE2", true),
                                  customer(3, "Amal", "Tazi", "BE3")};
    const QList<OutboxItem> items{
        outboxItem(u"customer.update"_s, u"/agency/customers.php?id=1"_s, {{u"phone"_s, u"0700"_s}}),
        outboxItem(u"customer.blacklist"_s, u"/agency/customer_blacklist.php?id=1&action=blacklist"_s,
                   {{u"reason"_s, u"x"_s}}),
        outboxItem(u"customer.update"_s, u"/agency/customers.php?id=1"_s, {{u"cin"_s, u"BE9"_s}}),
        outboxItem(u"customer.unblacklist"_s, u"/agency/customer_blacklist.php?id=2&action=unblacklist"_s, {}),
        // Set aside by the server: it changes nothing.
        outboxItem(u"customer.blacklist"_s, u"/agency/customer_blacklist.php?id=3&action=blacklist"_s, {})
            .status(OutboxStatus::needsResolution),
        outboxItem(u"customer.create"_s, u"/agency/customers.php"_s,
                   {{u"first_name"_s, u"Nadia"_s}, {u"cin"_s, u"BE7"_s}}),
    };
    const QList<QJsonObject> merged = applyQueuedCustomers(rows, items);
    EXPECT_EQ(merged[0].value(u"phone"_s).toString(), u"0700"_s);
    EXPECT_EQ(merged[0].value(u"cin"_s).toString(), u"BE9"_s);
    EXPECT_EQ(merged[0].value(u"is_blacklisted"_s), QJsonValue(true));
    EXPECT_TRUE(merged[0].value(u"_queued"_s).toBool());
    EXPECT_EQ(merged[1].value(u"is_blacklisted"_s), QJsonValue(false));
    EXPECT_TRUE(merged[1].value(u"_queued"_s).toBool());
    EXPECT_EQ(merged[2], rows[2]);

    // Every check reads the same: the queued creation first, then the queued CIN.
    const QList<QJsonObject> known = customersWithQueued(rows, items);
    ASSERT_EQ(known.size(), 4);
    EXPECT_EQ(cinHolder(u"BE7"_s, known), std::optional<QString>(u"Nadia"_s));
    EXPECT_EQ(cinHolder(u"BE9"_s, known), std::optional<QString>(u"Omar Alaoui"_s));
    EXPECT_EQ(cinHolder(u"BE1"_s, known), std::nullopt) << "the old CIN is being changed";
}

TEST_F(CustomersTest, ABlacklistQueuedOfflineShowsWithTheWaitingMarkAndTheMenuFollowsIt)
{
    open({customer(1, "Omar", "Alaoui", "BE1"), customer(2, "Sara", "Bennis", "BE2")});
    // With the session offline, the blacklist waits in the queue, so its waiting mark can be read
    // from the row.
    session().markOnline(false);
    tap(cellOf(list(), 1, 5).actions, u"Liste noire"_s);
    FormDialog* reason = form();
    ASSERT_NE(reason, nullptr);
    reason->setText(u"reason"_s, u"Chèque sans provision"_s);
    submit(reason);
    ASSERT_EQ(queued().size(), 1);
    // The queued change reaches the row only after the list refreshes, so the test waits for the
    // pill to move off OK.
    ASSERT_TRUE(waitUntil([&] { return cellOf(list(), 1, 4).pillText != u"OK"_s; }));
    const ListCell status = cellOf(list(), 1, 4);
    EXPECT_EQ(status.pillText, u"Liste noire · En attente d'envoi"_s);
    EXPECT_EQ(status.tone, Tone::danger);
    EXPECT_EQ(status.pillIcon, u"clock"_s);
    // Not twice: the menu offers the removal, and the edit stays.
    EXPECT_EQ(labels(cellOf(list(), 1, 5).actions),
              (QStringList{u"Modifier"_s, u"Historique"_s, u"Retirer de la liste noire"_s}));

    // An edit queued shows its values; a second edit starts from them.
    tap(cellOf(list(), 2, 5).actions, u"Modifier"_s);
    FormDialog* edit = form();
    ASSERT_NE(edit, nullptr);
    edit->setText(u"phone"_s, u"0700"_s);
    submit(edit);
    ASSERT_TRUE(waitUntil([&] { return rowOf(list(), 2).value(u"phone"_s).toString() == u"0700"_s; }));
    EXPECT_EQ(cellOf(list(), 2, 4).pillText, u"OK · En attente d'envoi"_s);
    tap(cellOf(list(), 2, 5).actions, u"Modifier"_s);
    FormDialog* again = form();
    ASSERT_NE(again, nullptr);
    // The second edit form opens on the queued phone 0700, not on the server's value.
    EXPECT_EQ(again->text(u"phone"_s), u"0700"_s);
    again->setText(u"cin"_s, u"BE22"_s);
    submit(again);
    ASSERT_EQ(queued().size(), 3);
    // The third item carries cin alone. The phone equals the value this form opened with, so it is
    // not sent.
    EXPECT_EQ(queued()[2].body, (QJsonObject{{u"cin"_s, u"BE22"_s}})) << "only what this edit changed";

    // A new customer with the CIN queued for Sara is refused in the form.
    root->findChild<QPushButton*>(u"newCustomerButton"_s)->click();
    FormDialog* add = form();
    ASSERT_NE(add, nullptr);
    add->setText(u"first_name"_s, u"Amal"_s);
    add->setText(u"last_name"_s, u"Tazi"_s);
    add->setText(u"phone"_s, u"0661"_s);
    // Lowercase be22 still matches Sara's queued BE22, because the check ignores case.
    add->setText(u"cin"_s, u"be22"_s);
    submit(add);
    EXPECT_NE(root->findChild<FormDialog*>(u"formDialog"_s), nullptr);
    EXPECT_EQ(queued().size(), 3);
    add->reject();

    // Discarded in the sync page: the row is the server's again.
    ASSERT_TRUE(waitUntil([&] { return !sync().busy(); }));
    // Waits for the sync to be idle first. The item discarded is the first one queued: the
    // blacklist of customer 1.
    ASSERT_TRUE(sync().discard(queued()[0]));
    ASSERT_TRUE(waitUntil([&] { return cellOf(list(), 1, 4).pillText == u"OK"_s; }));
}

// A CIN already held, typed in any case, keeps the form open and queues nothing. Clearing the CIN
// lets the creation through with a TMP number, a local reference and the label "Client first
// last". The new customer shows at once as the first row. It is marked _pending, shows its TMP
// number in column 2 and an "En attente" pill, and has plain text instead of a menu.
TEST_F(CustomersTest, ANewCustomerIsQueuedWithItsReferenceAndShownAtOnceAndAKnownCinIsRefused)
{
    open({customer(1, "Omar", "Alaoui", "BE123456")});
    root->findChild<QPushButton*>(u"newCustomerButton"_s)->click();
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    dialog->setText(u"first_name"_s, u"Amal"_s);
    dialog->setText(u"last_name"_s, u"Tazi"_s);
    dialog->setText(u"phone"_s, u"0661"_s);
    dialog->setText(u"cin"_s, u"be123456"_s);
    submit(dialog);
    // The CIN of Omar Alaoui: the form stays open and nothing is queued.
    ASSERT_NE(root->findChild<FormDialog*>(u"formDialog"_s), nullptr);
    EXPECT_TRUE(queued().isEmpty());

    // With no CIN and no passport, the body gets a TMP number, so the form is now accepted.
    dialog->setText(u"cin"_s, QString());
    submit(dialog);
    ASSERT_EQ(queued().size(), 1);
    const OutboxItem item = queued()[0];
    EXPECT_EQ(item.kind, u"customer.create"_s);
    EXPECT_EQ(item.label, u"Client Amal Tazi"_s);
    EXPECT_TRUE(item.localRef.has_value());
    const QString cin = item.body.value(u"cin"_s).toString();
    EXPECT_TRUE(cin.startsWith(u"TMP-"_s));
    EXPECT_EQ(root->findChildren<QLabel*>(u"snack"_s).last()->text(), u"Client enregistré."_s);

    // The pending row joins the model, taking the count from 1 to 2, and sits first.
    ASSERT_TRUE(waitUntil([&] { return list()->model()->rowCount() == 2; }));
    const QJsonObject pending = list()->model()->rows().first();
    EXPECT_TRUE(pending.value(u"_pending"_s).toBool());
    // Reads by model index, row 0, rather than through cellOf by customer id.
    const ListCell identity = list()->model()->cellAt(list()->model()->index(0, 2));
    EXPECT_EQ(identity.text.main.text, cin);
    EXPECT_EQ(list()->model()->cellAt(list()->model()->index(0, 4)).pillText, u"En attente"_s);
    EXPECT_EQ(list()->model()->cellAt(list()->model()->index(0, 5)).kind, ListCell::Kind::text); // no menu
}

// An unchanged edit queues nothing. Clearing the CIN with no passport is refused. Once a passport
// is given, a PATCH to the customer's path carries the cleared cin as an empty string, the new
// passport and the new phone, and nothing else.
TEST_F(CustomersTest, AnEditSendsOnlyWhatChangedAndNeverClearsBothIdentityNumbers)
{
    open({customer(1, "Omar", "Alaoui", "BE123456")});
    // The menu is read once and tapped twice; each tap opens a fresh edit form for customer 1.
    const QList<MenuAction> menu = cellOf(list(), 1, 5).actions;

    tap(menu, u"Modifier"_s);
    FormDialog* unchanged = form();
    ASSERT_NE(unchanged, nullptr);
    submit(unchanged);
    // A fixed pause, because an empty queue produces no event to wait for.
    QTest::qWait(50);
    EXPECT_TRUE(queued().isEmpty());

    tap(menu, u"Modifier"_s);
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    dialog->setText(u"cin"_s, QString());
    submit(dialog);
    ASSERT_NE(root->findChild<FormDialog*>(u"formDialog"_s), nullptr); // refused: no identity number left
    dialog->setText(u"passport_number"_s, u"AB12"_s);
    dialog->setText(u"phone"_s, u"0700"_s);
    submit(dialog);
    ASSERT_EQ(queued().size(), 1);
    EXPECT_EQ(queued()[0].method, u"PATCH"_s);
    EXPECT_EQ(queued()[0].path, u"/agency/customers.php?id=1"_s);
    EXPECT_EQ(queued()[0].body,
              (QJsonObject{{u"cin"_s, u""_s}, {u"passport_number"_s, u"AB12"_s}, {u"phone"_s, u"0700"_s}}));
}

// historyLines turns one rental into two lines. The first is car and registration; the second is
// the dates as dd/MM/yyyy joined by an arrow, then the status label ("terminee" becomes
// "Terminée"). The dialog is then opened twice.
TEST_F(CustomersTest, TheHistoryShowsTheRentalsAndTheLastCopyOffline)
{
    open({customer(4, "Omar", "Alaoui", "BE1")});
    server.on(u"/api/v1/agency/customer_history.php"_s,
              ScriptedReply::json({{u"data"_s, QJsonArray{QJsonObject{{u"car"_s, u"Dacia Logan"_s},
                                                                     {u"registration"_s, u"1234-A-6"_s},
                                                                     {u"start_date"_s, u"2024-05-10"_s},
                                                                     {u"end_date"_s, u"2024-05-12"_s},
                                                                     {u"status"_s, u"terminee"_s}}}}}));
    const auto lines = historyLines(QJsonObject{{u"car"_s, u"Dacia Logan"_s}, {u"registration"_s, u"1234-A-6"_s},
                                                {u"start_date"_s, u"2024-05-10"_s}, {u"end_date"_s, u"2024-05-12"_s},
                                                {u"status"_s, u"terminee"_s}});
    EXPECT_EQ(lines.first, u"Dacia Logan · 1234-A-6"_s);
    EXPECT_EQ(lines.second, u"10/05/2024 → 12/05/2024  ·  Terminée"_s);

    // Round 0 reads from the server. Round 1 runs with the server closed and must show the copy
    // stored in round 0.
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            server.close(); // offline: the copy read the first time
        tap(cellOf(list(), 4, 5).actions, u"Historique"_s);
        QDialog* dialog = waitChild<QDialog>(u"customerHistoryDialog"_s);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), u"Historique — Omar Alaoui"_s);
        Text* title = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (title = dialog->findChild<Text*>(u"historyTitle"_s)) != nullptr; }))
            << "round " << round;
        if (title) {
            EXPECT_EQ(title->text(), lines.first);
        }
        dialog->findChild<QPushButton*>(u"closeButton"_s)->click();
        // Runs pending deferred deletes so the closed dialog is gone before the next round looks
        // for one by name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitUntil([&] { return root->findChild<QDialog*>(u"customerHistoryDialog"_s) == nullptr; });
    }
}

// The scan button takes a file from the scripted picker and posts it to the scan endpoint. A 422
// answer shows the server's message as a snack and opens no form. A passport answer opens the
// new-customer form with passport_number taken from "passport", the CIN empty and the first name
// as read. A file that is not a picture is refused before any request is made.
TEST_F(CustomersTest, AScannedPassportFillsThePassportFieldAndARefusedScanOpensNoForm)
{
    open({customer(1, "Omar", "Alaoui", "BE1")});
    ASSERT_TRUE(session().online());
    const QString image = writePhoto(dir.path() + u"/passport.jpg"_s, 900, 600);
    ScriptedFilePicker picker;

    // Queued replies answer the scans in order: this refusal for the first, the passport reading
    // for the second.
    server.queue(u"/api/v1/agency/customer_scan_id.php"_s,
                 ScriptedReply::json(422, {{u"message"_s, u"Document illisible."_s}}));
    picker.answerNext({image});
    root->findChild<QPushButton*>(u"scanButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] {
        const auto notices = root->findChildren<QLabel*>(u"snack"_s);
        return !notices.isEmpty() && notices.last()->text() == u"Document illisible."_s;
    }));
    EXPECT_EQ(root->findChild<FormDialog*>(u"formDialog"_s), nullptr);

    server.queue(u"/api/v1/agency/customer_scan_id.php"_s,
                 ScriptedReply::json({{u"fields"_s, QJsonObject{{u"first_name"_s, u"SALMA"_s},
                                                               {u"passport"_s, u"UY4419023"_s},
                                                               {u"nationality"_s, u"MA"_s}}},
                                      {u"doc_type"_s, u"passport"_s}}));
    picker.answerNext({image});
    root->findChild<QPushButton*>(u"scanButton"_s)->click();
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(u"passport_number"_s), u"UY4419023"_s);
    EXPECT_EQ(dialog->text(u"cin"_s), QString());
    EXPECT_EQ(dialog->text(u"first_name"_s), u"SALMA"_s);
    EXPECT_EQ(server.requestsTo(u"/api/v1/agency/customer_scan_id.php"_s).size(), 2);
    dialog->reject();

    // A picture that cannot be read says so, in the photo store's words: not a matter of connection.
    const QString broken = dir.path() + u"/broken.jpg"_s;
    QFile junk(broken);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    picker.answerNext({broken});
    root->findChild<QPushButton*>(u"scanButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] {
        const auto notices = root->findChildren<QLabel*>(u"snack"_s);
        return !notices.isEmpty() && notices.last()->text() == PhotoUnreadable().message();
    }));
    // Still two requests: the unreadable file never reached the server.
    EXPECT_EQ(server.requestsTo(u"/api/v1/agency/customer_scan_id.php"_s).size(), 2) << "nothing sent";
    EXPECT_EQ(root->findChild<FormDialog*>(u"formDialog"_s), nullptr);

    // Nothing read: the empty form all the same.
    EXPECT_TRUE(scanPrefill(IdScan::fromAnswer({{u"fields"_s, u"none"_s}})).isEmpty());
}
