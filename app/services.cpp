#include "services.h"

namespace quillmar {

Services::Services(std::unique_ptr<SqlStore> store, std::unique_ptr<Session> session, Settings settings,
                   QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_session(std::move(session)), m_settings(std::move(settings))
{
}

Services::~Services()
{
    m_session.reset();
}

void Services::bumpRevision()
{
    ++m_revision;
    emit revisionChanged(m_revision);
}

} // namespace quillmar
