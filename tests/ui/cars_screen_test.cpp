// The cars screen, its row menu and the dialogs of a car (costs, documents),
// over real services pointed at a scripted server on loopback.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "app_env.h"
#include "photo_files.h"
#include "core/sync.h"
#include "recording_platform.h"
#include "ui/file_picker.h"
#include "ui/launch.h"
#include "ui/form_dialog.h"
#include "ui/read_only_list.h"
#include "ui/screens/cars/car_actions.h"
#include "ui/screens/cars/car_documents.h"
#include "ui/screens/cars/cars_screen.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;
using namespace quillmar;
using namespace quillmar::test;

namespace {

// Builds one server row for a car. Only the id, the registration suffix and the status vary with
// the arguments, so tests tell rows apart by id and steer the menu through the status; every other
// field is the same for all cars.
QJsonObject car(int id, const char* status = "available")
{
    return {{u"id"_s, id},
            {u"brand"_s, u"Dacia"_s},
            {u"model"_s, u"Logan"_s},
            {u"year"_s, 2021},
            {u"registration_number"_s, u"1234-A-%1"_s.arg(id)},
            {u"price_per_day"_s, 250},
            {u"fuel_type"_s, u"diesel"_s},
            {u"transmission"_s, u"manuelle"_s},
            {u"insurance_expiry"_s, u"2031-04-30"_s},
            {u"status"_s, QString::fromUtf8(status)}};
}

// Reduces menu actions to their labels, in order, so a whole menu compares in one EXPECT_EQ and
// any change in entries or in their order fails the check.
QStringList labels(const QList<MenuAction>& actions)
{
    QStringList out;
    for (const MenuAction& a : actions)
        out << a.label;
    return out;
}

// Fixture for the cars tests: it installs a recording platform for the test's lifetime, calls
// signedIn(), and answers any path no test scripted with an empty list for reads and a 503 for
// writes.
struct CarsTest : UiEnv {
    // Wraps the platform in force at construction; tests read platform.opened to see which paths
    // the screen handed to the system to open.
    RecordingPlatform platform{Platform::current()};
    // Set by the home factory in showCars and null until then, so every helper that touches it
    // needs showCars to have run first.
    CarsScreen* screen = nullptr;

    CarsTest()
    {
        // Installed before anything is built, so every file the screen opens goes through the
        // recording platform; the destructor puts back null.
        Platform::setCurrent(&platform);
        signedIn();
        // Writes are refused as a busy server would: they stay queued and the client stays online.
        server.setFallback([](const ReceivedRequest& r) {
            // Reads of any path without a script get an empty data array, so side reads made by
            // the screen settle with no rows instead of failing.
            return r.method == "GET" ? ScriptedReply::json({{u"data"_s, QJsonArray()}})
                                     : ScriptedReply::json(503, {{u"message"_s, u"Serveur occupé"_s}});
        });
    }
    ~CarsTest() override
    {
        // The root goes first, so no widget is left calling into the services while the sync is
        // being drained below.
        delete root;
        root = nullptr;
        // A short wait lets a read or a sending pass that was already started hand back before
        // busy() is checked.
        QTest::qWait(20);
        // Waits up to five seconds for the sync to go idle; the result is not asserted, so a sync
        // that stays busy only slows teardown.
        waitUntil([&] { return !sync().busy(); }, std::chrono::seconds(5));
        // Cleared last, once nothing can still open a file through the recording platform.
        Platform::setCurrent(nullptr);
    }

    // Scripts the car list so reads return these rows and writes get a 503, then builds the screen
    // as the root's home and waits for its first list result, so each test step after it finds the
    // rows in place.
    void showCars(const QJsonArray& cars)
    {
        server.on(u"/api/v1/agency/cars.php"_s, [cars](const ReceivedRequest& r) {
            return r.method == "GET" ? listReply(cars) : ScriptedReply::json(503, {{u"message"_s, u"Serveur occupé"_s}});
        });
        // The factory keeps the screen it creates in the fixture; its bool argument is ignored.
        showRoot([this](bool, QWidget* parent) -> QWidget* { return screen = new CarsScreen(*services, parent); });
        // An ASSERT inside a void helper only returns from showCars, so a failed wait here lets
        // the test carry on with an empty list.
        ASSERT_TRUE(waitUntil([&] { return screen->list()->hasResult(); }));
    }

    // Returns a copy of the shown row with this id, or an empty object when no row has it; tap
    // passes the result straight to menuActions.
    QJsonObject rowOf(int id)
    {
        for (const QJsonObject& r : screen->list()->model()->rows())
            if (r.value(u"id"_s).toInt() == id)
                return r;
        return {};
    }

    // Runs the onTap of the first menu entry whose label equals entry exactly, accents included,
    // once it is read as UTF-8. An unknown label records a failure without stopping the test.
    void tap(int id, const char* entry)
    {
        for (const MenuAction& a : screen->menuActions(rowOf(id)))
            if (a.label == QString::fromUtf8(entry)) {
                a.onTap();
                return;
            }
        ADD_FAILURE() << "no menu entry " << entry;
    }

