#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <exception>
#include <optional>

#include <QCoro/QCoroTask>

#include "outbox.h"
#include "quillmar_export.h"

namespace quillmar {

class Api;
class ApiFailure;
class Session;
class SqlStore;

/// A "local:" reference met while resolving a body has no server id yet
/// (no kv "map." + reference).
class QUILLMAR_EXPORT Unresolved : public std::exception {
public:
    explicit Unresolved(QString reference) : m_reference(std::move(reference)) {}
    const QString& reference() const noexcept { return m_reference; }
    const char* what() const noexcept override { return "unresolved local reference"; }

private:
    QString m_reference;
};

/// How the sending pass treats a refused operation.
enum class FailureClass {
    stopsEverything, ///< 401: the session was refused; the pass ends
    transient,       ///< may pass later: the item stays pending
    notTransient,    ///< resending will not cure it: set aside for the user
};

/// The class of a server refusal: 401 stops everything; a status below 400,
/// 408, 429, 500 and above, or any other 4xx with the code
/// "request_in_progress" is transient; every other 4xx is not.
QUILLMAR_EXPORT FailureClass classifyFailure(const ApiFailure& failure);

/// Owner of the outbox: queues operations and sends them to the server in
/// queue order, keeping operations on one subject in order, replacing local
/// references by server ids, retrying what may pass later and setting aside
/// what needs the user's decision. The queue is the `outbox` table itself;
/// `snapshot()` is the copy the screens read, kept equal to the table by every
/// write made here, so that its listeners never query the table themselves.
///
/// `changed(change)` fires after every change of the queue made here and at the
/// start and end of each pass (`busy`, `generation`); `change` says whether the
/// queue itself moved or only the busy flag, and which item when one alone did,
/// so that a list or a total is made again only when the queue moved.
/// `sendingChanged()` fires each time a pass starts sending an item
/// (`sendingId`); the end of the pass is told by `changed`. It is a signal of
/// its own so that the lists are not rebuilt for every item sent. During a pass
/// the snapshot follows each item's outcome at once; listeners hear of it with
/// the next `sendingChanged()` or the pass's last `changed`.
/// What a `SyncService::changed` signal reports.
struct QUILLMAR_EXPORT SyncChange {
    /// The queue moved (an item added, removed or whose state changed); false
    /// when only the busy flag did (a pass starting, or ending with nothing done).
    bool queue = false;
    /// The one item whose state moved, when the change is about one item; 0 otherwise.
    qint64 item = 0;
};

class QUILLMAR_EXPORT SyncService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(int generation READ generation NOTIFY changed)
    Q_PROPERTY(qint64 sendingId READ sendingId NOTIFY sendingChanged)
public:
    /// Period of the automatic passes started by `start`.
    static constexpr int kPeriodMs = 30000;
    /// Error of an item that waits on a creation that cannot be sent.
    static const QString kDependsMessage;

    SyncService(SqlStore& store, Api& api, Session& session, QObject* parent = nullptr);
    ~SyncService() override;

    /// Stores the operation as a new pending item (fresh idempotency key,
    /// created now; its files under "__files", in their order) and returns it
    /// with its row id; notifies, then schedules a pass to run once the current
    /// work is finished. Raises `StoreFailure` (nothing queued) when the store
    /// refuses it.
    OutboxItem enqueue(Operation op);
    /// `enqueue` for operations that belong together (a record and what
    /// refers to it): stored in one transaction, all or none, in this order.
    QList<OutboxItem> enqueueAll(QList<Operation> ops);

    /// One sending pass. Returns at once, doing nothing, while a pass runs,
    /// when signed out, or while the session must sign in again. Each item is
    /// read again just before it is sent (one discarded meanwhile is skipped).
    /// Server refusals and network trouble are recorded on the items, never
    /// raised; a sign-out during a send ends the pass with nothing written;
    /// any other error (the store's) ends the pass and is raised after `busy`
    /// has been cleared.
    QCoro::Task<> flush();

