// The new-contract dialog and the vehicle photos: the lists it offers, its
// rules and checks, what it queues, the identity-document scan and the photo
// picker, over real services and a scripted server.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "app_env.h"
#include "core/sync.h"
#include "photo_files.h"
#include "ui/file_picker.h"
#include "ui/launch.h"
#include "ui/screens/contracts/new_contract_dialog.h"
#include "ui/widgets/photo_slots.h"
#include "ui/screens/contracts/vehicle_photos.h"
#include "form_driver.h"
#include "core/handover.h"
#include "ui/widgets/damage_diagram.h"
#include "ui/widgets/signature_pad.h"
#include "ui/widgets/text.h"
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillmar;
using namespace quillmar::test;

namespace {

// Route prefix for the scripted server only: queued items and addItem keep paths without it, for
// example "/agency/quick_contract.php".
const QString kApi = u"/api/v1"_s;

// Packs the given objects, in order, into a JSON array so a listReply route can serve them as a
// list.
QJsonArray rows(std::initializer_list<QJsonObject> list)
{
    QJsonArray a;
    for (const QJsonObject& o : list)
        a.append(o);
    return a;
}

// The id is a QJsonValue so that cases can give it as a number or as text. The model is always
// "Logan", so the dialog shows, for example, "Dacia Logan · 1234-A-5 · …". Status defaults to
// "available"; car 6 is built with "maintenance" and must not be offered.
QJsonObject car(const QJsonValue& id, const char* brand, const char* plate, double price, const char* status = "available")
{
    return {{u"id"_s, id},
            {u"brand"_s, QString::fromUtf8(brand)},
            {u"model"_s, u"Logan"_s},
            {u"registration_number"_s, QString::fromUtf8(plate)},
            {u"price_per_day"_s, price},
            {u"status"_s, QString::fromUtf8(status)}};
}

// The cin is derived from the id, so customer 31 gets "AB31". Every customer shares the last name
// Alami and phone 0612. Only the flag decides whether the dialog shows the blacklist notice.
QJsonObject customer(int id, const char* first, bool blacklisted = false)
{
    return {{u"id"_s, id},         {u"first_name"_s, QString::fromUtf8(first)}, {u"last_name"_s, u"Alami"_s},
            {u"phone"_s, u"0612"_s}, {u"cin"_s, u"AB%1"_s.arg(id)},             {u"is_blacklisted"_s, blacklisted}};
}

// The car is nested as an object holding only its id, given as a number or as text, so overlaps()
// can be checked against both forms. Dates are ISO text.
QJsonObject reservation(const QJsonValue& carId, const char* status, const char* start, const char* end)
{
    return {{u"car"_s, QJsonObject{{u"id"_s, carId}}},
            {u"status"_s, QString::fromUtf8(status)},
            {u"start_date"_s, QString::fromUtf8(start)},
            {u"end_date"_s, QString::fromUtf8(end)}};
}

// home is the widget the root shows and the parent every dialog is launched from. pictures holds
// the source images outside the photo folder, so photoFiles() counts only the copies the app
// makes.
struct NewContractTest : UiEnv {
    QWidget* home = nullptr;
    QTemporaryDir pictures;

    // The routes are scripted before signing in and showing the root, so any request those steps
    // make already gets a scripted answer.
    NewContractTest()
    {
        // Lists answer empty; writes are refused as a busy server would, so they stay queued.
        server.setFallback([](const ReceivedRequest& r) {
            // Every unscripted GET answers an empty data list. Car damages, settings and reports
            // therefore load as "nothing" unless a test adds a route.
            if (r.method == "GET")
                return ScriptedReply::json({{u"data"_s, QJsonArray()}});
            return ScriptedReply::json(503, {{u"message"_s, u"Serveur occupé"_s}});
        });
        // Car 5 is available at 250 a day. Car 6 is in maintenance and is left out of the car
        // list.
        server.on(kApi + u"/agency/cars.php"_s,
                  listReply(rows({car(5, "Dacia", "1234-A-5", 250), car(6, "Renault", "99-B-6", 300, "maintenance")})));
        // Karim (31) is a plain customer; Nadia (32) is blacklisted by the server.
        server.on(kApi + u"/agency/customers.php"_s,
                  listReply(rows({customer(31, "Karim"), customer(32, "Nadia", true)})));
        // The car id is text here while the dialog is chosen with 5, and the dates end on 12 May.
        // filled() picks 13–15 May, which touches no reservation.
        server.on(kApi + u"/agency/reservations.php"_s,
                  listReply(rows({reservation(u"5"_s, "validee", "2024-05-10", "2024-05-12")})));
        signedIn();
        // The factory keeps the created widget in home so tests can launch dialogs from it.
        showRoot([this](bool, QWidget* parent) { return home = new QWidget(parent); });
    }

    // The base fixture tears the services down only after this body has run. That is why dialogs
    // are rejected here first.
    ~NewContractTest() override
    {
        // Dialogs still open are closed while the services exist, so that their waits end now.
        for (QDialog* d : root->window()->findChildren<QDialog*>())
            d->reject();
        // The rejects are given time to take effect before the base destructor runs.
        QTest::qWait(20);
    }

    // dir comes from the fixture base. Signing out removes this folder, as the last photos test
    // checks.
    QString photoFolder() const { return dir.path() + u"/Quillmar/photos"_s; }
    // Only file names are returned. The tests compare their count to how many photos the app
    // should still own.
    QStringList photoFiles() const { return QDir(photoFolder()).entryList(QDir::Files); }
    // Writes a JPEG of the given size into the temp dir, with an optional orientation tag. For
    // example, 40×20 with orientation 6 is expected to be stored as 20×40.
    QString picture(const QString& name, int w = 64, int h = 48, quint16 orientation = 0)
    {
        return writePhoto(pictures.filePath(name), w, h, "jpeg", orientation);
    }

    // Returns nullptr if no dialog with that object name shows up within waitForDialog's wait.
    NewContractDialog* open()
    {
        launch(home, showNewContractDialog(home));
        return waitForDialog<NewContractDialog>(u"newContractDialog"_s);
    }

    /// A dialog with car 5, the existing customer 31 and 2024-05-13 → 2024-05-15 chosen.
    NewContractDialog* filled()
    {
        NewContractDialog* d = open();
        // EXPECT rather than ASSERT, because the helper must still return the dialog. chooseCar
        // and chooseCustomer report false when the id is not offered.
        EXPECT_TRUE(d && d->chooseCar(u"5"_s) && d->chooseCustomer(u"31"_s));
        // 13→15 May is two days on car 5. It starts the day after the scripted reservation ends,
        // so there is no conflict.
        d->setStartDate(QDate(2024, 5, 13));
        d->setEndDate(QDate(2024, 5, 15));
        return d;
    }

