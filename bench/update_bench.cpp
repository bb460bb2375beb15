// Measures the update download against plain tools, side by side in one run,
// on the stand-in agency server over loopback: UpdateService::download of a
// 100 MB package (streamed to disk, SHA-256 while writing, size and digest
// checked) against curl writing the same package to disk followed by
// sha256sum of the file. The ratio is a rate (bare time / measured time): 1.0
// means as fast as the plain tools.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/update_service.h"
#include "bench_main.h"
#include "server_process.h"
#include "test_support.h"

using namespace quillmar;

namespace {

constexpr qint64 kSize = 100LL * 1024 * 1024;
constexpr int kRounds = 3;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

/// Writes `size` pseudo-random bytes to `path` and returns their SHA-256.
QString writePackage(const QString& path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the package");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QRandomGenerator random(42);
    QByteArray block(1 << 20, '\0');
    for (qint64 written = 0; written < size; written += block.size()) {
        random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        f.write(block);
        hash.addData(block);
    }
    return QString::fromLatin1(hash.result().toHex());
}

/// curl to a file, then sha256sum of it; milliseconds.
double bare(const QString& url, const QString& file, const QString& digest)
{
    QElapsedTimer t;
    t.start();
    const auto fetched =
        test::runProcess(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-o"), file, url});
    const auto summed = test::runProcess(QStringLiteral("sha256sum"), {file});
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (fetched.exitCode != 0 || !summed.out.startsWith(digest.toLatin1()))
        throw std::runtime_error("curl or sha256sum failed");
    QFile::remove(file);
    return ms;
}

double measured(UpdateService& service, const UpdateInfo& info)
{
    QElapsedTimer t;
    t.start();
    const QString file = test::await(service.download(info), std::chrono::minutes(5));
    const double ms = double(t.nsecsElapsed()) / 1e6;
    QFile::remove(file);
    return ms;
}

int measure()
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("packages")));
    const QString package = dir.filePath(QStringLiteral("packages/Quillmar-Desktop-0.6.0.zip"));
    const QString digest = writePackage(package, kSize);

    test::ServerProcess server;
    test::ServerProcess::Options options;
    options.demo = false;
    options.extraArgs = {QStringLiteral("--update-package"), package, QStringLiteral("--update-version"),
                         QStringLiteral("0.6.0")};
    if (!server.start(options)) {
        std::fprintf(stderr, "cannot start the agency server: %s\n", server.errorText().toUtf8().constData());
        return 1;
    }
    const QString url = server.url() + QStringLiteral("/downloads/Quillmar-Desktop-0.6.0.zip");
    UpdateService service(ServerConfig::at(server.url()), {});
    service.setUpdateDir(dir.filePath(QStringLiteral("measured")));
    const UpdateInfo info{QStringLiteral("0.6.0"), url, digest, kSize, {}};
    const QString bareFile = dir.filePath(QStringLiteral("bare.zip"));

    // Warm both roads once (page cache, connections), then alternate.
    bare(url, bareFile, digest);
    measured(service, info);
    std::vector<double> b, m;
    for (int round = 0; round < kRounds; ++round) {
        b.push_back(bare(url, bareFile, digest));
        m.push_back(measured(service, info));
    }
    const double bm = median(b), mm = median(m);
    const double ratio = bm / mm;
    const double mb = double(kSize) / (1024 * 1024);
    std::printf("%-40s %12s %12s %8s\n", "operation", "measured", "bare", "ratio");
    std::printf("%-40s %10.1fms %10.1fms %8.2f\n", "download + SHA-256 of 100 MB", mm, bm, ratio);
    std::printf("%-40s %10.0fMB/s %8.0fMB/s\n", "rate", mb / mm * 1000, mb / bm * 1000);
    std::printf("update: download-ratio=%.2f\n", ratio);
    server.stop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return quillmar::bench::runMeasure(argc, argv, "bench_update", measure);
}
