#pragma once

// The real root over real services (encrypted store in a temporary folder,
// session, API client, sync engine, cached reader), pointed at a scripted
// server on loopback. Shared by the shell, list and sync-screen tests.

#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <functional>

#include <gtest/gtest.h>

#include "api_fixture.h"
#include "outbox_item.h"
#include "i18n.h"
#include "services.h"
#include "ui/login_screen.h"
#include "ui/root.h"
#include "ui/shell.h"

namespace quillmar::test {

struct UiEnv : ::testing::Test {
    QTemporaryDir dir;
    ScriptedServer server;
    Services* services = nullptr;
    QuillmarApp* root = nullptr;

    UiEnv()
    {
        auto store = await(SqlStore::open(kTestStoreKey, dir.path()));
        auto session = std::make_unique<Session>(*store, DeviceInfo::make(QStringLiteral("m"), QStringLiteral("PC-AGENCE"),
                                                                          QStringLiteral("Windows 11")));
        Settings settings;
        settings.server = server.baseUrl();
        settings.dataDir = dir.path();
        services = new Services(std::move(store), std::move(session), settings);
        services->api().setLimits({std::chrono::seconds(10), std::chrono::seconds(10), std::chrono::seconds(10)});
        Shell::setProcessPage(0);
        // Every list answers empty unless a test says otherwise.
        server.setFallback([](const ReceivedRequest& r) {
            if (r.method == "GET")
                return ScriptedReply::json({{QStringLiteral("data"), QJsonArray()}});
            return ScriptedReply::json(404, {{QStringLiteral("error"), QStringLiteral("not_found")},
                                             {QStringLiteral("message"), QStringLiteral("Introuvable")}});
        });
    }

    ~UiEnv() override
    {
        delete root;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete services;
        QuillmarApp::setHomeFactory({});
        Shell::setProcessPage(0);
        if (AppLang::current() != QLatin1String("fr"))
            AppLang::set(QStringLiteral("fr"));
    }

    /// Stores a signed-in session (tokens, user Samira Bennani, agency 7 "Atlas Cars").
    void signedIn()
    {
        store().kvSet(QStringLiteral("session.access"), QStringLiteral("A1"));
        store().kvSet(QStringLiteral("session.refresh"), QStringLiteral("R1"));
        store().kvSet(QStringLiteral("session.user"), QStringLiteral(R"({"first_name":"Samira","last_name":"Bennani"})"));
        store().kvSet(QStringLiteral("session.agency"), QStringLiteral(R"({"id":"7","name":"Atlas Cars"})"));
    }

    /// Shows the root with `home` as its page for either session state (the
    /// shell and the sign-in screen when none).
    void showRoot(QuillmarApp::HomeFactory home = {}, QSize size = QSize(1366, 820))
    {
        QuillmarApp::setHomeFactory(home ? std::move(home) : [](bool signedIn, QWidget* parent) -> QWidget* {
            if (signedIn)
                return new Shell(parent);
            return makeLoginScreen(parent);
        });
        root = new QuillmarApp(*services);
        root->resize(size);
        root->show();
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    }

    /// A queued operation stored directly (no pass scheduled); the sync
    /// service reads the queue again, and notifies.
    OutboxItem addItem(const QString& label, const QString& path = QStringLiteral("/agency/expenses.php"),
                       OutboxStatus status = OutboxStatus::pending, int attempts = 0,
                       std::optional<QString> error = std::nullopt, const QJsonObject& body = {},
                       const QString& kind = QStringLiteral("expense.create"))
    {
        const OutboxItem item = store().outboxAdd(outboxItem(kind, path, body)
                                                      .label(label)
                                                      .status(status)
                                                      .attempts(attempts)
                                                      .error(std::move(error))
                                                      .stored());
        sync().reload();
        return item;
    }

    Session& session() { return services->session(); }
    SqlStore& store() { return services->store(); }
    SyncService& sync() { return services->syncService(); }

    template <typename T>
    T* find(const QString& name)
    {
        T* w = root->window()->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }

    /// A list answer of `rows` (one page).
    static ScriptedReply listReply(const QJsonArray& rows, std::optional<int> total = std::nullopt)
    {
        QJsonObject body{{QStringLiteral("data"), rows}};
        if (total)
            body.insert(QStringLiteral("meta"), QJsonObject{{QStringLiteral("total"), *total}});
        return ScriptedReply::json(body);
    }
};

/// The top-level dialog of the given object name, once it is shown.
template <typename T = QDialog>
T* waitForDialog(const QString& name)
{
    T* found = nullptr;
    waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<T*>(w); d && d->objectName() == name && d->isVisible())
                found = d;
        return found != nullptr;
    });
    return found;
}

} // namespace quillmar::test
