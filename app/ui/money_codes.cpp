/*
 * Holds fixed code-to-label tables for expenses, supplier invoices and cash categories, a lookup
 * that falls back to the raw code, and turns cash movement rows into an export document.
 * cashDocument reads each row's type, amount and category. It labels the category through
 * cashCategoryLabel, or shows the bare code when that answers empty, and keeps running sums of
 * entries and outgoings for the three totals. The tables are function-local statics, built on
 * first call and handed out by reference.
 */
#include "ui/money_codes.h"

#include "core/values.h"
#include "i18n.h"
#include "ui/export/exports.h"

using namespace Qt::StringLiterals;

namespace quillmar {

const CodeLabels& expenseCategories()
{
    // Built once, on the first call. The order of the pairs is the order forms list them, and the
    // returned reference stays valid for the rest of the program.
    static const CodeLabels table = {
        {u"carburant"_s, u"Carburant"_s},
        {u"reparation"_s, u"Réparation"_s},
        {u"salaire"_s, u"Salaire"_s},
        {u"taxe_circulation"_s, u"Taxe de circulation"_s},
        {u"visite_technique"_s, u"Visite technique"_s},
        {u"assurance"_s, u"Assurance"_s},
        {u"vidange"_s, u"Vidange"_s},
        {u"pneus"_s, u"Pneus"_s},
        {u"lavage"_s, u"Lavage"_s},
        {u"parking"_s, u"Parking"_s},
        {u"peage"_s, u"Péage"_s},
        {u"amende"_s, u"Amende"_s},
        {u"piece_rechange"_s, u"Pièce de rechange"_s},
        {u"location_bureau"_s, u"Location bureau"_s},
        {u"fourniture"_s, u"Fourniture"_s},
        {u"autre"_s, u"Autre"_s},
    };
    return table;
}

const CodeLabels& supplierCategories()
{
    static const CodeLabels table = {
        {u"carburant"_s, u"Carburant"_s},       {u"entretien"_s, u"Entretien & Réparation"_s},
        {u"assurance"_s, u"Assurance"_s},       {u"taxes"_s, u"Taxes & Frais"_s},
        {u"bureau"_s, u"Fournitures Bureau"_s}, {u"autre"_s, u"Autre"_s},
    };
    return table;
}

// A linear scan where the first pair with a matching code wins, so a repeated code's later label
// would never be seen. An unknown code comes back unchanged: labelOf(supplierCategories(), "xyz")
// gives "xyz".
QString labelOf(const CodeLabels& table, const QString& code)
{
    for (const auto& [c, label] : table)
        if (c == code)
            return label;
    return code;
}

// Unlike labelOf, an unknown code gives an empty string, which cashDocument takes as the signal to
// print the raw code instead.
QString cashCategoryLabel(const QString& code)
{
    if (code == QLatin1String("paiement_client"))
        return u"Paiement client"_s;
    if (code == QLatin1String("depense"))
        return u"Dépense"_s;
    if (code == QLatin1String("salaire"))
        return u"Salaire"_s;
    if (code == QLatin1String("autre"))
        return u"Autre"_s;
    if (code == QLatin1String("restitution_caution"))
        return u"Restitution de caution"_s;
    return {};
}

QString cashRegisterPath()
{
    return u"/agency/caisse.php"_s;
}

ExportDocument cashDocument(const QList<QJsonObject>& rows, const QString& title, const QStringList& heading,
                            const QString& copyNote)
{
    ExportDocument doc;
    doc.title = title;
    doc.heading = heading;
    doc.copyNote = copyNote;
    // The whole document is laid out right to left when the interface is in Arabic.
    doc.rightToLeft = isAr();
    ExportTable table;
    // The column titles are written in French and passed through quillmar::tr, so they follow the
    // interface language.
    for (const char* fr : {"Date", "Type", "Catégorie", "Description", "Mode", "Montant"})
        table.titles.append(quillmar::tr(QString::fromUtf8(fr)));
    // Only the amount column, the last one, is end-aligned.
    table.aligns = {ExportAlign::start, ExportAlign::start, ExportAlign::start,
                    ExportAlign::start, ExportAlign::start, ExportAlign::end};
    double in = 0, out = 0;
    for (const QJsonObject& row : rows) {
        // Any type other than "entree", including a missing one, counts as money out.
        const bool entry = textOf(row, "type") == QLatin1String("entree");
        // The amount adds to exactly one of the two sums. An entry of 500 and an outgoing of 200
        // give Entrées 500, Sorties 200 and Solde 300, while the Montant column shows 500 and
        // -200.
        const double amount = numberOf(row.value(u"montant"_s));
        (entry ? in : out) += amount;
        const QString code = textOf(row, "categorie");
        const QString category = cashCategoryLabel(code);
        // date_mouvement is cut to its first ten characters. A recognised category is shown
        // through exports::label, and an unknown one as plain text of its code.
        table.rows.append(
            {exports::date(textOf(row, "date_mouvement").left(10)), exports::label(entry ? u"Entrée"_s : u"Sortie"_s),
             category.isEmpty() ? exports::text(code) : exports::label(category),
             exports::text(textOf(row, "description")), exports::paymentMode(textOf(row, "mode_paiement")),
             exports::money(entry ? amount : -amount)});
    }
    doc.table = table;
    doc.emptyNote = quillmar::tr(u"Aucun mouvement de caisse"_s);
    // The totals come from the sums kept in the loop, not from the table, so with no rows all
    // three read zero.
    doc.totals = {{quillmar::tr(u"Entrées"_s), exports::money(in), true},
                  {quillmar::tr(u"Sorties"_s), exports::money(out), true},
                  {quillmar::tr(u"Solde"_s), exports::money(in - out), true}};
    return doc;
}

} // namespace quillmar
