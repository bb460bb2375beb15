#pragma once

// The money code tables that several pages read (the cash register, the
// finance pages, the reports) and the cash register's movements as a document.

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "core/export/export_document.h"
#include "quillmar_export.h"

namespace quillmar {

/// (code, French label) pairs, in the order the forms offer them.
using CodeLabels = QList<QPair<QString, QString>>;

/// The 16 expense categories.
QUILLMAR_EXPORT const CodeLabels& expenseCategories();
/// The six supplier invoice categories.
QUILLMAR_EXPORT const CodeLabels& supplierCategories();
/// The label of `code` in `table`, or the code itself when the table does not name it.
QUILLMAR_EXPORT QString labelOf(const CodeLabels& table, const QString& code);

/// The French label of a cash category code ("paiement_client" → "Paiement
/// client"); empty for a code the cash register does not name.
QUILLMAR_EXPORT QString cashCategoryLabel(const QString& code);

/// "/agency/caisse.php".
QUILLMAR_EXPORT QString cashRegisterPath();

/// The cash movements as a document: Date, Type, Catégorie, Description,
/// Mode and Montant (money out negative, so that the column sums to the
/// balance), then the entries, outgoings and balance of these rows.
QUILLMAR_EXPORT ExportDocument cashDocument(const QList<QJsonObject>& rows, const QString& title,
                                            const QStringList& heading, const QString& copyNote);

} // namespace quillmar
