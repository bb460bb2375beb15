// Traffic fines without a connection, against the stand-in agency server in
// its own process: a notice recorded offline on a demo car at a minute inside
// a returned contract is matched to that contract's customer from the cached
// rows, the designation letter is drawn in both languages, the driver is
// marked designated; once the server is back the fine, its status and the
// contract's note reach it once each, in that order.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>

#include "road_env.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/pages.h"
#include "ui/queued_write.h"
#include "ui/screens/fines/fine_actions.h"
#include "ui/screens/fines/fines_screen.h"

using namespace Qt::StringLiterals;

using namespace quillmar;
using namespace quillmar::test;

namespace {

// Adds outbox helpers on top of RoadEnv for the fines scenario.
struct FinesRoadTest : RoadEnv {
    SyncService& sync() { return services->syncService(); }

    // Same GET helper as elsewhere: it flags a non-200 answer and returns the "data" array, empty
    // when that field is missing.
    QJsonArray list(const QString& target)
    {
        const HttpAnswer a = server.api("GET", target, token);
        EXPECT_EQ(a.status, 200) << target.toStdString();
        return a.json.value(u"data"_s).toArray();
    }

    // Waits for any running sync, then flushes up to five times and stops once no outbox item is
    // pending. Items in other statuses do not keep it looping, and after five passes it returns
    // without failing.
    void flushAll()
    {
        waitUntil([&] { return !sync().busy(); });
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

TEST_F(FinesRoadTest, ANoticeRecordedOfflineNamesTheCustomerAndReachesTheServerOnceWithItsDesignation)
{
    // A returned contract of the demo, and a minute the next day at noon.
    QJsonObject k;
    // Takes the first returned contract whose return falls more than two days after its start. A
    // minute at noon on the day after the start then lies strictly inside it.
    for (const QJsonValue v : list(u"/agency/contracts.php?status=terminee&per_page=200"_s)) {
        const QJsonObject c = v.toObject();
        const QDate start = QDate::fromString(c.value(u"start_date"_s).toString(), Qt::ISODate);
        if (QDate::fromString(c.value(u"return_date"_s).toString(), Qt::ISODate) > start.addDays(2)) {
            k = c;
            break;
        }
    }
    ASSERT_FALSE(k.isEmpty());
    // For a start on day d this gives "d+1 12:00" in ISO form. The form splits it into the date
    // (left 10) and the time (mid 11).
    const QString minute =
        QDate::fromString(k.value(u"start_date"_s).toString(), Qt::ISODate).addDays(1).toString(Qt::ISODate)
        + u" 12:00"_s;
    const QString carId = QString::number(k.value(u"car_id"_s).toInteger());

    // The lists the match reads, cached while online; then the page.
    await(services->repo().prefetch());
    showShell(pageIndex(PageId::fines));
    FinesScreen* screen = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (screen = root->findChild<FinesScreen*>()) && screen->list()->hasResult(); }));
    ASSERT_TRUE(waitUntil([&] { return screen->list()->model()->rowCount() > 0; }));

    ASSERT_EQ(server.goDown().status, 200);
    // The seq of the last operation applied before the outage, or 0. Later checks count only what
    // follows it.
    const qint64 seqBefore =
        server.appliedOps().isEmpty() ? 0 : server.appliedOps().last().toObject().value(u"seq"_s).toInteger();

