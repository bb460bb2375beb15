// A day at the counter without a connection, against the stand-in agency
// server in its own process: a customer put on the blacklist, two salary
// payments, two exits of one stock item and a contract without photos at half
// a tank, all queued while the server is down and each shown at once where it
// matters; once the server is back each is applied once, in order, and the
// contract leaves with half a tank.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>

#include "core/repo.h"
#include "road_env.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/screens/admin/admin_rows.h"
#include "ui/screens/management/management_rows.h"
#include "ui/screens/contracts/new_contract_dialog.h"
#include "ui/screens/customers/customers_screen.h"
#include "ui/screens/list/data_list.h"
#include "ui/screens/management/management_screen.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;

namespace {

struct OfflineRoad : RoadEnv {
    CustomersScreen* customers = nullptr;

    QJsonArray list(const QString& target)
    {
        const HttpAnswer a = server.api("GET", target, token);
        EXPECT_EQ(a.status, 200) << a.body.toStdString();
        return a.json.value(u"data"_s).toArray();
    }

    FormDialog* form()
    {
        FormDialog* dialog = nullptr;
        EXPECT_TRUE(
            waitUntil([&] { return (dialog = root->findChild<FormDialog*>(u"formDialog"_s)) && dialog->isVisible(); }));
        return dialog;
    }

    /// Fills and submits the form the action opens, then waits for its operation.
    void answer(std::initializer_list<std::pair<const char*, QString>> values)
    {
        const qsizetype before = services->syncService().snapshot().size();
        FormDialog* dialog = form();
        ASSERT_NE(dialog, nullptr);
        for (const auto& [key, value] : values)
            dialog->setText(QString::fromLatin1(key), value);
        dialog->submit();
        ASSERT_TRUE(waitUntil([&] { return services->syncService().snapshot().size() == before + 1; }));
        ASSERT_TRUE(waitUntil([&] { return !root->findChild<FormDialog*>(u"formDialog"_s); }));
    }

    QJsonObject customerRow(qint64 id)
    {
        for (const QJsonObject& r : customers->list()->model()->rows())
            if (r.value(u"id"_s).toInteger() == id)
                return r;
        return {};
    }
};

} // namespace

