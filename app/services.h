#pragma once

#include <QObject>
#include <memory>

#include "core/api.h"
#include "core/map_tiles.h"
#include "core/pdf_service.h"
#include "core/photo_store.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/settings.h"
#include "core/store.h"
#include "core/sync.h"
#include "core/update_service.h"
#include "quillmar_export.h"

namespace quillmar {

/// The one container of long-lived services, created once at start-up and kept
/// for the life of the process. Screens receive it in their constructor (the
/// page table's factories pass it on); a dialog or an action started from a
/// widget finds it through `AppScope::of`.
class QUILLMAR_EXPORT Services : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
public:
    Services(std::unique_ptr<SqlStore> store, std::unique_ptr<Session> session, Settings settings,
             QObject* parent = nullptr);
    ~Services() override;

    Session& session() const { return *m_session; }
    /// Client of the agency server, built with the session and its own HTTP client.
    Api& api() const { return *m_api; }
    SqlStore& store() const { return *m_store; }
    /// The outbox and its sending passes (started by the shell).
    SyncService& syncService() const { return *m_sync; }
    /// Cached reads of lists and records.
    Repo& repo() const { return *m_repo; }
    /// Contract, invoice and quote PDFs with their offline copies, and the
    /// provisional contract PDF. Its folder is erased first at sign-out.
    PdfService& pdfService() const { return *m_pdf; }
    /// The shrunken photo copies waiting for their upload. Erased second at sign-out.
    PhotoStore& photoStore() const { return *m_photos; }
    /// Checks for newer versions and installs them (started by the shell).
    UpdateService& updateService() const { return *m_update; }
    const Settings& settings() const { return m_settings; }
    /// The map's tiles (`--tiles`), kept on disk beside the database.
    MapTiles& mapTiles() const { return *m_tiles; }

    /// Data revision: every increase tells the open data screens to read again.
    int revision() const { return m_revision; }
    /// Raises `revision` by one and emits `revisionChanged`.
    void bumpRevision();

signals:
    void revisionChanged(int revision);

private:
    // Declared so that the session (which reads the store) goes first on destruction.
    std::unique_ptr<SqlStore> m_store;
    std::unique_ptr<Session> m_session;
    Settings m_settings;
    std::unique_ptr<Api> m_api;
    std::unique_ptr<SyncService> m_sync;
    std::unique_ptr<Repo> m_repo;
    std::unique_ptr<PdfService> m_pdf;
    std::unique_ptr<PhotoStore> m_photos;
    std::unique_ptr<UpdateService> m_update;
    std::unique_ptr<MapTiles> m_tiles;
    int m_revision = 0;
};

} // namespace quillmar
