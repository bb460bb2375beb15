#include "sync.h"

#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <utility>

#include "api.h"
#include "failure.h"
#include "http.h"
#include "relaxed_commit.h"
#include "session.h"
#include "store.h"

namespace quillmar {

namespace {

const QString kLocal = QStringLiteral("local:");
const QString kMap = QStringLiteral("map.");
const QString kFiles(kFilesKey);
/// How long after a request is started the last accepted operation's removal
/// is written: by then the event loop has handed the request to the network
/// thread, and the server has not yet answered.
constexpr std::chrono::milliseconds kSettleDelay{1};

void collectLocalTexts(const QJsonValue& value, QSet<QString>& out)
{
    if (value.isString()) {
        const QString text = value.toString();
        if (text.startsWith(kLocal))
            out.insert(text);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            collectLocalTexts(it.value(), out);
    } else if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            collectLocalTexts(element, out);
    }
}

qsizetype indexOfId(const QList<OutboxItem>& items, qint64 id)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items.at(i).id == id)
            return i;
    }
    return -1;
}

void deleteQuietly(const Api::Files& files)
{
    for (const auto& entry : files)
        QFile::remove(entry.second);
}

} // namespace

const QString SyncService::kDependsMessage = QStringLiteral("Dépend d'une opération qui n'a pas pu être envoyée.");

FailureClass classifyFailure(const ApiFailure& failure)
{
    const int status = failure.status();
    if (status == 401)
        return FailureClass::stopsEverything;
    if (status < 400 || status == 408 || status == 429 || status >= 500)
        return FailureClass::transient;
    if (failure.code() == QLatin1String("request_in_progress"))
        return FailureClass::transient;
    return FailureClass::notTransient;
}

SyncService::SyncService(SqlStore& store, Api& api, Session& session, QObject* parent)
    : QObject(parent), m_store(store), m_api(api), m_session(session)
{
    m_timer.setInterval(kPeriodMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { flushDetached(); });
    m_seenEpoch = m_session.epoch();
    connect(&m_session, &Session::changed, this, &SyncService::onSessionChanged);
}

SyncService::~SyncService() = default;

void SyncService::notify(SyncChange change)
{
    if (!m_disposed)
        emit changed(change);
}

const QList<OutboxItem>& SyncService::snapshot() const
{
    ensureRead();
    return m_snapshot;
}

void SyncService::ensureRead() const
{
    if (m_snapshotRead)
        return;
    try {
        m_snapshot = m_store.outboxAll();
        m_snapshotRead = true;
    } catch (const StoreFailure&) {
        // Read again at the next use.
    }
}

void SyncService::reload()
{
    QList<OutboxItem> fresh = m_store.outboxAll();
    const bool wasRead = std::exchange(m_snapshotRead, true);
    if (wasRead && fresh == m_snapshot)
        return;
    m_snapshot = std::move(fresh);
    notify({.queue = true});
}

void SyncService::onSessionChanged()
{
    if (m_session.isCurrent(m_seenEpoch))
        return;
    m_seenEpoch = m_session.epoch();
    try {
        reload();
    } catch (const StoreFailure&) {
        // The next pass reads the queue again.
    }
}

void SyncService::update(const OutboxItem& item)
{
    m_store.outboxUpdate(item);
    ensureRead();
    const qsizetype at = indexOfId(m_snapshot, item.id);
    if (at >= 0)
        m_snapshot[at] = item;
    moved(item.id);
}

void SyncService::forget(qint64 id)
{
    // A pass sends from the front: found at once, and removed there without moving the rest.
    ensureRead();
    const qsizetype at = indexOfId(m_snapshot, id);
    if (at >= 0)
        m_snapshot.removeAt(at);
    moved(id);
}

void SyncService::moved(qint64 id)
{
    m_passItem = !m_passMoved || m_passItem == id ? id : 0;
    m_passMoved = true;
}

QString SyncService::newKey()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
    return QString::fromLatin1(bytes.toHex());
}

OutboxItem SyncService::enqueue(Operation op)
{
    QList<Operation> ops;
    ops.append(std::move(op));
    return enqueueAll(std::move(ops)).first();
}