    // Polls for the dialog named formDialog under the root and returns null when the wait runs
    // out, which is why callers check it with ASSERT_NE before use.
    FormDialog* form()
    {
        FormDialog* dialog = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (dialog = root->findChild<FormDialog*>(u"formDialog"_s)) != nullptr; }));
        return dialog;
    }
    void submit(FormDialog* dialog)
    {
        dialog->submit();
        // Deferred deletes are flushed so that a dialog closed by submit leaves the object tree
        // before the wait looks for it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A dialog that stays open, as after a validation error, only costs the two-second wait;
        // nothing is asserted here.
        waitUntil([&] { return root->findChild<FormDialog*>(u"formDialog"_s) == nullptr; }, std::chrono::seconds(2));
    }
    void answerConfirm(bool yes)
    {
        QDialog* question = nullptr;
        // Waits until the confirmation dialog is both present and visible, so the click below is
        // not sent to one that is still being built.
        ASSERT_TRUE(waitUntil([&] {
            question = root->findChild<QDialog*>(u"confirmDialog"_s);
            return question && question->isVisible();
        }));
        // Clicks the confirm or the cancel button, found by object name.
        question->findChild<QPushButton*>(yes ? u"confirmButton"_s : u"cancelButton"_s)->click();
        // Waits for the confirmation to go away, so the next tap opens a fresh dialog instead of
        // finding this one.
        waitUntil([&] { return root->findChild<QDialog*>(u"confirmDialog"_s) == nullptr; }, std::chrono::seconds(2));
    }
    // Text of the newest notice, or an empty string when none has been shown; the last snack label
    // found is taken as the newest.
    QString notice()
    {
        const auto labels = root->findChildren<QLabel*>(u"snack"_s);
        return labels.isEmpty() ? QString() : labels.last()->text();
    }
    // Every item in the outbox store, in the store's order and whatever its status.
    QList<OutboxItem> queued() { return store().outboxAll(); }
};

} // namespace

// The row menu follows the car's status and what the outbox holds for that car, and the status
// pill in column 4 names the pending operation.
TEST_F(CarsTest, TheMenuFollowsTheStatusAndWhatIsQueuedOnTheCar)
{
    // Six rows: operations get queued below for cars 4, 5 and 6, car 1 gets a deletion the server
    // set aside, and cars 2 and 3 show the status rules.
    showCars({car(1), car(2, "rented"), car(3, "maintenance"), car(4), car(5), car(6)});
    // Entries shared by every car that is not being deleted; the status entry and Supprimer follow
    // them.
    const QStringList head{u"Modifier"_s,         u"Ajouter un coût / entretien"_s, u"Historique des entretiens"_s,
                           u"Documents"_s,        u"Associer un GPS"_s,             u"Dissocier le GPS"_s,
                           u"Ajouter des photos"_s};
    EXPECT_EQ(labels(screen->menuActions(rowOf(1))), (head + QStringList{u"Mettre en maintenance"_s, u"Supprimer"_s}));
    // A rented car gets the same menu as an available one; only maintenance swaps the status entry
    // for Remettre disponible.
    EXPECT_EQ(labels(screen->menuActions(rowOf(2))), (head + QStringList{u"Mettre en maintenance"_s, u"Supprimer"_s}));
    EXPECT_EQ(labels(screen->menuActions(rowOf(3))), (head + QStringList{u"Remettre disponible"_s, u"Supprimer"_s}));
    // The last entry, Supprimer, is marked as a danger action.
    EXPECT_TRUE(screen->menuActions(rowOf(1)).last().danger);

    // One queued operation per car, of the three kinds the screen reads from the outbox: the
    // deletion of car 4, a maintenance status for car 5 and a new year for car 6.
    sync().enqueue({.kind = u"car.delete"_s, .label = u"x"_s, .method = u"DELETE"_s, .path = u"/agency/cars.php?id=4"_s});
    sync().enqueue({.kind = u"car.status"_s, .label = u"x"_s, .method = u"PATCH"_s, .path = u"/agency/car_status.php?id=5"_s,
                    .body = {{u"status"_s, u"maintenance"_s}}});
    sync().enqueue({.kind = u"car.update"_s, .label = u"x"_s, .method = u"PATCH"_s, .path = u"/agency/cars.php?id=6"_s,
                    .body = {{u"year"_s, u"2022"_s}}});
    // A deletion the server set aside marks nothing.
    addItem(u"y"_s, u"/agency/cars.php?id=1"_s, OutboxStatus::needsResolution, 1, u"Introuvable"_s, {}, u"car.delete"_s);
    // Waits until the list has taken in the outbox; the _queued key on car 6 shows that it has.
    ASSERT_TRUE(waitUntil([&] { return rowOf(6).contains(u"_queued"_s); }));

    // For each car, the pill expected in column 4 and the exact menu expected.
    const struct {
        int id;
        QString pill;
        QStringList menu;
    } cases[] = {
        {4, u"Suppression en attente"_s, {u"Historique des entretiens"_s, u"Documents"_s}},
        {5, u"Maintenance en attente"_s, head + QStringList{u"Remettre disponible"_s, u"Supprimer"_s}},
        // An edit is additive: a second one stays possible, from the values the first leaves.
        {6, u"Modification en attente"_s, head + QStringList{u"Mettre en maintenance"_s, u"Supprimer"_s}},
        {1, u"Disponible"_s, head + QStringList{u"Mettre en maintenance"_s, u"Supprimer"_s}},
    };
    DataListModel* model = screen->list()->model();
    // For each case the menu is compared first, then the row is found by id in the model so its
    // status cell in column 4 can be read.
    for (const auto& c : cases) {
        EXPECT_EQ(labels(screen->menuActions(rowOf(c.id))), c.menu) << c.id;
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->rows()[r].value(u"id"_s).toInt() == c.id) {
                EXPECT_EQ(model->cellAt(model->index(r, 4)).pillText, c.pill) << c.id;
            }
        }
    }
    // The queued edit is applied to the shown row: year reads 2022 from the outbox body while the
    // server row says 2021.
    EXPECT_EQ(rowOf(6).value(u"year"_s).toString(), u"2022"_s);
}

