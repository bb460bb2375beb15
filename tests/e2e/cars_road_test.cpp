// The fleet without a connection, against the stand-in agency server in its
// own process: a car added offline, a contract queued on it and a maintenance
// round trip reach the server once each, in order, the contract naming the
// new car's real id; the refusals the server gives for good are set aside
// with their message.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTest>
#include <QUuid>

#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "recording_platform.h"
#include "road_services.h"
#include "server_process.h"
#include "services.h"
#include "test_support.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/root.h"
#include "ui/screens/cars/cars_screen.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;

namespace {

// Each test gets its own server process, a signed-in Services in a temporary directory, and a
// RecordingPlatform installed as the current platform for its duration.
struct CarsRoadTest : ::testing::Test {
    ServerProcess server;
    QString token;
    QTemporaryDir dir;
    Services* services = nullptr;
    QuillmarApp* root = nullptr;
    CarsScreen* screen = nullptr;
    // Built from the platform current before SetUp replaces it.
    RecordingPlatform platform{Platform::current()};

    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.errorText().toStdString();
        token = server.demoToken();
        Platform::setCurrent(&platform);
        services = signedInServices(server, dir.path());
    }

    void TearDown() override
    {
        // The window goes first because CarsScreen was built over services.
        delete root;
        endServices(services);
        QuillmarApp::setHomeFactory({});
        // Clears the platform pointer so that no later code uses this fixture's recording platform
        // after it is destroyed.
        Platform::setCurrent(nullptr);
    }

    SyncService& sync() { return services->syncService(); }

    QJsonArray list(const QString& target)
    {
        const HttpAnswer a = server.api("GET", target, token);
        EXPECT_EQ(a.status, 200) << target.toStdString();
        return a.json.value(u"data"_s).toArray();
    }

    qint64 lastSeq()
    {
        const QJsonArray ops = server.appliedOps();
        // Zero when the server has applied nothing yet.
        return ops.isEmpty() ? 0 : ops.last().toObject().value(u"seq"_s).toInteger();
    }

    void showCars()
    {
        // The factory ignores the signed-in flag and records the screen it builds, so `screen` is
        // set as soon as QuillmarApp creates its home.
        QuillmarApp::setHomeFactory([this](bool, QWidget* parent) -> QWidget* { return screen = new CarsScreen(*services, parent); });
        root = new QuillmarApp(*services);
        root->resize(1400, 900);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
        ASSERT_TRUE(waitUntil([&] { return screen && screen->list()->model()->rowCount() > 0; }));
    }

    QJsonObject row(qint64 id)
    {
        for (const QJsonObject& r : screen->list()->model()->rows())
            if (r.value(u"id"_s).toInteger() == id)
                return r;
        return {};
    }

    void tap(qint64 id, const char* entry)
    {
        // Runs the first entry whose label matches exactly and records a failure when there is
        // none.
        for (const MenuAction& a : screen->menuActions(row(id)))
            if (a.label == QString::fromUtf8(entry)) {
                a.onTap();
                return;
            }
        ADD_FAILURE() << "no menu entry " << entry;
    }

    /// Sends until the queue holds nothing pending any more.
    void flushAll()
    {
        waitUntil([&] { return !sync().busy(); });
        // One flush can leave items pending, so it repeats up to five times; items needing
        // resolution do not count as pending, and if items are still pending afterwards it returns
        // quietly and the caller's checks fail.
        for (int pass = 0; pass < 5; ++pass) {
            awaitVoid(sync().flush(), std::chrono::seconds(30));
            bool pending = false;
            for (const OutboxItem& i : services->store().outboxAll())
                pending |= i.status == OutboxStatus::pending;
            if (!pending)
                return;
        }
    }
};

} // namespace

