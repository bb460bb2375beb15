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
#include "recording_platform.h"
#include "test_support.h"
#include "ui/form_dialog.h"
#include "ui/root.h"
#include "ui/screens/caisse_screen.h"
#include "ui/screens/contracts_screen.h"
#include "ui/shell.h"
#include "ui/widgets/kpi.h"
#include "ui/widgets/text.h"

using namespace quillmar;
using namespace quillmar::test;

namespace {

QString S(const char* s)
{
    return QString::fromUtf8(s);
}

QByteArray newKey()
{
    return QUuid::createUuid().toString(QUuid::Id128).toLatin1();
}

struct RoadTest : ::testing::Test {
    ServerProcess server;
    QString token;
    QTemporaryDir dir;
    Services* services = nullptr;
    QuillmarApp* root = nullptr;
    RecordingPlatform platform{Platform::current()};

    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.errorText().toStdString();
        token = server.demoToken();
        ASSERT_FALSE(token.isEmpty());
        Platform::setCurrent(&platform);
        auto store = await(SqlStore::open(S("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"), dir.path()));
        auto session = std::make_unique<Session>(*store, DeviceInfo::make(S("m"), S("PC-AGENCE"), S("Windows 11")));
        Settings settings;
        settings.server = server.url();
        settings.dataDir = dir.path();
        services = new Services(std::move(store), std::move(session), settings);
        awaitVoid(services->session().signIn(server.demoEmail(), server.demoPassword()));
    }

    void TearDown() override
    {
        delete root;
        if (services) {
            QTest::qWait(20);
            waitUntil([&] { return !services->syncService().busy(); }, std::chrono::seconds(10));
        }
        delete services;
        QuillmarApp::setHomeFactory({});
        Shell::setProcessPage(0);
        Platform::setCurrent(nullptr);
    }

    QJsonArray list(const QString& target)
    {
        const HttpAnswer a = server.api("GET", target, token);
        EXPECT_EQ(a.status, 200) << target.toStdString() << " " << a.body.toStdString();
        return a.json.value(S("data")).toArray();
    }

    /// A new open contract on its own car, three days at 250 in a quiet
    /// year, paid down so that `rest` remains.
    qint64 contractWithRest(int index, double rest)
    {
        const QJsonArray cars = list(S("/agency/cars.php?status=available&per_page=500"));
        const QJsonArray customers = list(S("/agency/customers.php?per_page=500"));
        EXPECT_GT(cars.size(), index);
        qint64 customer = 0;
        for (const QJsonValue v : customers)
            if (!v.toObject().value(S("is_blacklisted")).toBool()) {
                customer = v.toObject().value(S("id")).toInteger();
                break;
            }
        const QString start = S("2031-0%1-10").arg(index + 1);
        const QString end = S("2031-0%1-13").arg(index + 1);
        const QJsonObject body{{S("car_id"), cars.at(index).toObject().value(S("id"))},
                               {S("customer_mode"), S("existing")},
                               {S("customer_id"), customer},
                               {S("start_date"), start},
                               {S("end_date"), end},
                               {S("custom_price_per_day"), 250},
                               {S("payment_amount"), 750 - rest}};
        const HttpAnswer a = server.api("POST", S("/agency/quick_contract.php"), token, &body, newKey());
        EXPECT_EQ(a.status, 201) << a.body.toStdString();
        return a.json.value(S("id")).toInteger();
    }

    Shell* shell() { return qobject_cast<Shell*>(root->home()); }
    ContractsScreen* contracts() { return qobject_cast<ContractsScreen*>(shell()->currentPage()); }
    CaisseScreen* caisse() { return qobject_cast<CaisseScreen*>(shell()->currentPage()); }

    QJsonObject row(qint64 id)
    {
        for (const QJsonObject& r : contracts()->list()->model()->rows())
            if (r.value(S("id")).toInteger() == id)
                return r;
        return {};
    }

    void act(qint64 id, const char* entry, const QList<std::pair<QString, QString>>& values)
    {
        for (const MenuAction& a : contracts()->menuActions(row(id)))
            if (a.label == S(entry))
                a.onTap();
        FormDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = root->findChild<FormDialog*>(S("formDialog"))) != nullptr; }));
        for (const auto& [key, value] : values)
            dialog->setText(key, value);
        dialog->submit();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(waitUntil([&] { return root->findChild<FormDialog*>(S("formDialog")) == nullptr; }));
    }
};

} // namespace

