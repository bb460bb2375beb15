#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"
#include "ui/read_only_list.h"

namespace quillmar {

class CachedObjectView;
class Services;

/// (value, French label) of the kinds of car papers.
QUILLMAR_EXPORT const QList<QPair<QString, QString>>& documentTypes();
/// The French label of a kind; the value itself when unknown.
QUILLMAR_EXPORT QString documentTypeLabel(const QString& type);

/// The name of a file without any folder, whichever separator the path uses
/// ("C:\\scans\\carte.pdf" and "/home/a/carte.pdf" → "carte.pdf").
QUILLMAR_EXPORT QString fileNameProper(const QString& path);
/// The local file name of a document: "doc_" + id + "_" + its name
/// ("document" when it has none), with \ / : * ? " < > | and control
/// characters replaced by "_" (and anything but letters and digits in the id).
QUILLMAR_EXPORT QString documentFileName(const QJsonObject& document);
/// Whether a downloaded document may be handed to the system to open: its
/// name ends in .pdf and the bytes are a PDF, or it ends in .jpg, .jpeg,
/// .png or .webp and the bytes are a JPEG, PNG or WebP picture. Anything
/// else (a program, a script, a web page, a name that lies) is refused.
QUILLMAR_EXPORT bool openableDocument(const QString& fileName, const QByteArray& bytes);

/// The documents of one car: the list read from the server (its last copy
/// offline), adding one (online), opening one, deleting one (queued, then
/// the dialog closes).
class QUILLMAR_EXPORT CarDocsDialog : public ListDialog {
    Q_OBJECT
public:
    CarDocsDialog(Services& services, QJsonObject car, QWidget* parent);

    /// Reads the list again.
    void reload();
    int reloads() const { return m_reloads; }
    CachedObjectView* view() const { return m_view; }

    /// The file picker, the form, then the upload; run through `launch`.
    QCoro::Task<> addDocument();
    /// Downloads the document and opens it when it is a PDF or an image.
    QCoro::Task<> openDocument(QJsonObject document);
    /// Asks, then queues the deletion and closes.
    QCoro::Task<> deleteDocument(QJsonObject document);

private:
    Services& m_services;
    QJsonObject m_car;
    CachedObjectView* m_view = nullptr;
    int m_reloads = 0;
};

/// Opens the documents dialog of a car; ends when it closes.
QUILLMAR_EXPORT QCoro::Task<> showCarDocuments(QWidget* context, QJsonObject car);

} // namespace quillmar
