#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"

namespace quillmar {

/// Identity of the computer: the key of the local database and the description
/// sent with a sign-in. Immutable; built only by `DeviceInfo::load`.
class QUILLMAR_EXPORT DeviceInfo {
public:
    /// Never fails: when the machine identifier cannot be read, the host name,
    /// "|" and the user name stand in for it.
    static QCoro::Task<DeviceInfo> load();

    const QString& machineId() const { return m_machineId; }
    const QString& deviceName() const { return m_deviceName; }
    const QString& osVersion() const { return m_osVersion; }

    /// SHA-256 of the machine identifier followed by a fixed suffix, as 64
    /// lower-case hexadecimal digits. Computed each time, never stored.
    QString storageKey() const;

    /// The identifier in the output of the registry query, or empty when no
    /// line matches "MachineGuid\s+REG_SZ\s+(\S+)".
    static QString parseMachineGuid(const QString& regOutput);
    /// The identifier used when the machine's own cannot be read.
    static QString fallbackId(const QString& hostName, const QString& userName);
    static QString storageKeyFor(const QString& machineId);

    /// For tests and tools that need an identity without the platform.
    static DeviceInfo make(QString machineId, QString deviceName, QString osVersion);

    DeviceInfo() = default;

private:
    QString m_machineId;
    QString m_deviceName;
    QString m_osVersion;
};

} // namespace quillmar
