/*
 * Gives the finance lists their status labels and tones, and turns queued create operations into
 * provisional rows. Amounts are computed in integer cents through the vat helpers and only
 * converted to dirhams at the end. Each pending*Rows function keeps the outbox items of one kind,
 * in outbox order, and maps each body to the fields its list's columns read. markQueuedDeletions
 * marks the server rows whose deletion is already queued.
 */
#include "ui/screens/finance/finance_rows.h"

#include <QJsonArray>
#include <QSet>

#include "core/values.h"
#include "core/vat.h"

using namespace Qt::StringLiterals;

namespace quillmar {

const CodeLabels& quoteStatuses()
{
    static const CodeLabels table = {
        {u"en_attente"_s, u"En attente"_s},
        {u"accepte"_s, u"Accepté"_s},
        {u"refuse"_s, u"Refusé"_s},
        {u"expire"_s, u"Expiré"_s},
    };
    return table;
}

std::pair<QString, Tone> quoteStatus(const QString& code)
{
    // tones is indexed in step with quoteStatuses(): en_attente is warning, accepte is success,
    // refuse is danger and expire is neutral. Reordering one table without the other mismatches
    // labels and tones. An unknown code is shown as itself with the warning tone.
    static const Tone tones[] = {Tone::warning, Tone::success, Tone::danger, Tone::neutral};
    const CodeLabels& table = quoteStatuses();
    for (qsizetype i = 0; i < table.size(); ++i)
        if (table[i].first == code)
            return {table[i].second, tones[i]};
    return {code, Tone::warning};
}

std::pair<QString, Tone> rentalInvoiceStatus(const QString& code)
{
    // Only "paye" and "partiel" are recognised. Any other code, the empty one included, reads as
    // unpaid in the danger tone.
    if (code == QLatin1String("paye"))
        return {u"Payée"_s, Tone::success};
    if (code == QLatin1String("partiel"))
        return {u"Partielle"_s, Tone::warning};
    return {u"Non payée"_s, Tone::danger};
}

namespace {

/// Each queued operation of `kind`, made into a row by `make`, in outbox order.
template <typename Make>
QList<QJsonObject> rowsOf(const QList<OutboxItem>& items, QLatin1StringView kind, Make make)
{
    QList<QJsonObject> rows;
    for (const OutboxItem& item : items)
        if (item.kind == kind)
            rows.append(make(item.body));
    return rows;
}

} // namespace

QList<QJsonObject> pendingExpenseRows(const QList<OutboxItem>& items)
{
    return rowsOf(items, "expense.create"_L1, [](const QJsonObject& b) {
        return QJsonObject{{u"category"_s, b.value(u"category"_s)},
                           {u"amount"_s, numberValue(b.value(u"amount"_s))},
                           {u"expense_date"_s, b.value(u"expense_date"_s)},
                           {u"description"_s, textOf(b, "description")}};
    });
}

QList<QJsonObject> pendingCustomerInvoiceRows(const QList<OutboxItem>& items)
{
    return rowsOf(items, "facture_out.create"_L1, [](const QJsonObject& b) {
        // The server has not numbered or priced this invoice yet, so it shows as a draft number
        // and its TTC total is computed from the queued lines.
        return QJsonObject{{u"numero"_s, u"BROUILLON"_s},
                           {u"client_name"_s, b.value(u"client_name"_s)},
                           {u"date_facture"_s, b.value(u"date_facture"_s)},
                           {u"montant_ttc"_s, customerInvoiceTotal(b)}};
    });
}

QList<QJsonObject> pendingSupplierInvoiceRows(const QList<OutboxItem>& items)
{
    return rowsOf(items, "facture_in.create"_L1, [](const QJsonObject& b) {
        return QJsonObject{{u"fournisseur_name"_s, b.value(u"fournisseur_name"_s)},
                           {u"date_facture"_s, b.value(u"date_facture"_s)},
                           {u"categorie"_s, b.value(u"categorie"_s)},
                           {u"description"_s, textOf(b, "description")},
                           {u"montant"_s, numberValue(b.value(u"montant"_s))}};
    });
}

QList<QJsonObject> pendingQuoteRows(const QList<OutboxItem>& items)
{
    return rowsOf(items, "devis.create"_L1, [](const QJsonObject& b) {
        // A queued quote has no number yet and always starts as en_attente. Its amount follows the
        // same rule as the form's check.
        return QJsonObject{{u"numero"_s, u"…"_s},
                           {u"client_name"_s, b.value(u"client_name"_s)},
                           {u"date_devis"_s, b.value(u"date_devis"_s)},
                           {u"status"_s, u"en_attente"_s},
                           {u"montant"_s, quoteAmount(b)}};
    });
}

double customerInvoiceTotal(const QJsonObject& body)
{
    qint64 ht = 0;
    // Line totals are summed in cents so that no rounding builds up, and an unreadable quantity or
    // price counts as 0. VAT is added once on the HT sum. For example, 2 × 500,00 DH is 1000 DH
    // HT, and with a 20 % vat::added the total is 1200 DH.
    for (const QJsonValue v : body.value(u"items"_s).toArray()) {
        const QJsonObject item = v.toObject();
        ht += vat::lineTotal(vat::cents(item.value(u"quantite"_s)).value_or(0),
                             vat::cents(item.value(u"prix_unitaire"_s)).value_or(0));
    }
    return vat::dirhams(ht + vat::added(ht));
}

double quoteAmount(const QJsonObject& body)
{
    // A positive montant wins. Otherwise the price per day times the days is used, both read as
    // cents; otherwise the result is 0. For example, an empty montant, 300 per day and 4 days give
    // 1200 DH.
    const qint64 given = vat::cents(body.value(u"montant"_s)).value_or(0);
    if (given > 0)
        return vat::dirhams(given);
    const qint64 price = vat::cents(body.value(u"price_per_day"_s)).value_or(0);
    const qint64 days = vat::cents(body.value(u"days"_s)).value_or(0);
    if (price > 0 && days > 0)
        return vat::dirhams(vat::lineTotal(days, price));
    return 0;
}

QList<QJsonObject> markQueuedDeletions(const QList<QJsonObject>& rows, const QList<OutboxItem>& items,
                                       const QString& deleteKind)
{
    // Only queued operations of deleteKind count: queuedRecordIds collects their record ids, and
    // markQueued marks the rows with those ids.
    return markQueued(rows, queuedRecordIds(items, {deleteKind}));
}

} // namespace quillmar
