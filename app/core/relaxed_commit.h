#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include "store.h"

namespace quillmar {

/// A few statements of the store as one transaction. When `relaxed`, it is
/// committed without waiting for the disk (SQLite's "synchronous = NORMAL" in
/// WAL mode): safe against a crash of the program, and after a power cut the
/// latest such commits may be undone (always a suffix of the log). For writes
/// that can be lost without harm: the bookkeeping of an operation the server
/// accepted (it is then sent again under the same idempotency key) and cached
/// copies of server answers. Every other statement keeps the store's own
/// durability, which is restored at the end.
class RelaxedCommit {
public:
    /// `durableLevel`: the connection's level to restore (see `currentLevel`).
    RelaxedCommit(SqlStore& store, QString durableLevel, bool relaxed = true)
        : m_store(store), m_durable(std::move(durableLevel)), m_relaxed(relaxed)
    {
        if (m_relaxed)
            m_store.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        try {
            m_store.exec(QStringLiteral("BEGIN IMMEDIATE"));
        } catch (...) {
            restore();
            throw;
        }
    }
    explicit RelaxedCommit(SqlStore& store) : RelaxedCommit(store, currentLevel(store)) {}

    ~RelaxedCommit()
    {
        if (!m_done) {
            try {
                m_store.exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
                // The statement that failed already ended the transaction.
            }
            restore();
        }
    }
    RelaxedCommit(const RelaxedCommit&) = delete;
    RelaxedCommit& operator=(const RelaxedCommit&) = delete;

    void commit()
    {
        m_store.exec(QStringLiteral("COMMIT"));
        m_done = true;
        restore();
    }

    /// The connection's current level as one digit, "0" to "3" ("2", FULL,
    /// when it cannot be read).
    static QString currentLevel(SqlStore& store)
    {
        const QList<QVariantMap> rows = store.query(QStringLiteral("PRAGMA synchronous"));
        const QString level = rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().cbegin().value().toString();
        const bool digit = level.size() == 1 && level[0] >= QLatin1Char('0') && level[0] <= QLatin1Char('3');
        return digit ? level : QStringLiteral("2");
    }

private:
    void restore() noexcept
    {
        if (!m_relaxed)
            return;
        try {
            // A digit checked by currentLevel: PRAGMA values cannot be bound.
            m_store.exec(QStringLiteral("PRAGMA synchronous = ") + m_durable);
        } catch (...) {
        }
    }

    SqlStore& m_store;
    QString m_durable;
    bool m_relaxed;
    bool m_done = false;
};

} // namespace quillmar
