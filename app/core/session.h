#pragma once

#include <QObject>

#include "device.h"
#include "quillmar_export.h"

namespace quillmar {

class SqlStore;

/// The signed-in state, read from the store. `changed()` fires whenever
/// anything a screen may show about the session may have changed.
class QUILLMAR_EXPORT Session : public QObject {
    Q_OBJECT
public:
    Session(SqlStore& store, DeviceInfo device, QObject* parent = nullptr);

    /// True while an access token is stored.
    bool isSignedIn() const;
    const DeviceInfo& device() const { return m_device; }
    SqlStore& store() const { return m_store; }

    /// Tells the observers that the session's state may have changed.
    void notify() { emit changed(); }

signals:
    void changed();

private:
    SqlStore& m_store;
    DeviceInfo m_device;
};

} // namespace quillmar
