// A day at the counter without a connection, against the stand-in agency
// server in its own process: payments, a return and an extension recorded
// while the server is down are shown at once on the contract rows and in the
// cash register, and reach the server exactly once when it is back.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QTest>
#include <QUuid>

#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "i18n.h"
#include "server_process.h"
#include "services.h"
#include "road_env.h"
#include "test_support.h"
#include "ui/form_dialog.h"
#include "ui/pages.h"
#include "ui/root.h"
#include "ui/screens/cash/cash_register_screen.h"
#include "ui/screens/contracts/contracts_screen.h"
#include "ui/shell.h"
#include "ui/widgets/kpi.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;

namespace {

// Builds a 128-bit UUID as plain hex text without braces or dashes. It is passed as the last
// argument of each quick-contract POST, so every contract the test creates carries its own key.
QByteArray newKey()
{
    return QUuid::createUuid().toString(QUuid::Id128).toLatin1();
}

// Adds helpers on top of RoadEnv, using the server, token, shell, root, services and platform that
// this fixture inherits from it.
struct RoadTest : RoadEnv {
    // Sends a GET with the fixture's token and flags any non-200 answer, printing the target and
    // body. It still returns the answer's "data" array, which is empty when that field is missing.
    QJsonArray list(const QString& target)
    {
        const HttpAnswer a = server.api("GET", target, token);
        EXPECT_EQ(a.status, 200) << target.toStdString() << " " << a.body.toStdString();
        return a.json.value(u"data"_s).toArray();
    }

    /// A new open contract on its own car, three days at 250 in a quiet
    /// year, paid down so that `rest` remains.
    qint64 contractWithRest(int index, double rest)
    {
        // With per_page=500 the demo cars and customers come back in one page, and `index` then
        // picks a different available car for each contract.
        const QJsonArray cars = list(u"/agency/cars.php?status=available&per_page=500"_s);
        const QJsonArray customers = list(u"/agency/customers.php?per_page=500"_s);
        EXPECT_GT(cars.size(), index);
        // Stays 0 when every customer is blacklisted, since the loop takes the first one that is
        // not.
        qint64 customer = 0;
        for (const QJsonValue v : customers)
            if (!v.toObject().value(u"is_blacklisted"_s).toBool()) {
                customer = v.toObject().value(u"id"_s).toInteger();
                break;
            }
        // The month is index + 1 after a literal 0, so index 0, 1 and 2 give months 01, 02 and 03,
        // each from day 10 to day 13. The contracts never overlap, and the month has two digits
        // only for index 0 to 8.
        const QString start = u"2031-0%1-10"_s.arg(index + 1);
        const QString end = u"2031-0%1-13"_s.arg(index + 1);
        // Three days at 250 cost 750, and paying 750 - rest leaves `rest` open. For example, rest
        // 200 pays 550, and rest 750 pays nothing.
        const QJsonObject body{{u"car_id"_s, cars.at(index).toObject().value(u"id"_s)},
                               {u"customer_mode"_s, u"existing"_s},
                               {u"customer_id"_s, customer},
                               {u"start_date"_s, start},
                               {u"end_date"_s, end},
                               {u"custom_price_per_day"_s, 250},
                               {u"payment_amount"_s, 750 - rest}};
        const HttpAnswer a = server.api("POST", u"/agency/quick_contract.php"_s, token, &body, newKey());
        EXPECT_EQ(a.status, 201) << a.body.toStdString();
        // Yields 0 when the answer carries no id; the test's ASSERT on all three ids catches that.
        return a.json.value(u"id"_s).toInteger();
    }

    // Both helpers return null while another screen type is current, which is what lets the
    // waitUntil lambdas poll them safely during page switches.
    ContractsScreen* contracts() { return qobject_cast<ContractsScreen*>(shell()->currentPage()); }
    CashRegisterScreen* caisse() { return qobject_cast<CashRegisterScreen*>(shell()->currentPage()); }

    // Scans the contracts list model for the id and returns an empty object when the row is not
    // shown. isEmpty() and contains() on the result therefore double as presence checks.
    QJsonObject row(qint64 id)
    {
        for (const QJsonObject& r : contracts()->list()->model()->rows())
            if (r.value(u"id"_s).toInteger() == id)
                return r;
        return {};
    }

