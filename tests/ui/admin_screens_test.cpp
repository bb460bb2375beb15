// The administration and management tabs over real services and a scripted
// server: what the rows offer, what the forms queue, and what never leaves
// the form (an unchanged edit, the messaging secrets).
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app_env.h"
#include "app_scope.h"
#include "ui/launch.h"
#include "core/handover.h"
#include "core/repo.h"
#include "core/store.h"
#include "core/sync.h"
#include "ui/form_dialog.h"
#include "ui/screens/admin/admin_rows.h"
#include "ui/screens/admin/admin_screen.h"
#include "ui/screens/admin/settings_views.h"
#include "ui/screens/cash/cash_register_screen.h"
#include "ui/screens/list/data_list.h"
#include "ui/screens/management/management_screen.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/segmented.h"

using namespace Qt::StringLiterals;
using namespace quillmar;
using namespace quillmar::test;

namespace {

// Wraps the rows in a JSON array for the "data" member that the list screens read.
QJsonArray array(const QList<QJsonObject>& rows)
{
    QJsonArray a;
    for (const QJsonObject& r : rows)
        a.append(r);
    return a;
}

// Keeps only the labels, in menu order, so a test can compare a row's whole menu with one list
// equality.
QStringList labels(const QList<MenuAction>& actions)
{
    QStringList out;
    for (const MenuAction& a : actions)
        out << a.label;
    return out;
}

/// Writes answer 503 (a busy server): they stay queued while the client stays online.
struct AdminTest : UiEnv {
    AdminTest()
    {
        signedIn();
        // Reads of any unscripted path get an empty data array, so a screen that loads something a
        // test did not script still reaches its content instead of an error.
        server.setFallback([](const ReceivedRequest& r) {
            if (r.method == "GET")
                return ScriptedReply::json({{u"data"_s, QJsonArray()}});
            return ScriptedReply::json(503, {{u"message"_s, u"Serveur occupé"_s}});
        });
    }

    // The tab is selected inside the builder, before the page is shown. qobject_cast returns null
    // when the home widget is of another type, and tests check for that with ASSERT_NE.
    template <typename Page>
    Page* page(int tab)
    {
        showRoot([tab](bool, QWidget* parent) -> QWidget* {
            auto* p = new Page(AppScope::of(parent), parent);
            p->selectTab(tab);
            return p;
        });
        return qobject_cast<Page*>(root->home());
    }

    // Scripts one path below /api/v1 with fixed rows for GET and the same 503 for writes as the
    // fallback, so writes on it also stay in the outbox.
    void serve(const QString& path, const QList<QJsonObject>& rows)
    {
        server.on(u"/api/v1"_s + path, [rows](const ReceivedRequest& r) {
            if (r.method == "GET")
                return ScriptedReply::json({{u"data"_s, array(rows)}});
            return ScriptedReply::json(503, {{u"message"_s, u"Serveur occupé"_s}});
        });
    }

    // Rows are looked up by id, not by position, because searches and queued changes alter what
    // the model holds. An empty object comes back when no row matches.
    static QJsonObject rowOf(DataListScreen* list, int id)
    {
        for (const QJsonObject& r : list->model()->rows())
            if (r.value(u"id"_s).toInt() == id)
                return r;
        return {};
    }

    // Column indexes are the model's own. A missing id yields a default cell, so a later kind
    // comparison fails instead of reading past the rows.
    static ListCell cellOf(DataListScreen* list, int id, int column)
    {
        DataListModel* model = list->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->rows()[r].value(u"id"_s).toInt() == id)
                return model->cellAt(model->index(r, column));
        return {};
    }

    FormDialog* form()
    {
        FormDialog* dialog = nullptr;
        // EXPECT rather than ASSERT because the helper returns a value. Callers assert that the
        // dialog is not null before using it.
        EXPECT_TRUE(waitUntil([&] { return (dialog = root->findChild<FormDialog*>(u"formDialog"_s)) != nullptr; }));
        return dialog;
    }

