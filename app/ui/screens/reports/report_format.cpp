/*
 * Decides how journal columns and totals are titled and formatted for export. A fixed table maps
 * known server keys, compared case-insensitively, to a French title and a kind. Unknown keys get a
 * title from columnTitle and a kind guessed from a sample value. journalCell then formats each
 * value by its column's kind, and journalTotals lists totals as emphasized money lines.
 */
#include "ui/screens/reports/report_format.h"

#include "i18n.h"
#include "ui/export/exports.h"
#include "ui/money_codes.h"
#include "ui/screens/reports/report_views.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

// kind picks the formatting in journalCell; several keys share one title, so different servers'
// names for the same figure print alike.
struct KnownKey {
    const char* key;
    const char* title;
    JournalKind kind;
};

// The keys the journals use, with their titles. A key absent from here keeps
// the general rule.
constexpr KnownKey kKnown[] = {
    {"date", "Date", JournalKind::date},
    {"date_piece", "Date", JournalKind::date},
    {"date_operation", "Date", JournalKind::date},
    {"date_mouvement", "Date", JournalKind::date},
    {"date_facture", "Date", JournalKind::date},
    {"numero_piece", "N° pièce", JournalKind::text},
    {"num_piece", "N° pièce", JournalKind::text},
    {"piece", "N° pièce", JournalKind::text},
    {"compte", "Compte", JournalKind::text},
    {"numero_compte", "Compte", JournalKind::text},
    {"libelle", "Libellé", JournalKind::text},
    {"description", "Description", JournalKind::text},
    {"montant_ht", "Montant HT", JournalKind::money},
    {"ht", "Montant HT", JournalKind::money},
    {"tva", "TVA", JournalKind::money},
    {"montant_tva", "TVA", JournalKind::money},
    {"tva_deductible", "TVA déductible", JournalKind::money},
    {"tva_non_deductible", "TVA non déductible", JournalKind::money},
    {"tva_collectee", "TVA collectée", JournalKind::money},
    {"montant_ttc", "Montant TTC", JournalKind::money},
    {"ttc", "Montant TTC", JournalKind::money},
    {"montant", "Montant", JournalKind::money},
    {"mode_paiement", "Mode de paiement", JournalKind::paymentMode},
    {"mode", "Mode de paiement", JournalKind::paymentMode},
    {"categorie", "Catégorie", JournalKind::category},
    {"client", "Client", JournalKind::text},
    {"client_name", "Client", JournalKind::text},
    {"customer_name", "Client", JournalKind::text},
    {"fournisseur", "Fournisseur", JournalKind::text},
    {"fournisseur_name", "Fournisseur", JournalKind::text},
    {"supplier_name", "Fournisseur", JournalKind::text},
};

const KnownKey* known(const QString& key)
{
    // The key is lowercased before comparing, so "Montant_HT" matches "montant_ht"; the table
    // itself must stay lowercase.
    const QString lower = key.toLower();
    for (const KnownKey& k : kKnown)
        if (lower == QLatin1String(k.key))
            return &k;
    return nullptr;
}

} // namespace

JournalColumn journalColumn(const QString& key, const OrderedJson& sample)
{
    // The last field records whether the key was found in the table.
    if (const KnownKey* k = known(key))
        return {key, QString::fromUtf8(k->title), k->kind, true};
    // An unknown key is treated as a plain number only when its sample is a JSON double; a numeric
    // string stays text.
    return {key, columnTitle(key), sample.toJson().isDouble() ? JournalKind::number : JournalKind::text, false};
}

QList<JournalColumn> describeColumns(const OrderedJson& firstLine)
{
    QList<JournalColumn> columns;
    for (const QString& key : journalColumns(firstLine))
        columns.append(journalColumn(key, firstLine.value(key)));
    return columns;
}

QString categoryName(const QString& code)
{
    // Looks the code up as a cash category first, then as an expense category, then as a supplier
    // category. The code itself remains the label if no list knows it.
    QString label = cashCategoryLabel(code);
    if (label.isEmpty())
        label = labelOf(expenseCategories(), code);
    if (label == code)
        label = labelOf(supplierCategories(), code);
    return quillmar::tr(label);
}

ExportCell journalCell(const JournalColumn& column, const OrderedJson& value)
{
    const QJsonValue json = value.toJson();
    const QString text = cellText(value);
    // A value counts as missing when it is null, absent or prints as empty; only money cells use
    // this test.
    const bool missing = json.isNull() || json.isUndefined() || text.isEmpty();
    switch (column.kind) {
    case JournalKind::date:
        return exports::date(text);
    case JournalKind::money:
        if (missing)
            return {QString(), QString(), ExportAlign::end};
        return exports::money(reportNumber(value));
    case JournalKind::paymentMode:
        return exports::paymentMode(text);
    case JournalKind::category:
        return exports::text(categoryName(text));
    case JournalKind::number:
        if (json.isDouble())
            return exports::number(json.toDouble(), text);
        // A non-double value in a number column is shown as its text, still end-aligned with the
        // other numbers.
        return {text, text, ExportAlign::end};
    case JournalKind::text:
        break;
    }
    return exports::text(text);
}

QString totalTitle(const QString& key)
{
    if (const KnownKey* k = known(key))
        return QString::fromUtf8(k->title);
    // An unknown total key is shown uppercased: "total" becomes "TOTAL".
    return key.toUpper();
}

QList<ExportLine> journalTotals(const OrderedJson& totals)
{
    QList<ExportLine> lines;
    // Totals keep the order of members in the answer, each as a heavy money line.
    for (const auto& [key, value] : totals.members())
        lines.append({quillmar::tr(totalTitle(key)), exports::money(reportNumber(value)), true});
    return lines;
}

} // namespace quillmar