    // Queues by calling create() and waits for one more "contract.quick" item. It then returns the
    // whole outbox, so earlier items, such as blacklist changes or a previous contract, come first
    // and companion items come after.
    QList<OutboxItem> queuedAfter(NewContractDialog* d)
    {
        const auto contracts = [&] {
            return std::count_if(sync().snapshot().begin(), sync().snapshot().end(),
                                 [](const OutboxItem& i) { return i.kind == QLatin1String("contract.quick"); });
        };
        const auto before = contracts();
        d->create();
        // The result of the wait is not checked, so on timeout the caller gets the outbox as it
        // stands and its own size checks fail instead.
        waitUntil([&] { return contracts() > before; });
        return sync().items();
    }

    // Several snack labels may exist; the newest is the last child found. When none has been
    // shown, it returns an empty string, so startsWith checks simply keep waiting.
    QString notice()
    {
        const auto labels = root->window()->findChildren<QLabel*>(u"snack"_s);
        return labels.isEmpty() ? QString() : labels.last()->text();
    }
};

// Item texts in display order, so the tests can check both what is offered and the order.
QStringList entries(QComboBox* combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

} // namespace

TEST_F(NewContractTest, OffersTheListsWithWhatIsStillQueued)
{
    // addItem takes a label, a path, a status, an attempt count, an error, a body and a kind. The
    // price is stored with spaces, " 180 ", to show that the dialog trims it.
    addItem(u"Voiture"_s, u"/agency/cars.php"_s, OutboxStatus::pending, 0, {},
            {{u"brand"_s, u"Kia"_s}, {u"model"_s, u"Picanto"_s}, {u"registration_number"_s, u"77-C-1"_s}, {u"price_per_day"_s, u" 180 "_s}},
            u"car.create"_s);
    // addItem sets no local_ref. Setting it by hand gives the queued car the id "local:car1" that
    // the dialog offers.
    store().exec(u"UPDATE outbox SET local_ref = 'car1' WHERE kind = 'car.create'"_s);
    addItem(u"Client"_s, u"/agency/customers.php"_s, OutboxStatus::pending, 0, {},
            {{u"first_name"_s, u"Omar"_s}, {u"last_name"_s, u"Idrissi"_s}, {u"phone"_s, u"0700"_s}}, u"customer.create"_s);
    store().exec(u"UPDATE outbox SET local_ref = 'cust1' WHERE kind = 'customer.create'"_s);
    addItem(u"Client refusé"_s, u"/agency/customers.php"_s, OutboxStatus::needsResolution, 1, u"Refusé"_s,
            {{u"first_name"_s, u"Set"_s}, {u"last_name"_s, u"Aside"_s}}, u"customer.create"_s);
    // The outbox rows were written straight to the store, so sync must reread them before the
    // dialog asks for queued cars and customers.
    sync().reload();

    launch(home, showNewContractDialog(home));
    launch(home, showNewContractDialog(home)); // a second click while it opens
    NewContractDialog* d = waitForDialog<NewContractDialog>(u"newContractDialog"_s);
    ASSERT_NE(d, nullptr);
    // Gives the second launch time to open a second dialog, if it would, before the dialogs are
    // counted.
    QTest::qWait(50);
    EXPECT_EQ(root->window()->findChildren<NewContractDialog*>().size(), 1);
    // Only one cars request means the second click did not start a second load either.
    EXPECT_EQ(server.count(kApi + u"/agency/cars.php"_s), 1);

    const QStringList cars = entries(d->carChoice());
    ASSERT_EQ(cars.size(), 2) << "the car in maintenance is not offered";
    // Cars from the server come first, then queued ones. For customers the queued one comes first,
    // as the check below shows.
    EXPECT_TRUE(cars[0].startsWith(u"Dacia Logan · 1234-A-5 · "_s)) << cars[0].toStdString();
    EXPECT_TRUE(cars[1].startsWith(u"Kia Picanto · 77-C-1 · 180"_s)) << cars[1].toStdString();
    EXPECT_TRUE(cars[1].endsWith(u"/j"_s));
    const QStringList customers = entries(d->customerChoice());
    // Omar (queued), Karim and Nadia. The blacklisted Nadia is still offered; only the
    // needsResolution customer is dropped.
    ASSERT_EQ(customers.size(), 3) << "the customer set aside is left out";
    EXPECT_EQ(customers[0], u"Omar Idrissi · 0700"_s) << "created offline: first";

    // Choosing a car puts its price in; the offline customer goes out as its reference.
    ASSERT_TRUE(d->chooseCar(u"local:car1"_s));
    // The price field takes the car's daily price, trimmed from " 180 " to "180".
    EXPECT_EQ(d->input(u"price"_s)->text(), u"180"_s);
    ASSERT_TRUE(d->chooseCustomer(u"local:cust1"_s));
    d->setStartDate(QDate(2024, 6, 1));
    d->setEndDate(QDate(2024, 6, 3));
    // June 1–3 overlaps neither the scripted reservation nor any queued contract.
    const QList<OutboxItem> queued = queuedAfter(d);
    const OutboxItem& contract = queued.last();
    // Queued records travel as their "local:" text ids, to be matched to server ids when the
    // outbox is sent.
    EXPECT_EQ(contract.body.value(u"car_id"_s), QJsonValue(u"local:car1"_s));
    EXPECT_EQ(contract.body.value(u"customer_id"_s), QJsonValue(u"local:cust1"_s));
    // The label joins the car's brand and model with the customer's full name.
    EXPECT_EQ(contract.label, u"Contrat Kia Picanto — Omar Idrissi"_s);
}

TEST_F(NewContractTest, WithoutTheListsTheDialogDoesNotOpen)
{
    // Dropping one of the three list requests is enough to refuse the dialog when nothing is
    // stored yet.
    server.on(kApi + u"/agency/customers.php"_s, ScriptedReply::drop()); // offline, no copy yet
    launch(home, showNewContractDialog(home));
    // The refusal is only visible as the snack notice, so the test waits for its text.
    ASSERT_TRUE(waitUntil([&] { return notice().startsWith(u"Voitures, clients et réservations ne sont pas encore"_s); }));
    EXPECT_EQ(root->window()->findChild<NewContractDialog*>(), nullptr);
}

TEST_F(NewContractTest, TheConflictRuleComparesIdsAsTextAndOnlyWarns)
{
    // Car 5 is text here, while the first case passes 5 as a number. A match therefore shows that
    // ids are compared as text.
    const QList<QJsonObject> reservations{reservation(u"5"_s, "validee", "2024-05-10", "2024-05-12"),
                                          reservation(7, "annulee", "2024-05-01", "2024-05-30"),
                                          reservation(8, "en_attente", "2024-05-20", "2024-05-22")};
    struct Case {
        const char* name;
        QJsonValue car;
        QDate start, end;
        bool conflict;
    };
    // Dates act as half-open ranges. 11–14 against 10–12 overlaps. A range starting on 12 or
    // ending on 10 only touches it. The cancelled reservation on car 7 never counts; the pending
    // one on car 8 does.
    const Case cases[] = {
        {"overlaps a validated one, number against text", 5, {2024, 5, 11}, {2024, 5, 14}, true},
        {"starts the day it ends", 5, {2024, 5, 12}, {2024, 5, 14}, false},
        {"ends the day it starts", 5, {2024, 5, 8}, {2024, 5, 10}, false},
        {"a cancelled one never", 7, {2024, 5, 10}, {2024, 5, 12}, false},
        {"a pending one", u"8"_s, {2024, 5, 21}, {2024, 5, 25}, true},
        {"another car", 9, {2024, 5, 11}, {2024, 5, 14}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(overlaps(reservations, c.car, c.start, c.end), c.conflict) << c.name;

    // In the dialog: a queued contract on the same car and dates conflicts too.
    addItem(u"Contrat"_s, u"/agency/quick_contract.php"_s, OutboxStatus::pending, 0, {},
            {{u"car_id"_s, 5}, {u"start_date"_s, u"2024-07-01"_s}, {u"end_date"_s, u"2024-07-05"_s}}, u"contract.quick"_s);
    NewContractDialog* d = open();
    ASSERT_TRUE(d->chooseCar(u"5"_s));
    d->setStartDate(QDate(2024, 7, 3));
    // July 3–6 shares July 3–5 with the queued contract, so conflict() is true and the notice is
    // shown.
    d->setEndDate(QDate(2024, 7, 6));
    EXPECT_TRUE(d->conflict());
    EXPECT_TRUE(d->findChild<QLabel*>(u"conflictNotice"_s)->isVisible());
    // Starting on July 5, the day the queued contract ends, is only a touch, as in the "starts the
    // day it ends" case.
    d->setStartDate(QDate(2024, 7, 5));
    EXPECT_FALSE(d->conflict());
}

TEST_F(NewContractTest, DatesMoveTogetherAndTheEstimateFollowsThePrice)
{
    NewContractDialog* d = open();
    ASSERT_TRUE(d->chooseCar(u"5"_s));
    d->setStartDate(QDate(2024, 5, 10));
    d->setEndDate(QDate(2024, 5, 13));
    // Days are end minus start: 10 to 13 May is 3 days, and 3 × 250 = 750.
    EXPECT_EQ(d->estimateText(), u"3 jours × 250 DH  =  750 DH"_s);
    // The estimate reads the price field as typed, so 3 × 300 = 900 without choosing the car
    // again.
    d->input(u"price"_s)->setText(u"300"_s);
    EXPECT_EQ(d->estimateText(), u"3 jours × 300 DH  =  900 DH"_s);

    // An end on or before the start is moved to the day after the start, so 20 May gives 21 and 21
    // gives 22.
    d->setStartDate(QDate(2024, 5, 20)); // after the end: the end follows
    EXPECT_EQ(d->endDate(), QDate(2024, 5, 21));
    d->setStartDate(QDate(2024, 5, 21)); // on the end
    EXPECT_EQ(d->endDate(), QDate(2024, 5, 22));
    d->setEndDate(QDate(2024, 5, 30)); // an end moves nothing else
    EXPECT_EQ(d->startDate(), QDate(2024, 5, 21));
}

TEST_F(NewContractTest, TheChecksRunInOrderAndKeepWhatWasTyped)
{
    NewContractDialog* d = open();
    // Each failed check sets the error and leaves the dialog open. Nothing is queued until the
    // last case.
    const auto check = [&](const char* expected) {
        d->create();
        EXPECT_EQ(d->error(), QString::fromUtf8(expected));
        EXPECT_TRUE(d->isVisible());
    };
    check("Choisissez une voiture.");
    d->chooseCar(u"5"_s);
    check("Choisissez les dates de départ et de retour.");
    d->setStartDate(QDate(2024, 5, 10));
    // A same-day return is refused: the end must be strictly after the start.
    d->setEndDate(QDate(2024, 5, 10));
    check("La date de retour doit être après le départ.");
    d->setEndDate(QDate(2024, 5, 12));
    check("Choisissez un client ou créez-en un nouveau.");
    d->setNewCustomer(true);
    // A first name of only spaces counts as empty.
    d->input(u"first_name"_s)->setText(u"  "_s);
    d->input(u"last_name"_s)->setText(u"Alami"_s);
    d->input(u"phone"_s)->setText(u"0612"_s);
    check("Prénom, nom et téléphone du client sont obligatoires.");
    d->input(u"first_name"_s)->setText(u"Salma"_s);
    // A price of 0 is refused like an empty one.
    d->input(u"price"_s)->setText(u"0"_s);
    check("Indiquez le prix par jour.");
    d->input(u"price"_s)->setText(u"250"_s);
    // 30 February is refused in both the slash and ISO forms, and so is free text.
    for (const char* unreadable : {"30/02/1990", "1990-02-30", "mai 1990"}) {
        d->input(u"birth_date"_s)->setText(QString::fromUtf8(unreadable));
        check("Les dates du client s'écrivent JJ/MM/AAAA (ex. 21/05/1990).");
    }
    // Failed checks leave what was typed in place.
    EXPECT_EQ(d->input(u"last_name"_s)->text(), u"Alami"_s);
    d->input(u"birth_date"_s)->clear(); // empty is accepted
    const QList<OutboxItem> queued = queuedAfter(d);
    // The outbox started empty, so the contract is the only item.
    ASSERT_EQ(queued.size(), 1);
    const QJsonObject& b = queued[0].body;
    // A new customer is sent as "new_" fields with customer_mode "new" and no customer_id. The
    // empty birth date is left out.
    EXPECT_EQ(b.value(u"customer_mode"_s).toString(), u"new"_s);
    EXPECT_EQ(b.value(u"new_first_name"_s).toString(), u"Salma"_s);
    EXPECT_FALSE(b.contains(u"new_birth_date"_s));
    EXPECT_FALSE(b.contains(u"customer_id"_s));
}

TEST_F(NewContractTest, APaymentIsSentOnlyWhenAboveZeroAndCountsInTheCash)
{
    struct Case {
        const char* typed;
        bool sent;
    };
    // "0" and "" must both send no payment; only 300 does.
    for (const Case c : {Case{"0", false}, Case{"", false}, Case{"300", true}}) {
        SCOPED_TRACE(c.typed);
        NewContractDialog* d = filled();
        d->input(u"payment"_s)->setText(QString::fromUtf8(c.typed));
        d->paymentMethod()->setCurrentIndex(d->paymentMethod()->findData(u"cheque"_s));
        d->input(u"km"_s)->setText(u"45210"_s);
        d->input(u"deposit"_s)->setText(u"1500.5"_s);
        const OutboxItem item = queuedAfter(d).last();
        const QJsonObject& b = item.body;
        EXPECT_EQ(b.contains(u"payment_amount"_s), c.sent);
        EXPECT_EQ(b.contains(u"payment_method"_s), c.sent);
        // Ids chosen from the server list keep their JSON number type. Local ones are text, as in
        // the first test.
        EXPECT_EQ(b.value(u"car_id"_s), QJsonValue(5)) << "a number id goes out as an integer";
        EXPECT_EQ(b.value(u"customer_id"_s), QJsonValue(31));
        EXPECT_EQ(b.value(u"km_depart"_s), QJsonValue(u"45210"_s)) << "the mileage stays text";
        EXPECT_EQ(b.value(u"deposit_amount"_s), QJsonValue(1500.5));
        // 09:00 and "daily" are what the dialog sends when nothing changes them.
        EXPECT_EQ(b.value(u"start_time"_s), QJsonValue(u"09:00"_s));
        EXPECT_EQ(b.value(u"rental_type"_s), QJsonValue(u"daily"_s));
        EXPECT_EQ(item.path, u"/agency/quick_contract.php"_s);
        // form false means the contract goes as a JSON body, not as multipart.
        EXPECT_FALSE(item.form);
        EXPECT_TRUE(item.localRef.has_value());
        // The cash entry is derived from the queued item itself: payment amount and method become
        // montant and mode_paiement. There is none when no payment was sent.
        const std::optional<QJsonObject> cash = quickContractCashMovement(item);
        EXPECT_EQ(cash.has_value(), c.sent) << "the first payment is a provisional cash entry";
        if (cash) {
            EXPECT_EQ(cash->value(u"categorie"_s).toString(), u"paiement_client"_s);
            EXPECT_EQ(cash->value(u"montant"_s).toDouble(), 300);
            EXPECT_EQ(cash->value(u"mode_paiement"_s).toString(), u"cheque"_s);
        }
        // Emptying the outbox lets each case begin from nothing, so .last() is that case's
        // contract.
        store().exec(u"DELETE FROM outbox"_s);
        sync().reload();
    }
}

TEST_F(NewContractTest, ABlacklistedCustomerIsWarnedAboutBeforeQueuing)
{
    NewContractDialog* d = filled();
    ASSERT_TRUE(d->chooseCustomer(u"32"_s));
    // Choosing customer 32 shows the notice before any attempt to create.
    EXPECT_TRUE(d->findChild<QLabel*>(u"blacklistNotice"_s)->isVisible());
    d->create();
    QDialog* question = waitForDialog(u"confirmDialog"_s);
    ASSERT_NE(question, nullptr);
    // Declining the question must leave the dialog open with nothing queued.
    question->reject();
    QTest::qWait(20);
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(sync().snapshot().isEmpty());
    d->create();
    question = waitForDialog(u"confirmDialog"_s);
    // Accepting queues the contract despite the blacklist.
    question->accept();
    ASSERT_TRUE(waitUntil([&] { return !sync().snapshot().isEmpty(); }));
}

TEST_F(NewContractTest, ACustomerBlacklistedOfflineIsWarnedAboutAsWaitingAndTheFuelGoesWithTheContract)
{
    // Put on the blacklist on this computer, not sent yet; Nadia's removal from it waits too.
    addItem(u"Liste noire — Karim"_s, u"/agency/customer_blacklist.php?id=31&action=blacklist"_s, OutboxStatus::pending,
            0, {}, {{u"reason"_s, u"Impayé"_s}}, u"customer.blacklist"_s);
    addItem(u"Retrait liste noire — Nadia"_s, u"/agency/customer_blacklist.php?id=32&action=unblacklist"_s,
            OutboxStatus::pending, 0, {}, {}, u"customer.unblacklist"_s);
    NewContractDialog* d = filled();
    ASSERT_NE(d, nullptr);
    auto* warning = d->findChild<QLabel*>(u"blacklistNotice"_s);
    EXPECT_TRUE(warning->isVisible());
    // The text marks the state as waiting to be sent and warns that the server will refuse the
    // contract.
    EXPECT_EQ(warning->text(),
              u"Ce client est sur la liste noire (en attente d'envoi) : le serveur refusera le contrat."_s);
    ASSERT_TRUE(d->chooseCustomer(u"32"_s));
    EXPECT_FALSE(warning->isVisible()) << "taken off the blacklist, not sent yet";

    // Half a tank and no photo: the level travels with the contract itself.
    d->fuel()->setCurrentIndex(d->fuel()->findData(u"1/2"_s));
    const QList<OutboxItem> queued = queuedAfter(d);
    // The two blacklist items come first, then the contract. No photos item is added, since there
    // is no photo.
    ASSERT_EQ(queued.size(), 3);
    EXPECT_EQ(queued[2].kind, u"contract.quick"_s);
    EXPECT_EQ(queued[2].body.value(u"fuel_level"_s).toString(), u"1/2"_s);
}

TEST_F(NewContractTest, ContractAndPhotosAreQueuedTogetherAndCancellingDeletesThePhotos)
{
    // Each answerNext serves the next file-picker call, in order.
    ScriptedFilePicker files;
    NewContractDialog* d = filled();
    d->input(u"km"_s)->setText(u"45210"_s);
    d->fuel()->setCurrentIndex(d->fuel()->findData(u"1/2"_s));
    for (const char* angle : {"compteur", "avant"}) {
        files.answerNext({picture(QString::fromLatin1(angle) + u".jpg"_s)});
        d->picker()->pickSlot(QString::fromLatin1(angle));
        // Photos are prepared asynchronously, so each slot is waited on before the next pick.
        ASSERT_TRUE(waitUntil([&] { return !d->photos().slot(QString::fromLatin1(angle)).isEmpty(); }));
    }
    files.answerNext({picture(u"x1.jpg"_s), picture(u"x2.jpg"_s)});
    d->picker()->pickExtras();
    // isPicking() is also checked, so both extras are fully prepared before the files are read.
    ASSERT_TRUE(waitUntil([&] { return d->photos().extras().size() == 2 && !d->picker()->isPicking(); }));
    // Captured before create(), to compare with the parts the queued upload carries.
    const FileParts parts = d->photos().toFiles();

    const QList<OutboxItem> queued = queuedAfter(d);
    ASSERT_EQ(queued.size(), 2);
    EXPECT_EQ(queued[0].kind, u"contract.quick"_s);
    const OutboxItem& photos = queued[1];
    EXPECT_EQ(photos.kind, u"contract.photos"_s);
    EXPECT_EQ(photos.label, u"Photos départ — Dacia Logan"_s);
    EXPECT_EQ(photos.path, u"/agency/contract_damage.php"_s);
    // The photos item points at the contract by its local reference. The path has no id because
    // the contract has no server id yet.
    EXPECT_EQ(photos.body.value(u"contract_id"_s).toString(), u"local:"_s + *queued[0].localRef);
    EXPECT_EQ(photos.body.value(u"fuel_level"_s).toString(), u"1/2"_s);
    EXPECT_EQ(photos.body.value(u"mileage"_s).toString(), u"45210"_s);
    EXPECT_EQ(photos.body.value(u"report_type"_s).toString(), u"depart"_s);
    // The upload carries the slots in pick order, then the extras.
    EXPECT_EQ(filesOf(photos.body), parts) << "compteur, avant, then the two others, in that order";
    // Two slots and two extras are kept on disk for the queued upload.
    EXPECT_EQ(photoFiles().size(), 4) << "the queued upload owns the files now";
    EXPECT_TRUE(waitUntil([&] { return notice().startsWith(u"Contrat enregistré"_s); }));

    // Cancelling after taking photos deletes them.
    NewContractDialog* other = filled();
    for (const char* angle : {"arriere", "droit", "gauche"}) {
        files.answerNext({picture(u"p.jpg"_s)});
        other->picker()->pickSlot(QString::fromLatin1(angle));
        ASSERT_TRUE(waitUntil([&] { return !other->photos().slot(QString::fromLatin1(angle)).isEmpty(); }));
    }
    // The 3 new photos join the 4 already owned by the queued upload.
    EXPECT_EQ(photoFiles().size(), 7);
    other->reject();
    // Rejecting deletes only this dialog's 3 photos and queues nothing.
    ASSERT_TRUE(waitUntil([&] { return photoFiles().size() == 4; }));
    EXPECT_EQ(sync().items().size(), 2);
}

TEST_F(NewContractTest, TheScanFillsOnlyEmptyFieldsAndDeletesItsCopy)
{
    server.on(kApi + u"/agency/customer_scan_id.php"_s,
              ScriptedReply::json({{u"fields"_s, QJsonObject{{u"first_name"_s, u"SALMA"_s},
                                                            {u"last_name"_s, u"ALAMI"_s},
                                                            {u"cin"_s, u" BE482913 "_s},
                                                            {u"birth_date"_s, u"21/05/1990"_s},
                                                            {u"address"_s, u""_s}}},
                                   {u"doc_type"_s, u"cin"_s},
                                   {u"document_path"_s, u"uploads/7/card.jpg"_s}}));
    NewContractDialog* d = filled();
    d->setNewCustomer(true);
    d->input(u"first_name"_s)->setText(u"Salma"_s);
    // Before any scan the message only invites the user to choose an image.
    ASSERT_TRUE(d->findChild<QLabel*>(u"scanMessage"_s)->text().startsWith(u"Choisissez une photo ou un scan"_s));

    auto scanning = d->runScan(picture(u"cin.jpg"_s, 3000, 2000));
    // The scan is still running when runScan returns.
    EXPECT_TRUE(d->isScanning());
    d->create(); // ignored while a scan runs
    // Phone and last name are empty here. If create() ran, it would set the required-fields error,
    // so an empty error shows it was ignored.
    EXPECT_TRUE(d->error().isEmpty());
    awaitVoid(std::move(scanning));

    EXPECT_FALSE(d->isScanning());
    // The scan fills only empty fields. Of five returned, first name was typed and address is
    // empty, so 3 fields are filled: last name, cin and birth date.
    EXPECT_EQ(d->input(u"first_name"_s)->text(), u"Salma"_s) << "typed text is never overwritten";
    EXPECT_EQ(d->input(u"last_name"_s)->text(), u"ALAMI"_s);
    // The cin " BE482913 " is trimmed.
    EXPECT_EQ(d->input(u"cin"_s)->text(), u"BE482913"_s);
    EXPECT_EQ(d->scanMessage(), u"3 champs remplis. Vérifiez avant de créer le contrat."_s);
    EXPECT_TRUE(d->scanSucceeded());
    // The resized copy lives in the photo folder only while it is being uploaded.
    EXPECT_TRUE(photoFiles().isEmpty()) << "the shrunken copy is deleted";
    const auto uploads = server.requestsTo(kApi + u"/agency/customer_scan_id.php"_s);
    ASSERT_EQ(uploads.size(), 1);
    const auto parts = uploads[0].parts();
    // Two parts, in order: doc_type "auto", then the image.
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].name, "doc_type");
    EXPECT_EQ(parts[0].data, "auto");
    EXPECT_EQ(parts[1].name, "image");
    QImageReader sent(nullptr);
    QBuffer bytes;
    bytes.setData(parts[1].data);
    sent.setDevice(&bytes);
    // 3000×2000 is scaled so its longest side is 2200. 2000 × 2200 / 3000 = 1466.7, which rounds
    // to 1467.
    EXPECT_EQ(sent.size(), QSize(2200, 1467)) << "shrunk to 2200 on the longest side";

    // A date is shown day/month/year, as the scan wrote it, and sent as YYYY-MM-DD.
    EXPECT_EQ(d->input(u"birth_date"_s)->text(), u"21/05/1990"_s);
    d->input(u"phone"_s)->setText(u"0612"_s);
    const QJsonObject b = queuedAfter(d).last().body;
    EXPECT_EQ(b.value(u"new_birth_date"_s).toString(), u"1990-05-21"_s);
    // With doc_type "cin", the returned document path goes into new_cin_document and not the
    // licence field.
    EXPECT_EQ(b.value(u"new_cin_document"_s).toString(), u"uploads/7/card.jpg"_s);
    EXPECT_FALSE(b.contains(u"new_license_document"_s));

    // Nothing read, offline, and a refusal: not a success; the fields stay.
    struct Case {
        ScriptedReply reply;
        const char* message;
    };
    const Case cases[] = {
        {ScriptedReply::json({{u"fields"_s, u"none"_s}}), "Aucune information lue. Essayez une image plus nette et bien éclairée."},
        {ScriptedReply::drop(), "Le scan a besoin d'Internet. Saisissez les informations à la main."},
        {ScriptedReply::json(422, {{u"error"_s, u"invalid_file_type"_s}, {u"message"_s, u"Format refusé"_s}}), "Format refusé"},
    };
    for (const Case& c : cases) {
        NewContractDialog* again = filled();
        again->setNewCustomer(true);
        again->input(u"last_name"_s)->setText(u"Alami"_s);
        server.on(kApi + u"/agency/customer_scan_id.php"_s, c.reply);
        awaitVoid(again->runScan(picture(u"cin.jpg"_s)));
        EXPECT_EQ(again->scanMessage(), QString::fromUtf8(c.message));
        EXPECT_FALSE(again->scanSucceeded());
        EXPECT_EQ(again->input(u"last_name"_s)->text(), u"Alami"_s);
        EXPECT_TRUE(photoFiles().isEmpty());
        again->reject();
        // Gives the closing dialog time to finish before the next one opens.
        QTest::qWait(10); // the opening ends
    }
}

TEST_F(NewContractTest, ThePickerShrinksTurnsAndKeepsSixOthers)
{
    ScriptedFilePicker files;
    PhotoSelection selection;
    // The picker writes into selection and uses the real photo store, so stored files land in
    // photoFolder().
    auto* picker = new PhotoSlotsPicker(selection, services->photoStore(), home);
    picker->show();
    struct Case {
        const char* angle;
        QString file;
        QSize stored;
    };
    const Case cases[] = {
        {"avant", picture(u"wide.jpg"_s, 4000, 3000), {1600, 1200}},
        {"arriere", picture(u"tall.jpg"_s, 3000, 4000), {1200, 1600}},
        {"compteur", picture(u"sideways.jpg"_s, 40, 20, 6), {20, 40}},
    };
    for (const Case& c : cases) {
        files.answerNext({c.file});
        picker->pickSlot(QString::fromLatin1(c.angle));
        ASSERT_TRUE(waitUntil([&] { return !selection.slot(QString::fromLatin1(c.angle)).isEmpty(); }));
        EXPECT_EQ(storedSize(selection.slot(QString::fromLatin1(c.angle))), c.stored) << c.angle;
        EXPECT_TRUE(picker->tile(QString::fromLatin1(c.angle))->hasPicture());
    }
    // Replacing the front photo deletes the one it replaces.
    const QString firstFront = selection.slot(u"avant"_s);
    files.answerNext({picture(u"again.jpg"_s)});
    picker->pickSlot(u"avant"_s);
    // A replacement shows as a new path in the slot.
    ASSERT_TRUE(waitUntil([&] { return selection.slot(u"avant"_s) != firstFront; }));
    EXPECT_FALSE(QFile::exists(firstFront));

    QStringList nine;
    for (int i = 0; i < 9; ++i)
        nine << picture(u"other%1.jpg"_s.arg(i));
    files.answerNext(nine);
    picker->pickExtras();
    // Nine files are offered but only six extras are kept.
    ASSERT_TRUE(waitUntil([&] { return !picker->isPicking() && selection.extras().size() == 6; }));
    // The extra wait shows that no seventh extra arrives late.
    QTest::qWait(50);
    EXPECT_EQ(selection.extras().size(), 6);
    EXPECT_EQ(picker->tile(u"more"_s), nullptr) << "the add tile is gone";
    // The files past the sixth are never copied, so the folder holds 3 slot photos plus 6 extras.
    EXPECT_EQ(photoFiles().size(), 9) << "three angles and six others; the last three files were never prepared";

    // An unreadable file ends its pick with a notice; earlier photos stay.
    selection.removeExtra(0);
    ASSERT_TRUE(writeFile(pictures.filePath(u"broken.jpg"_s), "no picture"));
    files.answerNext({pictures.filePath(u"broken.jpg"_s)});
    picker->pickExtras();
    ASSERT_TRUE(waitUntil([&] { return notice() == u"Image illisible. Choisissez un fichier JPG, PNG ou WEBP."_s; }));
    // The failed pick adds nothing, and the five remaining extras stay.
    EXPECT_EQ(selection.extras().size(), 5);
    // Discarding removes the selection's files so none outlive the case.
    selection.discard();
}

TEST_F(NewContractTest, ClosingDuringAPickLeavesNoFile)
{
    ScriptedFilePicker files;
    const QJsonObject row{{u"id"_s, 12}, {u"contract_number"_s, u"CT-2024-00012"_s}, {u"car"_s, u"Dacia Logan"_s},
                          {u"customer_name"_s, u"Karim Alami"_s}};
    showVehiclePhotos(home, row, u"depart"_s);
    auto* d = waitForDialog<VehiclePhotosDialog>(u"vehiclePhotosDialog"_s);
    ASSERT_NE(d, nullptr);
    files.answerNext({picture(u"big.jpg"_s, 4000, 3000)});
    d->picker()->pickSlot(u"avant"_s);
    // Waiting until the picker has taken the answer means the photo is being prepared when the
    // dialog is closed.
    ASSERT_TRUE(waitUntil([&] { return files.remaining() == 0; }));
    d->findChild<QPushButton*>(u"closeButton"_s)->click(); // "Fermer" while the photo is being prepared
    // Lets the preparation finish after the close.
    QTest::qWait(600);
    // Runs pending deleteLater calls, so whatever is torn down on deletion has run before the
    // folder is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(photoFiles().isEmpty());
}

TEST_F(NewContractTest, TheVehiclePhotosDialogListsReportsAndQueuesNewPhotos)
{
    ScriptedFilePicker files;
    server.on(kApi + u"/agency/contract_damage.php"_s,
              ScriptedReply::json({{u"data"_s,
                                    QJsonArray{QJsonObject{{u"type"_s, u"depart"_s},
                                                           {u"created_at"_s, u"2024-05-10 09:12"_s},
                                                           {u"mileage"_s, 45210},
                                                           {u"fuel_level"_s, u"plein"_s},
                                                           {u"photos"_s, QJsonArray{QJsonObject{{u"url"_s, server.baseUrl() + u"/uploads/7/a.jpg"_s},
                                                                                                {u"caption"_s, u"avant"_s}},
                                                                                    QJsonObject{{u"url"_s, server.baseUrl() + u"/uploads/7/b.jpg"_s},
                                                                                                {u"caption"_s, u""_s}}}}}}}}));
    server.on(u"/uploads/7/a.jpg"_s, ScriptedReply::raw(200, encoded(halves(40, 30)), "image/jpeg"));
    server.on(u"/uploads/7/b.jpg"_s, ScriptedReply::raw(404, "gone"));
    const QJsonObject row{{u"id"_s, 12}, {u"contract_number"_s, u"CT-2024-00012"_s}, {u"car"_s, u"Dacia Logan"_s},
                          {u"customer_name"_s, u"Karim Alami"_s}};
    showVehiclePhotos(home, row, u"retour"_s);
    auto* d = waitForDialog<VehiclePhotosDialog>(u"vehiclePhotosDialog"_s);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(waitUntil([&] { return d->reports().has_value(); }));
    QLabel* empty = d->findChild<QLabel*>(u"reportsMessage"_s);
    ASSERT_NE(empty, nullptr);
    // The dialog opened on "retour" and the only report is a departure.
    EXPECT_EQ(empty->text(), u"Aucune photo pour le moment."_s) << "no return report yet";
    d->setType(u"depart"_s);
    // Switching to "depart" fetches each photo once, including the one that answers 404.
    ASSERT_TRUE(waitUntil([&] { return server.count(u"/uploads/7/a.jpg"_s) == 1 && server.count(u"/uploads/7/b.jpg"_s) == 1; }));
    QTest::qWait(50);
    QStringList captions;
    for (QLabel* l : d->findChild<QWidget*>(u"savedReports"_s)->findChildren<QLabel*>())
        captions << l->text();
    EXPECT_TRUE(captions.contains(u"Avant"_s)) << "the angle key shows as its label";
    EXPECT_TRUE(captions.contains(u"Autre"_s));
    // The date is shown day/month/year. The mileage uses a narrow no-break space for thousands and
    // a no-break space before "km".
    EXPECT_TRUE(captions.contains(u"10/05/2024 09:12 · 45\u202F210\u00A0km · plein"_s));
    d->setType(u"retour"_s);
    d->setType(u"depart"_s);
    // Switching types back and forth fetches nothing again.
    EXPECT_EQ(server.count(u"/uploads/7/a.jpg"_s), 1) << "fetched once per dialog";

    d->findChild<QLineEdit*>(u"mileage"_s)->setText(u"46000"_s);
    d->findChild<QLineEdit*>(u"notes"_s)->setText(u"Rayure portière"_s);
    // Saving with no photo shows a notice and queues nothing, even with mileage and notes typed.
    d->save();
    EXPECT_EQ(notice(), u"Ajoutez au moins une photo."_s);
    EXPECT_TRUE(sync().snapshot().isEmpty());

    files.answerNext({picture(u"front.jpg"_s)});
    d->picker()->pickSlot(u"avant"_s);
    ASSERT_TRUE(waitUntil([&] { return !d->selection().isEmpty(); }));
    // The type is read at save time, so switching to "retour" after picking a photo sends a return
    // report.
    d->setType(u"retour"_s);
    d->save();
    ASSERT_EQ(sync().items().size(), 1);
    const OutboxItem item = sync().items().first();
    EXPECT_EQ(item.kind, u"contract.photos"_s);
    EXPECT_EQ(item.label, u"Photos retour — CT-2024-00012"_s);
    // This contract already has a server id, so it is in the path and the label uses the contract
    // number.
    EXPECT_EQ(item.path, u"/agency/contract_damage.php?id=12"_s);
    EXPECT_EQ(item.body.value(u"report_type"_s).toString(), u"retour"_s);
    EXPECT_EQ(item.body.value(u"mileage"_s).toString(), u"46000"_s);
    EXPECT_EQ(item.body.value(u"general_notes"_s).toString(), u"Rayure portière"_s);
    EXPECT_EQ(filesOf(item.body).size(), 1);
    // The slot photo is sent as the part "slot_photos[avant]".
    EXPECT_EQ(filesOf(item.body).first().first, u"slot_photos[avant]"_s);
    // Finishes pending deletions so only files still owned by the queued upload remain.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(photoFiles().size(), 1) << "the queued upload keeps its photo";

    session().signOut();
    EXPECT_FALSE(QFileInfo::exists(photoFolder())) << "signing out erases the photo folder";
}

namespace {

// Builds one damage mark as the server sends it, with an empty note and photo.
QJsonObject damageJson(const char* view, double x, double y, const char* kind, const char* size)
{
    return {{u"view"_s, QString::fromLatin1(view)},
            {u"x"_s, x},
            {u"y"_s, y},
            {u"kind"_s, QString::fromLatin1(kind)},
            {u"size"_s, QString::fromLatin1(size)},
            {u"note"_s, u""_s},
            {u"photo"_s, u""_s}};
}

/// Draws a stroke on the signature pad and accepts it.
void sign(SignatureField* field)
{
    // The stroke is pressed at (20,40) and moved right in steps of 15, with y cycling by (x/15)%3:
    // x=30 gives 70, x=45 gives 40, x=60 gives 55.
    SignaturePad* pad = field->pad();
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(20, 40));
    for (int x = 30; x < 260; x += 15)
        QTest::mouseMove(pad, QPoint(x, 40 + (x / 15) % 3 * 15));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(260, 50));
    // Accepting is what makes the signature count as given.
    field->accept();
}

} // namespace

