/*
 * Stands in for the platform in tests: every call is forwarded to the real platform it wraps,
 * except `openWithSystem`, which only records the path in `opened` and returns `opens`.
 */
#pragma once

#include <QStringList>

#include "core/platform/platform.h"

namespace quillmar::test {

/// The running system's platform, except that files are "opened" into a list
/// (and the opening answers `opens`).
class RecordingPlatform : public Platform {
public:
    explicit RecordingPlatform(Platform& real) : m_real(real) {}
    // Holds the paths in the order `openWithSystem` received them.
    QStringList opened;
    // Set this to false to make every "opening" report failure.
    bool opens = true;
    QCoro::Task<QString> machineIdQueryOutput() override { return m_real.machineIdQueryOutput(); }
    QString hostName() override { return m_real.hostName(); }
    QString osVersion() override { return m_real.osVersion(); }
    QString userName() override { return m_real.userName(); }
    QString appSupportDir() override { return m_real.appSupportDir(); }
    bool openWithSystem(const QString& path) override
    {
        opened << path;
        return opens;
    }
    std::optional<bool> prefersDarkTitleBar() override { return m_real.prefersDarkTitleBar(); }
    void applyTitleBarTheme(QWindow* w) override { m_real.applyTitleBarTheme(w); }
    QByteArray foregroundGrant(qint64 pid) override { return m_real.foregroundGrant(pid); }
    void takeForeground(QWindow* w, const QByteArray& grant) override { m_real.takeForeground(w, grant); }
    QString cipherLibraryFileName() const override { return m_real.cipherLibraryFileName(); }
    QString platformSqliteLibrary() const override { return m_real.platformSqliteLibrary(); }

private:
    // The real platform is referenced, not owned, so it must outlive this object.
    Platform& m_real;
};

} // namespace quillmar::test