    // After submitting, deferred deletes are flushed and the helper waits up to 2 s for the dialog
    // to leave the tree. The result of that wait is ignored, so a form that stays open does not
    // fail here, and tests check for it through the outbox or notice(). The last 20 ms let posted
    // work run before the test reads the store.
    void submit(FormDialog* dialog)
    {
        dialog->submit();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        waitUntil([&] { return root->findChild<FormDialog*>(u"formDialog"_s) == nullptr; }, std::chrono::seconds(2));
        QTest::qWait(20);
    }

    // Takes the newest snack label. An empty string means no message was shown, which tests assert
    // after an unchanged submit.
    QString notice()
    {
        const auto labels = root->findChildren<QLabel*>(u"snack"_s);
        return labels.isEmpty() ? QString() : labels.last()->text();
    }

    // The label is decoded from UTF-8 so that accented entries such as "Entrée / sortie" match
    // exactly. A missing entry is a non-fatal failure and taps nothing.
    static void tap(const QList<MenuAction>& actions, const char* label)
    {
        for (const MenuAction& a : actions)
            if (a.label == QString::fromUtf8(label)) {
                a.onTap();
                return;
            }
        ADD_FAILURE() << "no menu entry " << label;
    }
};

} // namespace

TEST_F(AdminTest, TheSevenTabsStartOnTheStaffAndEachIsMadeAfresh)
{
    AdminScreen* screen = page<AdminScreen>(0);
    ASSERT_NE(screen, nullptr);
    QStringList names;
    for (int i = 0; i < screen->selector()->count(); ++i)
        names << screen->selector()->segment(i)->fr();
    EXPECT_EQ(names, (QStringList{u"Équipe"_s, u"Comptes"_s, u"Succursales"_s, u"Saisons"_s, u"Paramètres"_s,
                                  u"Activité"_s, u"Rappels"_s}));
    EXPECT_NE(qobject_cast<StaffView*>(screen->tab()), nullptr);
    // Clicking segment 5 puts an ActivityView in place of the staff view. The wait is needed
    // because the list's first fetch is asynchronous.
    screen->selector()->segment(5)->click();
    EXPECT_NE(qobject_cast<ActivityView*>(screen->tab()), nullptr);
    EXPECT_EQ(screen->currentTab(), 5);
    ASSERT_TRUE(waitUntil([&] { return server.count(u"/api/v1/agency/activity_logs.php"_s) > 0; }));
    EXPECT_TRUE(server.requestsTo(u"/api/v1/agency/activity_logs.php"_s).first().query.contains(u"limit=200"_s));
}

