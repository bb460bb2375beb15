#include "services.h"

namespace quillmar {

Services::Services(std::unique_ptr<SqlStore> store, std::unique_ptr<Session> session, Settings settings,
                   QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_session(std::move(session)), m_settings(std::move(settings))
{
    // The extra certificate authority (--ca-file) applies to every request of the process.
    if (!m_settings.caFile.isEmpty())
        net::trustCaFile(m_settings.caFile);
    const ServerConfig server = ServerConfig::fromSettings(m_settings);
    m_session->setServer(server);
    m_api = std::make_unique<Api>(*m_session, server);
}

Services::~Services()
{
    m_api.reset();
    m_session.reset();
}

void Services::bumpRevision()
{
    ++m_revision;
    emit revisionChanged(m_revision);
}

} // namespace quillmar
