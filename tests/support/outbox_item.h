#pragma once

// Queued operations as tests and the screenshot tool write them.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "core/outbox.h"
#include "core/sync.h"

namespace quillmar::test {

/// An `OutboxItem` built in one expression:
///   test::outboxItem("payment.create", "/agency/payments.php", body).label("Paiement").status(...)
/// Defaults: method "POST", pending, no attempt, no key, no time (set them
/// with `key` and `createdAt`, or `stored()` for a fresh key and now, as
/// `SyncService::enqueue` would).
class OutboxItemBuilder {
public:
    OutboxItemBuilder(QString kind, QString path, QJsonObject body)
    {
        m_item.kind = std::move(kind);
        m_item.method = QStringLiteral("POST");
        m_item.path = std::move(path);
        m_item.body = std::move(body);
    }

    OutboxItemBuilder& method(QString method) { return set(m_item.method, std::move(method)); }
    OutboxItemBuilder& label(QString label) { return set(m_item.label, std::move(label)); }
    OutboxItemBuilder& status(OutboxStatus status) { return set(m_item.status, status); }
    OutboxItemBuilder& attempts(int attempts) { return set(m_item.attempts, attempts); }
    OutboxItemBuilder& error(std::optional<QString> error) { return set(m_item.error, std::move(error)); }
    OutboxItemBuilder& localRef(std::optional<QString> ref) { return set(m_item.localRef, std::move(ref)); }
    OutboxItemBuilder& form(bool form = true) { return set(m_item.form, form); }
    OutboxItemBuilder& key(QString opKey) { return set(m_item.opKey, std::move(opKey)); }
    OutboxItemBuilder& createdAt(QDateTime time) { return set(m_item.createdAt, std::move(time)); }
    /// A new random idempotency key and the current time: ready for `SqlStore::outboxAdd`.
    OutboxItemBuilder& stored()
    {
        m_item.opKey = SyncService::newKey();
        m_item.createdAt = QDateTime::currentDateTimeUtc();
        return *this;
    }

    OutboxItem build() const { return m_item; }
    operator OutboxItem() const { return m_item; } // NOLINT: used where an item is expected

private:
    template <typename T, typename V>
    OutboxItemBuilder& set(T& field, V&& value)
    {
        field = std::forward<V>(value);
        return *this;
    }

    OutboxItem m_item;
};

inline OutboxItemBuilder outboxItem(QString kind, QString path, QJsonObject body = {})
{
    return OutboxItemBuilder(std::move(kind), std::move(path), std::move(body));
}

} // namespace quillmar::test

