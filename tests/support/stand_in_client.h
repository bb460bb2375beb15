#pragma once

// The client's real services (encrypted store, session, API client, sync
// engine, cached reader) pointed at the stand-in agency server running in its
// own process, signed in with the server's demo account.

#include <QString>
#include <memory>

#include "api_fixture.h"
#include "server_process.h"
#include "services.h"

namespace quillmar::test {

/// New services with their store in `dataDir`, signed in on `server` as `device`.
inline std::unique_ptr<Services> standInServices(const ServerProcess& server, const QString& dataDir,
                                                 const QString& device = QStringLiteral("PC-AGENCE"))
{
    auto store = await(SqlStore::open(kTestStoreKey, dataDir));
    auto session = std::make_unique<Session>(*store, DeviceInfo::make(QStringLiteral("m"), device, QStringLiteral("Windows 11")));
    Settings settings;
    settings.server = server.url();
    settings.dataDir = dataDir;
    auto services = std::make_unique<Services>(std::move(store), std::move(session), settings);
    awaitVoid(services->session().signIn(server.demoEmail(), server.demoPassword()));
    return services;
}

} // namespace quillmar::test