    // The notice, through the page's form.
    QTest::mouseClick(screen->findChild<QPushButton*>(u"newFineButton"_s), Qt::LeftButton);
    FormDialog* form = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (form = root->findChild<FormDialog*>(u"formDialog"_s)) != nullptr; }));
    form->setText(u"car_id"_s, carId);
    form->setText(u"date"_s, minute.left(10));
    form->setText(u"time"_s, minute.mid(11));
    form->setText(u"kind"_s, u"radar"_s);
    form->setText(u"amount"_s, u"300"_s);
    form->setText(u"place"_s, u"Autoroute A7, PK 212"_s);
    form->setText(u"reference"_s, u"AV-2026-424242"_s);
    form->submit();
    // The fine is queued as a single outbox item rather than sent.
    ASSERT_TRUE(waitUntil([&] { return sync().snapshot().size() == 1; }));
    // Shown at once, as waiting.
    ASSERT_TRUE(waitUntil([&] {
        // The queued fine is expected as the first row, flagged _pending and carrying the
        // reference just typed.
        const auto rows = screen->list()->model()->rows();
        return !rows.isEmpty() && rows.first().value(u"_pending"_s).toBool()
               && rows.first().value(u"reference"_s).toString() == u"AV-2026-424242"_s;
    }));
    const QJsonObject queuedFine = screen->list()->model()->rows().first();
    EXPECT_EQ(queuedFine.value(u"occurred_at"_s).toString(), minute);

    // The match, offline: the contract's customer, from the cached contracts.
    const fines::MatchContext match = await(fines::loadMatch(*services, queuedFine));
    ASSERT_EQ(match.match.kind, fines::MatchKind::one);
    EXPECT_EQ(match.match.candidates.first().contractId, QString::number(k.value(u"id"_s).toInteger()));
    EXPECT_EQ(match.match.candidates.first().contract.value(u"customer_name"_s).toString(),
              k.value(u"customer_name"_s).toString());
    EXPECT_FALSE(match.tripNote.isEmpty()); // trips are not read offline

    // Parented to the screen, so it is destroyed with it.
    auto* view = new fines::FineMatchView(*services, screen);
    view->showContext(match);
    EXPECT_EQ(view->chosenContract().value(u"id"_s).toInteger(), k.value(u"id"_s).toInteger());
    // Draws one letter per language. Each file must start with the PDF header and sit in the PDF
    // service's folder. When QUILLMAR_FINES_PDF_DIR is set, copies are left there for inspection.
    for (const bool arabic : {false, true}) {
        const QString file = view->drawLetter(arabic, false);
        QFile pdf(file);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << file.toStdString();
        EXPECT_TRUE(pdf.read(5) == "%PDF-");
        EXPECT_TRUE(file.startsWith(services->pdfService().folder()));
        if (const QByteArray keep = qgetenv("QUILLMAR_FINES_PDF_DIR"); !keep.isEmpty())
            QFile::copy(file, QString::fromLocal8Bit(keep) + u'/' + QFileInfo(file).fileName());
    }
    // Designating queues two more items, the status update and the contract note, so the outbox
    // holds three.
    EXPECT_TRUE(view->designate());
    ASSERT_EQ(sync().snapshot().size(), 3);
    ASSERT_TRUE(waitUntil([&] {
        const auto rows = screen->list()->model()->rows();
        return !rows.isEmpty() && rows.first().value(u"_queued"_s).toString() == u"designe"_s;
    }));
    // Nothing reached the server while it was down.
    EXPECT_EQ(server.appliedOps(seqBefore).size(), 0);

    ASSERT_EQ(server.comeUp().status, 200);
    // Flushed twice; the outbox must end empty either way.
    flushAll();
    flushAll();
    EXPECT_TRUE(services->store().outboxAll().isEmpty());

    const QJsonArray ops = server.appliedOps(seqBefore);
    ASSERT_EQ(ops.size(), 3);
    // The first applied operation is the fine's creation, and its record_id is the server's id for
    // the fine read back below.
    const QString fineId = ops.at(0).toObject().value(u"record_id"_s).toString();
    QStringList paths;
    QSet<QString> keys;
    for (const QJsonValue v : ops) {
        paths << v.toObject().value(u"method"_s).toString() + u' ' + v.toObject().value(u"path"_s).toString();
        keys.insert(v.toObject().value(u"idem_key"_s).toString());
    }
    EXPECT_EQ(paths, (QStringList{u"POST /agency/fines.php"_s, u"POST /agency/fines.php?action=update"_s,
                                  u"PATCH /agency/contract_notes.php?id=%1"_s.arg(k.value(u"id"_s).toInteger())}));
    // Three distinct keys: each operation was sent under its own key, and none was replayed.
    EXPECT_EQ(keys.size(), 3);
    const QJsonObject fine =
        server.api("GET", u"/agency/fines.php?id="_s + fineId, token).json.value(u"data"_s).toObject();
    EXPECT_EQ(fine.value(u"status"_s).toString(), u"designe"_s);
    EXPECT_EQ(fine.value(u"contract_id"_s).toInteger(), k.value(u"id"_s).toInteger());
    EXPECT_EQ(fine.value(u"customer_id"_s).toInteger(), k.value(u"customer_id"_s).toInteger());
    EXPECT_EQ(fine.value(u"occurred_at"_s).toString(), minute);
    const QJsonObject contract = server.record(u"contracts"_s, k.value(u"id"_s).toInteger());
    // The note is appended to the contract's existing notes, so only its end is compared.
    EXPECT_TRUE(contract.value(u"notes"_s)
                    .toString()
                    .endsWith(u"Amende AV-2026-424242 du %1 (Autoroute A7, PK 212) : conducteur désigné, %2."_s.arg(
                        fines::noticeMinute(minute), k.value(u"customer_name"_s).toString())))
        << contract.value(u"notes"_s).toString().toStdString();
}