TEST_F(OfflineRoad, WhatIsQueuedOfflineShowsAtOnceAndReachesTheServerOnceInOrder)
{
    // What a first day online leaves: the lists and their copies.
    QList<QJsonObject> clean;
    for (const QJsonValue v : list(u"/agency/customers.php"_s))
        if (!v.toObject().value(u"is_blacklisted"_s).toBool())
            clean << v.toObject();
    ASSERT_GE(clean.size(), 2);
    const QJsonObject listed = clean[0];
    const QJsonObject renter = clean[1];
    const QJsonObject member = list(u"/agency/salaries.php"_s).first().toObject();
    QJsonObject item;
    for (const QJsonValue v : list(u"/agency/stock.php"_s))
        if (v.toObject().value(u"quantity"_s).toInteger() >= 2)
            item = v.toObject();
    ASSERT_FALSE(item.isEmpty());
    QJsonObject car;
    for (const QJsonValue v : list(u"/agency/cars.php"_s))
        if (v.toObject().value(u"status"_s).toString() == u"available"_s)
            car = v.toObject();
    ASSERT_FALSE(car.isEmpty());
    for (const QString& path :
         {u"/agency/cars.php"_s, u"/agency/reservations.php"_s, u"/agency/salaries.php"_s, u"/agency/stock.php"_s})
        await(services->repo().list(path));

    QuillmarApp::setHomeFactory(
        [this](bool, QWidget* parent) -> QWidget* { return customers = new CustomersScreen(*services, parent); });
    root = new QuillmarApp(*services);
    root->resize(1500, 900);
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    ASSERT_TRUE(waitUntil([&] { return !customerRow(listed.value(u"id"_s).toInteger()).isEmpty(); }));
    const QJsonArray before = server.appliedOps();
    const qint64 seqBefore = before.isEmpty() ? 0 : before.last().toObject().value(u"seq"_s).toInteger();

    ASSERT_EQ(server.goDown().status, 200);
    services->session().markOnline(false);

    // The blacklist: the row says so at once, with the waiting mark, and offers its removal only.
    launch(customers, blacklistCustomer(customers, customerRow(listed.value(u"id"_s).toInteger())));
    answer({{"reason", u"Chèque sans provision"_s}});
    ASSERT_TRUE(waitUntil([&] { return customerRow(listed.value(u"id"_s).toInteger()).value(u"_queued"_s).toBool(); }));
    const QJsonObject shownListed = customerRow(listed.value(u"id"_s).toInteger());
    EXPECT_EQ(shownListed.value(u"is_blacklisted"_s), QJsonValue(true));
    QStringList menu;
    for (const MenuAction& a : customerMenu(customers, shownListed))
        menu << a.label;
    EXPECT_TRUE(menu.contains(u"Retirer de la liste noire"_s));
    EXPECT_FALSE(menu.contains(u"Liste noire"_s)) << "not a second time";

    // Two payments of one salary: the second stays possible.
    launch(customers, paySalary(customers, member));
    answer({{"montant", u"1000"_s}});
    launch(customers, paySalary(customers, member));
    answer({{"montant", u"1500"_s}});

    // Two exits of one item, one after the other.
    for (int i = 0; i < 2; ++i) {
        launch(customers, stockMovement(customers, item));
        answer({{"type", u"sortie"_s}, {"quantity", u"1"_s}, {"reason", u"Atelier"_s}});
    }
    const QList<QJsonObject> stock = withQueuedMovements({item}, services->syncService().snapshot());
    EXPECT_EQ(stock[0].value(u"quantity"_s).toInteger(), item.value(u"quantity"_s).toInteger() - 2);

    // The new contract dialog warns about the customer blacklisted here; the contract goes to another.
    launch(customers, showNewContractDialog(customers));
    NewContractDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = root->findChild<NewContractDialog*>()) && dialog->isVisible(); }));
    ASSERT_TRUE(dialog->chooseCar(QString::number(car.value(u"id"_s).toInteger())));
    ASSERT_TRUE(dialog->chooseCustomer(QString::number(listed.value(u"id"_s).toInteger())));
    auto* warning = dialog->findChild<QLabel*>(u"blacklistNotice"_s);
    EXPECT_TRUE(warning->isVisible());
    EXPECT_TRUE(warning->text().contains(u"en attente d'envoi"_s)) << warning->text().toStdString();
    ASSERT_TRUE(dialog->chooseCustomer(QString::number(renter.value(u"id"_s).toInteger())));
    EXPECT_FALSE(warning->isVisible());
    dialog->setStartDate(QDate(2033, 5, 10));
    dialog->setEndDate(QDate(2033, 5, 13));
    dialog->fuel()->setCurrentIndex(dialog->fuel()->findData(u"1/2"_s));
    dialog->create();
    ASSERT_TRUE(waitUntil([&] { return services->syncService().snapshot().size() == 6; }));

    // The server is back: one pass sends the six operations in order, once each.
    ASSERT_EQ(server.comeUp().status, 200);
    waitUntil([&] { return !services->syncService().busy(); });
    awaitVoid(services->syncService().flush(), std::chrono::seconds(60));
    EXPECT_TRUE(services->store().outboxAll().isEmpty());
    QStringList applied;
    QList<QJsonObject> ops;
    for (const QJsonValue v : server.appliedOps(seqBefore)) {
        ops << v.toObject();
        applied << v.toObject().value(u"method"_s).toString() + u" "_s + v.toObject().value(u"path"_s).toString();
    }
    const qint64 listedId = listed.value(u"id"_s).toInteger();
    EXPECT_EQ(applied,
              (QStringList{u"POST /agency/customer_blacklist.php?id=%1&action=blacklist"_s.arg(listedId),
                           u"POST /agency/salaries.php"_s, u"POST /agency/salaries.php"_s,
                           u"POST /agency/stock.php?action=movement"_s, u"POST /agency/stock.php?action=movement"_s,
                           u"POST /agency/quick_contract.php"_s}));
    ASSERT_EQ(ops.size(), 6);
    EXPECT_EQ(
        QJsonDocument::fromJson(ops[1].value(u"body"_s).toString().toUtf8()).object().value(u"montant"_s).toString(),
        u"1000"_s);
    EXPECT_EQ(
        QJsonDocument::fromJson(ops[2].value(u"body"_s).toString().toUtf8()).object().value(u"montant"_s).toString(),
        u"1500"_s);

    EXPECT_EQ(server.record(u"customers"_s, listedId).value(u"is_blacklisted"_s).toInteger(), 1);
    qint64 left = -1;
    for (const QJsonValue v : list(u"/agency/stock.php"_s))
        if (v.toObject().value(u"id"_s).toInteger() == item.value(u"id"_s).toInteger())
            left = v.toObject().value(u"quantity"_s).toInteger();
    EXPECT_EQ(left, item.value(u"quantity"_s).toInteger() - 2) << "two exits, once each";
    const qint64 contractId = ops[5].value(u"record_id"_s).toString().toLongLong();
    const QJsonObject contract = server.record(u"contracts"_s, contractId);
    EXPECT_EQ(contract.value(u"customer_id"_s).toInteger(), renter.value(u"id"_s).toInteger());
    EXPECT_EQ(contract.value(u"fuel_depart"_s).toString(), u"1/2"_s) << "half a tank, without photos";
}
