// The contracts screen with a large agency: 5000 contracts and 300 queued
// payments. Measures one rebuild of the screen (outbox read, queued payments
// applied, filter, search, table and summary bar) and one CSV export of
// everything shown (text built and written to disk).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/device.h"
#include "core/platform/platform.h"
#include "core/session.h"
#include "core/sqlite_lib.h"
#include "core/store.h"
#include "services.h"
#include "theme.h"
#include "ui/root.h"
#include "ui/screens/contracts/contracts_screen.h"

using namespace quillmar;

namespace {

constexpr int kContracts = 5000;
constexpr int kQueued = 300;

/// The system's platform, without starting a viewer for the exported file.
class QuietPlatform : public Platform {
public:
    // Forwards every query to the wrapped platform except the three overrides below. The wrapped
    // platform is held by reference and must outlive this object; in main it is the platform that
    // was current before this one was installed.
    explicit QuietPlatform(Platform& real) : m_real(real) {}
    QCoro::Task<QString> machineIdQueryOutput() override { return m_real.machineIdQueryOutput(); }
    QString hostName() override { return m_real.hostName(); }
    QString osVersion() override { return m_real.osVersion(); }
    QString userName() override { return m_real.userName(); }
    QString appSupportDir() override { return m_real.appSupportDir(); }
    // Reports that the file was opened without opening anything, so each export does not start a
    // viewer.
    bool openWithSystem(const QString&) override { return true; }
    // No title-bar preference is reported, and applying a title-bar theme does nothing.
    std::optional<bool> prefersDarkTitleBar() override { return std::nullopt; }
    void applyTitleBarTheme(QWindow*) override {}
    QByteArray foregroundGrant(qint64 pid) override { return m_real.foregroundGrant(pid); }
    void takeForeground(QWindow* w, const QByteArray& grant) override { m_real.takeForeground(w, grant); }
    QString cipherLibraryFileName() const override { return m_real.cipherLibraryFileName(); }
    QString platformSqliteLibrary() const override { return m_real.platformSqliteLibrary(); }

private:
    Platform& m_real;
};

QJsonObject contract(int i)
{
    // Start dates reach back as far as 1499 days before 2025-01-01, so contract numbers span
    // several years.
    const QDate start = QDate(2025, 1, 1).addDays(-(i % 1500));
    // The total runs from 750 to 2750 in steps of 250, and the paid amount cycles through 0, 100,
    // 200 and 300, so rest is always positive.
    const double total = 250.0 * (3 + i % 9);
    const double paid = (i % 4) * 100.0;
    // For example, i = 42 starts 42 days before 2025-01-01, on 2024-11-20, and gets the number
    // "CT-2024-00042".
    return {{QStringLiteral("id"), i},
            {QStringLiteral("contract_number"), QStringLiteral("CT-%1-%2").arg(start.year()).arg(i, 5, 10, QLatin1Char('0'))},
            {QStringLiteral("book_contract_number"), i % 3 == 0 ? QStringLiteral("B-%1").arg(i) : QString()},
            {QStringLiteral("customer_name"), QStringLiteral("Client numéro %1").arg(i)},
            {QStringLiteral("customer_phone"), QStringLiteral("+212 6 %1").arg(10000000 + i)},
            {QStringLiteral("car"), i % 2 ? QStringLiteral("Dacia Logan") : QStringLiteral("Renault Clio")},
            {QStringLiteral("registration_number"), QStringLiteral("%1-A-%2").arg(10000 + i).arg(i % 80)},
            {QStringLiteral("agent_name"), QStringLiteral("Agence centre")},
            {QStringLiteral("start_date"), start.toString(Qt::ISODate)},
            {QStringLiteral("end_date"), start.addDays(3 + i % 9).toString(Qt::ISODate)},
            {QStringLiteral("effective_end"), start.addDays(3 + i % 9).toString(Qt::ISODate) + QStringLiteral(" 18:00:00")},
            {QStringLiteral("days"), 3 + i % 9},
            {QStringLiteral("price_per_day"), 250},
            {QStringLiteral("total"), total},
            {QStringLiteral("total_price"), total},
            {QStringLiteral("paid"), paid},
            {QStringLiteral("rest"), total - paid},
            {QStringLiteral("hour"), QStringLiteral("09H30")},
            {QStringLiteral("status"), i % 5 == 0 ? QStringLiteral("terminee") : QStringLiteral("active")},
            {QStringLiteral("overdue"), i % 17 == 0}};
}

// Builds one queued cash payment of 300 on a contract from the list shown by the screen.
OutboxItem payment(int i)
{
    OutboxItem it;
    // The key is i written in hexadecimal and zero-padded to 32 characters, so each of the 300
    // items has its own key.
    it.opKey = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
    it.kind = QStringLiteral("payment.create");
    it.method = QStringLiteral("POST");
    it.path = QStringLiteral("/agency/payments.php");
    // Because 299 × 16 = 4784 is below 5000 the modulo never wraps, so the 300 payments go to 300
    // different contracts: 1, 17, 33, up to 4785.
    const int id = 1 + (i * 16) % kContracts;
    it.body = QJsonObject{{QStringLiteral("contract_id"), id},
                          {QStringLiteral("amount"), QStringLiteral("300")},
                          {QStringLiteral("method"), QStringLiteral("especes")},
                          {QStringLiteral("date"), QStringLiteral("2025-01-02")}};
    // Both %1 markers take the same id, so the label shows the contract id in both places.
    it.label = QStringLiteral("Paiement 300 DH — CT-%1 — Client numéro %1").arg(id);
    it.createdAt = QDateTime::currentDateTimeUtc();
    return it;
}

struct Timing {
    double median = 0;
    double best = 0;
};

/// Median and best milliseconds of `op` over `rounds` runs, after one warm-up run.
Timing timeOp(int rounds, const std::function<void()>& op)
{
    // The warm-up run is left out of the samples, so a cold first run does not enter the median.
    op();
    std::vector<double> samples;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        op();
        samples.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    // Zero rounds give zeros instead of reading from an empty vector.
    return {samples.empty() ? 0 : samples[samples.size() / 2], samples.empty() ? 0 : samples.front()};
}

} // namespace

