#include "session.h"

#include "store.h"

namespace quillmar {

Session::Session(SqlStore& store, DeviceInfo device, QObject* parent)
    : QObject(parent), m_store(store), m_device(std::move(device))
{
}

bool Session::isSignedIn() const
{
    return m_store.kvGet(QStringLiteral("session.access")).has_value();
}

} // namespace quillmar