namespace {

OutboxItem newItem(Operation op)
{
    OutboxItem item;
    item.opKey = SyncService::newKey();
    item.kind = std::move(op.kind);
    item.method = std::move(op.method);
    item.path = std::move(op.path);
    item.body = std::move(op.body);
    if (!op.files.isEmpty())
        item.body.insert(kFiles, filesEntry(op.files));
    item.form = op.form;
    item.label = std::move(op.label.text);
    item.labelTemplate = std::move(op.label.tmpl);
    item.labelArgs = std::move(op.label.args);
    item.status = OutboxStatus::pending;
    item.attempts = 0;
    item.createdAt = QDateTime::currentDateTimeUtc();
    item.localRef = std::move(op.localRef);
    return item;
}

} // namespace

QList<OutboxItem> SyncService::enqueueAll(QList<Operation> ops)
{
    QList<OutboxItem> added;
    if (ops.isEmpty())
        return added;
    ensureRead(); // before the writes, which are appended below
    if (ops.size() == 1) {
        added.append(m_store.outboxAdd(newItem(std::move(ops.first()))));
    } else {
        RelaxedCommit transaction(m_store, RelaxedCommit::currentLevel(m_store), false);
        for (Operation& op : ops)
            added.append(m_store.outboxAdd(newItem(std::move(op))));
        transaction.commit();
    }
    m_snapshot.append(added); // the newest ids: last in queue order
    notify({.queue = true, .item = added.size() == 1 ? added.first().id : 0});
    scheduleFlush();
    return added;
}

QList<OutboxItem> SyncService::items() const
{
    return m_store.outboxAll();
}

int SyncService::blocked() const
{
    int count = 0;
    for (const OutboxItem& item : snapshot()) {
        if (item.status == OutboxStatus::needsResolution)
            ++count;
    }
    return count;
}

QSet<QString> SyncService::subjectsOf(const OutboxItem& item)
{
    QSet<QString> subjects;
    if (item.localRef)
        subjects.insert(kLocal + *item.localRef);
    collectLocalTexts(item.body, subjects);

    const int q = item.path.indexOf(QLatin1Char('?'));
    if (q >= 0) {
        const QUrlQuery query(item.path.mid(q + 1));
        if (query.hasQueryItem(QStringLiteral("id"))) {
            const QString route = item.path.left(q);
            const QString segment = route.mid(route.lastIndexOf(QLatin1Char('/')) + 1);
            QString entity;
            if (segment.startsWith(QLatin1String("contract")))
                entity = QStringLiteral("contract");
            else if (segment.startsWith(QLatin1String("car")))
                entity = QStringLiteral("car");
            else
                entity = QString(segment).remove(QStringLiteral(".php"));
            subjects.insert(entity + QLatin1Char(':') + query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded));
        }
        // Settings saves ("action=save_…") replace what the last one sent: one
        // subject per endpoint, action and car, so that an older save held back
        // is never sent after a newer one.
        const QString action = query.queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded);
        if (action.startsWith(QLatin1String("save_")))
            subjects.insert(item.path.left(q) + QLatin1Char(':') + action + QLatin1Char(':')
                            + query.queryItemValue(QStringLiteral("car_id"), QUrl::FullyDecoded));
        if (query.hasQueryItem(QStringLiteral("car_id")))
            subjects.insert(QStringLiteral("car:")
                            + query.queryItemValue(QStringLiteral("car_id"), QUrl::FullyDecoded));
    }

    for (const char* name : {"contract", "car", "customer"}) {
        const QString key = QLatin1String(name) + QStringLiteral("_id");
        if (!item.body.contains(key))
            continue;
        const QString value = jsonText(item.body.value(key));
        if (!value.startsWith(kLocal))
            subjects.insert(QLatin1String(name) + QLatin1Char(':') + value);
    }
    return subjects;
}

QJsonValue SyncService::resolve(const QJsonValue& value) const
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QJsonObject out;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            out.insert(it.key(), resolve(it.value()));
        return out;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& element : value.toArray())
            out.append(resolve(element));
        return out;
    }
    if (value.isString()) {
        const QString text = value.toString();
        if (!text.startsWith(kLocal))
            return value;
        const QString reference = text.mid(kLocal.size());
        const auto id = m_store.kvGet(kMap + reference);
        if (!id)
            throw Unresolved(reference);
        bool ok = false;
        const qlonglong number = id->toLongLong(&ok);
        if (ok)
            return QJsonValue(number);
        return *id;
    }
    return value;
}