TEST_F(RoadTest, OperationsRecordedOfflineShowAtOnceAndReachTheServerOnce)
{
    const qint64 paid = contractWithRest(0, 200);
    const qint64 returned = contractWithRest(1, 750);
    const qint64 extended = contractWithRest(2, 750);
    ASSERT_TRUE(paid && returned && extended);

    // The shell on the cash register, then on the contracts (both read once online).
    Shell::setProcessPage(6);
    QuillmarApp::setHomeFactory([](bool signedIn, QWidget* parent) -> QWidget* {
        return signedIn ? new Shell(parent) : new QWidget(parent);
    });
    root = new QuillmarApp(*services);
    root->resize(1500, 900);
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    ASSERT_TRUE(waitUntil([&] { return caisse() && root->findChild<CaisseTotalsBlock*>(S("caisseTotals")); }));
    const QJsonObject summary = server.api("GET", S("/agency/caisse.php"), token).json.value(S("summary")).toObject();
    const double inBefore = summary.value(S("total_entree")).toDouble();
    const double outBefore = summary.value(S("total_sortie")).toDouble();
    shell()->selectPage(3);
    ASSERT_TRUE(waitUntil([&] { return contracts() && !row(paid).isEmpty() && !row(extended).isEmpty(); }));
    // The shell's first refresh has kept the open contracts' PDFs.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(services->pdfService().fileFor(S("contrat_%1.pdf").arg(paid))); },
                          std::chrono::seconds(20)));

    // The server goes down; the counter goes on.
    ASSERT_EQ(server.goDown().status, 200);
    const QJsonArray opsBefore = server.appliedOps();
    const qint64 seqBefore = opsBefore.isEmpty() ? 0 : opsBefore.last().toObject().value(S("seq")).toInteger();

    act(paid, "Enregistrer un paiement", {{S("amount"), S("300")}});
    ASSERT_TRUE(waitUntil([&] { return row(paid).contains(S("_queued")); }));
    EXPECT_DOUBLE_EQ(row(paid).value(S("rest")).toDouble(), 0);
    EXPECT_DOUBLE_EQ(row(paid).value(S("paid")).toDouble(), 850);
    EXPECT_EQ(row(paid).value(S("_queued")).toString(), S("Paiement en attente"));
    act(returned, "Retour du véhicule", {{S("return_date"), S("2031-02-13")}, {S("payment_now"), S("100")}});
    act(extended, "Prolonger", {{S("payment_amount"), S("50")}});
    ASSERT_TRUE(waitUntil([&] { return row(extended).contains(S("_queued")); }));
    EXPECT_EQ(row(returned).value(S("_queued")).toString(), S("Retour en attente"));
    EXPECT_DOUBLE_EQ(row(returned).value(S("rest")).toDouble(), 650);
    EXPECT_EQ(row(extended).value(S("_queued")).toString(), S("Prolongation en attente"));
    ASSERT_TRUE(waitUntil([&] { return !services->session().online(); }));
    EXPECT_EQ(services->store().outboxAll().size(), 3);

    // A server PDF opens from its copy.
    contracts()->rowButtons(row(paid)).first().onTap();
    ASSERT_TRUE(waitUntil([&] { return !platform.opened.isEmpty(); }));
    QFile copy(platform.opened.first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().startsWith("%PDF"));

    // The cash register counts the three operations already.
    shell()->selectPage(6);
    ASSERT_TRUE(waitUntil([&] { return caisse() && root->findChild<CaisseTotalsBlock*>(S("caisseTotals")); }));
    CaisseTotalsBlock* totals = root->findChild<CaisseTotalsBlock*>(S("caisseTotals"));
    EXPECT_EQ(totals->inFigure()->valueText()->text(), dh(inBefore + 450));
    EXPECT_EQ(totals->balanceFigure()->valueText()->text(), dh(inBefore + 450 - outBefore));
    int provisional = 0;
    for (const QJsonObject& r : caisse()->list()->model()->rows())
        provisional += r.value(S("_pending")).toBool();
    EXPECT_EQ(provisional, 3);

    // Back on the contracts (offline: the kept list with the queued operations).
    shell()->selectPage(3);
    ASSERT_TRUE(waitUntil([&] { return contracts() && row(paid).contains(S("_queued")); }));

    // Back up: one pass sends everything once; the rows come back from the server.
    ASSERT_EQ(server.comeUp().status, 200);
    waitUntil([&] { return !services->syncService().busy(); });
    awaitVoid(shell()->sync(), std::chrono::seconds(30));
    EXPECT_TRUE(services->store().outboxAll().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !row(paid).isEmpty() && !row(paid).contains(S("_queued")); }));
    EXPECT_DOUBLE_EQ(row(paid).value(S("paid")).toDouble(), 850);
    EXPECT_DOUBLE_EQ(row(paid).value(S("rest")).toDouble(), 0);
    EXPECT_FALSE(row(returned).contains(S("_queued")));
    EXPECT_EQ(row(returned).value(S("status")).toString(), S("terminee"));
    EXPECT_FALSE(row(extended).contains(S("_queued")));
    EXPECT_TRUE(row(extended).value(S("effective_end")).toString().startsWith(S("2031-03-14")));

    QStringList paths;
    for (const QJsonValue v : server.appliedOps(seqBefore))
        paths << v.toObject().value(S("method")).toString() + S(" ") + v.toObject().value(S("path")).toString();
    EXPECT_EQ(paths, (QStringList{S("POST /agency/payments.php"), S("POST /agency/contract_return.php?id=%1").arg(returned),
                                  S("POST /agency/contract_extend.php?id=%1").arg(extended)}));
    int queuedPayments = 0;
    qint64 paymentId = 0;
    for (const QJsonValue v : list(S("/agency/payments.php?contract_id=%1").arg(paid)))
        if (v.toObject().value(S("amount")).toDouble() == 300) {
            ++queuedPayments;
            paymentId = v.toObject().value(S("id")).toInteger();
        }
    EXPECT_EQ(queuedPayments, 1);
    int movements = 0;
    for (const QJsonValue v : list(S("/agency/caisse.php?per_page=500")))
        movements += v.toObject().value(S("payment_id")).toInteger() == paymentId;
    EXPECT_EQ(movements, 1);

    // The cash register shows the server's own movements and totals.
    shell()->selectPage(6);
    ASSERT_TRUE(waitUntil([&] {
        auto* t = root->findChild<CaisseTotalsBlock*>(S("caisseTotals"));
        return caisse() && t && t->inFigure()->valueText()->text() == dh(inBefore + 450);
    }));
    for (const QJsonObject& r : caisse()->list()->model()->rows())
        EXPECT_FALSE(r.value(S("_pending")).toBool());
}