// Offline, a new car goes into the outbox and shows as a pending first row, and its local
// reference ties that row to the queued item.
TEST_F(CarsTest, ACarAddedOfflineIsAPendingRowWithTheReferenceAContractCanUse)
{
    showCars({car(1)});
    // Marked offline before the form opens, so the submit takes the offline path.
    session().markOnline(false);
    // launch runs the add action with the screen as parent; the form it opens is then found
    // through form().
    launch(screen, CarsScreen::add(screen));
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    // The form opens with defaults: fuel_type essence and 5 seats here, while transmission
    // manuelle and 4 doors show up in the queued body below.
    EXPECT_EQ(dialog->text(u"fuel_type"_s), u"essence"_s);
    EXPECT_EQ(dialog->text(u"seats"_s), u"5"_s);
    // The colour is set to empty on purpose: the expected body has no color key, so a new car
    // leaves empty fields out of what it sends.
    for (const auto& [key, value] : {std::pair{u"brand"_s, u"Renault"_s}, {u"model"_s, u"Clio"_s},
                                     {u"registration_number"_s, u"5555-B-6"_s}, {u"price_per_day"_s, u"320.50"_s},
                                     {u"color"_s, QString()}})
        dialog->setText(key, value);
    submit(dialog);

    // Two rows in all, the server's car and the pending one, and the pending one is placed first.
    ASSERT_TRUE(waitUntil([&] { return screen->list()->model()->rowCount() == 2; }));
    const QJsonObject pending = screen->list()->model()->rows().first();
    EXPECT_TRUE(pending.value(u"_pending"_s).toBool());
    // The price typed as the text 320.50 reads as the number 320.5 on the row, while the queued
    // body keeps the text as typed.
    EXPECT_DOUBLE_EQ(pending.value(u"price_per_day"_s).toDouble(), 320.5);
    // A pending row offers no menu entries at all.
    EXPECT_TRUE(screen->menuActions(pending).isEmpty());
    DataListModel* model = screen->list()->model();
    EXPECT_EQ(model->cellAt(model->index(0, 4)).pillText, u"En attente"_s);
    EXPECT_EQ(model->cellAt(model->index(0, 5)).kind, ListCell::Kind::text); // no menu button

    const QList<OutboxItem> items = queued();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].kind, u"car.create"_s);
    EXPECT_EQ(items[0].label, u"Voiture Renault Clio"_s);
    // The queued item carries the form flag.
    EXPECT_TRUE(items[0].form);
    ASSERT_TRUE(items[0].localRef.has_value());
    // The local reference is 32 characters long, and the same string is the _ref of the pending
    // row, which is what links the two.
    EXPECT_EQ(items[0].localRef->size(), 32);
    EXPECT_EQ(pending.value(u"_ref"_s).toString(), *items[0].localRef);
    // The body holds the typed fields plus the form's defaults, all as strings, and no key for the
    // empty colour.
    EXPECT_EQ(items[0].body, (QJsonObject{{u"brand"_s, u"Renault"_s}, {u"model"_s, u"Clio"_s},
                                          {u"registration_number"_s, u"5555-B-6"_s}, {u"price_per_day"_s, u"320.50"_s},
                                          {u"fuel_type"_s, u"essence"_s}, {u"transmission"_s, u"manuelle"_s},
                                          {u"seats"_s, u"5"_s}, {u"doors"_s, u"4"_s}}));
    // The notice tells the user the car is kept on this computer until the connection returns.
    EXPECT_EQ(notice(), u"Voiture enregistrée sur cet ordinateur. Elle sera envoyée au retour de la connexion."_s);
}