void SyncService::retry(const OutboxItem& item)
{
    const QList<OutboxItem> all = m_store.outboxAll();
    QList<OutboxItem> targets;
    for (const OutboxItem& stored : all) {
        if (stored.id == item.id)
            targets.append(stored);
    }
    if (targets.isEmpty())
        targets.append(item);
    if (item.localRef) {
        const QString subject = kLocal + *item.localRef;
        for (const OutboxItem& other : all) {
            if (other.id != item.id && other.status == OutboxStatus::needsResolution
                && subjectsOf(other).contains(subject))
                targets.append(other);
        }
    }
    for (OutboxItem target : targets) {
        if (target.status == OutboxStatus::needsResolution)
            target.opKey = newKey();
        target.status = OutboxStatus::pending;
        target.error.reset();
        target.attempts = 0;
        update(target);
    }
    notify({.queue = true, .item = targets.size() == 1 ? item.id : 0});
    scheduleFlush();
}

bool SyncService::discard(const OutboxItem& item)
{
    if (item.id == m_sendingId)
        return false; // on its way: the server may already have applied it
    m_store.outboxDelete(item.id);
    forget(item.id);
    deleteQuietly(filesOf(item.body));
    notify({.queue = true, .item = item.id});
    return true;
}

void SyncService::start()
{
    m_timer.stop();
    m_timer.start();
    scheduleFlush();
}

void SyncService::dispose()
{
    m_timer.stop();
    m_disposed = true;
}

void SyncService::scheduleFlush()
{
    QTimer::singleShot(0, this, [this] { flushDetached(); });
}

QCoro::Task<> SyncService::flushDetached()
{
    try {
        co_await flush();
    } catch (...) {
        // A store failure ends that pass only; the next tick tries again.
    }
}

QCoro::Task<> SyncService::flush()
{
    if (m_busy || !m_session.isSignedIn() || m_session.needsLogin())
        co_return;
    m_busy = true;
    m_passMoved = false;
    m_passItem = 0;
    notify({});
    int sent = 0;
    std::exception_ptr error;
    try {
        co_await pass(sent);
    } catch (...) {
        error = std::current_exception();
    }
    m_busy = false;
    m_sendingId = 0;
    if (sent > 0) {
        ++m_generation;
        m_session.touchSync();
    }
    notify({.queue = m_passMoved, .item = m_passItem});
    if (error)
        std::rethrow_exception(error);
}

void SyncService::recordAccepted(const Accepted& accepted, const QString& durableLevel, bool relaxed)
{
    // Losing this to a power cut is harmless: the operation stays queued and
    // is sent again with the same idempotency key, which the server answers
    // again without applying it twice. Commits are undone only as a suffix of
    // the log, so an operation that named this record is never kept as sent
    // while the record's own removal is undone.
    RelaxedCommit commit(m_store, durableLevel, relaxed);
    if (accepted.item.localRef && !accepted.id.isUndefined() && !accepted.id.isNull())
        m_store.kvSet(kMap + *accepted.item.localRef, jsonText(accepted.id));
    m_store.outboxDelete(accepted.item.id);
    commit.commit();
    forget(accepted.item.id);
}