int main(int argc, char** argv)
{
    // An existing platform choice is kept; offscreen is only the default.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    QuietPlatform platform(Platform::current());
    // The quiet platform is installed before any widget is made, and it is removed again before
    // main returns, while it still exists.
    Platform::setCurrent(&platform);

    QTemporaryDir dir;
    // Without the encrypting SQLite library the store cannot be opened, so the benchmark stops
    // with exit code 1.
    const SqliteLib& lib = SqliteLib::loadCipherLibrary();
    if (!lib.ok) {
        std::fprintf(stderr, "contracts bench: encrypting SQLite not found\n");
        return 1;
    }
    // The folder is created before the store file is opened.
    QDir().mkpath(dir.filePath(QStringLiteral("Quillmar")));
    auto store = SqlStore::openFile(lib, SqlStore::databasePath(dir.path()),
                                    QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
    // The 300 payments are written straight to the store before the services and the screen exist,
    // so the first rebuild already sees them.
    for (int i = 0; i < kQueued; ++i)
        store->outboxAdd(payment(i));
    // The reference is taken before the unique pointer is moved into Services; the object it
    // points to stays the same, so the session and the services share one store.
    SqlStore& storeRef = *store;
    auto session = std::make_unique<Session>(storeRef, DeviceInfo::make(QStringLiteral("bench"), QStringLiteral("bench"),
                                                                        QStringLiteral("offscreen")));
    Settings settings;
    settings.dataDir = dir.path();
    Services services(std::move(store), std::move(session), settings);

    // The factory has to be set before the root is built so that the root's home is a
    // ContractsScreen; qobject_cast below depends on that.
    QuillmarApp::setHomeFactory([&services](bool, QWidget* parent) -> QWidget* { return new ContractsScreen(services, parent); });
    QuillmarApp root(services);
    root.resize(1600, 900);
    root.show();
    QCoreApplication::processEvents();
    auto* screen = qobject_cast<ContractsScreen*>(root.home());
    QList<QJsonObject> rows;
    rows.reserve(kContracts);
    for (int i = 1; i <= kContracts; ++i)
        rows.append(contract(i));
    // The rows are handed to the list directly, as a read of the full 5000 contracts, without
    // asking any server.
    screen->list()->showResult(rows, false, QDateTime::currentDateTime(), kContracts, std::nullopt);
    QCoreApplication::processEvents();

    int shown = 0;
    int queued = 0;
    // 25 timed rebuilds follow one warm-up. Each rebuild reads the outbox again and applies the
    // queued payments to the same rows, which is the work after an outbox change.
    const Timing rebuild = timeOp(25, [&] {
        screen->list()->rebuild();
        shown = screen->list()->model()->rowCount();
    });
    // The rows marked _queued are the contracts that received at least one queued payment.
    for (const QJsonObject& r : screen->list()->model()->rows())
        queued += r.contains(QStringLiteral("_queued"));
    // After a new read every row is new to the screen (for reference).
    std::vector<QList<QJsonObject>> reads(6);
    // Six separate copies of the list: timeOp(5) calls the operation six times, warm-up included,
    // and next % 6 gives each call its own copy, so no read repeats the one shown just before it.
    for (auto& read : reads)
        for (int i = 1; i <= kContracts; ++i)
            read.append(contract(i));
    size_t next = 0;
    const Timing firstRebuild = timeOp(5, [&] {
        screen->list()->showResult(reads[next++ % reads.size()], false, QDateTime::currentDateTime(), kContracts,
                                   std::nullopt);
    });
    // The visible part of the table drawn once after a rebuild (for reference).
    const Timing paint = timeOp(5, [&] {
        screen->list()->rebuild();
        // grab renders the viewport into a pixmap, which forces the visible rows to be drawn.
        screen->list()->table()->viewport()->grab();
    });
    // Without a rebuild first, this measures drawing alone; the figure above minus this one is
    // about the cost of the rebuild.
    const Timing paintOnly = timeOp(5, [&] { screen->list()->table()->viewport()->grab(); });


    const QString exports = dir.filePath(QStringLiteral("exports"));
    // Exports go to a folder inside the temporary directory, which is removed when the directory
    // object is destroyed.
    screen->setExportFolder(exports);
    // Ten exports run (one warm-up and nine timed); the size reported is that of the first file
    // the folder lists.
    const Timing exportMs = timeOp(9, [&] { screen->exportCsv(); });
    const QStringList files = QDir(exports).entryList(QDir::Files);
    const qint64 size = files.isEmpty() ? 0 : QFileInfo(QDir(exports).filePath(files.first())).size();

    std::printf("%d contracts shown, %d with a queued payment (%d queued)\n", shown, queued, kQueued);
    std::printf("median (best), ms\n");
    std::printf("  rebuild after an outbox change: %.2f (%.2f)\n", rebuild.median, rebuild.best);
    std::printf("  first rebuild after a new read of the list: %.2f (%.2f)\n", firstRebuild.median, firstRebuild.best);
    std::printf("  drawing the visible rows: %.2f (%.2f)\n", paintOnly.median, paintOnly.best);
    std::printf("  rebuild and drawing: %.2f (%.2f)\n", paint.median, paint.best);
    std::printf("  CSV export (%.1f KiB written): %.2f (%.2f)\n", double(size) / 1024.0, exportMs.median, exportMs.best);
    // /proc/loadavg exists on Linux only; elsewhere the file does not open and the line is
    // skipped. It ends in a newline, so the format adds none.
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("load average during the run: %s", load.readAll().constData());
    // The last line gives the medians in one fixed form that is easy to pick out of the output.
    std::printf("contracts: rebuild=%.2fms export=%.2fms\n", rebuild.median, exportMs.median);
    // Cleared before the quiet platform leaves scope at the end of main.
    Platform::setCurrent(nullptr);
    return 0;
}
