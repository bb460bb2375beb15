/*
 * Shows the rental quotes list. The constructor configures one DataListScreen on the quotes
 * endpoint, adds provisional rows for queued creations, marks rows whose deletion is queued and
 * makes the list fill the whole screen. Each row with a server id and nothing queued gets the menu
 * that menuActions builds: open the PDF, switch to any other status, or delete.
 */
#include "ui/screens/finance/quotes_screen.h"

#include <QPointer>
#include <QVBoxLayout>

#include "core/pdf_service.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "ui/launch.h"
#include "ui/screens/finance/finance_actions.h"
#include "ui/screens/finance/finance_rows.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {

QuotesScreen::QuotesScreen(Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(u"quotesScreen"_s);
    DataListConfig c;
    c.id = u"devis"_s;
    c.path = u"/agency/devis.php"_s;
    c.emptyText = u"Aucun devis"_s;
    c.emptyIcon = u"file-badge"_s;
    c.countNoun = u"devis"_s;
    c.searchText = [](const QJsonObject& row) {
        return QStringList{textOf(row, "numero"), textOf(row, "client_name"), textOf(row, "description")}.join(
            QLatin1Char(' '));
    };
    c.pendingRows = pendingQuoteRows;
    c.mergePending = [](const QList<QJsonObject>& rows, const QList<OutboxItem>& items) {
        return markQueuedDeletions(rows, items, u"devis.delete"_s);
    };
    c.actions = newRecordButton(this, "Nouveau devis", "newQuoteButton", quoteCreateOp());
    c.columns = {
        strongCol(u"N°"_s, 2, "numero", [](const QJsonObject& row) { return frDate(textOf(row, "date_devis")); }),
        strongCol(u"Client"_s, 3, "client_name", "client_phone"),
        {u"Montant TTC"_s, 2,
         [](const QJsonObject& row) {
             QString sub;
             // The day-price breakdown appears only when the row carries a non-null price_per_day:
             // the day price, ×, the days and "jours" under the amount. Otherwise the amount
             // stands alone.
             if (row.contains(u"price_per_day"_s) && !row.value(u"price_per_day"_s).isNull())
                 sub = dh(numberOf(row.value(u"price_per_day"_s))) + u" × "_s + textOf(row, "days") + QLatin1Char(' ')
                       + quillmar::tr(u"jours"_s);
             return ListCell(strong(dh(numberOf(row.value(u"montant"_s))), sub));
         }},
        dateCol(u"Validité"_s, 2, "date_validite"),
        {u"Statut"_s, 2,
         [](const QJsonObject& row) {
             const auto [label, tone] = quoteStatus(textOf(row, "status"));
             return pillCell(label, tone);
         }},
        {QString(), 1,
         [this](const QJsonObject& row) {
             // Rows without an id, or marked as queued, get an empty cell instead of a menu.
             if (textOf(row, "id").isEmpty() || isQueued(row))
                 return ListCell();
             return rowMenu(menuActions(row));
         }},
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new DataListScreen(std::move(c), &services, this);
    layout->addWidget(m_list);
}

QList<MenuAction> QuotesScreen::menuActions(const QJsonObject& row)
{
    // The actions run later, from the menu, so the guarded pointer makes them do nothing once the
    // screen is gone; each lambda holds its own copy of the row.
    QPointer<QuotesScreen> self(this);
    QList<MenuAction> actions;
    actions.append({u"Ouvrir le PDF"_s, u"file-text"_s, [self, row] {
                        if (self)
                            launch(self, openServerPdf(self, self->m_services.pdfService(),
                                                       self->m_services.pdfService().devis(textOf(row, "id"))));
                    }});
    const QString current = textOf(row, "status");
    // One entry for each status other than the current one. With the four statuses and a row in
    // "en_attente" that gives three entries; a status outside the table gives all four.
    for (const auto& [code, label] : quoteStatuses()) {
        if (code == current)
            continue;
        actions.append({trf(u"Marquer : {0}"_s, {quillmar::tr(label)}), u"flag"_s, [self, row, code] {
                            if (self)
                                guarded(self, [&] { setQuoteStatus(self, row, code); });
                        }});
    }
    // Deletion comes last and goes through confirmDelete before anything is queued.
    actions.append({u"Supprimer"_s, u"trash-2"_s,
                    [self, row] {
                        if (self)
                            launch(self, confirmDelete(self, quoteDeletion(row)));
                    },
                    true});
    return actions;
}

} // namespace quillmar