    /// Every queued item, read fresh from the table, in queue order.
    QList<OutboxItem> items() const;
    /// The queue as the screens show it, in queue order: the table as last read
    /// (at the first use, at the start of each pass, by `reload`, when the
    /// session starts a new epoch) with every write made here since. No query
    /// but the first: nothing is read at construction, so that the program's
    /// first frame reads no queue. A first read that fails answers an empty
    /// queue and is tried again at the next use.
    const QList<OutboxItem>& snapshot() const;
    /// Number of items of the snapshot set aside (`needsResolution`).
    int blocked() const;
    /// Reads the table again into the snapshot, for a write made elsewhere;
    /// notifies when it differs. Raises `StoreFailure`, the snapshot unchanged.
    void reload();
    /// Puts the item back to pending, with the set-aside items that wait on
    /// the record it creates; set-aside items get a new idempotency key.
    /// Notifies and schedules a pass.
    void retry(const OutboxItem& item);
    /// Deletes the item and its local files ("__files"). Notifies; no pass.
    /// The item being sent right now is not touched: false.
    bool discard(const OutboxItem& item);

    /// (Re)starts the 30-second timer and schedules one pass at once.
    void start();
    /// Stops the timer; no notification after this.
    void dispose();

    bool busy() const { return m_busy; }
    /// Number of passes that sent at least one operation.
    int generation() const { return m_generation; }
    /// Row id of the item whose request is on its way; 0 when none.
    qint64 sendingId() const { return m_sendingId; }

    /// The subject keys of an item: "local:" + its reference, every "local:"
    /// text of its body, entity + ":" + the path's "id", and "contract:",
    /// "car:", "customer:" + the body's "<name>_id" entries.
    static QSet<QString> subjectsOf(const OutboxItem& item);
    /// 32 lower-case hexadecimal digits from the system's secure random source.
    static QString newKey();
    /// `value` with every "local:" text replaced by its server id (an integer
    /// when the stored id is one). Raises `Unresolved` for a reference that has none.
    QJsonValue resolve(const QJsonValue& value) const;

signals:
    void changed(quillmar::SyncChange change);
    void sendingChanged();

private:
    /// Runs `flush` on the event loop after the current work; its errors end there.
    void scheduleFlush();
    QCoro::Task<> flushDetached();
    QCoro::Task<> pass(int& sent);
    void notify(SyncChange change);
    /// Reads the table into the snapshot when it was never read.
    void ensureRead() const;
    /// The session moved to a new epoch (sign-in, sign-out: the store may have
    /// been wiped): the snapshot is read again.
    void onSessionChanged();
    /// Writes the item's new state to the table, then to the snapshot.
    void update(const OutboxItem& item);
    /// The snapshot without the item of this id.
    void forget(qint64 id);
    /// Notes that the item of this id moved during the current pass.
    void moved(qint64 id);
    /// An operation the server accepted, whose removal from the queue waits
    /// until the next one is on its way.
    struct Accepted {
        OutboxItem item;
        QJsonValue id;
    };
    /// Removes an accepted operation from the queue and keeps the server's id
    /// of the record it created, in one commit (`relaxed`: not waiting for the disk).
    void recordAccepted(const Accepted& accepted, const QString& durableLevel, bool relaxed = true);

    SqlStore& m_store;
    Api& m_api;
    Session& m_session;
    QTimer m_timer;
    bool m_busy = false;
    bool m_disposed = false;
    int m_generation = 0;
    qint64 m_sendingId = 0;
    bool m_passMoved = false; ///< the current pass changed the queue
    qint64 m_passItem = 0;    ///< the one item it changed; 0 for none or several
    mutable QList<OutboxItem> m_snapshot;
    mutable bool m_snapshotRead = false;
    quint64 m_seenEpoch = 0;
};

} // namespace quillmar

Q_DECLARE_METATYPE(quillmar::SyncChange)
