#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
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

/// Reads lists and records from the server and keeps the last answer of each
/// in the local cache, answering from it when the server cannot be reached.
/// Stateless besides the store.
class QUILLMAR_EXPORT Repo {
public:
    /// Rows asked per page, and the most pages read for one list.
    static constexpr int kPerPage = 100;
    static constexpr int kMaxPages = 50;

    Repo(Api& api, SqlStore& store);

    /// Every row of a list endpoint, page after page (at most `kMaxPages`
    /// pages of `kPerPage`), stored under `listKey` with its total ("total."
    /// + key) and summary ("sum:" + key). Offline: the cached copy, or
    /// `OfflineFailure` when there is none. `ApiFailure` is raised as it is,
    /// never answered from the cache; nothing partial is stored. A sign-out
    /// during the read raises `SessionEnded` and stores nothing.
    QCoro::Task<LoadedRows> list(QString path, std::optional<ApiQuery> query = std::nullopt);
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
    LoadedRows cachedList(const QString& key);
    LoadedObject cachedObject(const QString& key);
    /// `withheld`: keys of "data" dropped before storing or answering (not used with `keepText`).
    QCoro::Task<LoadedObject> readObject(QString path, bool keepText, QStringList withheld);

    Api& m_api;
    SqlStore& m_store;
};

} // namespace quillmar