TEST_F(AdminTest, OnlyOtherEmployeeAccountsHaveActionsAndAQueuedToggleWaitsOnItsRow)
{
    // Rows cover the signed-in user (is_self), another admin and two employees. is_active comes as
    // true, 1 and false, so both the boolean and the integer forms are read. A last_login that is
    // not a date ("jamais") must show as a dash.
    serve(u"/agency/agency_users.php"_s,
          {{{u"id"_s, 1}, {u"email"_s, u"moi@a.ma"_s}, {u"role"_s, u"admin"_s}, {u"is_active"_s, true}, {u"is_self"_s, true}},
           {{u"id"_s, 2}, {u"email"_s, u"autre.admin@a.ma"_s}, {u"role"_s, u"admin"_s}, {u"is_active"_s, true}},
           {{u"id"_s, 3}, {u"email"_s, u"salma@a.ma"_s}, {u"role"_s, u"employe_agence"_s}, {u"is_active"_s, 1},
            {u"last_login"_s, u"2024-05-03 14:22:10"_s}},
           {{u"id"_s, 4}, {u"email"_s, u"hind@a.ma"_s}, {u"role"_s, u"employe_agence"_s}, {u"is_active"_s, false},
            {u"last_login"_s, u"jamais"_s}}});
    auto* screen = page<AdminScreen>(1);
    auto* view = qobject_cast<AccountsView*>(screen->tab());
    ASSERT_NE(view, nullptr);
    DataListScreen* list = view->list();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 4; }));

    // Column 4 holds the actions. It is plain text for both admin rows, so only employee accounts
    // get a menu.
    for (int id : {1, 2})
        EXPECT_EQ(cellOf(list, id, 4).kind, ListCell::Kind::text) << id;
    EXPECT_EQ(cellOf(list, 3, 3).pillText, u"Actif"_s);
    EXPECT_EQ(cellOf(list, 4, 3).pillText, u"Désactivé"_s);
    // A timestamp of 2024-05-03 14:22:10 shows as 03/05/2024, without the time.
    EXPECT_EQ(cellOf(list, 3, 2).text.main.text, u"03/05/2024"_s);
    EXPECT_EQ(cellOf(list, 4, 2).text.main.text, u"—"_s);
    EXPECT_EQ(cellOf(list, 2, 1).text.main.text, u"Administrateur"_s);
    EXPECT_EQ(labels(view->menuActions(rowOf(list, 3))),
              (QStringList{u"Désactiver"_s, u"Nouveau mot de passe"_s, u"Supprimer"_s}));
    EXPECT_EQ(labels(view->menuActions(rowOf(list, 4))).first(), u"Activer"_s);

    // Deactivation is not sent right away. It becomes one outbox item whose path carries the id
    // and the toggle action, and its label is built from the account's email.
    tap(view->menuActions(rowOf(list, 3)), "Désactiver");
    ASSERT_TRUE(waitUntil([&] { return isQueued(rowOf(list, 3)); }));
    const QList<OutboxItem> items = store().outboxAll();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].path, u"/agency/agency_users.php?id=3&action=toggle_active"_s);
    EXPECT_EQ(items[0].label, u"Compte — salma@a.ma"_s);
    // While it waits the row offers nothing, so a second click cannot undo it.
    EXPECT_EQ(cellOf(list, 3, 3).pillText, u"En attente d'envoi"_s);
    EXPECT_EQ(cellOf(list, 3, 4).kind, ListCell::Kind::buttons);
    const int shown = int(list->model()->rows().indexOf(rowOf(list, 3)));
    ASSERT_GE(shown, 0);
    EXPECT_TRUE(list->rowActions(shown).isEmpty());
}

TEST_F(AdminTest, AStaffEditWithoutChangeQueuesNothingAndAMissingHiringDateStaysMissing)
{
    serve(u"/agency/staff.php"_s, {{{u"id"_s, 8}, {u"first_name"_s, u"Imane"_s}, {u"last_name"_s, u"Zerouali"_s},
                                    {u"poste"_s, u"Agent"_s}, {u"salaire_mensuel"_s, 4500.0}}});
    auto* view = qobject_cast<StaffView*>(page<AdminScreen>(0)->tab());
    ASSERT_TRUE(waitUntil([&] { return view->list()->model()->rowCount() == 1; }));

    tap(view->menuActions(rowOf(view->list(), 8)), "Modifier");
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    // A salary stored as 4500.0 is shown as 4500, with no decimals.
    EXPECT_EQ(dialog->text(u"salaire_mensuel"_s), u"4500"_s);
    EXPECT_EQ(dialog->text(u"date_embauche"_s), QString());
    // Submitting the form exactly as it opened queues nothing and shows no notice.
    submit(dialog);
    EXPECT_TRUE(store().outboxAll().isEmpty());
    EXPECT_EQ(notice(), QString());

    tap(view->menuActions(rowOf(view->list(), 8)), "Modifier");
    dialog = form();
    ASSERT_NE(dialog, nullptr);
    // With one field changed, the PATCH body holds only that field. The id goes in the query
    // string, and the label joins the first and last names.
    dialog->setText(u"poste"_s, u"Responsable"_s);
    submit(dialog);
    const QList<OutboxItem> items = store().outboxAll();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].kind, u"staff.update"_s);
    EXPECT_EQ(items[0].method, u"PATCH"_s);
    EXPECT_EQ(items[0].path, u"/agency/staff.php?id=8"_s);
    EXPECT_EQ(items[0].body, (QJsonObject{{u"poste"_s, u"Responsable"_s}}));
    EXPECT_EQ(items[0].label, u"Employé — Imane Zerouali"_s);
}

