#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

#include <QCoro/QCoroTask>

#include "core/export/export_document.h"
#include "core/ordered_json.h"
#include "quillmar_export.h"
#include "ui/screens/reports/report_views.h"

namespace quillmar {

class Services;

// The reports as documents that leave the program: one per view, and the
// month's folder for the accountant.

/// The view's French name: "Résumé", "Journal des achats", "Journal des ventes", "TVA".
QUILLMAR_EXPORT QString reportViewName(ReportView view);
/// The file name of a view's export without its extension: "journal-achats-2025-06".
QUILLMAR_EXPORT QString reportFileStem(ReportView view, const QDate& month);

/// The document of a view: its title ("Journal des achats — Juin 2025"), the
/// agency's `heading`, the `copyNote` of an offline copy, and the view's
/// figures as the page shows them, in the current language.
QUILLMAR_EXPORT ExportDocument reportDocument(ReportView view, const QDate& month, const OrderedJson& answer,
                                              const QStringList& heading, const QString& copyNote);

/// The folder of the month: the agency's name and the month ("Atlas Cars -
/// 2025-06"), as a file name.
QUILLMAR_EXPORT QString monthFolderName(const QString& agencyName, const QDate& month);

/// Writes the month's package under `root`: the summary, both journals and
/// the VAT statement (CSV and PDF each) and the cash register's movements of
/// the month (CSV and PDF), each from the server or, offline, from its cached
/// copy with the copy's date. Everything is read before anything is written,
/// so a part that cannot be read leaves nothing behind; the failure names the
/// part. `progress` hears (done, total) as the reads end. Answers the folder.
QUILLMAR_EXPORT QCoro::Task<QString> writeMonthFolder(Services& services, QDate month, QString root,
                                                      std::function<void(int, int)> progress);

} // namespace quillmar
