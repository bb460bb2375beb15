/*
 * Shows a car's documents in a dialog and handles adding, opening and deleting them. CarDocsDialog
 * builds an entry list on the car's document endpoint, with a delete button per row and an open
 * action. Adding uploads one picked file with its form answers at once, online only, and then
 * reloads the list. Opening downloads the bytes, checks them against the file's extension, saves
 * them through the PDF service and opens the file. Deleting queues a DELETE and closes the dialog.
 * The free functions build the display text, a local file name and the content check.
 */
#include "ui/screens/cars/car_documents.h"

#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>

#include "app_scope.h"
#include "core/failure.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/file_picker.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "core/sync.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/object_view.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

const QString kUploadOffline = u"L'envoi d'un fichier demande une connexion Internet."_s;
const QString kUploadFailed = u"Envoi impossible. Vérifiez la connexion et réessayez."_s;

QString carTitle(const QJsonObject& car)
{
    return textOf(car, "brand") + QLatin1Char(' ') + textOf(car, "model");
}

QString documentDetails(const QJsonObject& document)
{
    // Only the last path part of document_name is shown, followed by "Expire le" and the date when
    // an expiry is set.
    QString line = bidi(fileNameProper(textOf(document, "document_name")));
    const QString expiry = textOf(document, "expiry_date");
    if (!expiry.isEmpty())
        line += u"  "_s + trf(u"Expire le {0}"_s, {bidi(frDate(expiry))});
    return line;
}

} // namespace

const QList<QPair<QString, QString>>& documentTypes()
{
    static const QList<QPair<QString, QString>> list = {
        {u"carte_grise"_s, u"Carte grise"_s},
        {u"assurance"_s, u"Assurance"_s},
        {u"visite_technique"_s, u"Visite technique"_s},
        {u"vignette"_s, u"Vignette"_s},
        {u"autorisation_circulation"_s, u"Autorisation de circulation"_s},
        {u"autre"_s, u"Autre"_s},
    };
    return list;
}

QString documentTypeLabel(const QString& type)
{
    for (const auto& [value, label] : documentTypes())
        if (value == type)
            return label;
    return type;
}

