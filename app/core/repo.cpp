#include "repo.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "failure.h"
#include "http.h"
#include "store.h"

namespace quillmar {

namespace {

const QString kTotal = QStringLiteral("total.");
const QString kSum = QStringLiteral("sum:");

/// A JSON number or numeric text as an integer; none otherwise.
std::optional<qint64> integerOf(const QJsonValue& value)
{
    if (value.isDouble())
        return static_cast<qint64>(value.toDouble());
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString compact(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

Repo::Repo(Api& api, SqlStore& store) : m_api(api), m_store(store) {}

QString Repo::listKey(const QString& path, const std::optional<ApiQuery>& query)
{
    QString key = QStringLiteral("list:") + path;
    if (query && !query->isEmpty()) {
        QList<std::pair<QString, QString>> entries;
        for (auto it = query->cbegin(); it != query->cend(); ++it)
            entries.append({it.key(), it.value()});
        key += QLatin1Char('?') + QString::fromLatin1(formEncode(entries));
    }
    return key;
}

QString Repo::objectKey(const QString& path)
{
    return QStringLiteral("obj:") + path;
}

QCoro::Task<LoadedRows> Repo::list(QString path, std::optional<ApiQuery> query)
{
    const QString key = listKey(path, query);
    QJsonArray rows;
    std::optional<QJsonObject> summary;
    qint64 total = 0;
    bool offline = false;
    try {
        for (int page = 1; page <= kMaxPages; ++page) {
            ApiQuery pageQuery = query.value_or(ApiQuery());
            pageQuery.insert(QStringLiteral("page"), QString::number(page));
            pageQuery.insert(QStringLiteral("per_page"), QString::number(kPerPage));
            // Named task: GCC 12 destroys temporaries of a co_await expression twice.
            ApiOptions options{.body = {}, .form = false, .idemKey = {}, .query = pageQuery};
            auto call = m_api.call(QStringLiteral("GET"), path, std::move(options));
            const QJsonObject answer = co_await std::move(call);
            const QJsonArray data = answer.value(QStringLiteral("data")).toArray();
            for (const QJsonValue& row : data)
                rows.append(row);
            if (page == 1) {
                const QJsonValue s = answer.value(QStringLiteral("summary"));
                if (s.isObject())
                    summary = s.toObject();
            }
            const auto reported = integerOf(answer.value(QStringLiteral("meta")).toObject().value(QStringLiteral("total")));
            total = reported.value_or(rows.size());
            if (rows.size() >= total || data.isEmpty())
                break;
        }
    } catch (const OfflineFailure&) {
        offline = true;
    }
    if (offline)
        co_return cachedList(key);

    m_store.cachePut(key, compact(rows));
    m_store.kvSet(kTotal + key, QString::number(total));
    if (summary)
        m_store.cachePut(kSum + key, compact(*summary));

    LoadedRows loaded;
    loaded.data.reserve(rows.size());
    for (const QJsonValue& row : std::as_const(rows))
        loaded.data.append(row.toObject());
    loaded.fromCache = false;
    loaded.loadedAt = QDateTime::currentDateTime();
    loaded.total = total;
    loaded.summary = summary;
    co_return loaded;
}

LoadedRows Repo::cachedList(const QString& key)
{
    const auto entry = m_store.cacheGet(key);
    if (!entry)
        throw OfflineFailure();
    LoadedRows loaded;
    const QJsonArray rows = QJsonDocument::fromJson(entry->json.toUtf8()).array();
    loaded.data.reserve(rows.size());
    for (const QJsonValue& row : rows)
        loaded.data.append(row.toObject());
    loaded.fromCache = true;
    loaded.loadedAt = entry->fetchedAt.toLocalTime();
    if (const auto total = m_store.kvGet(kTotal + key)) {
        bool ok = false;
        const qint64 n = total->toLongLong(&ok);
        if (ok)
            loaded.total = n;
    }
    if (const auto sum = m_store.cacheGet(kSum + key)) {
        const QJsonDocument doc = QJsonDocument::fromJson(sum->json.toUtf8());
        if (doc.isObject())
            loaded.summary = doc.object();
    }
    return loaded;
}

QCoro::Task<LoadedObject> Repo::object(QString path)
{
    const QString key = objectKey(path);
    QJsonObject answer;
    bool offline = false;
    try {
        auto call = m_api.get(path, std::nullopt);
        answer = co_await std::move(call);
    } catch (const OfflineFailure&) {
        offline = true;
    }
    if (offline)
        co_return cachedObject(key);
    m_store.cachePut(key, compact(answer));
    LoadedObject loaded;
    loaded.data = answer;
    loaded.fromCache = false;
    loaded.loadedAt = QDateTime::currentDateTime();
    co_return loaded;
}

LoadedObject Repo::cachedObject(const QString& key)
{
    const auto entry = m_store.cacheGet(key);
    if (!entry)
        throw OfflineFailure();
    LoadedObject loaded;
    loaded.data = QJsonDocument::fromJson(entry->json.toUtf8()).object();
    loaded.fromCache = true;
    loaded.loadedAt = entry->fetchedAt.toLocalTime();
    return loaded;
}

QCoro::Task<Rows> Repo::prefetch()
{
    Rows contracts;
    ApiQuery byStart;
    byStart.insert(QStringLiteral("sort"), QStringLiteral("start"));
    try {
        for (const char* path : {"/agency/cars.php", "/agency/customers.php", "/agency/reservations.php"}) {
            auto read = list(QString::fromLatin1(path), std::nullopt);
            co_await std::move(read);
        }
        auto read = list(QStringLiteral("/agency/contracts.php"), byStart);
        LoadedRows loaded = co_await std::move(read);
        contracts = std::move(loaded.data);
    } catch (...) {
        contracts.clear();
    }
    co_return contracts;
}

} // namespace quillmar
