/*
 * Repo reads lists and single records from the server and keeps copies of them in the store's
 * cache, falling back on those copies when a read fails offline. list asks for pages several at a
 * time, joins them in page order, and slows down when the server refuses connections; it then
 * writes the rows, the reported total and the first page's summary under a key made from the path
 * and query. object and objectInOrder keep each answer under an "obj:" key, and the kept methods
 * read these copies without the network. Every read checks the session epoch afterwards and throws
 * SessionEnded if the user signed out meanwhile.
 */
#include "repo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <chrono>
#include <map>

#include <QCoro/QCoroTimer>

#include "failure.h"
#include "http.h"
#include "relaxed_commit.h"
#include "session.h"
#include "store.h"

namespace quillmar {

namespace {

// Prefixes of a list key's companion entries: the total goes to the key-value table, the summary
// to the cache.
const QString kTotal = QStringLiteral("total.");
const QString kSum = QStringLiteral("sum:");

/// A JSON number or numeric text as an integer; none otherwise.
std::optional<qint64> integerOf(const QJsonValue& value)
{
    // Fractions are cut toward zero (12.9 gives 12); numeric text is trimmed first (" 42 " gives
    // 42).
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

/// Drops the `withheld` keys of the "data" object of a record answer.
void withholdKeys(QJsonObject& object, const QStringList& withheld)
{
    // Nothing to do without a data object; the object is taken out, edited and put back.
    if (withheld.isEmpty() || !object.value(QStringLiteral("data")).isObject())
        return;
    QJsonObject data = object.value(QStringLiteral("data")).toObject();
    for (const QString& k : withheld)
        data.remove(k);
    object.insert(QStringLiteral("data"), data);
}

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

Repo::Repo(Api& api, SqlStore& store) : m_api(api), m_store(store) {}

QString Repo::listKey(const QString& path, const std::optional<ApiQuery>& query)
{
    QString key = QStringLiteral("list:") + path;
    // No query and an empty query give the same key, "list:" followed by the path.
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

QCoro::Task<QJsonObject> Repo::fetchPage(const QString& path, const std::optional<ApiQuery>& query, int page)
{
    // Page numbers start at 1, each page asking kPerPage rows.
    ApiQuery pageQuery = query.value_or(ApiQuery());
    pageQuery.insert(QStringLiteral("page"), QString::number(page));
    pageQuery.insert(QStringLiteral("per_page"), QString::number(kPerPage));
    ApiOptions options;
    options.query = std::move(pageQuery);
    return m_api.call(QStringLiteral("GET"), path, std::move(options));
}

QCoro::Task<LoadedRows> Repo::list(QString path, std::optional<ApiQuery> query, ListReading reading)
{
    const QString key = listKey(path, query);
    const Session& session = m_api.session();
    // Read before any request: a sign-out during the awaits changes the epoch, and isCurrent then
    // fails.
    const quint64 epoch = session.epoch();
    Rows rows;
    // Opened here and closed after the loop; each page's array enters without its brackets.
    QByteArray text("["); // the cached copy, written page by page
    std::optional<QJsonObject> summary;
    qint64 total = 0;
    bool offline = false;
    try {
        // Pages on their way, by number. Each is read in its turn, so rows keep
        // their order whatever order the answers come in; a page's rows are
        // written into the copy while the next pages travel. Pages left on
        // their way when the reading stops finish unheard.
        std::map<int, QCoro::Task<QJsonObject>> asked;
        // Only page 1 is asked first, since the number of pages is known only from its total.
        asked.emplace(1, fetchPage(path, query, 1));
        int lastAsked = 1;
        int lastPage = 1; // the last page the total calls for, so far
        // How many pages beyond the one awaited may be on their way at once.
        int window = kParallelPages;
        int slowdowns = 0;
        // Rows per page assumed for the page count until page 1 shows the real size.
        qsizetype pageRows = kPerPage;
        for (int page = 1; page <= lastPage; ++page) {
            QJsonObject answer;
            bool tooMany = false;
            try {
                answer = co_await asked.at(page);
            } catch (const ApiFailure& failure) {
                // Only a 503 with code too_many_connections is retried, at most kMaxSlowdowns
                // times over the whole list; any other failure propagates, except OfflineFailure,
                // which the outer catch turns into the cached copy.
                if (failure.status() != 503 || failure.code() != QLatin1String("too_many_connections")
                    || ++slowdowns > kMaxSlowdowns)
                    throw;
                tooMany = true;
            }
            if (!session.isCurrent(epoch))
                throw SessionEnded(); // signed out meanwhile: no further page, nothing kept
            if (tooMany) {
                // The server allows this address fewer connections: one page at
                // a time, after a pause that grows with each refusal.
                window = 1;
                // Doubles with each refusal up to the fifth: 200 ms after the first, then 400,
                // 800, 1600, and 3200 ms from the fifth on.
                const std::chrono::milliseconds pause(100 << std::min(slowdowns, 5));
                co_await QCoro::sleepFor(pause);
                if (!session.isCurrent(epoch))
                    throw SessionEnded();
                // The refused page is asked again and, by stepping page back, awaited again on the
                // next turn; pages already asked beyond it stay on their way.
                asked.erase(page);
                asked.emplace(page, fetchPage(path, query, page));
                --page;
                continue;
            }
            asked.erase(page);
            const QJsonArray data = answer.value(QStringLiteral("data")).toArray();
            for (const QJsonValue& row : data)
                rows.append(row.toObject());
            if (page == 1) {
                const QJsonValue s = answer.value(QStringLiteral("summary"));
                if (s.isObject())
                    summary = s.toObject();
                // Never 0, so the page count below is always defined.
                pageRows = std::max<qsizetype>(1, data.size());
            }
            const auto reported = integerOf(answer.value(QStringLiteral("meta")).toObject().value(QStringLiteral("total")));
            // A missing or non-numeric total counts the rows so far, which makes more false and
            // ends the list with this page.
            total = reported.value_or(rows.size());
            const bool more = rows.size() < total && !data.isEmpty() && page < kMaxPages;
            if (more) {
                // Example: a total of 230 with 100 rows on page 1 gives 3 pages; the clamp keeps
                // lastPage between the next page and kMaxPages, so a total that shrank still
                // allows one more page.
                const qint64 pages = (total + pageRows - 1) / pageRows;
                lastPage = int(std::clamp<qint64>(pages, page + 1, kMaxPages));
                // New pages are asked while fewer than window pages lie beyond this one: with a
                // window of 3, after page 1 come pages 2 to 4, if the total calls for them.
                while (lastAsked < lastPage && lastAsked - page < window) {
                    ++lastAsked;
                    asked.emplace(lastAsked, fetchPage(path, query, lastAsked));
                }
            } else {
                // Ends the loop after this page; pages asked beyond it go with the map, never
                // awaited.
                lastPage = page;
            }
            if (!data.isEmpty()) {
                const QByteArray part = QJsonDocument(data).toJson(QJsonDocument::Compact);
                if (text.size() > 1)
                    text += ',';
                // The compact array without its brackets, joined by a comma, so that the text
                // stays one JSON array.
                text += QByteArrayView(part).sliced(1, part.size() - 2);
                if (reading.progress && more)
                    reading.progress(rows, total); // the last page comes with the answer itself
            }
        }
    } catch (const OfflineFailure&) {
        offline = true;
    }
    // Checked after an offline failure too, so a sign-out never yields a cached copy.
    if (!session.isCurrent(epoch))
        throw SessionEnded();
    // Offline at any page, the rows read so far are dropped for the whole cached copy; with no
    // copy, cachedList throws OfflineFailure.
    if (offline)
        co_return cachedList(key);

    text += ']';
    // List, total and summary are replaced in one transaction; when no summary came, a summary
    // kept earlier stays.
    if (reading.keep) {
        // A cached copy: after a power cut the previous copy, or none, is as good.
        RelaxedCommit copy(m_store);
        m_store.cachePut(key, QString::fromUtf8(text));
        m_store.kvSet(kTotal + key, QString::number(total));
        if (summary)
            m_store.cachePut(kSum + key, compact(*summary));
        copy.commit();
    }

    LoadedRows loaded;
    loaded.data = std::move(rows);
    loaded.fromCache = false;
    loaded.loadedAt = QDateTime::currentDateTime();
    loaded.total = total;
    loaded.summary = summary;
    co_return loaded;
}

std::optional<LoadedRows> Repo::keptList(const QString& path, const std::optional<ApiQuery>& query)
{
    return keptListAt(listKey(path, query));
}

std::optional<LoadedObject> Repo::keptObject(const QString& path, const QStringList& withheld)
{
    std::optional<LoadedObject> kept = keptObjectAt(objectKey(path));
    if (kept)
        withholdKeys(kept->data, withheld);
    return kept;
}

LoadedRows Repo::cachedList(const QString& key)
{
    std::optional<LoadedRows> kept = keptListAt(key);
    // Offline with no copy: the failure goes on to the caller.
    if (!kept)
        throw OfflineFailure();
    return std::move(*kept);
}

std::optional<LoadedRows> Repo::keptListAt(const QString& key)
{
    const auto entry = m_store.cacheGet(key);
    if (!entry)
        return std::nullopt;
    LoadedRows loaded;
    // A copy that is not a JSON array gives an empty array, and so no rows.
    const QJsonArray rows = QJsonDocument::fromJson(entry->json.toUtf8()).array();
    loaded.data.reserve(rows.size());
    for (const QJsonValue& row : rows)
        loaded.data.append(row.toObject());
    loaded.fromCache = true;
    loaded.loadedAt = entry->fetchedAt.toLocalTime();
    // A total that is missing or not a number leaves loaded.total as it is.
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

QCoro::Task<LoadedObject> Repo::object(QString path, QStringList withheld)
{
    co_return co_await readObject(std::move(path), false, std::move(withheld));
}

QCoro::Task<LoadedObject> Repo::objectInOrder(QString path)
{
    co_return co_await readObject(std::move(path), true, {});
}

QCoro::Task<LoadedObject> Repo::readObject(QString path, bool keepText, QStringList withheld)
{
    const QString key = objectKey(path);
    const quint64 epoch = m_api.session().epoch();
    QJsonObject answer;
    QByteArray text;
    bool offline = false;
    try {
        QString target = path; // named, then moved (see SyncService::pass)
        if (keepText) {
            // The raw text keeps the server's key order, which QJsonObject does not; it is cached
            // as it came.
            text = co_await m_api.getJsonText(std::move(target));
            answer = QJsonDocument::fromJson(text).object();
        } else {
            std::optional<ApiQuery> noQuery;
            answer = co_await m_api.get(std::move(target), std::move(noQuery));
        }
    } catch (const OfflineFailure&) {
        offline = true;
    }
    if (!m_api.session().isCurrent(epoch))
        throw SessionEnded();
    const auto withhold = [&withheld](QJsonObject& object) { withholdKeys(object, withheld); };
    if (offline) {
        LoadedObject cached = cachedObject(key);
        withhold(cached.data); // a copy kept before the keys were withheld
        co_return cached;
    }
    // The compact copy cached below is made after withholding, so it lacks those keys.
    withhold(answer);
    m_store.cachePut(key, keepText ? QString::fromUtf8(text) : compact(answer));
    LoadedObject loaded;
    loaded.data = answer;
    loaded.text = text;
    loaded.fromCache = false;
    loaded.loadedAt = QDateTime::currentDateTime();
    co_return loaded;
}

LoadedObject Repo::cachedObject(const QString& key)
{
    std::optional<LoadedObject> kept = keptObjectAt(key);
    if (!kept)
        throw OfflineFailure();
    return std::move(*kept);
}

std::optional<LoadedObject> Repo::keptObjectAt(const QString& key)
{
    const auto entry = m_store.cacheGet(key);
    if (!entry)
        return std::nullopt;
    LoadedObject loaded;
    loaded.text = entry->json.toUtf8();
    // Parsed from the kept text: a copy that is not a JSON object gives empty data.
    loaded.data = QJsonDocument::fromJson(loaded.text).object();
    loaded.fromCache = true;
    loaded.loadedAt = entry->fetchedAt.toLocalTime();
    return loaded;
}

QCoro::Task<Rows> Repo::prefetch()
{
    Rows contracts;
    ApiQuery byStart;
    byStart.insert(QStringLiteral("sort"), QStringLiteral("start"));
    // The first three lists are read for their cached copies and their rows are dropped; only the
    // contracts, sorted by start, are returned.
    try {
        // Arguments named, then moved: GCC 12 frees a temporary made inside co_await twice.
        for (const char* main : {"/agency/cars.php", "/agency/customers.php", "/agency/reservations.php"}) {
            QString target = QString::fromLatin1(main);
            std::optional<ApiQuery> noQuery;
            co_await list(std::move(target), std::move(noQuery));
        }
        QString target = QStringLiteral("/agency/contracts.php");
        std::optional<ApiQuery> sorted = byStart;
        LoadedRows loaded = co_await list(std::move(target), std::move(sorted));
        contracts = std::move(loaded.data);
    } catch (...) {
        // Any failure in any of the four reads yields no contracts; lists read before it stay
        // cached.
        contracts.clear();
    }
    co_return contracts;
}

} // namespace quillmar