// An edit queues a PATCH with only the fields that changed, and submitting an unchanged form
// queues nothing and shows no notice.
TEST_F(CarsTest, AnEditSendsOnlyWhatChangedAndNothingWhenNothingDid)
{
    showCars({car(7)});
    tap(7, "Modifier");
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    // The subtitle joins brand and model, then a middle dot and the registration number.
    EXPECT_EQ(dialog->findChild<QLabel*>(u"formSubtitle"_s)->text(), u"Dacia Logan · 1234-A-7"_s);
    // The form is filled from the row: the server number 250 shows without decimals.
    EXPECT_EQ(dialog->text(u"price_per_day"_s), u"250"_s);
    submit(dialog);
    // A short wait gives a wrongly queued item time to appear before the outbox is checked.
    QTest::qWait(50);
    EXPECT_TRUE(queued().isEmpty());
    EXPECT_EQ(notice(), QString());

    tap(7, "Modifier");
    dialog = form();
    ASSERT_NE(dialog, nullptr);
    // Clearing a field counts as a change: unlike a new car, the edit body carries year as an
    // empty string instead of leaving it out.
    dialog->setText(u"year"_s, QString());
    // weekly_price is not on the row at all, so any value typed counts as a change.
    dialog->setText(u"weekly_price"_s, u"1500"_s);
    submit(dialog);
    // One item in all, even though this form was the second one submitted.
    ASSERT_TRUE(waitUntil([&] { return queued().size() == 1; }));
    const OutboxItem item = queued().first();
    EXPECT_EQ(item.kind, u"car.update"_s);
    EXPECT_EQ(item.method, u"PATCH"_s);
    // The car id travels in the query of the path and not in the body.
    EXPECT_EQ(item.path, u"/agency/cars.php?id=7"_s);
    EXPECT_EQ(item.label, u"Modification Dacia Logan"_s);
    // Exactly the two changed keys and nothing from the untouched fields.
    EXPECT_EQ(item.body, (QJsonObject{{u"year"_s, QString()}, {u"weekly_price"_s, u"1500"_s}}));
}

// A status change, a deletion and a cost are queued in the order they were made, each with its own
// label.
TEST_F(CarsTest, StatusDeletionAndCostAreQueuedWithTheirLabels)
{
    showCars({car(3, "maintenance"), car(8)});
    // Putting the car back to available queues at once, with no form and no confirmation.
    tap(3, "Remettre disponible");
    tap(8, "Supprimer");
    // Cancelling the confirmation queues nothing; the second tap opens a fresh confirmation, which
    // is accepted.
    answerConfirm(false);
    tap(8, "Supprimer");
    answerConfirm(true);
    // Two items: the status change and the one deletion that was confirmed.
    ASSERT_TRUE(waitUntil([&] { return queued().size() == 2; }));
    // The deletion leaves car 8 without its cost entry; car 3 still takes one.
    EXPECT_EQ(labels(screen->menuActions(rowOf(8))), (QStringList{u"Historique des entretiens"_s, u"Documents"_s}));
    // The cost form opens with type maintenance and today's date, so only the amount is typed.
    tap(3, "Ajouter un coût / entretien");
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(u"cost_type"_s), u"maintenance"_s);
    EXPECT_EQ(dialog->text(u"cost_date"_s), today());
    dialog->setText(u"amount"_s, u"350"_s);
    submit(dialog);
    ASSERT_TRUE(waitUntil([&] { return queued().size() == 3; }));

    const QList<OutboxItem> items = queued();
    EXPECT_EQ(items[0].kind, u"car.status"_s);
    EXPECT_EQ(items[0].path, u"/agency/car_status.php?id=3"_s);
    // The status label joins brand and model with an arrow and the new status in words.
    EXPECT_EQ(items[0].label, u"Dacia Logan → Disponible"_s);
    EXPECT_EQ(items[0].body, (QJsonObject{{u"status"_s, u"available"_s}}));
    EXPECT_EQ(items[1].kind, u"car.delete"_s);
    EXPECT_EQ(items[1].method, u"DELETE"_s);
    EXPECT_EQ(items[1].path, u"/agency/cars.php?id=8"_s);
    EXPECT_EQ(items[1].label, u"Suppression Dacia Logan"_s);
    EXPECT_EQ(items[2].kind, u"car.cost"_s);
    // The cost goes to car_maintenance.php with the car named in the query.
    EXPECT_EQ(items[2].path, u"/agency/car_maintenance.php?car_id=3"_s);
    // The cost label reads the type in words, the amount in DH, then brand and model after a dash.
    EXPECT_EQ(items[2].label, u"Entretien 350 DH — Dacia Logan"_s);
    // The body keeps the three form fields, all as strings.
    EXPECT_EQ(items[2].body, (QJsonObject{{u"cost_type"_s, u"maintenance"_s}, {u"amount"_s, u"350"_s}, {u"cost_date"_s, today()}}));
}