TEST_F(AdminTest, TheAgencyDetailsWithoutChangeQueueNothing)
{
    server.on(u"/api/v1/agency/settings.php"_s, [](const ReceivedRequest& r) {
        if (r.method != "GET")
            return ScriptedReply::json(503, {{u"message"_s, u"Serveur occupé"_s}});
        return ScriptedReply::json({{u"data"_s, QJsonObject{{u"name"_s, u"Atlas"_s}, {u"baby_seat_fee"_s, 50},
                                                           {u"general_conditions"_s, u"1. Permis.\n2. Plein."_s}}}});
    });
    auto* view = qobject_cast<SettingsView*>(page<AdminScreen>(4)->tab());
    ASSERT_NE(view, nullptr);
    // The edit button is clicked only after the cached object is shown, so the form opens with the
    // loaded values.
    ASSERT_TRUE(waitUntil([&] { return view->view()->state() == CachedObjectView::State::content; }));
    root->findChild<QPushButton*>(u"editSettingsButton"_s)->click();
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    // Multi-line conditions reach the form with their line break kept.
    EXPECT_EQ(dialog->text(u"general_conditions"_s), u"1. Permis.\n2. Plein."_s);
    submit(dialog);
    EXPECT_TRUE(store().outboxAll().isEmpty());

    root->findChild<QPushButton*>(u"editSettingsButton"_s)->click();
    dialog = form();
    ASSERT_NE(dialog, nullptr);
    dialog->setText(u"rib"_s, u"190 450"_s);
    EXPECT_EQ(dialog->text(u"rib"_s), u"190 450"_s);
    submit(dialog);
    // The notice is printed on failure because a form that stays open usually shows why in a
    // snack.
    EXPECT_EQ(root->findChild<FormDialog*>(u"formDialog"_s), nullptr) << notice().toStdString();
    const QList<OutboxItem> items = store().outboxAll();
    ASSERT_EQ(items.size(), 1);
    // Only the changed field is queued, not the whole settings object.
    EXPECT_EQ(items[0].body, (QJsonObject{{u"rib"_s, u"190 450"_s}}));
}