QString fileNameProper(const QString& path)
{
    // Either separator counts. With neither, both indexes are -1 and mid(0) keeps the whole text;
    // "docs/a\b.pdf" gives "b.pdf".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString documentFileName(const QJsonObject& document)
{
    QString name = textOf(document, "document_name");
    // A document with no name falls back to "document".
    if (name.isEmpty())
        name = u"document"_s;
    for (QChar& ch : name)
        if (u"\\/:*?\"<>|"_s.contains(ch) || ch.unicode() < 0x20 || ch.unicode() == 0x7F)
            ch = QLatin1Char('_');
    QString id = textOf(document, "id");
    // The id keeps only letters and digits.
    for (QChar& ch : id)
        if (!ch.isLetterOrNumber())
            ch = QLatin1Char('_');
    // Id 42 and name "carte:grise.pdf" give "doc_42_carte_grise.pdf"; documents with the same name
    // but different ids get different files.
    return u"doc_"_s + id + QLatin1Char('_') + name;
}

bool openableDocument(const QString& fileName, const QByteArray& bytes)
{
    // The extension decides what the bytes must be. A .pdf must start with the PDF header, and an
    // image extension must start with any of the image signatures tested, so a .png holding a JPEG
    // still passes. The WebP test needs at least 12 bytes, and any other extension is refused.
    const QString ext = QFileInfo(fileName).suffix().toLower();
    const bool pdf = bytes.startsWith("%PDF-");
    const bool image = bytes.startsWith("\xFF\xD8\xFF") || bytes.startsWith("\x89PNG\r\n\x1A\n")
        || (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP");
    if (ext == QLatin1String("pdf"))
        return pdf;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("png")
        || ext == QLatin1String("webp"))
        return image;
    return false;
}

CarDocsDialog::CarDocsDialog(Services& services, QJsonObject car, QWidget* parent)
    : ListDialog(parent, trf(u"Documents — {0}"_s, {carTitle(car)}), QSize(600, 400)), m_services(services),
      m_car(std::move(car))
{
    setObjectName(u"carDocuments"_s);
    // The list's callbacks hold this QPointer and do nothing once the dialog is gone.
    QPointer<CarDocsDialog> self(this);
    EntryListSpec spec{
        .path = u"/agency/car_documents.php?car_id="_s + textOf(m_car, "id"),
        .empty = u"Aucun document"_s,
        .title = [](const QJsonObject& d) { return quillmar::tr(documentTypeLabel(textOf(d, "document_type"))); },
        .details = documentDetails,
        .trailing =
            [self](const QJsonObject& d, QWidget* parent) -> QWidget* {
                auto* remove = new IconButton(u"trash-2"_s, u"Supprimer"_s, parent);
                remove->setObjectName(u"deleteDocument"_s);
                remove->setIcon(icon(u"trash-2"_s, AppTheme::error));
                QObject::connect(remove, &QToolButton::clicked, remove, [self, d] {
                    if (self)
                        launch(self, self->deleteDocument(d));
                });
                return remove;
            },
        .open =
            [self](const QJsonObject& d) {
                if (self)
                    launch(self, self->openDocument(d));
            },
    };
    // The view reads the endpoint itself, and reload() asks it to read again.
    m_view = entryListView(m_services, std::move(spec), this);
    setContent(m_view);
    QPushButton* add = addButton(u"Ajouter un document"_s, u"upload"_s);
    add->setObjectName(u"addDocument"_s);
    // Connected with this as context, so the slot stops firing once the dialog is destroyed.
    connect(add, &QPushButton::clicked, this, [this] { launch(this, addDocument()); });
}

void CarDocsDialog::reload()
{
    // Counts the reloads before asking the view to read again.
    ++m_reloads;
    m_view->reload();
}

QCoro::Task<> CarDocsDialog::addDocument()
{
    QPointer<CarDocsDialog> self(this);
    // Checked before the picker, because the upload is sent at once and is not queued.
    if (!m_services.session().online()) {
        snack(this, kUploadOffline, false);
        co_return;
    }
    auto pick = pickFiles(this, u"Ajouter un document"_s,
                          {FileFilter{u"Documents"_s, {u"pdf"_s, u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s}}});
    const QStringList files = co_await std::move(pick);
    if (!self || files.isEmpty())
        co_return;
    // Only the first picked file is used.
    const QString file = files.first();
    QList<Field> fields{
        choiceField("document_type", "Type", documentTypes(), true, u"carte_grise"_s),
        formField("expiry_date", "Date d'expiration", FieldType::date),
        formField("notes", "Remarques", FieldType::text, false, std::nullopt, true),
    };
    auto form = showFormDialog(this, std::move(fields), u"Ajouter un document"_s, u"Enregistrer"_s, fileNameProper(file));
    const auto values = co_await std::move(form);
    if (!self || !values)
        co_return;
    Api::Query text;
    // Empty answers are left out, so an unset expiry date sends no field at all.
    for (const auto& [key, value] : *values)
        if (!value.isEmpty())
            text.insert(key, value);
    Services& services = m_services;
    const QString path = u"/agency/car_documents.php?car_id="_s + textOf(m_car, "id");
    try {
        // One key for this action: a resend after a lost answer is not stored twice.
        auto upload = services.api().upload(path, {{u"document"_s, file}}, text, SyncService::newKey());
        co_await std::move(upload);
    } catch (const ApiFailure& f) {
        if (self)
            snack(self, f.message(), false);
        co_return;
    } catch (const Failure&) {
        if (self)
            snack(self, kUploadFailed, false);
        co_return;
    }
    if (!self)
        co_return;
    snack(self, u"Document ajouté."_s);
    // The list reads again so that the new document appears.
    self->reload();
}

QCoro::Task<> CarDocsDialog::openDocument(QJsonObject document)
{
    QPointer<CarDocsDialog> self(this);
    Services& services = m_services;
    auto download = services.api().getUrlBytes(textOf(document, "url"));
    const QByteArray bytes = co_await std::move(download); // a failure is shown by the launcher
    if (!self)
        co_return;
    const QString name = documentFileName(document);
    // The content is checked against the name before anything is written to disk.
    if (!openableDocument(name, bytes)) {
        snack(self, u"Ce document n'est ni un PDF ni une image : il n'a pas été ouvert."_s, false);
        co_return;
    }
    const QString target = services.pdfService().fileFor(name);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves no partial file at the target.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
        snack(self, u"Le fichier n'a pas pu être enregistré sur cet ordinateur."_s, false);
        co_return;
    }
    if (!services.pdfService().open(target))
        snack(self, u"Le fichier n'a pas pu être ouvert."_s, false);
}

QCoro::Task<> CarDocsDialog::deleteDocument(QJsonObject document)
{
    QPointer<CarDocsDialog> self(this);
    // The French label serves both as the confirmation's text and in the queued item's label.
    const QString label = documentTypeLabel(textOf(document, "document_type"));
    auto ask = confirm(this, u"Supprimer ce document ?"_s, label, u"Supprimer"_s);
    const bool yes = co_await std::move(ask);
    if (!yes || !self)
        co_return;
    // Queued as a DELETE on the document's id, to be sent with the rest of the queue, online or
    // later.
    const bool queued = queueOp(self, Operation{.kind = u"car.document_delete"_s,
                                                .label = fillFr(u"Suppression document — {0}"_s, {label}),
                                                .method = u"DELETE"_s,
                                                .path = u"/agency/car_documents.php?id="_s + textOf(document, "id")});
    // Closed on the next turn: this runs inside the confirmation's own closing.
    if (queued && self)
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->accept();
        });
}

QCoro::Task<> showCarDocuments(QWidget* context, QJsonObject car)
{
    // Parented to context; the QPointer turns null if context destroys the dialog first.
    QPointer<CarDocsDialog> dialog = new CarDocsDialog(AppScope::of(context), std::move(car), context);
    auto finished = runDialog(dialog);
    co_await std::move(finished);
    // deleteLater runs only if the dialog still exists.
    if (dialog)
        dialog->deleteLater();
}

} // namespace quillmar