TEST_F(NewContractTest, TheDepartureStartsFromTheCarsLastReturnAndQueuesMarksAndSignatureWithTheContract)
{
    // The car came back from its last rental with a dent; an older return and a departure do not count.
    server.on(
        kApi + u"/agency/car_damages.php"_s,
        ScriptedReply::json(
            {{u"data"_s,
              QJsonArray{QJsonObject{{u"contract_id"_s, 3},
                                     {u"type"_s, u"retour"_s},
                                     {u"damages"_s, QJsonArray{damageJson("avant", 0.1, 0.1, "autre", "petit")}}},
                         QJsonObject{{u"contract_id"_s, 4}, {u"type"_s, u"depart"_s}, {u"damages"_s, QJsonArray{}}},
                         QJsonObject{{u"contract_id"_s, 4},
                                     {u"type"_s, u"retour"_s},
                                     {u"damages"_s, QJsonArray{damageJson("gauche", 0.4, 0.6, "bosse", "moyen")}}}}}}));
    // Known damage is fetched after a car is chosen, so the test waits for it to load.
    NewContractDialog* d = filled();
    ASSERT_TRUE(waitUntil([&] { return d->knownDamageLoaded(); }));
    DamageDiagram* diagram = d->damageDiagram();
    // Only the bosse from contract 4's return is kept. The older return and the departure bring no
    // marks.
    ASSERT_EQ(diagram->knownMarks().size(), 1);
    EXPECT_EQ(diagram->knownMarks().first().kind, u"bosse"_s);
    EXPECT_EQ(server.requestsTo(kApi + u"/agency/car_damages.php"_s).last().query, u"car_id=5"_s);

    diagram->addMark(u"dessus"_s, QPointF(0.25, 0.3));
    // With no mark selected, the size choice applies to the next mark instead of changing the
    // dessus mark, which keeps the default "petit".
    diagram->select(-1); // the editor's choices then go to the next mark
    diagram->sizeChoice()->setCurrentIndex(diagram->sizeChoice()->findData(u"grand"_s));
    diagram->addMark(u"arriere"_s, QPointF(0.5, 0.7));
    sign(d->signature());
    ASSERT_TRUE(d->signature()->isAccepted());

    // Marks or a signature add a report item after the contract.
    const QList<OutboxItem> queued = queuedAfter(d);
    ASSERT_EQ(queued.size(), 2);
    const OutboxItem& report = queued[1];
    EXPECT_EQ(report.kind, u"contract.photos"_s);
    EXPECT_EQ(report.body.value(u"contract_id"_s).toString(), u"local:"_s + *queued[0].localRef);
    // The known mark first, then the departure's own two.
    const QList<DamageMark> sent = marksFromJson(report.body.value(u"damages"_s));
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].view, u"gauche"_s);
    EXPECT_EQ(sent[1].view, u"dessus"_s);
    EXPECT_EQ(sent[1].size, u"petit"_s);
    EXPECT_EQ(sent[2].view, u"arriere"_s);
    EXPECT_EQ(sent[2].size, u"grand"_s);
    // The marks go in the body; the only file part is the signature, as a PNG.
    const FileParts files = filesOf(report.body);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].first, u"signature"_s);
    const QImage signature(files[0].second, "PNG");
    EXPECT_FALSE(signature.isNull());
    // The signature image is kept within 600×200.
    EXPECT_LE(signature.width(), 600);
    EXPECT_LE(signature.height(), 200);

    // Without any mark, photo or signature of its own, only the contract is queued.
    NewContractDialog* plain = filled();
    ASSERT_TRUE(waitUntil([&] { return plain->knownDamageLoaded(); }));
    // Known marks alone queue no report: the outbox grows from 2 to 3 with only the new contract.
    EXPECT_EQ(queuedAfter(plain).size(), 3);
}