TEST_F(AdminTest, TheMessagingSecretsNeverReachTheFormOrTheCopyAndAreSentOnlyWhenTyped)
{
    // A server that answers the secrets back: they go no further than the reader.
    server.on(u"/api/v1/agency/notification_settings.php"_s,
              [](const ReceivedRequest& r) {
                  // Both secret values contain the marker "SECRET", so one substring check on the
                  // cached JSON covers both.
                  if (r.method == "GET")
                      return ScriptedReply::json(
                          {{u"data"_s, QJsonObject{{u"whatsapp_enabled"_s, true}, {u"whatsapp_phone"_s, u"+212 6 61"_s},
                                                  {u"whatsapp_api_key"_s, u"KEY-SECRET"_s},
                                                  {u"telegram_bot_token"_s, u"TOKEN-SECRET"_s}}}});
                  return ScriptedReply::json(503, {{u"message"_s, u"Serveur occupé"_s}});
              });
    auto* view = qobject_cast<NotifySettingsView*>(page<AdminScreen>(6)->tab());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return view->view()->state() == CachedObjectView::State::content; }));
    const auto cached = store().cacheGet(Repo::objectKey(u"/agency/notification_settings.php"_s));
    ASSERT_TRUE(cached.has_value());
    EXPECT_FALSE(cached->json.contains(u"SECRET"_s));

    root->findChild<QPushButton*>(u"editNotifyButton"_s)->click();
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    // The secret fields open blank, and the key field masks its input.
    EXPECT_EQ(dialog->text(u"whatsapp_api_key"_s), QString());
    EXPECT_EQ(dialog->text(u"telegram_bot_token"_s), QString());
    // whatsapp_enabled reads "1" because the server sent true. The reminder switch and the day
    // counts were absent from the answer, so they show their defaults.
    EXPECT_EQ(dialog->findChild<QLineEdit*>(u"whatsapp_api_key"_s)->echoMode(), QLineEdit::Password);
    // Nothing stored: the switches start on "Désactivé" and the day counts on 3, 7 and 1.
    EXPECT_EQ(dialog->text(u"papers_reminder_enabled"_s), u"0"_s);
    EXPECT_EQ(dialog->text(u"whatsapp_enabled"_s), u"1"_s);
    EXPECT_EQ((QStringList{dialog->text(u"papers_reminder_days"_s), dialog->text(u"vidange_reminder_days"_s),
                           dialog->text(u"reservation_reminder_days"_s)}),
              (QStringList{u"3"_s, u"7"_s, u"1"_s}));
    // Submitting the unchanged form still queues one item: its body has 11 fields, none of them
    // the two blank secrets, and browser_enabled is false because the server never sent it.
    submit(dialog);
    QList<OutboxItem> items = store().outboxAll();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].kind, u"notify.settings"_s);
    EXPECT_EQ(items[0].body.size(), 11);
    EXPECT_FALSE(items[0].body.contains(u"whatsapp_api_key"_s));
    EXPECT_FALSE(items[0].body.contains(u"telegram_bot_token"_s));
    EXPECT_EQ(items[0].body.value(u"browser_enabled"_s), QJsonValue(false));

    // The view must show content again before the form is reopened for the second edit.
    ASSERT_TRUE(waitUntil([&] { return view->view()->state() == CachedObjectView::State::content; }));
    root->findChild<QPushButton*>(u"editNotifyButton"_s)->click();
    dialog = form();
    // A typed token is sent in the second item, and the untouched key stays out of it.
    dialog->setText(u"telegram_bot_token"_s, u"123:NEW"_s);
    submit(dialog);
    items = store().outboxAll();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].body.value(u"telegram_bot_token"_s), QJsonValue(u"123:NEW"_s));
    EXPECT_FALSE(items[1].body.contains(u"whatsapp_api_key"_s));
}

TEST_F(AdminTest, AChannelTestOfflineIsRefusedAndOnlineSendsOnceTheQueueIsEmpty)
{
    server.on(u"/api/v1/agency/notification_settings.php"_s, [](const ReceivedRequest& r) {
        if (r.method == "GET")
            return ScriptedReply::json({{u"data"_s, QJsonObject{{u"telegram_enabled"_s, true}}}});
        return ScriptedReply::json({{u"message"_s, u"Message de test envoyé."_s}});
    });
    auto* view = qobject_cast<NotifySettingsView*>(page<AdminScreen>(6)->tab());
    ASSERT_TRUE(waitUntil([&] { return view->view()->state() == CachedObjectView::State::content; }));

    // Offline, the test click is refused with a notice. The request count stays at one (the
    // initial GET), so nothing was sent.
    session().markOnline(false);
    root->findChild<QPushButton*>(u"telegramTestButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return !notice().isEmpty(); }));
    EXPECT_EQ(notice(), u"Cette action demande une connexion Internet."_s);
    EXPECT_TRUE(server.requestsTo(u"/api/v1/agency/notification_settings.php"_s).size() == 1);

    session().markOnline(true);
    // Online, the test goes straight out as a POST with action=test in the query and the channel
    // in the JSON body. The notice repeats the server's message.
    root->findChild<QPushButton*>(u"telegramTestButton"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return notice() == u"Message de test envoyé."_s; }));
    const QList<ReceivedRequest> sent = server.requestsTo(u"/api/v1/agency/notification_settings.php"_s);
    EXPECT_EQ(sent.last().method, "POST");
    EXPECT_EQ(sent.last().query, u"action=test"_s);
    EXPECT_EQ(sent.last().json().value(u"channel"_s).toString(), u"telegram"_s);
}

