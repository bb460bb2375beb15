#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"
#include "ui/queued_write.h"
#include "ui/screens/list/list_cell.h"

class QWidget;

namespace quillmar {

class PdfService;

// The writes of the expenses, invoices and quotes pages, as data, and the
// actions on their rows.

/// "expense.create", with its cash-out while queued.
QUILLMAR_EXPORT const WriteOp& expenseCreateOp();
/// "facture_out.create": one line, 20 % VAT added by the server.
QUILLMAR_EXPORT const WriteOp& customerInvoiceCreateOp();
/// "facture_in.create", with its cash-out while queued.
QUILLMAR_EXPORT const WriteOp& supplierInvoiceCreateOp();
/// "devis.create": a price check keeps the form open with what was typed.
QUILLMAR_EXPORT const WriteOp& quoteCreateOp();
/// The writes above that count in the cash register while queued.
QUILLMAR_EXPORT QList<const WriteOp*> financeCashOperations();

/// A deletion asked for on a row: confirmed first, then queued (DELETE, empty body).
struct QUILLMAR_EXPORT DeleteRequest {
    QString kind;
    QString path;
    QString title;   ///< French: the question
    QString message; ///< what is deleted (data, shown as it is)
    OpLabel label;   ///< French template and values, as queued
    bool danger = true;
};
/// Asks `request.title` and, when confirmed and `context` is still there, queues it.
QUILLMAR_EXPORT QCoro::Task<bool> confirmDelete(QWidget* context, DeleteRequest request);

QUILLMAR_EXPORT DeleteRequest expenseDeletion(const QJsonObject& row);
QUILLMAR_EXPORT DeleteRequest customerInvoiceDeletion(const QJsonObject& row);
QUILLMAR_EXPORT DeleteRequest supplierInvoiceDeletion(const QJsonObject& row);
QUILLMAR_EXPORT DeleteRequest quoteDeletion(const QJsonObject& row);
/// The row menu of a list whose rows can be deleted: nothing on a row without
/// an id or waiting for the server (provisional, or its deletion queued).
QUILLMAR_EXPORT ListCell deletableRowMenu(QWidget* screen, const QJsonObject& row,
                                          DeleteRequest (*request)(const QJsonObject& row));

/// The toolbar action of a list page: a filled button with a plus icon, named
/// `objectName`, that runs `op` on `screen`.
QUILLMAR_EXPORT std::function<QWidget*(QWidget* parent)> newRecordButton(QWidget* screen, const char* fr,
                                                                         const char* objectName, const WriteOp& op);
/// Queues a quote's new status ("devis.status", PATCH), without confirmation.
QUILLMAR_EXPORT bool setQuoteStatus(QWidget* context, const QJsonObject& row, const QString& status);

/// Shows "Préparation du PDF…", waits for the file and opens it; a failure is
/// shown in red when `context` is still there. Run it through `launch`.
QUILLMAR_EXPORT QCoro::Task<> openServerPdf(QWidget* context, PdfService& pdfs, QCoro::Task<QString> file);

} // namespace quillmar
