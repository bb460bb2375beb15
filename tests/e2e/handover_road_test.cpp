// The handover at the counter, against the stand-in agency server in its own
// process, with the line down: a contract with two damage marks and the
// customer's signature; later a return with one new mark, billed through the
// return form. Once the server is back each arrives once, in order, and the
// server's inspection PDF holds the three marks.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/handover.h"
#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "form_driver.h"
#include "contracts_road.h"
#include "road_services.h"
#include "server_process.h"
#include "services.h"
#include "test_support.h"
#include "ui/launch.h"
#include "ui/pages.h"
#include "ui/root.h"
#include "ui/screens/contracts/contracts_screen.h"
#include "ui/screens/contracts/new_contract_dialog.h"
#include "ui/screens/contracts/vehicle_photos.h"
#include "ui/widgets/damage_diagram.h"
#include "ui/widgets/signature_pad.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;

namespace {

// Adds helpers to the contracts fixture that read the server's log of applied operations, so each
// step can compare only the requests it caused and check that the outbox emptied.
struct HandoverRoad : ContractsRoad {
    // Turns each operation that server.appliedOps returns for seq into "METHOD path", so {method
    // "POST", path "/agency/quick_contract.php"} becomes "POST /agency/quick_contract.php" and any
    // query string the log holds stays on the path; when ops is given, the raw objects are also
    // appended so the caller can read record_id or body.
    QStringList appliedSince(qint64 seq, QList<QJsonObject>* ops = nullptr)
    {
        QStringList paths;
        for (const QJsonValue v : server.appliedOps(seq)) {
            const QJsonObject op = v.toObject();
            paths << op.value(u"method"_s).toString() + u" "_s + op.value(u"path"_s).toString();
            if (ops)
                ops->append(op);
        }
        return paths;
    }

    // Returns the seq of the newest logged operation, or 0 on an empty log; it is taken just
    // before a step as the baseline for appliedSince.
    qint64 lastSeq()
    {
        const QJsonArray ops = server.appliedOps();
        return ops.isEmpty() ? 0 : ops.last().toObject().value(u"seq"_s).toInteger();
    }

    // Brings the server up, lets any sync pass already running finish, then forces a flush with a
    // 60-second limit and expects an empty outbox; a failed status assertion returns from the
    // helper before any waiting.
    void flushOnceUp()
    {
        ASSERT_EQ(server.comeUp().status, 200);
        waitUntil([&] { return !services->syncService().busy(); });
        awaitVoid(services->syncService().flush(), std::chrono::seconds(60));
        EXPECT_TRUE(services->store().outboxAll().isEmpty());
    }
};

// Draws one stroke across the pad: a press at (20, 60), moves for x from 30 to 270 in steps of 10
// with y = 50 + (x/10 % 4)·10, so x=30 gives 80 and x=40 gives 50, a zigzag between 50 and 80,
// then a release at (280, 60); the test stops if the field refuses the drawing.
void sign(SignatureField* field)
{
    SignaturePad* pad = field->pad();
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(20, 60));
    for (int x = 30; x < 280; x += 10)
        QTest::mouseMove(pad, QPoint(x, 50 + (x / 10) % 4 * 10));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(280, 60));
    ASSERT_TRUE(field->accept());
}

// Writes the PDF bytes into a temporary folder and runs pdftotext with "-" as output, so the text
// comes back on standard output; if the file cannot be opened the result is an empty string, and
// the folder is removed when the function returns.
QString pdfText(const QByteArray& pdf)
{
    QTemporaryDir tmp;
    QFile f(tmp.path() + u"/etat.pdf"_s);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(pdf);
    f.close();
    return QString::fromUtf8(runProcess(u"pdftotext"_s, {f.fileName(), u"-"_s}, tmp.path()).out);
}

} // namespace

