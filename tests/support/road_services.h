#pragma once

// The real services of an end-to-end road: the encrypted store in a folder of
// the test, signed in to the stand-in server with its demo account.

#include <QTest>

#include "server_process.h"
#include "services.h"
#include "test_support.h"

namespace quillmar::test {

/// Services over a new store in `dataDir`, signed in to `server`.
inline Services* signedInServices(ServerProcess& server, const QString& dataDir)
{
    auto store = await(SqlStore::open(QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"), dataDir));
    auto session = std::make_unique<Session>(*store, DeviceInfo::make(QStringLiteral("m"), QStringLiteral("PC-AGENCE"),
                                                                      QStringLiteral("Windows 11")));
    Settings settings;
    settings.server = server.url();
    settings.dataDir = dataDir;
    auto* services = new Services(std::move(store), std::move(session), settings);
    awaitVoid(services->session().signIn(server.demoEmail(), server.demoPassword()));
    return services;
}

/// Lets a sending pass still on its way end, then deletes the services.
inline void endServices(Services* services)
{
    if (services) {
        QTest::qWait(20);
        waitUntil([&] { return !services->syncService().busy(); }, std::chrono::seconds(10));
    }
    delete services;
}

} // namespace quillmar::test