TEST_F(AdminTest, ASalaryOpensWithItsAmountAndAPaymentIsAProvisionalCashOutWaitingOnItsRow)
{
    serve(u"/agency/salaries.php"_s, {{{u"id"_s, 2}, {u"name"_s, u"Youssef Bennani"_s}, {u"salaire_mensuel"_s, 4500.0}},
                                      {{u"id"_s, 3}, {u"name"_s, u"Nadia El Fassi"_s}, {u"salaire_mensuel"_s, 4500.5}}});
    auto* view = qobject_cast<SalariesView*>(page<ManagementScreen>(0)->tab());
    ASSERT_NE(view, nullptr);
    DataListScreen* list = view->list();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 2; }));

    // Paying from the row at 4500.5 checks that the half dirham survives into the form. The form
    // is then rejected, and the test waits for it to be gone before the next one opens.
    launch(view, paySalary(view, rowOf(list, 3)));
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(u"montant"_s), u"4500.5"_s);
    dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    waitUntil([&] { return root->findChild<FormDialog*>(u"formDialog"_s) == nullptr; }, std::chrono::seconds(2));

    // Column 2 holds the pay button. Payment mode starts on "virement".
    ListCell pay = cellOf(list, 2, 2);
    ASSERT_EQ(pay.kind, ListCell::Kind::buttons);
    pay.buttons.first().onTap();
    dialog = form();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(u"montant"_s), u"4500"_s);
    EXPECT_EQ(dialog->text(u"mode_paiement"_s), u"virement"_s);
    submit(dialog);
    // Only the paid row is marked as queued. The other row with a similar salary stays clear.
    ASSERT_TRUE(waitUntil([&] { return isQueued(rowOf(list, 2)); }));
    EXPECT_FALSE(isQueued(rowOf(list, 3)));
    EXPECT_EQ(notice(), u"Salaire enregistré (la caisse est mise à jour)."_s);
    // The waiting mark, and "Payer" still: a second payment (an advance, the rest) adds up.
    pay = cellOf(list, 2, 2);
    ASSERT_EQ(pay.kind, ListCell::Kind::buttons);
    ASSERT_EQ(pay.buttons.size(), 2);
    EXPECT_EQ(pay.buttons[0].tooltip, u"Paiement en attente d'envoi"_s);
    EXPECT_FALSE(pay.buttons[0].acts());
    EXPECT_EQ(pay.buttons[1].tooltip, u"Payer"_s);
    pay.buttons[1].onTap();
    dialog = form();
    ASSERT_NE(dialog, nullptr);
    // The amount is changed to 500, so the second item's label reads 500 DH.
    dialog->setText(u"montant"_s, u"500"_s);
    submit(dialog);

    const QList<OutboxItem> items = store().outboxAll();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].label, u"Salaire 4500 DH — Youssef Bennani"_s);
    EXPECT_EQ(items[0].body.value(u"staff_id"_s), QJsonValue(2));
    EXPECT_EQ(items[1].label, u"Salaire 500 DH — Youssef Bennani"_s);
    // Each queued salary payment also carries a cash movement of type sortie, category salaire,
    // with the same amount. Two payments give two movements in outbox order.
    const QList<QJsonObject> cash = queuedMovements(items);
    ASSERT_EQ(cash.size(), 2);
    EXPECT_EQ(cash[0].value(u"type"_s).toString(), u"sortie"_s);
    EXPECT_EQ(cash[0].value(u"categorie"_s).toString(), u"salaire"_s);
    EXPECT_DOUBLE_EQ(cash[0].value(u"montant"_s).toDouble(), 4500);
    EXPECT_DOUBLE_EQ(cash[1].value(u"montant"_s).toDouble(), 500);
}