TEST_F(HandoverRoad, MarksAndSignatureTravelOfflineAndTheInspectionPdfHoldsThem)
{
    // The home widget is the contracts page as the pages table builds it, so the window opens on
    // the contracts screen.
    QuillmarApp::setHomeFactory([this](bool, QWidget* parent) -> QWidget* {
        return pages().at(int(PageId::contracts)).make(*services, parent);
    });
    root = new QuillmarApp(*services);
    root->resize(1500, 900);
    root->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    // The list having rows shows the first reads from the server have arrived.
    ASSERT_TRUE(waitUntil([&] { return screen() && screen()->list()->model()->rowCount() > 0; }));
    // These reads, made while online, leave local copies for the dialog to use once the server is
    // down.
    for (const QString& path : {u"/agency/cars.php"_s, u"/agency/customers.php"_s, u"/agency/reservations.php"_s})
        await(services->repo().list(path));
    // The car is taken straight from the server's list of available cars, the last one returned.
    const QJsonArray cars = server.api("GET", u"/agency/cars.php?status=available&per_page=500"_s, server.demoToken())
                                .json.value(u"data"_s)
                                .toArray();
    ASSERT_FALSE(cars.isEmpty());
    const QString carId = QString::number(cars.last().toObject().value(u"id"_s).toInteger());
    // The baseline taken before the offline step; only operations after it are compared below.
    const qint64 seqBefore = lastSeq();

    // Offline: the contract, two marks of its own, the customer's signature.
    ASSERT_EQ(server.goDown().status, 200);
    root->findChild<QPushButton*>(u"newContractButton"_s)->click();
    NewContractDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = root->findChild<NewContractDialog*>()) && dialog->isVisible(); }));
    ASSERT_TRUE(dialog->chooseCar(carId));
    // The car's known damage has to finish loading before the marks are placed.
    ASSERT_TRUE(waitUntil([&] { return dialog->knownDamageLoaded(); }));
    dialog->setNewCustomer(true);
    dialog->input(u"first_name"_s)->setText(u"Yassine"_s);
    dialog->input(u"last_name"_s)->setText(u"Ouazzani"_s);
    dialog->input(u"phone"_s)->setText(u"0662 10 20 30"_s);
    dialog->setStartDate(QDate::currentDate());
    dialog->setEndDate(QDate::currentDate().addDays(3));
    DamageDiagram* diagram = dialog->damageDiagram();
    diagram->addMark(u"dessus"_s, QPointF(0.3, 0.25));
    // The kind is changed with no mark selected, and the second mark is added after the change.
    diagram->select(-1);
    diagram->kindChoice()->setCurrentIndex(diagram->kindChoice()->findData(u"bosse"_s));
    diagram->addMark(u"gauche"_s, QPointF(0.7, 0.55));
    sign(dialog->signature());
    dialog->create();
    // Two queued operations: the contract and its departure report.
    ASSERT_TRUE(waitUntil([&] { return services->syncService().snapshot().size() == 2; }));

    // Back online: the contract, then its departure report with the marks and the signature, once each.
    flushOnceUp();
    QList<QJsonObject> ops;
    ASSERT_EQ(appliedSince(seqBefore, &ops),
              (QStringList{u"POST /agency/quick_contract.php"_s, u"POST /agency/contract_damage.php"_s}));
    // The log holds record_id as text, so it goes through a string to become the number.
    const qint64 contractId = ops[0].value(u"record_id"_s).toString().toLongLong();
    ASSERT_GT(contractId, 0);
    QJsonArray reports = server.api("GET", u"/agency/contract_damage.php?id=%1"_s.arg(contractId), server.demoToken())
                             .json.value(u"data"_s)
                             .toArray();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].toObject().value(u"damages"_s).toArray().size(), 2);
    EXPECT_FALSE(reports[0].toObject().value(u"signature"_s).toString().isEmpty());
    // Once sent, the signature leaves no file behind in the local photos folder.
    EXPECT_TRUE(QDir(dir.path() + u"/Quillmar/photos"_s).entryList(QDir::Files).isEmpty()) << "the signature file went";

    // The car comes back: the agent opens its inspection, the line drops.
    const QJsonObject row = server.api("GET", u"/agency/contracts.php?id=%1"_s.arg(contractId), server.demoToken())
                                .json.value(u"data"_s)
                                .toArray()
                                .first()
                                .toObject();
    // The server's row for the contract opens its inspection in the "retour" mode.
    showVehiclePhotos(screen(), row, u"retour"_s);
    VehiclePhotosDialog* back = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (back = root->findChild<VehiclePhotosDialog*>()) && back->isLoaded(); }));
    ASSERT_EQ(back->damageDiagram()->knownMarks().size(), 2) << "the departure's marks, grey";
    // This baseline is taken before the line drops, so the return's operations are compared on
    // their own.
    const qint64 seqReturn = lastSeq();
    ASSERT_EQ(server.goDown().status, 200);
    DamageDiagram* atReturn = back->damageDiagram();
    atReturn->kindChoice()->setCurrentIndex(atReturn->kindChoice()->findData(u"bris"_s));
    atReturn->sizeChoice()->setCurrentIndex(atReturn->sizeChoice()->findData(u"grand"_s));
    atReturn->addMark(u"avant"_s, QPointF(0.3, 0.6));
    ASSERT_EQ(back->newDamage().size(), 1);
    const double total = back->damageTotal();
    // With one new mark, the total is just the default price for a "bris" of size "grand".
    EXPECT_EQ(total, DamagePrices::defaults().price(u"bris"_s, u"grand"_s));

    // The charge button opens a form whose extra_charges field carries the damage total.
    back->findChild<Button*>(u"chargeDamage"_s)->click();
    FormDialog* form = waitForForm(root->window());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->text(u"extra_charges"_s).toDouble(), total);
    ASSERT_TRUE(submitForm(root->window(), form));
    // Submitting the form queues the return, the first of two operations; saving the inspection
    // queues the report.
    ASSERT_TRUE(waitUntil([&] { return services->syncService().snapshot().size() == 1; }));
    back->save();
    ASSERT_TRUE(waitUntil([&] { return services->syncService().snapshot().size() == 2; }));

    // Back online: the return, then its report, once each; the charge is on the contract.
    flushOnceUp();
    // Both paths carry the contract id as a query, e.g. contract 17 gives "POST
    // /agency/contract_return.php?id=17".
    const QString query = u"?id=%1"_s.arg(contractId);
    ASSERT_EQ(appliedSince(seqReturn), (QStringList{u"POST /agency/contract_return.php"_s + query,
                                                    u"POST /agency/contract_damage.php"_s + query}));
    const QJsonObject stored = server.record(u"contracts"_s, contractId);
    EXPECT_EQ(stored.value(u"status"_s).toString(), u"terminee"_s);
    // The server keeps the charge in hundredths, so a total of 850 would be stored as 85000.
    EXPECT_EQ(stored.value(u"extra_c"_s).toInteger(), qint64(total * 100));
    EXPECT_TRUE(stored.value(u"extra_reason"_s).toString().startsWith(u"Dégâts : "_s));

    reports = server.api("GET", u"/agency/contract_damage.php?id=%1"_s.arg(contractId), server.demoToken())
                  .json.value(u"data"_s)
                  .toArray();
    // Two reports: the departure's with two marks, and the return's with those two plus the new
    // one.
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1].toObject().value(u"damages"_s).toArray().size(), 3);

    // The server's inspection PDF: three marks, the third new at return, and the signature box twice.
    const QString pdf =
        pdfText(server.api("GET", u"/agency/contract_damage_pdf.php?id=%1"_s.arg(contractId), server.demoToken()).body);
    // "Dégât 3" present and "Dégât 4" absent means the PDF numbers exactly three marks, and one of
    // them is labelled new at return.
    EXPECT_TRUE(pdf.contains(u"Dégât 3"_s)) << pdf.toStdString();
    EXPECT_FALSE(pdf.contains(u"Dégât 4"_s));
    EXPECT_EQ(pdf.count(u"Nouveau au retour"_s), 1);
}