// The history dialog lists the server's cost entries, skipping any entry that is not an object,
// and falls back to an empty offline state when there is no connection and no copy.
TEST_F(CarsTest, TheMaintenanceHistoryShowsEachCostAndItsFailure)
{
    showCars({car(9), car(10)});
    // Only car_id=9 gets entries; for any other query the connection is dropped, which the second
    // half relies on for car 10.
    server.on(u"/api/v1/agency/car_maintenance.php"_s, [](const ReceivedRequest& r) {
        if (r.query != u"car_id=9"_s)
            return ScriptedReply::drop();
        // Three entries: a complete one, one whose amount is not a number and has no date, and a
        // bare string.
        return ScriptedReply::json({{u"data"_s, QJsonArray{QJsonObject{{u"cost_type"_s, u"lavage"_s}, {u"amount"_s, u"80.5"_s},
                                                                       {u"cost_date"_s, u"2031-02-03"_s},
                                                                       {u"description"_s, u"Complet"_s}},
                                                           QJsonObject{{u"cost_type"_s, u"peinture"_s}, {u"amount"_s, u"abc"_s}},
                                                           u"not an entry"_s}}});
    });
    tap(9, "Historique des entretiens");
    QDialog* dialog = waitForDialog(u"readOnlyList"_s);
    ASSERT_NE(dialog, nullptr);
    // Two titles: the string entry makes no row.
    ASSERT_TRUE(waitUntil([&] { return dialog->findChildren<Text*>(u"entryTitle"_s).size() == 2; }));
    const auto titles = dialog->findChildren<Text*>(u"entryTitle"_s);
    const auto details = dialog->findChildren<Text*>(u"entryDetails"_s);
    // The type code lavage shows as its label and the amount is formatted by dh.
    EXPECT_EQ(titles[0]->text(), u"Lavage · "_s + dh(80.5));
    // The date is shown as day/month/year, then two spaces and the description.
    EXPECT_EQ(details[0]->text(), u"03/02/2031  Complet"_s);
    // The amount that is not a number reads as 0, and peinture is shown as sent.
    EXPECT_EQ(titles[1]->text(), u"peinture · "_s + dh(0));
    // The list title names the kind of list, then brand and model after a dash.
    EXPECT_EQ(dialog->findChild<Text*>(u"listTitle"_s)->text(), u"Entretien — Dacia Logan"_s);
    dialog->findChild<QPushButton*>(u"closeButton"_s)->click();
    // Deferred deletes are flushed so the closed dialog is gone before waitForDialog looks for the
    // next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Car 10: no connection and no copy.
    tap(10, "Historique des entretiens");
    dialog = waitForDialog(u"readOnlyList"_s);
    ASSERT_NE(dialog, nullptr);
    // The dialog's content is a CachedObjectView, whose state tells offline apart from the other
    // outcomes.
    auto* view = dialog->findChild<CachedObjectView*>();
    // A dropped connection with nothing cached ends in the offline state.
    ASSERT_TRUE(waitUntil([&] { return view->state() == CachedObjectView::State::offline; }));
    EXPECT_NE(dialog->findChild<Text*>(u"emptyTitle"_s), nullptr);
    // Rejected, so no dialog is left open when the fixture deletes the root.
    dialog->reject();
}

// Plain checks of the document helpers: which downloaded files may be opened, and how a saved file
// is named.
TEST(CarDocumentFiles, NamesAreCleanedAndOnlyPdfsAndImagesOpen)
{
    const struct {
        const char* name;
        QByteArray bytes;
        bool opens;
    } opening[] = {
        {"assurance.pdf", "%PDF-1.7\n...", true},
        {"carte.JPG", "\xFF\xD8\xFF\xE1....", true},
        {"scan.png", "\x89PNG\r\n\x1A\n....", true},
        {"scan.webp", "RIFF\x10\x01\x02\x03WEBPVP8 ", true},
        {"scan.jpeg", "\x89PNG\r\n\x1A\n....", true},
        {"facture.pdf.exe", "%PDF-1.7\n...", false},
        {"facture.pdf.exe", "MZ\x90\0", false},
        {"facture.pdf", "<!DOCTYPE html><html>", false},
        {"facture.pdf", "\xFF\xD8\xFF\xE0", false},
        {"photo.jpg", "%PDF-1.7", false},
        {"script.js", "%PDF-1.7", false},
        {"document", "%PDF-1.7", false},
        {"scan.webp", "RIFF", false},
    };
    // The name alone never decides: the same .pdf name is refused with other content, PDF-looking
    // content is refused under a non-PDF or absent extension, the same content opens under both
    // scan.png and scan.jpeg, and a bare RIFF is too short to open under .webp.
    for (const auto& c : opening)
        EXPECT_EQ(openableDocument(QString::fromUtf8(c.name), c.bytes), c.opens) << c.name;

    // documentFileName writes doc_, the id, an underscore, then the name with colons, wildcards,
    // quotes, angle brackets, bars, both slashes and newlines turned into underscores; dots and
    // spaces stay.
    const struct {
        QJsonObject doc;
        const char* file;
    } names[] = {
        {{{u"id"_s, 12}, {u"document_name"_s, u"carte grise 2031.pdf"_s}}, "doc_12_carte grise 2031.pdf"},
        {{{u"id"_s, 3}, {u"document_name"_s, u"a:b*c?\"d<e>f|g.pdf"_s}}, "doc_3_a_b_c__d_e_f_g.pdf"},
        {{{u"id"_s, 4}, {u"document_name"_s, u"C:\\scans\\police.pdf"_s}}, "doc_4_C__scans_police.pdf"},
        {{{u"id"_s, 5}, {u"document_name"_s, u"../../etc/passwd"_s}}, "doc_5_.._.._etc_passwd"},
        {{{u"id"_s, u"../6"_s}}, "doc____6_document"},
        {{{u"id"_s, 7}, {u"document_name"_s, u"x\ny.pdf"_s}}, "doc_7_x_y.pdf"},
    };
    // For id ../6 with no name, the id becomes ___6 (its dots replaced too) and the name becomes
    // document, giving doc____6_document.
    for (const auto& n : names)
        EXPECT_EQ(documentFileName(n.doc), QString::fromUtf8(n.file)) << n.file;
    // fileNameProper keeps what follows the last separator, whether it is a backslash or a slash.
    EXPECT_EQ(fileNameProper(u"C:\\Users\\agence\\Bureau\\carte.pdf"_s), u"carte.pdf"_s);
    EXPECT_EQ(fileNameProper(u"/home/agence/carte.pdf"_s), u"carte.pdf"_s);
}

