/*
 * Makes shrunken JPEG copies of the images the user picks and tracks which copies an inspection
 * holds. `prepare` names a new file with `SyncService::newKey` and runs `prepareOnWorker` on a
 * shared pool. It awaits a QFuture fed by a QPromise, then turns the worker's `Prepared` into a
 * path or an exception. `shrink` and `targetSize` do the decoding and sizing, and can also be
 * called directly. `PhotoSelection` holds paths for named angles and extras and deletes the files
 * it replaces or drops; after `handOver` it deletes nothing.
 */
#include "photo_store.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPromise>
#include <QSaveFile>
#include <QThread>
#include <QThreadPool>
#include <cmath>
#include <memory>

#include <QCoroFuture>

#include "platform/thread_priority.h"
#include "sync.h"

namespace quillmar {

namespace {

/// What the worker hands back: the written file, or why there is none.
struct Prepared {
    // Empty unless the file was written. `prepare` checks `unreadable` first, then reads
    // `writeError` only when `path` is empty.
    QString path;
    bool unreadable = false;
    QString writeError;
};

Prepared prepareOnWorker(const QString& source, const QString& folder, const QString& target, int maxSide)
{
    Prepared out;
    QFile in(source);
    // A file that cannot be opened and bytes that cannot be decoded both set `unreadable`, so both
    // become PhotoUnreadable.
    if (!in.open(QIODevice::ReadOnly)) {
        out.unreadable = true;
        return out;
    }
    const QByteArray bytes = in.readAll();
    in.close();
    const std::optional<QByteArray> jpeg = PhotoStore::shrink(bytes, maxSide);
    if (!jpeg) {
        out.unreadable = true;
        return out;
    }
    // The folder is created only after a successful decode, so an unreadable image leaves nothing
    // behind.
    if (!QDir().mkpath(folder)) {
        out.writeError = QStringLiteral("Dossier des photos impossible à créer.");
        return out;
    }
    QSaveFile file(target); // flushed to disk by commit
    if (!file.open(QIODevice::WriteOnly) || file.write(*jpeg) != jpeg->size() || !file.commit()) {
        out.writeError = file.errorString();
        return out;
    }
    out.path = target;
    return out;
}

/// The photo workers: one core fewer than the machine has (at least one), at a
/// lower priority, so that preparing many photos at once leaves the user
/// interface free to run.
QThreadPool& photoWorkers()
{
    // A function-local static, built once and never deleted. On 8 logical cores it runs 7 threads,
    // and on 1 core it runs 1; threads left idle end after 30 seconds.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(qMax(1, QThread::idealThreadCount() - 1));
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

} // namespace

void deleteQuietly(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

PhotoStore::PhotoStore(std::function<QString()> folder) : m_folder(std::move(folder)) {}

std::pair<int, int> PhotoStore::targetSize(int width, int height, int maxSide)
{
    // Sizes are unchanged when they already fit or a side is not positive. At a limit of 1600,
    // 4000 × 3000 gives 1600 × 1200, 3000 × 4000 gives 1200 × 1600, and 5000 × 2 gives 1600 × 1
    // (0.64 rounds to 1).
    if (qMax(width, height) <= maxSide || width <= 0 || height <= 0)
        return {width, height};
    if (width < height)
        return {qMax(1, int(std::lround(double(width) * maxSide / height))), maxSide};
    return {maxSide, qMax(1, int(std::lround(double(height) * maxSide / width)))};
}

std::optional<QByteArray> PhotoStore::shrink(const QByteArray& bytes, int maxSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true); // the EXIF orientation: pixels stand upright
    // A JPEG is decoded straight to the target size: the decoder skips the
    // detail it would drop (a half, a quarter… of each side) and samples the
    // rest by nearest neighbour, several times faster than decoding it whole.
    // Sizes are those of the stored pixels, before the EXIF turn; the rule is
    // the same either way round.
    const QSize stored = reader.size();
    if (reader.format() == "jpeg" && stored.isValid()) {
        const auto [w, h] = targetSize(stored.width(), stored.height(), maxSide);
        if (w != stored.width() || h != stored.height()) {
            reader.setScaledSize(QSize(w, h));
            reader.setQuality(0); // fast DCT and nearest-neighbour sampling
        }
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // A second check covers images that are not JPEG, or whose decoded size still exceeds the
    // limit. When the size already matches, no scaling is done.
    const auto [w, h] = targetSize(image.width(), image.height(), maxSide);
    if (w != image.width() || h != image.height())
        image = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB32); // JPEG has no transparency
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(image))
        return std::nullopt;
    return jpeg;
}

QCoro::Task<QString> PhotoStore::prepare(QString path, int maxSide)
{
    const QString folder = m_folder();
    // The target name is fixed before the worker starts, so the worker only writes it.
    const QString target = QDir(folder).filePath(SyncService::newKey() + QStringLiteral(".jpg"));
    // The promise is shared between the worker lambda and this coroutine, so it lives until both
    // are done. It is started before it is queued so the future is already running when awaited.
    auto promise = std::make_shared<QPromise<Prepared>>();
    QFuture<Prepared> future = promise->future();
    promise->start();
    photoWorkers().start([promise, path, folder, target, maxSide] {
        lowerThreadPriority();
        promise->addResult(prepareOnWorker(path, folder, target, maxSide));
        promise->finish();
    });
    const Prepared done = co_await future;
    if (done.unreadable)
        throw PhotoUnreadable();
    // An empty path without `unreadable` means the folder or the file could not be written.
    if (done.path.isEmpty())
        throw Failure(done.writeError);
    co_return done.path;
}

void PhotoStore::wipe()
{
    const QString folder = m_folder();
    // An empty folder name is skipped, because QDir("") names the current directory.
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

// ---------------------------------------------------------------- selection

const QList<std::pair<QString, QString>>& photoAngles()
{
    static const QList<std::pair<QString, QString>> angles{
        {QStringLiteral("avant"), QStringLiteral("Avant")},
        {QStringLiteral("arriere"), QStringLiteral("Arrière")},
        {QStringLiteral("droit"), QStringLiteral("Côté droit")},
        {QStringLiteral("gauche"), QStringLiteral("Côté gauche")},
        {QStringLiteral("compteur"), QStringLiteral("Compteur")},
        {QStringLiteral("interieur"), QStringLiteral("Intérieur")},
    };
    return angles;
}

QString angleLabel(const QString& key)
{
    if (key.isEmpty())
        return QStringLiteral("Autre");
    for (const auto& [k, label] : photoAngles())
        if (k == key)
            return label;
    // Unknown keys are returned as they are.
    return key;
}

QString PhotoSelection::slot(const QString& angle) const
{
    for (const auto& [k, file] : m_slots)
        if (k == angle)
            return file;
    return {};
}

void PhotoSelection::setSlot(const QString& angle, const QString& file)
{
    for (auto& entry : m_slots) {
        if (entry.first == angle) {
            // Setting the same path again deletes nothing. A replaced slot keeps its place in the
            // order.
            if (entry.second != file)
                deleteQuietly(entry.second);
            entry.second = file;
            return;
        }
    }
    // New angles are appended, so the order is the order of first filling.
    m_slots.append({angle, file});
}

void PhotoSelection::removeSlot(const QString& angle)
{
    for (qsizetype i = 0; i < m_slots.size(); ++i) {
        if (m_slots.at(i).first == angle) {
            deleteQuietly(m_slots.at(i).second);
            m_slots.removeAt(i);
            return;
        }
    }
}

bool PhotoSelection::addExtra(const QString& file)
{
    // When full, the file is neither kept nor deleted; it stays the caller's to handle.
    if (extrasFull())
        return false;
    m_extras.append(file);
    return true;
}

void PhotoSelection::removeExtra(int index)
{
    if (index < 0 || index >= m_extras.size())
        return;
    // An index out of range is ignored.
    deleteQuietly(m_extras.takeAt(index));
}

FileParts PhotoSelection::toFiles() const
{
    FileParts parts;
    for (const auto& [angle, file] : m_slots)
        parts.append({QStringLiteral("slot_photos[") + angle + QLatin1Char(']'), file});
    for (qsizetype n = 0; n < m_extras.size(); ++n)
        parts.append({QStringLiteral("photos[]#") + QString::number(n), m_extras.at(n)});
    return parts;
}

void PhotoSelection::discard()
{
    for (const auto& entry : m_slots)
        deleteQuietly(entry.second);
    for (const QString& file : m_extras)
        deleteQuietly(file);
    // After deleting every file, the lists are cleared through `handOver`.
    handOver();
}

void PhotoSelection::handOver()
{
    m_slots.clear();
    m_extras.clear();
}

} // namespace quillmar
