#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <utility>

#include "core/outbox.h"
#include "quillmar_export.h"
#include "ui/money_codes.h"
#include "ui/screens/list/queued_rows.h"
#include "ui/widgets/tone.h"

namespace quillmar {

// The rows of the expenses, invoices and quotes pages: their code tables and
// the provisional rows of their queued operations. Pure functions, no widgets.

/// The four quote statuses.
QUILLMAR_EXPORT const CodeLabels& quoteStatuses();
/// A quote status's label and tone; a code outside the table as it comes, in warning tone.
QUILLMAR_EXPORT std::pair<QString, Tone> quoteStatus(const QString& code);
/// A rental invoice's payment status: "paye", "partiel", anything else unpaid.
QUILLMAR_EXPORT std::pair<QString, Tone> rentalInvoiceStatus(const QString& code);

/// Provisional expenses of the queued "expense.create" operations.
QUILLMAR_EXPORT QList<QJsonObject> pendingExpenseRows(const QList<OutboxItem>& items);
/// Provisional customer invoices ("BROUILLON") of the queued "facture_out.create" operations.
QUILLMAR_EXPORT QList<QJsonObject> pendingCustomerInvoiceRows(const QList<OutboxItem>& items);
/// Provisional supplier invoices of the queued "facture_in.create" operations.
QUILLMAR_EXPORT QList<QJsonObject> pendingSupplierInvoiceRows(const QList<OutboxItem>& items);
/// Provisional quotes ("…", "en_attente") of the queued "devis.create" operations.
QUILLMAR_EXPORT QList<QJsonObject> pendingQuoteRows(const QList<OutboxItem>& items);

/// A customer invoice body's total including VAT, in dirhams, as the server
/// computes it: each line's quantity × unit price, then 20 % VAT on the sum.
QUILLMAR_EXPORT double customerInvoiceTotal(const QJsonObject& body);
/// A quote body's amount as the server takes it: a total given wins, else
/// price per day × days, else 0.
QUILLMAR_EXPORT double quoteAmount(const QJsonObject& body);

/// The server rows whose deletion (`deleteKind`, the id in the path's query)
/// is queued, marked `kQueuedMark` (shown without their menu).
QUILLMAR_EXPORT QList<QJsonObject> markQueuedDeletions(const QList<QJsonObject>& rows, const QList<OutboxItem>& items,
                                                       const QString& deleteKind);

} // namespace quillmar