QCoro::Task<> SyncService::pass(int& sent)
{
    QSet<QString> blockedSubjects;
    int transientInRow = 0;
    const quint64 epoch = m_session.epoch();
    const QList<OutboxItem> queue = m_store.outboxAll();
    if (!m_snapshotRead || queue != m_snapshot) {
        m_passMoved = true;
        m_passItem = 0;
    }
    m_snapshot = queue;
    m_snapshotRead = true; // writes made elsewhere since the last read show from here on
    const QString durableLevel = RelaxedCommit::currentLevel(m_store);

    // The last accepted operation is removed from the queue while the next one
    // is on its way (the server's time, not the disk's, paces a pass), at the
    // latest before its answer is read or the pass writes anything else. The
    // next one leaves only after the last was accepted, so the order the
    // server sees is the queue's; one naming the accepted one's record waits
    // for its id. Until then the accepted one is still listed: discarding it
    // changes nothing, and a sign-out drops the removal with the store.
    std::optional<Accepted> accepted;
    const auto settle = [&] {
        if (accepted && !m_session.isCurrent(epoch))
            accepted.reset(); // signed out: the store is no longer this session's
        if (accepted) {
            const Accepted done = std::move(*accepted);
            accepted.reset();
            recordAccepted(done, durableLevel);
        }
    };

    try {
        for (const OutboxItem& listed : queue) {
            // Read again: the user may have discarded or changed it while the
            // items before it were on their way.
            std::optional<OutboxItem> fresh = m_store.outboxGet(listed.id);
            if (!fresh) {
                forget(listed.id);
                continue;
            }
            OutboxItem item = std::move(*fresh);
            if (item.status == OutboxStatus::needsResolution)
                continue;
            const QSet<QString> subjects = subjectsOf(item);
            if (blockedSubjects.intersects(subjects)) {
                blockedSubjects.unite(subjects);
                continue;
            }
            if (accepted && accepted->item.localRef && subjects.contains(kLocal + *accepted->item.localRef))
                settle(); // its id is needed now

            QJsonObject body;
            std::optional<QString> unresolved;
            try {
                body = resolve(item.body).toObject();
            } catch (const Unresolved& missing) {
                unresolved = missing.reference();
            }
            if (unresolved) {
                settle();
                std::optional<OutboxItem> creator;
                for (const OutboxItem& other : m_store.outboxAll()) {
                    if (other.localRef == unresolved) {
                        creator = other;
                        break;
                    }
                }
                if (creator && creator->status != OutboxStatus::needsResolution) {
                    blockedSubjects.unite(subjects);
                } else {
                    item.status = OutboxStatus::needsResolution;
                    item.error = kDependsMessage;
                    update(item);
                }
                continue;
            }

            const bool withFiles = body.contains(kFiles);
            Api::Files files;
            if (withFiles) {
                files = filesOf(body);
                body.remove(kFiles);
            }

            m_sendingId = item.id;
            if (!m_disposed)
                emit sendingChanged();
            // Arguments named, then moved: GCC 12 frees a temporary made inside co_await twice.
            QCoro::Task<QJsonObject> call = [&] {
                if (withFiles) {
                    Api::Query fields;
                    for (auto it = body.constBegin(); it != body.constEnd(); ++it)
                        fields.insert(it.key(), jsonText(it.value()));
                    QString target = item.path;
                    std::optional<QString> key = item.opKey;
                    Api::Files parts = files;
                    return m_api.upload(std::move(target), std::move(parts), std::move(fields), std::move(key));
                }
                ApiOptions options;
                options.body = body;
                options.form = item.form;
                options.idemKey = item.opKey;
                QString method = item.method;
                QString target = item.path;
                return m_api.call(std::move(method), std::move(target), std::move(options));
            }();
            // The request is on its way: the last accepted one leaves the queue
            // meanwhile, once the event loop has handed this one to the network
            // (or at its answer, should that come first). Should that fail, this
            // answer is awaited but not recorded (the operation stays queued,
            // to be sent again under the same key), and the failure ends the pass.
            std::exception_ptr unsettled;
            const auto settleNow = [&] {
                try {
                    settle();
                } catch (...) {
                    unsettled = std::current_exception();
                }
            };
            QTimer settleTimer;
            if (accepted) {
                settleTimer.setSingleShot(true);
                // The service as context: once it is gone, nothing is written.
                connect(&settleTimer, &QTimer::timeout, this, settleNow);
                settleTimer.start(kSettleDelay);
            }

            QJsonObject answer;
            bool offline = false;
            std::optional<ApiFailure> refused;
            try {
                answer = co_await std::move(call);
            } catch (const OfflineFailure&) {
                offline = true;
            } catch (const ApiFailure& failure) {
                refused = failure;
            }
            settleNow();
            m_sendingId = 0;
            if (unsettled)
                std::rethrow_exception(unsettled);

            // Signed out meanwhile: the store was wiped and belongs to no one, or
            // to the next session; nothing of this answer is written.
            if (offline || !m_session.isCurrent(epoch))
                co_return;

            if (!refused) {
                Accepted done{.item = std::move(item), .id = answer.value(QStringLiteral("id"))};
                if (withFiles) {
                    // Waits for the disk: the files are deleted next and could
                    // not be sent again.
                    recordAccepted(done, durableLevel, false);
                    deleteQuietly(files);
                } else {
                    accepted = std::move(done);
                }
                ++sent;
                transientInRow = 0;
                continue;
            }

            item.error = refused->message();
            switch (classifyFailure(*refused)) {
            case FailureClass::stopsEverything:
                item.attempts += 1;
                update(item);
                co_return;
            case FailureClass::notTransient:
                item.status = OutboxStatus::needsResolution;
                update(item);
                break;
            case FailureClass::transient:
                item.attempts += 1;
                update(item);
                blockedSubjects.unite(subjects);
                if (++transientInRow >= 3)
                    co_return;
                break;
            }
        }
        settle();
    } catch (...) {
        // Whatever ended the pass, an accepted operation is not sent again
        // when its removal can still be written.
        try {
            settle();
        } catch (...) {
        }
        throw;
    }
}

} // namespace quillmar