    // Runs every menu action whose label equals `entry`, converted from UTF-8 so accented labels
    // match. It then waits for the form dialog, fills the fields by key, submits, and waits until
    // the dialog is gone.
    void act(qint64 id, const char* entry, const QList<std::pair<QString, QString>>& values)
    {
        for (const MenuAction& a : contracts()->menuActions(row(id)))
            if (a.label == QString::fromUtf8(entry))
                a.onTap();
        FormDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = root->findChild<FormDialog*>(u"formDialog"_s)) != nullptr; }));
        for (const auto& [key, value] : values)
            dialog->setText(key, value);
        dialog->submit();
        // Flushes deferred deletions so a dialog closed with deleteLater is really removed before
        // the findChild poll looks for it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(waitUntil([&] { return root->findChild<FormDialog*>(u"formDialog"_s) == nullptr; }));
    }
};

} // namespace

TEST_F(RoadTest, OperationsRecordedOfflineShowAtOnceAndReachTheServerOnce)
{
    // `paid` has 200 open out of 750, while `returned` and `extended` are unpaid with 750 open.
    const qint64 paid = contractWithRest(0, 200);
    const qint64 returned = contractWithRest(1, 750);
    const qint64 extended = contractWithRest(2, 750);
    ASSERT_TRUE(paid && returned && extended);

    // The shell on the cash register, then on the contracts (both read once online).
    showShell(pageIndex(PageId::cashRegister));
    ASSERT_TRUE(waitUntil([&] { return caisse() && root->findChild<CashTotalsBlock*>(u"cashTotals"_s); }));
    // Takes the totals straight from the server before any offline operation, as the baseline for
    // the figures the screen must show later.
    const QJsonObject summary = server.api("GET", u"/agency/caisse.php"_s, token).json.value(u"summary"_s).toObject();
    const double inBefore = summary.value(u"total_entree"_s).toDouble();
    const double outBefore = summary.value(u"total_sortie"_s).toDouble();
    shell()->selectPage(pageIndex(PageId::contracts));
    ASSERT_TRUE(waitUntil([&] { return contracts() && !row(paid).isEmpty() && !row(extended).isEmpty(); }));
    // The shell's first refresh has kept the open contracts' PDFs.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(services->pdfService().fileFor(u"contrat_%1.pdf"_s.arg(paid))); },
                          std::chrono::seconds(20)));

    // The server goes down; the counter goes on.
    ASSERT_EQ(server.goDown().status, 200);
    // The last seq applied before the outage, or 0 if none. appliedOps(seqBefore) later lists only
    // what the offline operations produced.
    const QJsonArray opsBefore = server.appliedOps();
    const qint64 seqBefore = opsBefore.isEmpty() ? 0 : opsBefore.last().toObject().value(u"seq"_s).toInteger();

    // Paying 300 against a rest of 200 must show paid 850 (550 + 300) and rest 0, not -100.
    act(paid, "Enregistrer un paiement", {{u"amount"_s, u"300"_s}});
    ASSERT_TRUE(waitUntil([&] { return row(paid).contains(u"_queued"_s); }));
    EXPECT_DOUBLE_EQ(row(paid).value(u"rest"_s).toDouble(), 0);
    EXPECT_DOUBLE_EQ(row(paid).value(u"paid"_s).toDouble(), 850);
    EXPECT_EQ(row(paid).value(u"_queued"_s).toString(), u"Paiement en attente"_s);
    // The return pays 100 of the 750 owed, which leaves the rest of 650 checked below.
    act(returned, "Retour du véhicule", {{u"return_date"_s, u"2031-02-13"_s}, {u"payment_now"_s, u"100"_s}});
    act(extended, "Prolonger", {{u"payment_amount"_s, u"50"_s}});
    ASSERT_TRUE(waitUntil([&] { return row(extended).contains(u"_queued"_s); }));
    EXPECT_EQ(row(returned).value(u"_queued"_s).toString(), u"Retour en attente"_s);
    EXPECT_DOUBLE_EQ(row(returned).value(u"rest"_s).toDouble(), 650);
    EXPECT_EQ(row(extended).value(u"_queued"_s).toString(), u"Prolongation en attente"_s);
    ASSERT_TRUE(waitUntil([&] { return !services->session().online(); }));
    // One outbox item per operation recorded while the server was down.
    EXPECT_EQ(services->store().outboxAll().size(), 3);

    // A server PDF opens from its copy.
    contracts()->rowButtons(row(paid)).first().onTap();
    ASSERT_TRUE(waitUntil([&] { return !platform.opened.isEmpty(); }));
    QFile copy(platform.opened.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().startsWith("%PDF"));

    // The cash register counts the three operations already.
    shell()->selectPage(pageIndex(PageId::cashRegister));
    ASSERT_TRUE(waitUntil([&] { return caisse() && root->findChild<CashTotalsBlock*>(u"cashTotals"_s); }));
    CashTotalsBlock* totals = root->findChild<CashTotalsBlock*>(u"cashTotals"_s);
    // 450 is the cash taken in offline: 300 + 100 + 50. The out total does not move, so the
    // balance rises by the same 450.
    EXPECT_EQ(totals->inFigure()->valueText()->text(), dh(inBefore + 450));
    EXPECT_EQ(totals->balanceFigure()->valueText()->text(), dh(inBefore + 450 - outBefore));
    int provisional = 0;
    // Each queued operation adds one provisional row flagged _pending; adding the bool counts it
    // as 0 or 1.
    for (const QJsonObject& r : caisse()->list()->model()->rows())
        provisional += r.value(u"_pending"_s).toBool();
    EXPECT_EQ(provisional, 3);

    // Back on the contracts (offline: the kept list with the queued operations).
    shell()->selectPage(pageIndex(PageId::contracts));
    ASSERT_TRUE(waitUntil([&] { return contracts() && row(paid).contains(u"_queued"_s); }));

    // Back up: one pass sends everything once; the rows come back from the server.
    ASSERT_EQ(server.comeUp().status, 200);
    // Lets any sync pass already running end before the shell's own pass starts; this wait's
    // result is ignored.
    waitUntil([&] { return !services->syncService().busy(); });
    awaitVoid(shell()->sync(), std::chrono::seconds(30));
    EXPECT_TRUE(services->store().outboxAll().isEmpty());
    // Rows reloaded from the server lose _queued, and their figures must equal the local
    // projection shown offline.
    ASSERT_TRUE(waitUntil([&] { return !row(paid).isEmpty() && !row(paid).contains(u"_queued"_s); }));
    EXPECT_DOUBLE_EQ(row(paid).value(u"paid"_s).toDouble(), 850);
    EXPECT_DOUBLE_EQ(row(paid).value(u"rest"_s).toDouble(), 0);
    EXPECT_FALSE(row(returned).contains(u"_queued"_s));
    EXPECT_EQ(row(returned).value(u"status"_s).toString(), u"terminee"_s);
    EXPECT_FALSE(row(extended).contains(u"_queued"_s));
    EXPECT_TRUE(row(extended).value(u"effective_end"_s).toString().startsWith(u"2031-03-14"_s));

    QStringList paths;
    // Exactly these three paths, in queue order, show that each operation was applied once and in
    // the order it was recorded.
    for (const QJsonValue v : server.appliedOps(seqBefore))
        paths << v.toObject().value(u"method"_s).toString() + u" "_s + v.toObject().value(u"path"_s).toString();
    EXPECT_EQ(paths, (QStringList{u"POST /agency/payments.php"_s, u"POST /agency/contract_return.php?id=%1"_s.arg(returned),
                                  u"POST /agency/contract_extend.php?id=%1"_s.arg(extended)}));
    int queuedPayments = 0;
    qint64 paymentId = 0;
    // A single 300 payment on the contract shows that no retry created a duplicate. Its id then
    // has to match exactly one cash movement.
    for (const QJsonValue v : list(u"/agency/payments.php?contract_id=%1"_s.arg(paid)))
        if (v.toObject().value(u"amount"_s).toDouble() == 300) {
            ++queuedPayments;
            paymentId = v.toObject().value(u"id"_s).toInteger();
        }
    EXPECT_EQ(queuedPayments, 1);
    int movements = 0;
    for (const QJsonValue v : list(u"/agency/caisse.php?per_page=500"_s))
        movements += v.toObject().value(u"payment_id"_s).toInteger() == paymentId;
    EXPECT_EQ(movements, 1);

    // The cash register shows the server's own movements and totals.
    shell()->selectPage(pageIndex(PageId::cashRegister));
    // Waits until the cash register shows the server's totals, which must carry the same +450.
    ASSERT_TRUE(waitUntil([&] {
        auto* t = root->findChild<CashTotalsBlock*>(u"cashTotals"_s);
        return caisse() && t && t->inFigure()->valueText()->text() == dh(inBefore + 450);
    }));
    for (const QJsonObject& r : caisse()->list()->model()->rows())
        EXPECT_FALSE(r.value(u"_pending"_s).toBool());
}