TEST_F(AdminTest, StockMovementsAddUpWhileQueuedAndOnlyADeletionWithholdsTheRow)
{
    serve(u"/agency/stock.php"_s,
          {{{u"id"_s, 7}, {u"name"_s, u"Huile 5W30"_s}, {u"quantity"_s, 10}, {u"low_stock"_s, false}},
           {{u"id"_s, 8}, {u"name"_s, u"Lave-glace"_s}, {u"quantity"_s, 4}, {u"low_stock"_s, false}}});
    auto* view = qobject_cast<StockView*>(page<ManagementScreen>(1)->tab());
    ASSERT_NE(view, nullptr);
    DataListScreen* list = view->list();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 2; }));
    // The expected quantity adds every queued movement to the server's 10: 10−3=7, 7−2=5, 5+6=11.
    const struct {
        const char* type;
        const char* quantity;
        QString shown;
    } moves[] = {{"sortie", "3", u"7 · En attente d'envoi"_s},
                 {"sortie", "2", u"5 · En attente d'envoi"_s},
                 {"entree", "6", u"11 · En attente d'envoi"_s}};
    for (const auto& m : moves) {
        // The entry stays in the menu while the earlier movements wait.
        tap(view->menuActions(rowOf(list, 7)), "Entrée / sortie");
        FormDialog* dialog = form();
        ASSERT_NE(dialog, nullptr);
        dialog->setText(u"type"_s, QString::fromLatin1(m.type));
        dialog->setText(u"quantity"_s, QString::fromLatin1(m.quantity));
        submit(dialog);
        ASSERT_TRUE(waitUntil([&] { return cellOf(list, 7, 1).pillText == m.shown; })) << m.shown.toStdString();
        // After each movement the row keeps its menu, so further movements can be queued.
        EXPECT_EQ(cellOf(list, 7, 3).kind, ListCell::Kind::menu) << "the row's menu stays";
    }
    EXPECT_EQ(store().outboxAll().size(), 3);

    // A deletion on its way leaves no action on its row.
    tap(view->menuActions(rowOf(list, 8)), "Supprimer");
    // A deletion goes through a confirmation dialog first. Once accepted, the row is queued and
    // its actions cell holds only an inert button.
    QDialog* question = waitForDialog(u"confirmDialog"_s);
    ASSERT_NE(question, nullptr);
    question->accept();
    ASSERT_TRUE(waitUntil([&] { return isQueued(rowOf(list, 8)); }));
    EXPECT_EQ(cellOf(list, 8, 3).kind, ListCell::Kind::buttons) << "only the clock";
    EXPECT_FALSE(cellOf(list, 8, 3).buttons.first().acts());
}

