#pragma once

#include <QJsonObject>
#include <QTemporaryDir>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>
#include <type_traits>

#include "core/api.h"
#include "core/device.h"
#include "core/session.h"
#include "core/store.h"
#include "outbox_item.h"
#include "scripted_server.h"
#include "test_support.h"

namespace quillmar::test {

inline const QString kTestStoreKey = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

/// An encrypted store in its own temporary folder, a session and an API
/// client pointed at a scripted server on loopback. Time limits are generous
/// (tests that reach one shorten it).
struct ApiEnv {
    QTemporaryDir dir;
    std::unique_ptr<SqlStore> store = await(SqlStore::open(kTestStoreKey, dir.path()));
    ScriptedServer server;
    Session session{*store, DeviceInfo::make(QStringLiteral("machine-1"), QStringLiteral("PC-AGENCE"),
                                             QStringLiteral("Windows 11 Pro 23H2"))};
    Api api{session, ServerConfig::at(server.baseUrl())};

    ApiEnv()
    {
        session.setServer(ServerConfig::at(server.baseUrl()));
        session.setPostLimit(std::chrono::seconds(15));
        api.setLimits({std::chrono::seconds(15), std::chrono::seconds(15), std::chrono::seconds(15)});
    }

    /// Stores a signed-in session: tokens "A1"/"R1", a user and agency 7.
    void signedIn()
    {
        store->kvSet(QStringLiteral("session.access"), QStringLiteral("A1"));
        store->kvSet(QStringLiteral("session.refresh"), QStringLiteral("R1"));
        store->kvSet(QStringLiteral("session.user"), QStringLiteral(R"({"first_name":"Samira","last_name":"Bennani"})"));
        store->kvSet(QStringLiteral("session.agency"), QStringLiteral(R"({"id":"7","name":"Atlas Cars"})"));
    }

    std::optional<QString> kv(const QString& key) { return store->kvGet(key); }
};

/// A queued payment, stored as a screen would queue it.
inline OutboxItem queuedPayment(const QString& label = QStringLiteral("Paiement"))
{
    return outboxItem(QStringLiteral("payment.create"), QStringLiteral("/agency/payments.php"))
        .label(label)
        .key(QStringLiteral("0123456789abcdef0123456789abcdef"))
        .createdAt(QDateTime::currentDateTimeUtc());
}

/// Outcome of a coroutine started with `start`, filled when it ends.
template <typename T>
struct Pending {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template <typename T>
QCoro::Task<> collectInto(QCoro::Task<T> task, Pending<T>* out)
{
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

/// Starts `task` without waiting; `out` must outlive it.
template <typename T>
void start(QCoro::Task<T> task, Pending<T>& out)
{
    collectInto(std::move(task), &out);
}

/// Outcome of a coroutine without a result started with `start`.
struct PendingVoid {
    std::exception_ptr error;
    bool done = false;
};

inline QCoro::Task<> collectInto(QCoro::Task<> task, PendingVoid* out)
{
    try {
        co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

inline void start(QCoro::Task<> task, PendingVoid& out)
{
    collectInto(std::move(task), &out);
}

/// Runs `task` and returns the failure of type `F` it raised; fails the test
/// (and returns none) when it succeeded or raised something else.
template <typename F, typename T>
std::optional<F> failureOf(QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>)
            awaitVoid(std::move(task));
        else
            await(std::move(task));
    } catch (const F& f) {
        return f;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "another error: " << e.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "no error raised";
    return std::nullopt;
}

} // namespace quillmar::test
