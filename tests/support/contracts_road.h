#pragma once

// A road through the contracts page: the stand-in server in its own process,
// signed-in services over a store of the test, and the application root the
// test builds; the page's dialogs and the home factory put back afterwards.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "road_services.h"
#include "server_process.h"
#include "ui/root.h"
#include "ui/screens/contracts/contracts_screen.h"

namespace quillmar::test {

struct ContractsRoad : ::testing::Test {
    ServerProcess server;
    QTemporaryDir dir;
    Services* services = nullptr;
    QuillmarApp* root = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.errorText().toStdString();
        services = signedInServices(server, dir.path());
    }

    void TearDown() override
    {
        delete root;
        endServices(services);
        QuillmarApp::setHomeFactory({});
        ContractsScreen::setPhotosDialog({});
        ContractsScreen::setNewContractDialog({});
    }

    ContractsScreen* screen() const { return qobject_cast<ContractsScreen*>(root->home()); }
};

} // namespace quillmar::test
