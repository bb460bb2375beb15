// Measures the encrypted store against the platform's plain SQLite, side by
// side in one run, for the statements every screen pays for.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/platform/platform.h"
#include "core/sqlite_lib.h"
#include "core/store.h"

using namespace quillmar;

namespace {

const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

OutboxItem makeItem(int i)
{
    OutboxItem it;
    // The key is i in hexadecimal, zero-padded to 32 characters, so each index yields a distinct
    // key: 255 gives thirty zeros then "ff".
    it.opKey = QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
    it.kind = QStringLiteral("payment.create");
    it.method = QStringLiteral("POST");
    it.path = QStringLiteral("/agency/payments.php");
    it.body = QJsonObject{{QStringLiteral("contract_id"), QString::number(1000 + i)},
                          {QStringLiteral("amount"), 300 + i},
                          {QStringLiteral("method"), QStringLiteral("especes")},
                          {QStringLiteral("note"), QStringLiteral("Paiement partiel — reçu n° %1").arg(i)}};
    it.label = QStringLiteral("Paiement de %1 DH — contrat %2").arg(300 + i).arg(1000 + i);
    it.createdAt = QDateTime::currentDateTimeUtc();
    return it;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

/// Milliseconds per call of `op` (median over `rounds` rounds of `reps` calls).
double timeOp(int rounds, int reps, const std::function<void(int)>& op)
{
    std::vector<double> samples;
    int n = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        // `n` keeps counting across rounds, so `op` never sees the same index twice within one
        // call.
        for (int i = 0; i < reps; ++i)
            op(n++);
        // Mean milliseconds per call for this round: 40 calls in 8 ms give 0.2.
        samples.push_back(double(t.nsecsElapsed()) / 1e6 / reps);
    }
    return median(samples);
}

struct Side {
    const char* name;
    std::unique_ptr<SqlStore> store;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const SqliteLib& mc = SqliteLib::loadCipherLibrary();
    static const SqliteLib plain = SqliteLib::load(Platform::current().platformSqliteLibrary());
    // Refuses to run unless the cipher library's file name contains "sqlite3mc" and both libraries
    // loaded.
    if (!mc.ok || !plain.ok || !mc.file.contains(QStringLiteral("sqlite3mc"))) {
        std::fprintf(stderr, "store bench: libraries not found (%s / %s)\n", qPrintable(mc.file), qPrintable(plain.file));
        return 1;
    }
    Side enc{"encrypted", SqlStore::openFile(mc, dir.filePath(QStringLiteral("enc.db")), kKey, true)};
    Side clear{"plain", SqlStore::openFile(plain, dir.filePath(QStringLiteral("plain.db")), {}, false)};
    std::printf("encrypting library %s (SQLite %s), plain SQLite %s\n", qPrintable(QFileInfo(mc.file).fileName()),
                mc.libversion(), plain.libversion());

    const QString big = QString(1024 * 1024, QLatin1Char('x'));
    struct Op {
        const char* name;
        int rounds, reps;
        std::function<void(SqlStore&, int)> prepare;
        std::function<void(SqlStore&, int)> run;
    };
    // Keys cycle through small sets: kvSet writes 50 keys (i % 50) and the cache ops use 3 keys (i
    // % 3), so puts overwrite existing rows. kvGet reads the one key its prepare step wrote.
    std::vector<Op> ops = {
        {"kvSet", 7, 40, {}, [](SqlStore& s, int i) { s.kvSet(QStringLiteral("total.list:%1").arg(i % 50), QString::number(i)); }},
        {"kvGet", 7, 2000, [](SqlStore& s, int) { s.kvSet(QStringLiteral("session.access"), QStringLiteral("tok")); },
         [](SqlStore& s, int) { s.kvGet(QStringLiteral("session.access")); }},
        {"cachePut-1MB", 7, 4, {}, [&](SqlStore& s, int i) { s.cachePut(QStringLiteral("list:/agency/contracts.php#%1").arg(i % 3), big); }},
        {"cacheGet-1MB", 7, 20, {}, [](SqlStore& s, int i) { s.cacheGet(QStringLiteral("list:/agency/contracts.php#%1").arg(i % 3)); }},
        {"outboxAdd", 5, 40, {}, [](SqlStore& s, int i) { s.outboxAdd(makeItem(100000 + i)); }},
        {"outboxAll-1000", 7, 5,
         [](SqlStore& s, int) {
             // Clears the rows left by outboxAdd and inserts 1000 items in one transaction. The
             // run aborts if the count is not exactly 1000.
             s.exec(QStringLiteral("DELETE FROM outbox"));
             s.exec(QStringLiteral("BEGIN"));
             for (int i = 0; i < 1000; ++i)
                 s.outboxAdd(makeItem(i));
             s.exec(QStringLiteral("COMMIT"));
         },
         [](SqlStore& s, int) {
             if (s.outboxAll().size() != 1000)
                 std::abort();
         }},
    };

    double worst = 0, outboxAllMs = 0;
    std::printf("%-16s %12s %12s %8s\n", "operation", "encrypted", "plain", "ratio");
    for (const Op& op : ops) {
        for (Side* side : {&enc, &clear})
            if (op.prepare)
                op.prepare(*side->store, 0);
        // Alternate the two sides round by round so that both see the same machine.
        std::vector<double> e, p;
        for (int r = 0; r < op.rounds; ++r) {
            // Indices continue across rounds: with 40 reps, round 2 starts at 80, so kvSet and
            // outboxAdd keep producing new keys and items.
            e.push_back(timeOp(1, op.reps, [&](int i) { op.run(*enc.store, r * op.reps + i); }));
            p.push_back(timeOp(1, op.reps, [&](int i) { op.run(*clear.store, r * op.reps + i); }));
        }
        // A ratio above 1 means the encrypted side is slower. `worst` keeps the largest ratio over
        // all operations.
        const double me = median(e), mp = median(p), ratio = me / mp;
        worst = std::max(worst, ratio);
        // Only the encrypted side's time is reported for outboxAll.
        if (std::string(op.name) == "outboxAll-1000")
            outboxAllMs = me;
        std::printf("%-16s %10.4fms %10.4fms %7.2fx\n", op.name, me, mp, ratio);
    }
    std::printf("store: worst-ratio=%.2f outboxAll-1000=%.2fms\n", worst, outboxAllMs);
    return 0;
}