// A document opens only when its downloaded content passes openableDocument, adding one needs a
// connection and goes up in a single multipart request, and a deletion is queued.
TEST_F(CarsTest, DocumentsOpenOnlyWhenTheyArePdfsOrImagesAndAreAddedOnline)
{
    showCars({car(11)});
    // Three documents: a PDF that opens, a program under a .pdf.exe name, and a .pdf name whose
    // download turns out to be HTML.
    const QJsonArray docs{
        QJsonObject{{u"id"_s, 1}, {u"document_type"_s, u"assurance"_s}, {u"document_name"_s, u"police 2031/A.pdf"_s},
                    {u"expiry_date"_s, u"2031-12-31"_s}, {u"url"_s, server.url(u"/uploads/7/a.pdf"_s)}},
        QJsonObject{{u"id"_s, 2}, {u"document_type"_s, u"autre"_s}, {u"document_name"_s, u"facture.pdf.exe"_s},
                    {u"url"_s, server.url(u"/uploads/7/b.exe"_s)}},
        QJsonObject{{u"id"_s, 3}, {u"document_type"_s, u"carte_grise"_s}, {u"document_name"_s, u"carte.pdf"_s},
                    {u"url"_s, server.url(u"/uploads/7/c.pdf"_s)}},
    };
    server.on(u"/api/v1/agency/car_documents.php"_s, listReply(docs));
    server.on(u"/uploads/7/a.pdf"_s, ScriptedReply::raw(200, "%PDF-1.4\nreal", "application/pdf"));
    server.on(u"/uploads/7/b.exe"_s, ScriptedReply::raw(200, "MZ\x90\0program"));
    server.on(u"/uploads/7/c.pdf"_s, ScriptedReply::raw(200, "<html><script>x</script></html>", "text/html"));
    tap(11, "Documents");
    auto* dialog = waitForDialog<CarDocsDialog>(u"carDocuments"_s);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog->findChildren<QPushButton*>(u"entryItem"_s).size() == 3; }));
    const auto details = dialog->findChildren<Text*>(u"entryDetails"_s);
    // The details show the part of the name after the last slash, A.pdf, then the expiry as
    // day/month/year.
    EXPECT_EQ(details[0]->text(), u"A.pdf  Expire le 31/12/2031"_s);
    EXPECT_EQ(details[2]->text(), u"carte.pdf"_s);
    // The type code carte_grise is shown as its label.
    EXPECT_EQ(dialog->findChildren<Text*>(u"entryTitle"_s)[2]->text(), u"Carte grise"_s);

    const auto items = dialog->findChildren<QPushButton*>(u"entryItem"_s);
    items[1]->click();
    // Refused content is still downloaded exactly once; the notice says why it was not opened.
    ASSERT_TRUE(waitUntil([&] { return server.count(u"/uploads/7/b.exe"_s) == 1 && !notice().isEmpty(); }));
    EXPECT_EQ(notice(), u"Ce document n'est ni un PDF ni une image : il n'a pas été ouvert."_s);
    items[2]->click();
    // The HTML under a .pdf name is downloaded and refused as well.
    ASSERT_TRUE(waitUntil([&] { return server.count(u"/uploads/7/c.pdf"_s) == 1; }));
    // After a short wait the opened list is still empty: neither refused file reached the
    // platform.
    QTest::qWait(50);
    EXPECT_TRUE(platform.opened.isEmpty());
    items[0]->click();
    ASSERT_TRUE(waitUntil([&] { return platform.opened.size() == 1; }));
    // Saved under documentFileName, where the slash in the name became an underscore.
    EXPECT_TRUE(platform.opened[0].endsWith(u"/doc_1_police 2031_A.pdf"_s)) << platform.opened[0].toStdString();
    QFile saved(platform.opened[0]);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The opened file holds the downloaded bytes unchanged.
    EXPECT_EQ(saved.readAll(), "%PDF-1.4\nreal");

    // Adding: offline refused at once; online the file and the answers go in one upload.
    QTemporaryDir files;
    const QString scan = files.filePath(u"vignette 2031.pdf"_s);
    QFile f(scan);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%PDF-1.4 vignette");
    f.close();
    // The scripted picker records each request it gets and answers with what answerNext set.
    ScriptedFilePicker picker;
    // Offline, the add button refuses at once, before the picker is asked: no picker request is
    // recorded.
    session().markOnline(false);
    dialog->findChild<QPushButton*>(u"addDocument"_s)->click();
    ASSERT_TRUE(waitUntil([&] { return notice() == u"L'envoi d'un fichier demande une connexion Internet."_s; }));
    EXPECT_TRUE(picker.requests().isEmpty());
    session().markOnline(true);
    // From here, uploads answer 201 with id 4 while reads keep returning the three documents.
    server.on(u"/api/v1/agency/car_documents.php"_s, [&](const ReceivedRequest& r) {
        if (r.method == "GET")
            return listReply(docs);
        return r.method == "POST" ? ScriptedReply::json(201, {{u"id"_s, 4}})
                                  : ScriptedReply::json(503, {{u"message"_s, u"Serveur occupé"_s}});
    });
    // The next picker request answers with the scan file.
    picker.answerNext({scan});
    dialog->findChild<QPushButton*>(u"addDocument"_s)->click();
    FormDialog* add = form();
    ASSERT_NE(add, nullptr);
    // The form's subtitle is the picked file's name.
    EXPECT_EQ(add->findChild<QLabel*>(u"formSubtitle"_s)->text(), u"vignette 2031.pdf"_s);
    add->setText(u"document_type"_s, u"vignette"_s);
    submit(add);
    // The dialog reloads its list once after the upload succeeds.
    ASSERT_TRUE(waitUntil([&] { return dialog->reloads() == 1; }));
    EXPECT_EQ(notice(), u"Document ajouté."_s);
    ASSERT_EQ(picker.requests().size(), 1);
    // The picker's first filter offers pdf and the four image extensions, the same set
    // openableDocument accepts in the cases above.
    EXPECT_EQ(picker.requests()[0].filters.first().extensions,
              (QStringList{u"pdf"_s, u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s}));
    // Keeps the last POST sent to the documents endpoint.
    ReceivedRequest upload;
    for (const ReceivedRequest& r : server.requestsTo(u"/api/v1/agency/car_documents.php"_s))
        if (r.method == "POST")
            upload = r;
    EXPECT_EQ(upload.query, u"car_id=11"_s);
    // The upload carries a 32-character idempotency key header.
    EXPECT_EQ(upload.header("x-idempotency-key").size(), 32);
    // Parts are keyed by name, with @ and the file name added for a file part, and mapped to their
    // bytes.
    QMap<QByteArray, QByteArray> parts;
    for (const ReceivedRequest::Part& p : upload.parts())
        parts.insert(p.name + (p.hasFileName ? "@" + p.fileName : QByteArray()), p.data);
    // Exactly two parts: the file under its original name with its content, and the chosen type.
    EXPECT_EQ(parts, (QMap<QByteArray, QByteArray>{{"document@vignette 2031.pdf", "%PDF-1.4 vignette"},
                                                   {"document_type", "vignette"}}));
    // The upload went straight to the server, so nothing was queued.
    EXPECT_TRUE(queued().isEmpty());

    // Deleting: asked, queued, and the dialog closes.
    dialog->findChildren<QToolButton*>(u"deleteDocument"_s)[2]->click();
    // Confirming the deletion of the third document queues it and closes the whole dialog.
    answerConfirm(true);
    ASSERT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    ASSERT_EQ(queued().size(), 1);
    EXPECT_EQ(queued()[0].kind, u"car.document_delete"_s);
    // The deletion targets the document's id in the query.
    EXPECT_EQ(queued()[0].path, u"/agency/car_documents.php?id=3"_s);
    // The label names the document by its type label.
    EXPECT_EQ(queued()[0].label, u"Suppression document — Carte grise"_s);
}