TEST_F(AdminTest, AReviewRefusedOfflineLeavesAndReadAllSendsTheNewestIdSeen)
{
    serve(u"/agency/reviews.php"_s, {{{u"id"_s, 1}, {u"customer_name"_s, u"Laura"_s}, {u"rating"_s, 7}},
                                     {{u"id"_s, 2}, {u"customer_name"_s, u"Mehdi"_s}, {u"rating"_s, 2}}});
    auto* screen = page<ManagementScreen>(2);
    auto* reviews = qobject_cast<ReviewsView*>(screen->tab());
    ASSERT_TRUE(waitUntil([&] { return reviews->list()->model()->rowCount() == 2; }));
    // A rating of 7 is drawn as five stars, the same as a full rating.
    EXPECT_EQ(cellOf(reviews->list(), 1, 1).text.main.text, u"★★★★★"_s);
    // A rejected review leaves the list while its item waits. Discarding that item from the sync
    // service brings the row back.
    tap(reviews->menuActions(rowOf(reviews->list(), 2)), "Refuser");
    ASSERT_TRUE(waitUntil([&] { return reviews->list()->model()->rowCount() == 1; }));
    EXPECT_EQ(store().outboxAll().first().path, u"/agency/reviews.php?id=2&action=reject"_s);
    sync().discard(store().outboxAll().first());
    ASSERT_TRUE(waitUntil([&] { return reviews->list()->model()->rowCount() == 2; }));

    // Ids 12 and 15 are unread and id 9 is read, so the highest id among all the rows is 15.
    serve(u"/agency/notifications.php"_s, {{{u"id"_s, 12}, {u"title"_s, u"Retour"_s}, {u"read"_s, false}},
                                           {{u"id"_s, 15}, {u"title"_s, u"Demande"_s}, {u"read"_s, false}},
                                           {{u"id"_s, 9}, {u"title"_s, u"Vidange"_s}, {u"read"_s, true}}});
    screen->selectTab(3);
    auto* notes = qobject_cast<NotificationsView*>(screen->tab());
    ASSERT_TRUE(waitUntil([&] { return notes->list()->model()->rowCount() == 3; }));
    EXPECT_EQ(cellOf(notes->list(), 12, 2).pillText, u"Non lue"_s);
    auto* button = root->findChild<QPushButton*>(u"readAllButton"_s);
    EXPECT_TRUE(button->isEnabled());
    // A search that shows only the oldest: all the rows read count, not the ones shown.
    notes->list()->searchBox()->setText(u"Retour"_s);
    notes->list()->applySearch();
    ASSERT_TRUE(waitUntil([&] { return notes->list()->model()->rowCount() == 1; }));
    button->click();
    notes->list()->searchBox()->clear();
    notes->list()->applySearch();
    // Clearing the search shows every row marked read at once: no "Non lue" pill and no check
    // button, while the item is still queued.
    ASSERT_TRUE(waitUntil([&] { return cellOf(notes->list(), 12, 2).pillText.isEmpty(); }));
    EXPECT_EQ(cellOf(notes->list(), 15, 3).kind, ListCell::Kind::text) << "no check button once read";
    const OutboxItem readAll = store().outboxAll().last();
    EXPECT_EQ(readAll.kind, u"notification.read_all"_s);
    EXPECT_EQ(readAll.body.value(u"up_to_id"_s).toString(), u"15"_s);
    // Nothing unread left: the button says so instead of doing nothing.
    ASSERT_TRUE(waitUntil([&] { return !button->isEnabled(); }));
    EXPECT_EQ(button->toolTip(), u"Aucune notification non lue"_s);
    EXPECT_EQ(store().outboxAll().size(), 1);
}

TEST_F(AdminTest, TheDamagePriceTableStartsFromTheDefaultsAndIsQueuedWhole)
{
    server.on(u"/api/v1/agency/settings.php"_s, [](const ReceivedRequest& r) {
        if (r.method != "GET")
            return ScriptedReply::json(503, {{u"message"_s, u"Serveur occupé"_s}});
        // The server knows only the small scratch at 250. Every other field of the form must come
        // from DamagePrices::defaults().
        return ScriptedReply::json(
            {{u"data"_s,
              QJsonObject{{u"name"_s, u"Atlas"_s},
                          {u"damage_prices"_s, QJsonObject{{u"rayure"_s, QJsonObject{{u"petit"_s, 250}}}}}}}});
    });
    auto* view = qobject_cast<SettingsView*>(page<AdminScreen>(4)->tab());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return view->view()->state() == CachedObjectView::State::content; }));
    root->findChild<QPushButton*>(u"damagePricesButton"_s)->click();
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    // Fields are named "category/size", one per cell of the table.
    EXPECT_EQ(dialog->text(u"rayure/petit"_s), u"250"_s) << "the agency's own price";
    EXPECT_EQ(dialog->text(u"bris/grand"_s), plainAmount(DamagePrices::defaults().price(u"bris"_s, u"grand"_s)));
    dialog->setText(u"bosse/moyen"_s, u"750"_s);
    submit(dialog);
    const QList<OutboxItem> items = store().outboxAll();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].method, u"PATCH"_s);
    EXPECT_EQ(items[0].path, u"/agency/settings.php"_s);
    // The queued PATCH carries the whole table: the edited cell, the agency's own price, and the
    // defaults for the rest, 5 entries in toJson.
    const DamagePrices sent = DamagePrices::fromSettings(items[0].body);
    EXPECT_EQ(sent.price(u"bosse"_s, u"moyen"_s), 750);
    EXPECT_EQ(sent.price(u"rayure"_s, u"petit"_s), 250);
    EXPECT_EQ(sent.toJson().size(), 5) << "the whole table";
}
