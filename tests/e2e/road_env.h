#pragma once

// The client's real services signed in to the stand-in agency server, which
// runs in its own process (a fresh demo agency per test), with the files the
// program opens recorded instead of shown.

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "recording_platform.h"
#include "server_process.h"
#include "services.h"
#include "test_support.h"
#include "ui/root.h"
#include "ui/shell.h"

namespace quillmar::test {

struct RoadEnv : ::testing::Test {
    ServerProcess server;
    QString token;
    QTemporaryDir dir;
    Services* services = nullptr;
    QuillmarApp* root = nullptr;
    // This wraps the platform that was current when the fixture was built. It is installed as
    // current in `SetUp` and removed in `TearDown`.
    RecordingPlatform platform{Platform::current()};

    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.errorText().toStdString();
        token = server.demoToken();
        ASSERT_FALSE(token.isEmpty());
        Platform::setCurrent(&platform);
        auto store = await(SqlStore::open(
            QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"), dir.path()));
        auto session = std::make_unique<Session>(
            *store, DeviceInfo::make(QStringLiteral("m"), QStringLiteral("PC-AGENCE"), QStringLiteral("Windows 11")));
        Settings settings;
        settings.server = server.url();
        settings.dataDir = dir.path();
        services = new Services(std::move(store), std::move(session), settings);
        awaitVoid(services->session().signIn(server.demoEmail(), server.demoPassword()));
    }

    void TearDown() override
    {
        delete root;
        // A sync pass still running when the services are deleted would outlive them. A short wait
        // and up to 10 seconds of polling let it end first.
        if (services) {
            QTest::qWait(20);
            waitUntil([&] { return !services->syncService().busy(); }, std::chrono::seconds(10));
        }
        delete services;
        QuillmarApp::setHomeFactory({});
        Shell::setProcessPage(0);
        Platform::setCurrent(nullptr);
    }

    /// Shows the shell on page `index` once signed in.
    void showShell(int index)
    {
        Shell::setProcessPage(index);
        QuillmarApp::setHomeFactory([](bool signedIn, QWidget* parent) -> QWidget* {
            return signedIn ? new Shell(parent) : new QWidget(parent);
        });
        root = new QuillmarApp(*services);
        root->resize(1500, 900);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    }
    Shell* shell() { return qobject_cast<Shell*>(root->home()); }
};

} // namespace quillmar::test
