#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QThread>

#include <cstdlib>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "core/device.h"
#include "core/platform/platform.h"
#include "core/platform/startup_heap.h"
#include "test_support.h"

using namespace quillmar;

namespace {

/// A platform whose registry answer and names the test chooses.
class ScriptedPlatform : public Platform {
public:
    QString output, host = QStringLiteral("PC-AGENCE"), user;
    QCoro::Task<QString> machineIdQueryOutput() override { co_return output; }
    QString hostName() override { return host; }
    QString osVersion() override { return QStringLiteral("Windows 11"); }
    QString userName() override { return user; }
    QString appSupportDir() override { return {}; }
    bool openWithSystem(const QString&) override { return false; }
    std::optional<bool> prefersDarkTitleBar() override { return std::nullopt; }
    void applyTitleBarTheme(QWindow*) override {}
    QByteArray foregroundGrant(qint64) override { return {}; }
    void takeForeground(QWindow*, const QByteArray&) override {}
    QString cipherLibraryFileName() const override { return {}; }
    QString platformSqliteLibrary() const override { return {}; }
};

struct PlatformOverride {
    explicit PlatformOverride(Platform* p) { Platform::setCurrent(p); }
    ~PlatformOverride() { Platform::setCurrent(nullptr); }
};

} // namespace

TEST(DeviceInfo, ParsesTheRegistryAnswer)
{
    struct Case {
        const char* output;
        const char* expected;
    } cases[] = {
        {"\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n    MachineGuid    REG_SZ    "
         "{6F1A2B3C-AAAA-bbbb-0000-123456789ABC}\r\n\r\n",
         "{6F1A2B3C-AAAA-bbbb-0000-123456789ABC}"},
        {"MachineGuid\tREG_SZ\tabc\nMachineGuid REG_SZ second", "abc"},   // first match only
        {"machineguid    REG_SZ    abc", ""},                             // case-sensitive
        {"MachineGuid    REG_DWORD    0x1", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeviceInfo::parseMachineGuid(QString::fromUtf8(c.output)), QString::fromUtf8(c.expected)) << c.output;
}

TEST(DeviceInfo, LoadUsesTheMachineIdOrFallsBackToHostAndUser)
{
    ScriptedPlatform platform;
    PlatformOverride guard(&platform);

    platform.output = QStringLiteral("    MachineGuid    REG_SZ    1234-ABCD\n");
    DeviceInfo d = test::await(DeviceInfo::load());
    EXPECT_EQ(d.machineId(), QStringLiteral("1234-ABCD"));
    EXPECT_EQ(d.deviceName(), QStringLiteral("PC-AGENCE"));
    EXPECT_EQ(d.osVersion(), QStringLiteral("Windows 11"));

    platform.output = QStringLiteral("ERROR: The system was unable to find the specified registry key");
    platform.user = QStringLiteral("poste1");
    EXPECT_EQ(test::await(DeviceInfo::load()).machineId(), QStringLiteral("PC-AGENCE|poste1"));

    platform.user.clear(); // no user name: the identifier ends with "|"
    EXPECT_EQ(test::await(DeviceInfo::load()).machineId(), QStringLiteral("PC-AGENCE|"));
}

TEST(DeviceInfo, StorageKeyIsStableAndDistinct)
{
    const QString a = DeviceInfo::storageKeyFor(QStringLiteral("{GUID-A}"));
    EXPECT_EQ(a, DeviceInfo::storageKeyFor(QStringLiteral("{GUID-A}")));
    EXPECT_NE(a, DeviceInfo::storageKeyFor(QStringLiteral("{GUID-B}")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(a).hasMatch()) << a.toStdString();
    // The suffix is fixed for ever: existing databases depend on this exact value.
    EXPECT_EQ(DeviceInfo::storageKeyFor(QStringLiteral("PC-AGENCE|poste1")),
              QStringLiteral("48d6ba9f7516f32e4fe31d48ef4964abba0de3a5a31b6de58b4d2002777d24b1"));
}

TEST(DeviceInfo, LinuxMachineIdTakesThePlaceOfTheRegistry)
{
#ifndef Q_OS_WIN
    const DeviceInfo d = test::await(DeviceInfo::load());
    QFile f(QStringLiteral("/etc/machine-id"));
    if (f.open(QIODevice::ReadOnly) && !f.readAll().trimmed().isEmpty()) {
        f.seek(0);
        EXPECT_EQ(d.machineId(), QString::fromUtf8(f.readAll()).trimmed());
    } else {
        EXPECT_TRUE(d.machineId().contains(QLatin1Char('|')));
    }
#endif
}

#if defined(Q_OS_LINUX) && defined(__GLIBC__)
namespace {

/// How many whole pages of `bytes` from `data` are not in memory.
std::size_t pagesNotInMemory(const void* data, std::size_t bytes)
{
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    std::vector<unsigned char> resident((to - from) / page);
    if (mincore(reinterpret_cast<void*>(from), to - from, resident.data()) != 0)
        return resident.size();
    return std::size_t(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return !(r & 1); }));
}

} // namespace

// The start-up's largest allocation, the window's image (1366 × 768 at 4 bytes
// a pixel: over the size the allocator otherwise maps on its own), and the
// start-up's other allocations after it find their pages already in memory,
// faulted in by the heap's threads: with a mapping of its own, only the
// image's first page would be, and the others would have the image's room.
TEST(StartupHeap, TheWindowsImageAndTheStartUpsOtherAllocationsFindTheirPagesInMemory)
{
    prepareStartupHeap();
    std::vector<void*> early;
    for (int i = 0; i < 300; ++i)
        early.push_back(std::malloc(std::size_t(64 + i % 900)));
    const std::size_t imageBytes = std::size_t(1366) * 768 * 4;
    prepareHeap(imageBytes);
    void* image = std::malloc(imageBytes);
    ASSERT_NE(image, nullptr);
    std::vector<void*> later;
    for (int i = 0; i < 128; ++i)
        later.push_back(std::malloc(std::size_t(16) << 10));
    const auto missing = [&] {
        std::size_t n = pagesNotInMemory(image, imageBytes);
        for (void* p : later)
            n += pagesNotInMemory(p, std::size_t(16) << 10);
        return n;
    };
    // The threads populate them while the program goes on: give them their time.
    for (int i = 0; i < 200 && missing() > 0; ++i)
        QThread::msleep(10);
    EXPECT_EQ(pagesNotInMemory(image, imageBytes), 0u) << "of the image's " << imageBytes / 4096 << " pages";
    EXPECT_EQ(missing(), 0u);
    std::free(image);
    for (void* p : early)
        std::free(p);
    for (void* p : later)
        std::free(p);
}
#endif