TEST_F(NewContractTest, TheReturnShowsTheDepartureInGreyListsTheNewDamageAndBillsIt)
{
    server.on(kApi + u"/agency/contract_damage.php"_s,
              ScriptedReply::json(
                  {{u"data"_s, QJsonArray{QJsonObject{
                                   {u"type"_s, u"depart"_s},
                                   {u"created_at"_s, u"2024-05-10 09:12"_s},
                                   {u"photos"_s, QJsonArray{}},
                                   {u"damages"_s, QJsonArray{damageJson("dessus", 0.25, 0.3, "rayure", "petit"),
                                                             damageJson("gauche", 0.6, 0.5, "bosse", "moyen")}}}}}}));
    // The price table has a single entry, bris/grand at 1800, which the new mark below uses.
    server.on(kApi + u"/agency/settings.php"_s,
              ScriptedReply::json(
                  {{u"data"_s,
                    QJsonObject{{u"damage_prices"_s, QJsonObject{{u"bris"_s, QJsonObject{{u"grand"_s, 1800}}}}}}}}));
    const QJsonObject row{{u"id"_s, 12},
                          {u"car_id"_s, 5},
                          {u"contract_number"_s, u"CT-2024-00012"_s},
                          {u"car"_s, u"Dacia Logan"_s},
                          {u"customer_name"_s, u"Karim Alami"_s},
                          {u"status"_s, u"active"_s}};
    showVehiclePhotos(home, row, u"retour"_s);
    auto* d = waitForDialog<VehiclePhotosDialog>(u"vehiclePhotosDialog"_s);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(waitUntil([&] { return d->isLoaded(); }));
    DamageDiagram* diagram = d->damageDiagram();
    EXPECT_TRUE(diagram->returnMode());
    // In return mode the departure's marks are shown but are not new damage.
    ASSERT_EQ(diagram->knownMarks().size(), 2) << "the departure's marks, in grey";
    auto* charge = d->findChild<Button*>(u"chargeDamage"_s);
    ASSERT_NE(charge, nullptr);
    EXPECT_FALSE(charge->isEnabled()) << "nothing new yet";

    diagram->kindChoice()->setCurrentIndex(diagram->kindChoice()->findData(u"bris"_s));
    diagram->sizeChoice()->setCurrentIndex(diagram->sizeChoice()->findData(u"grand"_s));
    diagram->addMark(u"avant"_s, QPointF(0.3, 0.6));
    EXPECT_EQ(d->newDamage().size(), 1);
    // The total comes from the damage_prices table for the new mark's kind and size.
    EXPECT_EQ(d->damageTotal(), 1800);
    EXPECT_TRUE(d->findChild<QLabel*>(u"newDamageList"_s)->text().contains(u"Bris, Grand — Avant"_s));
    ASSERT_TRUE(charge->isEnabled());

    // "Facturer les dégâts": the return form with the total and the reason, still changeable.
    QTest::mouseClick(charge, Qt::LeftButton);
    // The charge button opens the return form already filled with the total and the reason.
    FormDialog* form = waitForForm(root->window());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->text(u"extra_charges"_s), u"1800"_s);
    EXPECT_EQ(form->text(u"extra_reason"_s), u"Dégâts : Bris, Grand (Avant)"_s);
    // The amount stays editable; the edited 1500 is what gets queued.
    form->setText(u"extra_charges"_s, u"1500"_s);
    ASSERT_TRUE(submitForm(root->window(), form));
    ASSERT_TRUE(waitUntil([&] { return sync().items().size() == 1; }));
    const OutboxItem ret = sync().items().first();
    EXPECT_EQ(ret.kind, u"contract.return"_s);
    EXPECT_EQ(ret.body.value(u"extra_charges"_s).toString(), u"1500"_s);
    EXPECT_EQ(ret.body.value(u"extra_reason"_s).toString(), u"Dégâts : Bris, Grand (Avant)"_s);
    // _damage_charge stays out of the queued body.
    EXPECT_FALSE(ret.body.contains(u"_damage_charge"_s));

    // The return's report: the departure's marks and the new one, without photos.
    d->save();
    ASSERT_EQ(sync().items().size(), 2);
    const OutboxItem report = sync().items().last();
    EXPECT_EQ(report.kind, u"contract.photos"_s);
    EXPECT_EQ(report.body.value(u"report_type"_s).toString(), u"retour"_s);
    EXPECT_EQ(marksFromJson(report.body.value(u"damages"_s)).size(), 3);
    EXPECT_TRUE(filesOf(report.body).isEmpty());
}
