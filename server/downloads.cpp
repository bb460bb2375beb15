// Update packages under "/downloads/": only the package of the update on
// offer, only from the update folder, streamed from disk, and subject to the
// fault rules like every API path.
#include "downloads.h"

#include "server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <httplib.h>

#include <chrono>
#include <memory>
#include <thread>

namespace quillmar::server {

namespace {

// Bytes read per provider call. A 150,000-byte package goes out as 65,536 + 65,536 + 18,928 bytes.
constexpr qint64 kPiece = 64 * 1024;

/// Waits until `ms` have passed or the fault rules are reset.
void stall(const Faults& faults, quint64 generation, int ms)
{
    // Polling every 20 ms lets a reset, which changes the generation, end the stall within about
    // 20 ms rather than after the full `ms`.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && faults.generation() == generation)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

} // namespace

std::optional<QString> packageInFolder(const QString& folder, const QString& path)
{
    // A relative name is joined to the folder and an absolute path is kept as it is.
    // canonicalFilePath is empty when the file or folder does not exist, so either case is
    // refused.
    const QFileInfo file(QFileInfo(path).isRelative() ? QDir(folder).filePath(path) : path);
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString canonicalFile = file.canonicalFilePath();
    // The resolved file's directory must equal the resolved folder, so "../x", files in subfolders
    // and links pointing out of the folder are all refused.
    if (canonicalFolder.isEmpty() || canonicalFile.isEmpty() || !file.isFile()
        || QFileInfo(canonicalFile).absolutePath() != canonicalFolder)
        return std::nullopt;
    return canonicalFile;
}

void serveDownload(AgencyServer& server, const httplib::Request& req, httplib::Response& res)
{
    Faults& faults = server.faults();
    const QString path = QString::fromStdString(req.path);
    const auto q = req.target.find('?');
    // The query is put back on, so rules containing '?' can match the full target.
    const QString target = q == std::string::npos ? path : path + QString::fromStdString(req.target.substr(q));
    if (auto injected = faults.takeStatus(path, target))
        throw HttpError(injected->status, injected->code.isEmpty() ? QStringLiteral("injected_fault") : injected->code,
                        injected->message.isEmpty() ? QStringLiteral("Erreur simulée du serveur.") : injected->message);
    if (faults.takeDrop(path, target, Faults::When::Before)) {
        // The socket is shut down at this point, so the 503 never reaches the client.
        dropConnection(req);
        faults.countDropped();
        res.status = 503;
        return;
    }
    if (const int ms = faults.takeDelay(path, target); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));

    // A withdrawn update (no version on offer) serves nothing, and only the
    // offered package's name is known here.
    const UpdateOffer offer = server.updateOffer();
    // Only the offered package's own file name is looked up, so any other name, or an offer with
    // no version or package, leaves `file` empty.
    const QString name = path.mid(int(qstrlen("/downloads/")));
    std::optional<QString> file;
    if (!offer.version.isEmpty() && !offer.packagePath.isEmpty() && name == QFileInfo(offer.packagePath).fileName())
        file = packageInFolder(server.updateDir(), name);
    // The providers run after this function returns and share the one open file, so it is held by
    // a shared pointer. An empty name opens nothing, which sends the missing case to notFound as
    // well.
    auto package = std::make_shared<QFile>(file.value_or(QString()));
    if (!file || !package->open(QIODevice::ReadOnly))
        notFound(QStringLiteral("Fichier introuvable."));

    const qint64 size = package->size();
    const std::optional<Faults::BodyRule> rule = faults.takeBody(path, target);
    // Captured now, so a reset made later ends a stall that this answer started.
    const quint64 generation = faults.generation();
    const httplib::Request* request = &req;
    // Sends the piece at `offset`; false ends the answer (the connection is cut).
    const auto piece = [package, rule, generation, request, &faults](qint64 offset, qint64 room,
                                                                     httplib::DataSink& sink) {
        // NoLength only changes the framing, and the whole body is still sent.
        const bool faulty = rule && rule->mode != Faults::BodyRule::Mode::NoLength;
        // Example with after = 100,000: the first call sends 65,536 bytes, the second is capped at
        // 34,464, and the call at offset 100,000 stalls (in Stall mode) and then cuts.
        if (faulty && offset >= rule->after) {
            if (rule->mode == Faults::BodyRule::Mode::Stall)
                stall(faults, generation, rule->ms);
            dropConnection(*request);
            return false;
        }
        qint64 n = qMin(kPiece, room);
        if (faulty)
            n = qMin(n, rule->after - offset);
        // Each call seeks to the offset httplib passes in rather than relying on the file's
        // current position.
        if (!package->seek(offset))
            return false;
        const QByteArray bytes = package->read(n);
        // An empty read, such as when the file ends early, ends the answer instead of sending
        // nothing forever.
        if (bytes.isEmpty())
            return false;
        return sink.write(bytes.constData(), size_t(bytes.size()));
    };
    res.status = 200;
    // Without a length, httplib sends the body chunked, and done() must be called once the offset
    // reaches the size.
    if (rule && rule->mode == Faults::BodyRule::Mode::NoLength) {
        res.set_chunked_content_provider("application/zip", [piece, size](size_t offset, httplib::DataSink& sink) {
            if (qint64(offset) >= size) {
                sink.done();
                return true;
            }
            return piece(qint64(offset), size - qint64(offset), sink);
        });
    } else {
        // With a fixed length, httplib sends Content-Length = size and asks for the bytes still
        // missing at each offset.
        res.set_content_provider(size_t(size), "application/zip",
                                 [piece](size_t offset, size_t length, httplib::DataSink& sink) {
                                     return piece(qint64(offset), qint64(length), sink);
                                 });
    }
}

} // namespace quillmar::server