// With a single GPS connection the form does not ask for one: it asks only for the tracker, set to
// the first device.
TEST_F(CarsTest, WithOneGpsConnectionOnlyTheTrackerIsAskedFor)
{
    showCars({car(14)});
    // The connections read returns one connection, id 3, any other read returns one device, id 41,
    // and writes get a 503.
    server.on(u"/api/v1/agency/gps_config.php"_s, [](const ReceivedRequest& r) {
        if (r.method != "GET")
            return ScriptedReply::json(503, {{u"message"_s, u"Serveur occupé"_s}});
        if (r.query == u"action=connections"_s)
            return ScriptedReply::json({{u"data"_s, QJsonArray{QJsonObject{{u"id"_s, 3}, {u"name"_s, u"Traccar agence"_s}}}}});
        return ScriptedReply::json(
            {{u"data"_s, QJsonArray{QJsonObject{{u"id"_s, 41}, {u"name"_s, u"Boîtier 1"_s}, {u"uniqueId"_s, u"860001"_s}}}}});
    });
    tap(14, "Associer un GPS");
    FormDialog* dialog = form();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), u"Associer un GPS"_s);
    // The device field starts on the only device's id, as text.
    EXPECT_EQ(dialog->text(u"device_id"_s), u"41"_s);
    // One input in the whole form, so the connection is never asked for.
    EXPECT_EQ(dialog->findChildren<QLineEdit*>().size() + dialog->findChildren<QComboBox*>().size(), 1);
    submit(dialog);
    ASSERT_TRUE(waitUntil([&] { return queued().size() == 1; }));
    const OutboxItem item = queued().first();
    EXPECT_EQ(item.kind, u"gps.assign"_s);
    // car_id and connection_id are numbers, device_id is the form's text.
    EXPECT_EQ(item.body, (QJsonObject{{u"car_id"_s, 14}, {u"connection_id"_s, 3}, {u"device_id"_s, u"41"_s}}));
    // The reads were the connections, then that connection's devices (the
    // queued binding may already be on its way: only the reads are compared).
    QStringList reads;
    // Keeps only the queries of the reads, in the order they were sent.
    for (const ReceivedRequest& r : server.requestsTo(u"/api/v1/agency/gps_config.php"_s))
        if (r.method == "GET")
            reads << r.query;
    // The connections first, then the devices of connection 3.
    EXPECT_EQ(reads, (QStringList{u"action=connections"_s, u"action=devices&connection_id=3"_s}));
}