TEST_F(CarsRoadTest, ACarAddedOfflineCarriesAQueuedContractAndTheMaintenanceRoundTripReachesTheServerOnce)
{
    showCars();
    qint64 available = 0;
    // The last available car in list order is the one sent to maintenance and back.
    for (const QJsonObject& r : screen->list()->model()->rows())
        if (r.value(u"status"_s).toString() == QLatin1String("available"))
            available = r.value(u"id"_s).toInteger();
    ASSERT_NE(available, 0);
    qint64 customer = 0;
    // The first customer not blacklisted; it stays 0 if there is none.
    for (const QJsonValue v : list(u"/agency/customers.php?per_page=500"_s))
        if (!v.toObject().value(u"is_blacklisted"_s).toBool()) {
            customer = v.toObject().value(u"id"_s).toInteger();
            break;
        }

    ASSERT_EQ(server.goDown().status, 200);
    // Taken after the server goes down, so every later operation must come from the offline queue.
    const qint64 seqBefore = lastSeq();

    // A new car, through the screen's form.
    launch(screen, CarsScreen::add(screen));
    FormDialog* form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = root->findChild<FormDialog*>(u"formDialog"_s)) != nullptr; }));
    form->setText(u"brand"_s, u"Dacia"_s);
    form->setText(u"model"_s, u"Jogger"_s);
    form->setText(u"registration_number"_s, u"81234-W-6"_s);
    form->setText(u"price_per_day"_s, u"390"_s);
    form->setText(u"fuel_type"_s, u"hybride"_s);
    form->submit();
    ASSERT_TRUE(waitUntil([&] { return !sync().snapshot().isEmpty(); }));
    // The form's operation is first in the queue; its local reference names the car before the
    // server gives it an id.
    const QString ref = *sync().snapshot().first().localRef;
    ASSERT_TRUE(waitUntil([&] { return screen->list()->model()->rows().first().value(u"_pending"_s).toBool(); }));

    // A contract on it, queued while its id is still to come.
    sync().enqueue({.kind = u"contract.quick"_s,
                    .label = u"Contrat Dacia Jogger"_s,
                    .path = u"/agency/quick_contract.php"_s,
                    .body = {{u"car_id"_s, u"local:"_s + ref}, {u"customer_mode"_s, u"existing"_s},
                             {u"customer_id"_s, customer}, {u"start_date"_s, u"2031-05-10"_s},
                             {u"end_date"_s, u"2031-05-13"_s}, {u"custom_price_per_day"_s, u"390"_s}}});

    // Another car into maintenance and back, from its menu.
    tap(available, "Mettre en maintenance");
    // The row shows the queued status at once, with a label telling that it waits.
    ASSERT_TRUE(waitUntil([&] { return row(available).value(u"_status"_s).toString() == u"maintenance"_s; }));
    EXPECT_EQ(row(available).value(u"_queued"_s).toString(), u"Maintenance en attente"_s);
    tap(available, "Remettre disponible");
    // Four queued: the car, the contract and two status changes.
    ASSERT_TRUE(waitUntil([&] { return sync().snapshot().size() == 4; }));
    ASSERT_TRUE(waitUntil([&] { return !services->session().online(); }));
    // Nothing reached the server while it was down.
    EXPECT_EQ(lastSeq(), seqBefore);

    ASSERT_EQ(server.comeUp().status, 200);
    flushAll();
    EXPECT_TRUE(services->store().outboxAll().isEmpty());

    const QJsonArray ops = server.appliedOps(seqBefore);
    QStringList paths;
    for (const QJsonValue v : ops)
        paths << v.toObject().value(u"method"_s).toString() + u" "_s + v.toObject().value(u"path"_s).toString();
    EXPECT_EQ(paths, (QStringList{u"POST /agency/cars.php"_s, u"POST /agency/quick_contract.php"_s,
                                  u"PATCH /agency/car_status.php?id=%1"_s.arg(available),
                                  u"PATCH /agency/car_status.php?id=%1"_s.arg(available)}));
    ASSERT_EQ(ops.size(), 4);
    // The created car's id as recorded by the server, compared as text with the contract's car_id.
    const QString carId = ops.at(0).toObject().value(u"record_id"_s).toString();
    const QJsonObject contract =
        server.record(u"contracts"_s, ops.at(1).toObject().value(u"record_id"_s).toString().toLongLong());
    EXPECT_EQ(QString::number(contract.value(u"car_id"_s).toInteger()), carId);
    const QJsonObject newCar = server.record(u"cars"_s, carId.toLongLong());
    EXPECT_EQ(newCar.value(u"registration_number"_s).toString(), u"81234-W-6"_s);
    EXPECT_EQ(newCar.value(u"fuel_type"_s).toString(), u"hybride"_s);
    // After the round trip the car is available on the server again.
    EXPECT_EQ(server.record(u"cars"_s, available).value(u"status"_s).toString(), u"available"_s);
    QSet<QString> keys;
    for (const QJsonValue v : ops)
        keys.insert(v.toObject().value(u"idem_key"_s).toString());
    // Four distinct keys: each operation carried its own key, so none was taken for a replay of
    // another.
    EXPECT_EQ(keys.size(), 4);
}

TEST_F(CarsRoadTest, RefusalsForGoodAreSetAsideWithTheServersMessage)
{
    const QJsonArray rented = list(u"/agency/cars.php?status=rented&per_page=500"_s);
    ASSERT_FALSE(rented.isEmpty());
    // A rented car whose status change the server should refuse, and an available one to delete
    // twice.
    const qint64 busy = rented.first().toObject().value(u"id"_s).toInteger();
    const QJsonArray available = list(u"/agency/cars.php?status=available&per_page=500"_s);
    ASSERT_FALSE(available.isEmpty());
    const qint64 spare = available.last().toObject().value(u"id"_s).toInteger();

    ASSERT_EQ(server.goDown().status, 200);
    const auto status = [&](qint64 id) {
        // Operations are built directly and enqueued, bypassing the screen.
        return Operation{.kind = u"car.status"_s, .label = u"maintenance"_s, .method = u"PATCH"_s,
                         .path = u"/agency/car_status.php?id=%1"_s.arg(id), .body = {{u"status"_s, u"maintenance"_s}}};
    };
    const auto remove = [&](qint64 id) {
        return Operation{.kind = u"car.delete"_s, .label = u"Suppression"_s, .method = u"DELETE"_s,
                         .path = u"/agency/cars.php?id=%1"_s.arg(id)};
    };
    sync().enqueue(status(busy));
    sync().enqueue(remove(spare));
    sync().enqueue(remove(spare));
    ASSERT_EQ(server.comeUp().status, 200);
    flushAll();

    const QList<OutboxItem> left = services->store().outboxAll();
    // The first delete succeeded and left the queue; the refused status change and the second
    // delete remain.
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].kind, u"car.status"_s);
    EXPECT_EQ(left[0].status, OutboxStatus::needsResolution);
    // The server's refusal message is kept with the item.
    EXPECT_EQ(left[0].error.value_or(QString()), u"Cette voiture est en location : enregistrez d'abord son retour."_s);
    EXPECT_EQ(left[1].kind, u"car.delete"_s);
    EXPECT_EQ(left[1].status, OutboxStatus::needsResolution);
    EXPECT_FALSE(left[1].error.value_or(QString()).isEmpty());
    // The refused change left the rented car as it was, while the spare car was deleted by the
    // first delete alone.
    EXPECT_EQ(server.record(u"cars"_s, busy).value(u"status"_s).toString(), u"rented"_s);
    EXPECT_EQ(server.record(u"cars"_s, spare).value(u"deleted"_s).toInteger(), 1);
}
