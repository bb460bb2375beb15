#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "api.h"
#include "quillmar_export.h"

namespace quillmar {

class SqlStore;

/// The result of a cached read.
template <typename T>
struct Loaded {
    T data;
    /// True when the server could not be reached and `data` is the cached copy.
    bool fromCache = false;
    /// Local time: now for a server answer, the time it was stored for cached data.
    QDateTime loadedAt;
    /// The list's total as the server reported it (list reads only).
    std::optional<qint64> total;
    /// The list's "summary" object from its first page (list reads only).
    std::optional<QJsonObject> summary;
    /// The record as the server wrote it, its keys in their order (records
    /// read with `Repo::objectInOrder`, and every cached record).
    QByteArray text;
};

using Rows = QList<QJsonObject>;
using LoadedRows = Loaded<Rows>;
using LoadedObject = Loaded<QJsonObject>;

/// How a list read goes besides its path and query.
struct ListReading {
    /// Told, after each page that adds rows and is not the last, the rows read
    /// so far (in order) and the total the server reports, so that a screen
    /// can show the first page at once.
    std::function<void(const Rows& rows, qint64 total)> progress;
    /// Keeps the answer as the key's copy; false for a read that is only
    /// shown (a search on the server).
    bool keep = true;
};

/// Reads lists and records from the server and keeps the last answer of each
/// in the local cache, answering from it when the server cannot be reached.
/// Stateless besides the store.
class QUILLMAR_EXPORT Repo {
public:
    /// Rows asked per page, and the most pages read for one list.
    static constexpr int kPerPage = 100;
    static constexpr int kMaxPages = 50;
    /// Pages asked at once after the first, which gives the total.
    static constexpr int kParallelPages = 3;
    /// Answers 503 "too_many_connections" taken for one page before the read fails.
    static constexpr int kMaxSlowdowns = 8;

    Repo(Api& api, SqlStore& store);

    /// Every row of a list endpoint (at most `kMaxPages` pages of `kPerPage`),
    /// stored under `listKey` with its total ("total." + key) and summary
    /// ("sum:" + key) in one transaction at the end. The first page gives the
    /// total; the others are then asked `kParallelPages` at a time and read in
    /// their order. A page answered 503 "too_many_connections" is asked again
    /// after a pause, one page at a time from then on. Offline: the cached
    /// copy, or `OfflineFailure` when there is none. `ApiFailure` is raised as
    /// it is, never answered from the cache; nothing partial is stored. A
    /// sign-out during the read raises `SessionEnded` and stores nothing.
    QCoro::Task<LoadedRows> list(QString path, std::optional<ApiQuery> query = std::nullopt, ListReading reading = {});
    /// The kept copy of a list (as `list` answers it offline), without asking
    /// the server; none when nothing is kept under its key.
    std::optional<LoadedRows> keptList(const QString& path, const std::optional<ApiQuery>& query);
    /// The kept copy of a record, its `withheld` keys of "data" dropped; none
    /// when nothing is kept.
    std::optional<LoadedObject> keptObject(const QString& path, const QStringList& withheld = {});
    /// One record, stored under "obj:" + path; offline as for `list`. The
    /// `withheld` keys of the answer's "data" object (secrets the screen never
    /// shows) are dropped before it is stored or answered.
    QCoro::Task<LoadedObject> object(QString path, QStringList withheld = {});
    /// `object`, keeping the server's text in the answer and in the cached
    /// copy, so that a reader can follow its key order (`OrderedJson`).
    QCoro::Task<LoadedObject> objectInOrder(QString path);
    /// Reads the lists most needed offline (cars, customers, reservations,
    /// contracts sorted by start) into the cache and returns the contract
    /// rows; any failure ends it with an empty list. Never raises.
    QCoro::Task<Rows> prefetch();

    /// "list:" + path, then "?" + the URL-encoded query when one is given.
    static QString listKey(const QString& path, const std::optional<ApiQuery>& query);
    static QString objectKey(const QString& path);

private:
    /// Starts the GET of one page (`kPerPage` rows) of a list.
    QCoro::Task<QJsonObject> fetchPage(const QString& path, const std::optional<ApiQuery>& query, int page);
    /// The kept copy under `key`, or `OfflineFailure`.
    LoadedRows cachedList(const QString& key);
    LoadedObject cachedObject(const QString& key);
    std::optional<LoadedRows> keptListAt(const QString& key);
    std::optional<LoadedObject> keptObjectAt(const QString& key);
    /// `withheld`: keys of "data" dropped before storing or answering (not used with `keepText`).
    QCoro::Task<LoadedObject> readObject(QString path, bool keepText, QStringList withheld);

    Api& m_api;
    SqlStore& m_store;
};

} // namespace quillmar
