// A new contract at the counter, against the stand-in agency server in its own
// process: a car created offline, a new customer typed and completed by a scan
// while the line is up, departure photos, all queued offline; once the server
// is back they arrive in order, once each, with the real ids in place of the
// local references, and the local photo copies are gone.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "photo_files.h"
#include "contracts_road.h"
#include "road_services.h"
#include "server_process.h"
#include "services.h"
#include "test_support.h"
#include "ui/file_picker.h"
#include "ui/pages.h"
#include "ui/root.h"
#include "ui/screens/contracts/contracts_screen.h"
#include "ui/screens/contracts/new_contract_dialog.h"
#include "ui/widgets/photo_slots.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;

namespace {

// Adds a temporary folder for source pictures; photoFolder is where the program keeps its local
// photo copies under the data folder.
struct NewContractRoad : ContractsRoad {
    QTemporaryDir pictures;

    QString photoFolder() const { return dir.path() + u"/Quillmar/photos"_s; }
    // Writes a 2400 × 1800 photo under the given name in the pictures folder and returns the path
    // writePhoto gives back.
    QString picture(const QString& name) { return writePhoto(pictures.filePath(name), 2400, 1800); }
};

} // namespace

TEST_F(NewContractRoad, AContractMadeOfflineReachesTheServerOnceWithItsPhotos)
{
    // The contracts page as the shell makes it (which plugs in the dialogs), read once online.
    QuillmarApp::setHomeFactory([this](bool, QWidget* parent) -> QWidget* {
        return pages().at(int(PageId::contracts)).make(*services, parent);
    });
    root = new QuillmarApp(*services);
    root->resize(1500, 900);
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    ASSERT_TRUE(waitUntil([&] { return screen() && screen()->list()->model()->rowCount() > 0; }));
    for (const QString& path : {u"/agency/cars.php"_s, u"/agency/customers.php"_s, u"/agency/reservations.php"_s})
        await(services->repo().list(path)); // the copies a first day online leaves
    const QJsonArray before = server.appliedOps();
    // The seq of the newest logged operation, or 0 if none; only operations after it are read back
    // at the end.
    const qint64 seqBefore = before.isEmpty() ? 0 : before.last().toObject().value(u"seq"_s).toInteger();

    // Offline: a new car is queued, then the dialog opens on the kept lists with it.
    ASSERT_EQ(server.goDown().status, 200);
    // The car is queued with local reference "carref1"; the dialog offers it as "local:carref1",
    // and after the flush the contract body carries the car's real id in its place.
    services->syncService().enqueue({.kind = u"car.create"_s,
                                     .label = u"Voiture Kia Picanto"_s,
                                     .path = u"/agency/cars.php"_s,
                                     .body = {{u"brand"_s, u"Kia"_s}, {u"model"_s, u"Picanto"_s},
                                              {u"registration_number"_s, u"77123-B-6"_s}, {u"price_per_day"_s, u"280"_s}},
                                     .localRef = u"carref1"_s});
    // The queue must be idle and the session must report offline before the dialog opens.
    ASSERT_TRUE(waitUntil([&] { return !services->syncService().busy() && !services->session().online(); }));
    root->findChild<QPushButton*>(u"newContractButton"_s)->click();
    NewContractDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = root->findChild<NewContractDialog*>()) && dialog->isVisible(); }));
    ASSERT_TRUE(dialog->chooseCar(u"local:carref1"_s)) << "the car created offline is offered";
    // The price comes from the queued car's price_per_day.
    EXPECT_EQ(dialog->input(u"price"_s)->text(), u"280"_s);
    dialog->setNewCustomer(true);
    dialog->input(u"first_name"_s)->setText(u"Salma"_s);
    dialog->input(u"phone"_s)->setText(u"0661 22 33 44"_s);

    // The line comes back for a moment: the scan completes the customer.
    ASSERT_EQ(server.comeUp().status, 200);
    // Sets the fields the server answers the next scan with: four of them, the first name in
    // capitals.
    ASSERT_EQ(server.control("POST", u"/control/scan"_s,
                             {{u"fields"_s, QJsonObject{{u"first_name"_s, u"SALMA"_s},
                                                       {u"last_name"_s, u"Bennani"_s},
                                                       {u"cin"_s, u"BE482913"_s},
                                                       {u"birth_date"_s, u"1991-03-14"_s}}}})
                  .status,
              200);
    // Each answerNext supplies the files for the next file-picker request, in place of a real
    // dialog.
    ScriptedFilePicker files;
    files.answerNext({picture(u"cin.jpg"_s)});
    dialog->scan();
    ASSERT_TRUE(waitUntil([&] { return !dialog->scanMessage().isEmpty() && !dialog->isScanning(); }));
    // The typed first name keeps its form, and the other three scanned fields fill the empty
    // inputs, hence "3 champs remplis".
    EXPECT_EQ(dialog->scanMessage(), u"3 champs remplis. Vérifiez avant de créer le contrat."_s);
    EXPECT_EQ(dialog->input(u"first_name"_s)->text(), u"Salma"_s);
    EXPECT_EQ(dialog->input(u"last_name"_s)->text(), u"Bennani"_s);
    ASSERT_EQ(server.goDown().status, 200);

    // Offline again: dates, price, a first payment, three angles and two other photos.
    dialog->setStartDate(QDate(2032, 4, 10));
    dialog->setEndDate(QDate(2032, 4, 13));
    dialog->input(u"payment"_s)->setText(u"300"_s);
    dialog->input(u"km"_s)->setText(u"12000"_s);
    // Each angle slot gets its own picture; the loop waits until the slot holds it before moving
    // on, so the slots are filled in this order.
    for (const char* angle : {"avant", "arriere", "compteur"}) {
        files.answerNext({picture(QString::fromLatin1(angle) + u".jpg"_s)});
        dialog->picker()->pickSlot(QString::fromLatin1(angle));
        ASSERT_TRUE(waitUntil([&] { return !dialog->photos().slot(QString::fromLatin1(angle)).isEmpty(); }));
    }
    // Both extra photos come from one request, and the wait covers the picking itself as well as
    // the count.
    files.answerNext({picture(u"rayure.jpg"_s), picture(u"pneu.jpg"_s)});
    dialog->picker()->pickExtras();
    ASSERT_TRUE(waitUntil([&] { return dialog->photos().extras().size() == 2 && !dialog->picker()->isPicking(); }));
    ASSERT_EQ(QDir(photoFolder()).entryList(QDir::Files).size(), 5) << "the scan's copy is gone, the five photos are kept";
    dialog->create();
    // Three queued operations: the car, the contract with its new customer, and the photos report.
    ASSERT_TRUE(waitUntil([&] { return services->syncService().snapshot().size() == 3; }));
    // The draft row joins the typed first name with the scanned last name.
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonObject& r : screen()->list()->model()->rows())
            if (r.value(u"_pending"_s).toBool() && r.value(u"customer_name"_s).toString() == u"Salma Bennani"_s)
                return true;
        return false;
    })) << "the queued contract shows as a draft row";

    // The server is back: one pass sends the three operations in order.
    ASSERT_EQ(server.comeUp().status, 200);
    // Any pass already running is let finish before the explicit flush.
    waitUntil([&] { return !services->syncService().busy(); });
    awaitVoid(services->syncService().flush(), std::chrono::seconds(60));
    EXPECT_TRUE(services->store().outboxAll().isEmpty());

    QStringList paths;
    QList<QJsonObject> ops;
    // The scan request is skipped because it went to the server directly, outside the queue.
    for (const QJsonValue v : server.appliedOps(seqBefore)) {
        const QJsonObject op = v.toObject();
        if (op.value(u"path"_s).toString() == u"/agency/customer_scan_id.php"_s)
            continue; // the scan was a read, not a queued operation
        ops << op;
        paths << op.value(u"method"_s).toString() + u" "_s + op.value(u"path"_s).toString();
    }
    ASSERT_EQ(paths, (QStringList{u"POST /agency/cars.php"_s, u"POST /agency/quick_contract.php"_s,
                                  u"POST /agency/contract_damage.php"_s}))
        << "car, then customer with its contract, then photos, each once";
    // The record_id values are logged as text and converted.
    const qint64 carId = ops[0].value(u"record_id"_s).toString().toLongLong();
    const qint64 contractId = ops[1].value(u"record_id"_s).toString().toLongLong();
    const QJsonObject quickBody = QJsonDocument::fromJson(ops[1].value(u"body"_s).toString().toUtf8()).object();
    EXPECT_EQ(quickBody.value(u"car_id"_s).toInteger(), carId) << "the local reference became the car's id";
    const QJsonObject photosBody = QJsonDocument::fromJson(ops[2].value(u"body"_s).toString().toUtf8()).object();
    // The photos are sent as multipart, where fields are text, so contract_id goes through a
    // variant to become a number, e.g. "42" becomes 42.
    EXPECT_EQ(photosBody.value(u"contract_id"_s).toVariant().toLongLong(), contractId) << "multipart fields are texts";

    const QJsonObject stored = server.record(u"contracts"_s, contractId);
    EXPECT_EQ(stored.value(u"car_id"_s).toInteger(), carId);
    EXPECT_EQ(stored.value(u"km_depart"_s).toInteger(), 12000);
    const QJsonObject customer = server.record(u"customers"_s, stored.value(u"customer_id"_s).toInteger());
    EXPECT_EQ(customer.value(u"first_name"_s).toString(), u"Salma"_s) << "typed";
    EXPECT_EQ(customer.value(u"last_name"_s).toString(), u"Bennani"_s) << "read by the scan";
    EXPECT_EQ(customer.value(u"cin"_s).toString(), u"BE482913"_s);
    EXPECT_EQ(customer.value(u"birth_date"_s).toString(), u"1991-03-14"_s);

    const QJsonArray reports = server.api("GET", u"/agency/contract_damage.php?id=%1"_s.arg(contractId), server.demoToken())
                                   .json.value(u"data"_s)
                                   .toArray();
    ASSERT_EQ(reports.size(), 1);
    QStringList captions;
    for (const QJsonValue p : reports[0].toObject().value(u"photos"_s).toArray())
        captions << p.toObject().value(u"caption"_s).toString();
    // The three angles come first with their slot names as captions, then the two extras with
    // empty captions.
    EXPECT_EQ(captions, (QStringList{u"avant"_s, u"arriere"_s, u"compteur"_s, QString(), QString()})) << "in their order";
    EXPECT_EQ(reports[0].toObject().value(u"mileage"_s).toInteger(), 12000);
    // The photo folder is empty once the upload has gone through.
    EXPECT_TRUE(QDir(photoFolder()).entryList(QDir::Files).isEmpty()) << "the local photo files are gone";

    // The contracts list, read again, shows the contract under the server's number.
    services->bumpRevision();
    const QString number = stored.value(u"contract_number"_s).toString();
    ASSERT_FALSE(number.isEmpty());
    EXPECT_TRUE(waitUntil([&] {
        for (const QJsonObject& r : screen()->list()->model()->rows())
            if (r.value(u"id"_s).toInteger() == contractId)
                return r.value(u"contract_number"_s).toString() == number && !r.value(u"_pending"_s).toBool();
        return false;
    }));
}