// Picked photos go up in one multipart request under this action's idempotency key, each file byte
// for byte.
TEST_F(CarsTest, PhotosAreSentAsPickedUnderTheKeyOfTheAction)
{
    showCars({car(15)});
    QTemporaryDir files;
    // A large JPEG and a small PNG; writePhoto gives back an empty path when it could not write,
    // hence the asserts.
    const QString big = test::writePhoto(files.filePath(u"avant.jpg"_s), 3200, 2400);
    const QString small = test::writePhoto(files.filePath(u"arriere.png"_s), 800, 600, "png");
    ASSERT_FALSE(big.isEmpty());
    ASSERT_FALSE(small.isEmpty());
    ScriptedFilePicker picker;
    // Cancelled: nothing said, nothing sent.
    tap(15, "Ajouter des photos");
    // The picker was asked once and no answer was set, so the action ends with nothing said.
    ASSERT_TRUE(waitUntil([&] { return picker.requests().size() == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(notice(), QString());
    // The picker allows several files to be chosen.
    EXPECT_TRUE(picker.requests()[0].multiple);

    // From here, photo uploads answer 201.
    server.on(u"/api/v1/agency/car_photos.php"_s, ScriptedReply::json(201, {{u"id"_s, 9}}));
    picker.answerNext({big, small});
    // The revision is read before the upload, so the check below sees exactly one bump for it.
    const int revision = services->revision();
    tap(15, "Ajouter des photos");
    ASSERT_TRUE(waitUntil([&] { return notice() == u"Photos ajoutées."_s; }));
    EXPECT_EQ(services->revision(), revision + 1);
    const QList<ReceivedRequest> sent = server.requestsTo(u"/api/v1/agency/car_photos.php"_s);
    ASSERT_EQ(sent.size(), 1);
    // The car is named in the query.
    EXPECT_EQ(sent[0].query, u"car_id=15"_s);
    // The key of this action: the server answers a resend without storing the photos again.
    EXPECT_EQ(sent[0].header("x-idempotency-key").size(), 32);
    const QList<ReceivedRequest::Part> parts = sent[0].parts();
    // Two parts, one per picked file.
    ASSERT_EQ(parts.size(), 2);
    // Each file byte for byte as picked, in the order picked; no copy made, the picked files kept.
    const QStringList picked{big, small};
    for (int i = 0; i < 2; ++i) {
        // Both files go under the same array field name.
        EXPECT_EQ(parts[i].name, "photos[]");
        QFile file(picked[i]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(parts[i].data, file.readAll()) << i;
    }
    // The photo store's folder stays empty: nothing was copied there.
    EXPECT_TRUE(QDir(services->photoStore().folder()).entryList(QDir::Files).isEmpty());
}
