#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include <QCoro/QCoroTask>

#include "core/export/export_document.h"
#include "quillmar_export.h"

class QWidget;

namespace quillmar {

class Services;

// What every export of the program shares beyond the file formats
// (`core/export/`): the cells in the shown and written forms (the one place
// where exported values get their formats), the agency's heading, the note of
// an offline copy, the documents folder, and the writing of the files with
// the user's notice.
namespace exports {

/// A text as it is.
QUILLMAR_EXPORT ExportCell text(const QString& value);
/// A label in the reader's language (translated French).
QUILLMAR_EXPORT ExportCell label(const QString& fr);
/// An amount: "1 250,50 DH" shown, 1250,50 written; at the end of its column.
QUILLMAR_EXPORT ExportCell money(double amount);
/// An ISO date as DD/MM/YYYY (both forms); empty when there is none.
QUILLMAR_EXPORT ExportCell date(const QString& iso);
/// A number of unknown meaning: shown as it comes, written with a decimal
/// comma; at the end of its column.
QUILLMAR_EXPORT ExportCell number(double value, const QString& shown);
/// A payment mode code as its label ("especes" → "Espèces").
QUILLMAR_EXPORT ExportCell paymentMode(const QString& code);

/// "Copie hors ligne du 12/06/2025 à 08:30" for a cached copy, else "".
QUILLMAR_EXPORT QString copyNote(bool fromCache, const QDateTime& loadedAt);

/// The agency's name and details (address and city, phone and e-mail, ICE,
/// RC and IF), from the signed-in agency and, when it can be read (or its
/// copy), the agency's settings. Empty lines are left out.
QUILLMAR_EXPORT QCoro::Task<QStringList> agencyHeading(Services& services);

/// The folder the exports are written to: the user's documents folder,
/// unless `setFolder` chose another (tests, the screenshot program).
QUILLMAR_EXPORT QString folder();
QUILLMAR_EXPORT void setFolder(const QString& folder);

/// A name the file systems accept: \ / : * ? " < > | and control
/// characters as "_", no dot or space at the ends; "-" when nothing is left.
QUILLMAR_EXPORT QString safeFileName(const QString& name);

/// Which file of a document.
enum class Format {
    csv,
    pdf
};
/// Writes `document` as `path` (atomically, replacing a file of that name).
/// Raises `Failure` when it cannot.
QUILLMAR_EXPORT void write(const ExportDocument& document, Format format, const QString& path);

/// Writes `document` in the export folder as `stem` + ".csv" or ".pdf", opens
/// it with the system's viewer and tells the user: "Export enregistré : {0}",
/// or "Export impossible : {0}" in red (the file stays written when only the
/// viewer failed to start). Answers the file's path ("" on failure).
QUILLMAR_EXPORT QString save(QWidget* context, const ExportDocument& document, Format format, const QString& stem);

} // namespace exports
} // namespace quillmar
