#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

#include <QCoro/QCoroTask>

#include "failure.h"
#include "quillmar_export.h"

namespace quillmar {

class Api;
class SqlStore;

/// A server document that was never downloaded, asked for while offline.
class QUILLMAR_EXPORT PdfUnavailable : public Failure {
public:
    PdfUnavailable();
};

/// The agency's printable documents as PDF files on disk. Server documents
/// are always asked for first and kept, one file per document, in the PDF
/// folder; the kept copy answers when the server cannot be reached (or fails
/// with a 5xx or 401). A contract that exists only in the outbox gets a
/// provisional PDF drawn here. The folder belongs to this service and is
/// erased by `wipe` at sign-out; a download answered after a sign-out is not
/// written (`SessionEnded`).
class QUILLMAR_EXPORT PdfService {
public:
    /// Most contract PDFs downloaded by one prefetch.
    static constexpr int kPrefetchMax = 40;

    /// `folder` gives the PDF folder (created when first needed).
    PdfService(Api& api, std::function<QString()> folder);

    /// "contrat_<id>.pdf" from "/agency/contract_pdf.php".
    QCoro::Task<QString> contract(QString id);
    /// "facture_<id>.pdf" from "/agency/invoice_pdf.php".
    QCoro::Task<QString> invoice(QString id);
    /// "devis_<id>.pdf" from "/agency/devis_pdf.php".
    QCoro::Task<QString> devis(QString id);
    /// "etat_<id>.pdf" from "/agency/contract_damage_pdf.php".
    QCoro::Task<QString> damageReport(QString id);

    /// Draws the provisional contract of a pending contract row into
    /// "provisoire_<_ref>.pdf" ("provisoire_contrat.pdf" without a reference).
    QCoro::Task<QString> provisional(QJsonObject row, QString agencyName);

    /// Opens the file with the system's viewer; false when it could not start.
    bool open(const QString& file) const;

    /// Downloads, ahead of need, the PDFs of the open contracts whose kept
    /// copy is missing or no longer matches (at most `kPrefetchMax`, in list
    /// order), straight from the server: a kept copy never passes for the new
    /// one. Stops silently at the first error or invalid answer, and at a
    /// sign-out (nothing is written after it); does nothing when signed out.
    QCoro::Task<> prefetchContracts(QList<QJsonObject> rows, SqlStore& store);

    /// Deletes the PDF folder and everything in it; file-system errors are ignored.
    void wipe();

    /// The file of that name in the PDF folder (the folder is created; the
    /// file is not).
    QString fileFor(const QString& name) const;
    QString folder() const { return m_folder(); }

    /// What a kept contract PDF was made from: `effective_end`, `total`,
    /// `paid`, `status` and `car` as text ("null" when missing), joined by "|".
    static QString signature(const QJsonObject& row);

    /// Draws the provisional contract PDF to `file` (synchronous; used by
    /// `provisional`). The customer's signature box holds the PNG named by the
    /// row's "_signature_file" when there is one, and stays empty otherwise.
    /// Raises `Failure` when the file cannot be written.
    static void drawProvisional(const QJsonObject& row, const QString& agencyName, const QString& file);

private:
    QCoro::Task<QString> download(QString name, QString endpoint, QString id);

    Api& m_api;
    std::function<QString()> m_folder;
};

} // namespace quillmar
