/*
 * Turns the reports' server answers into export documents and writes the month's package for the
 * accountant. reportDocument gives each view a title, heading and copy note, then fills it as
 * labelled figure lines (summary, VAT) or as a table (the two journals). writeMonthFolder reads
 * the agency heading, the four report views and the cash register first, reporting progress after
 * each read. Only then does it create the folder and write a CSV and a PDF of every part.
 */
#include "ui/screens/reports/report_export.h"

#include <QDir>

#include "core/failure.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "ui/export/exports.h"
#include "ui/money_codes.h"
#include "ui/screens/reports/report_format.h"

using namespace Qt::StringLiterals;

namespace quillmar {

QString reportViewName(ReportView view)
{
    // An out-of-range view value falls through to an empty name.
    switch (view) {
    case ReportView::summary:
        return u"Résumé"_s;
    case ReportView::purchases:
        return u"Journal des achats"_s;
    case ReportView::sales:
        return u"Journal des ventes"_s;
    case ReportView::vat:
        return u"TVA"_s;
    }
    return {};
}

QString reportFileStem(ReportView view, const QDate& month)
{
    // The array is indexed by the view's integer value, so its order must follow ReportView's
    // order: purchases at index 1 gives "journal-achats" followed by the month key.
    static const char* stems[] = {"resume", "journal-achats", "journal-ventes", "tva"};
    return QString::fromLatin1(stems[int(view)]) + u'-' + monthKey(month);
}

namespace {

// A label and money line: the label is translated, heavy sets the line's emphasis and divider
// separates it from the line above.
ExportLine line(const QString& fr, double amount, bool heavy = false, bool divider = false)
{
    return {quillmar::tr(fr), exports::money(amount), heavy, divider};
}

void summaryContent(ExportDocument& doc, const OrderedJson& answer)
{
    const OrderedJson cash = answer.value(u"caisse"_s);
    const OrderedJson rentals = answer.value(u"reservations"_s);
    doc.lines = {
        line(u"Entrées"_s, reportNumber(cash.value(u"total_entree"_s))),
        line(u"Sorties"_s, reportNumber(cash.value(u"total_sortie"_s))),
        line(u"Solde"_s, reportNumber(cash.value(u"solde"_s)), true),
        line(u"Chiffre des réservations"_s, reportNumber(rentals.value(u"revenue"_s))),
    };
    // The count keeps the server's own text beside its numeric value, so it prints as sent and not
    // as money.
    const QString count = cellText(rentals.value(u"count"_s));
    doc.lines.append(
        {quillmar::tr(u"Réservations"_s), exports::number(reportNumber(rentals.value(u"count"_s)), count)});
    bool first = true;
    // Only the first category line gets a divider, which sets the per-category breakdown apart
    // from the totals above it.
    for (const auto& [name, amount] : categoryEntries(cash.value(u"by_categorie"_s))) {
        doc.lines.append({quillmar::tr(name), exports::money(amount), false, first});
        first = false;
    }
}

void journalContent(ExportDocument& doc, const OrderedJson& answer)
{
    const OrderedJson all = answer.value(u"lines"_s);
    std::vector<const OrderedJson*> lines;
    // Non-object items are skipped, so a stray scalar in "lines" neither creates a row nor drives
    // the columns.
    for (const OrderedJson& item : all.items())
        if (item.isObject())
            lines.push_back(&item);
    ExportTable table;
    if (!lines.empty()) {
        // Columns and their alignments come from the first line only; keys that appear only in
        // later lines get no column.
        const QList<JournalColumn> columns = describeColumns(*lines.front());
        for (const JournalColumn& column : columns) {
            table.titles.append(quillmar::tr(column.title));
            table.aligns.append(journalCell(column, lines.front()->value(column.key)).align);
        }
        for (const OrderedJson* item : lines) {
            QList<ExportCell> row;
            for (const JournalColumn& column : columns)
                row.append(journalCell(column, item->value(column.key)));
            table.rows.append(row);
        }
        // Totals are added only when there are lines; an empty journal gets a note instead, with
        // the period label appended when the server sends one.
        doc.totals = journalTotals(answer.value(u"totals"_s));
    } else {
        const QString period = cellText(answer.value(u"period_label"_s));
        doc.emptyNote = quillmar::tr(u"Aucune écriture sur cette période"_s)
                        + (period.isEmpty() ? QString() : u" — "_s + bidi(period));
    }
    // The table is assigned in both branches, so an empty journal carries a table with no titles
    // or rows.
    doc.table = table;
}

void vatContent(ExportDocument& doc, const OrderedJson& answer)
{
    const OrderedJson sales = answer.value(u"sales"_s);
    const OrderedJson purchases = answer.value(u"purchases"_s);
    // vatBalance turns the signed balance into the closing line's title and amount.
    const VatBalance balance = vatBalance(reportNumber(answer.value(u"balance"_s)));
    doc.lines = {
        line(u"Ventes encaissées TTC"_s, reportNumber(sales.value(u"ttc"_s))),
        line(u"Ventes HT"_s, reportNumber(sales.value(u"ht"_s))),
        line(u"TVA collectée"_s, reportNumber(sales.value(u"tva"_s)), true),
        line(u"Achats TTC"_s, reportNumber(purchases.value(u"ttc"_s)), false, true),
        line(u"Achats HT"_s, reportNumber(purchases.value(u"ht"_s))),
        line(u"TVA sur achats"_s, reportNumber(purchases.value(u"tva"_s))),
        line(u"dont TVA non déductible"_s, reportNumber(purchases.value(u"tva_non_deductible"_s))),
        line(u"TVA déductible"_s, reportNumber(purchases.value(u"tva_deductible"_s)), true),
        line(balance.title, balance.amount, true, true),
    };
    doc.notes = {quillmar::tr(u"La TVA est comptée sur les montants encaissés. Prix TTC, TVA 20 %."_s)};
}

} // namespace

ExportDocument reportDocument(ReportView view, const QDate& month, const OrderedJson& answer,
                              const QStringList& heading, const QString& copyNote)
{
    ExportDocument doc;
    doc.title = quillmar::tr(reportViewName(view)) + u" — "_s + monthTitle(month);
    doc.heading = heading;
    doc.copyNote = copyNote;
    doc.rightToLeft = isAr();
    doc.labelTitle = quillmar::tr(u"Libellé"_s);
    doc.valueTitle = quillmar::tr(u"Montant"_s);
    // Purchases and sales both go to the default branch and share the journal layout.
    switch (view) {
    case ReportView::summary:
        summaryContent(doc, answer);
        break;
    case ReportView::vat:
        vatContent(doc, answer);
        break;
    default:
        journalContent(doc, answer);
        break;
    }
    return doc;
}

QString monthFolderName(const QString& agencyName, const QDate& month)
{
    // A blank or whitespace-only agency name falls back to "Quillmar" so the folder name never
    // starts with the separator.
    const QString agency = agencyName.trimmed().isEmpty() ? u"Quillmar"_s : agencyName.trimmed();
    return exports::safeFileName(agency + u" - "_s + monthKey(month));
}

QCoro::Task<QString> writeMonthFolder(Services& services, QDate month, QString root,
                                      std::function<void(int, int)> progress)
{
    // The count must match the step calls below: one after the heading, one per view, one after
    // the cash register.
    constexpr int kParts = 6; // the heading, four views, the cash register
    int done = 0;
    auto step = [&] {
        if (progress)
            progress(++done, kParts);
    };
    const QStringList heading = co_await exports::agencyHeading(services);
    step();

    struct Part {
        ExportDocument document;
        QString stem;
    };
    QList<Part> parts;
    for (const ReportView view : {ReportView::summary, ReportView::purchases, ReportView::sales, ReportView::vat}) {
        LoadedObject loaded;
        try {
            loaded = co_await services.repo().objectInOrder(reportEndpoint(view, month));
        } catch (const Failure& failure) {
            // The failure is rethrown with the view's name in front, so the message tells which
            // part could not be read; nothing has been written yet.
            throw Failure(quillmar::tr(reportViewName(view)) + u" : "_s + quillmar::tr(failure.message()));
        }
        // An answer that does not parse as an object becomes an empty OrderedJson, which yields a
        // document with no figures rather than a failure.
        const OrderedJson answer = OrderedJson::parseObject(loaded.text).value_or(OrderedJson());
        parts.append(
            {reportDocument(view, month, answer, heading, exports::copyNote(loaded.fromCache, loaded.loadedAt)),
             reportFileStem(view, month)});
        step();
    }
    LoadedRows cash;
    try {
        cash = co_await services.repo().list(cashRegisterPath());
    } catch (const Failure& failure) {
        throw Failure(quillmar::tr(u"Caisse"_s) + u" : "_s + quillmar::tr(failure.message()));
    }
    const QString ym = monthKey(month);
    QList<QJsonObject> movements;
    // Only movements whose date_mouvement starts with the month key are kept; the cash register
    // list itself is not limited to the month.
    for (const QJsonObject& row : cash.data)
        if (textOf(row, "date_mouvement").startsWith(ym))
            movements.append(row);
    parts.append({cashDocument(movements, quillmar::tr(u"Caisse"_s) + u" — "_s + monthTitle(month), heading,
                               exports::copyNote(cash.fromCache, cash.loadedAt)),
                  u"caisse-"_s + ym});
    step();

    const QString folder = QDir(root).absoluteFilePath(monthFolderName(services.session().agencyName(), month));
    // The folder is created only after every read has succeeded, so a failed read leaves no
    // partial folder behind.
    if (!QDir().mkpath(folder))
        throw Failure(u"Dossier Documents introuvable."_s);
    // Each of the six parts is written twice, CSV then PDF, under its stem: twelve files.
    for (const Part& part : parts) {
        exports::write(part.document, exports::Format::csv, QDir(folder).filePath(part.stem + u".csv"_s));
        exports::write(part.document, exports::Format::pdf, QDir(folder).filePath(part.stem + u".pdf"_s));
    }
    // The path is returned with the platform's separators, ready to show to the user.
    co_return QDir::toNativeSeparators(folder);
}

} // namespace quillmar
