#include "services.h"

#include <QFile>
#include <QCryptographicHash>
#include <QFileInfo>

namespace quillmar {

namespace {

/// The key that signs the agency server's update manifests, unless the
/// settings name another (a PEM file).
QByteArray updateKeyPem(const QString& file)
{
    if (file.isEmpty())
        return QByteArrayLiteral("-----BEGIN PUBLIC KEY-----\n"
                                 "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEBKbjBtBPdsirpqcJBiqY0KkiYTxg\n"
                                 "73a2NFlUozPktxUV1hgYYN8+IKww6K+HouvEtyU15QdfTqNVgftlf9znXw==\n"
                                 "-----END PUBLIC KEY-----\n");
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

Services::Services(std::unique_ptr<SqlStore> store, std::unique_ptr<Session> session, Settings settings,
                   QObject* parent)
    : QObject(parent), m_store(std::move(store)), m_session(std::move(session)), m_settings(std::move(settings))
{
    // The extra certificate authority (--ca-file) applies to every request of the process.
    if (!m_settings.caFile.isEmpty())
        net::trustCaFile(m_settings.caFile);
    const ServerConfig server = ServerConfig::fromSettings(m_settings);
    m_session->setServer(server);
    m_api = std::make_unique<Api>(*m_session, server);
    m_sync = std::make_unique<SyncService>(*m_store, *m_api, *m_session);
    m_repo = std::make_unique<Repo>(*m_api, *m_store);
    // PDFs live beside the database: "<dataDir>/Quillmar/pdfs".
    const QString pdfFolder = QFileInfo(m_store->filePath()).absolutePath() + QStringLiteral("/pdfs");
    m_pdf = std::make_unique<PdfService>(*m_api, [pdfFolder] { return pdfFolder; });
    m_session->addWipeStep([pdf = m_pdf.get()] { pdf->wipe(); });
    // Photos too: "<dataDir>/Quillmar/photos".
    const QString photoFolder = QFileInfo(m_store->filePath()).absolutePath() + QStringLiteral("/photos");
    m_photos = std::make_unique<PhotoStore>([photoFolder] { return photoFolder; });
    m_session->addWipeStep([photos = m_photos.get()] { photos->wipe(); });
    m_update = std::make_unique<UpdateService>(server, updateKeyPem(m_settings.updateKey));
    // Tiles: "<dataDir>/Quillmar/tiles/" + a digest of their address, so that two tile servers never mix.
    m_tiles = std::make_unique<MapTiles>(
        m_settings.tiles, QFileInfo(m_store->filePath()).absolutePath() + QStringLiteral("/tiles/")
                              + QString::fromLatin1(QCryptographicHash::hash(m_settings.tiles.toUtf8(), QCryptographicHash::Sha256).toHex().left(16)));
}

Services::~Services()
{
    m_photos.reset();
    m_update.reset();
    m_tiles.reset();
    m_pdf.reset();
    m_repo.reset();
    m_sync.reset();
    m_api.reset();
    m_session.reset();
}

void Services::bumpRevision()
{
    ++m_revision;
    emit revisionChanged(m_revision);
}

} // namespace quillmar
