/*
 * Builds the computer's identity. load asks the platform for the registry query output and
 * extracts the MachineGuid, falling back to the host and user names when none is found, then
 * stores the identifier with the host name and OS version. The storage key is a SHA-256 hex digest
 * of the identifier followed by a fixed suffix.
 */
#include "device.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include "platform/platform.h"

namespace quillmar {

namespace {
// Fixed for ever: another suffix would make every existing database unreadable.
constexpr char kKeySuffix[] = "|quillmar-store";
static_assert(sizeof(kKeySuffix) - 1 == 15, "the storage key suffix has 15 characters");
} // namespace

QCoro::Task<DeviceInfo> DeviceInfo::load()
{
    Platform& platform = Platform::current();
    QString output;
    // Any failure of the query is swallowed and treated as empty output, so load reaches the
    // fallback instead of throwing.
    try {
        output = co_await platform.machineIdQueryOutput();
    } catch (...) {
        output.clear();
    }
    QString id = parseMachineGuid(output);
    const QString host = platform.hostName();
    if (id.isEmpty())
        id = fallbackId(host, platform.userName());
    co_return make(id, host, platform.osVersion());
}

QString DeviceInfo::parseMachineGuid(const QString& regOutput)
{
    static const QRegularExpression re(QStringLiteral("MachineGuid\\s+REG_SZ\\s+(\\S+)"));
    const auto match = re.match(regOutput);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString DeviceInfo::fallbackId(const QString& hostName, const QString& userName)
{
    return hostName + QLatin1Char('|') + userName;
}

QString DeviceInfo::storageKeyFor(const QString& machineId)
{
    // Example: the identifier "abc" hashes the UTF-8 bytes of "abc|quillmar-store". A machine that
    // switches between the GUID and the fallback identifier therefore gets a different key.
    const QByteArray bytes = (machineId + QLatin1String(kKeySuffix)).toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString DeviceInfo::storageKey() const
{
    return storageKeyFor(m_machineId);
}

DeviceInfo DeviceInfo::make(QString machineId, QString deviceName, QString osVersion)
{
    DeviceInfo d;
    d.m_machineId = std::move(machineId);
    d.m_deviceName = std::move(deviceName);
    d.m_osVersion = std::move(osVersion);
    return d;
}

} // namespace quillmar
