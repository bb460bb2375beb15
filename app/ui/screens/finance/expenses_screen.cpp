/*
 * Sets up the generic list page for the agency's expenses and lets it fill this widget with no
 * margins. Queued "expense.create" operations become provisional rows through pendingExpenseRows.
 * Server rows whose "expense.delete" is queued are marked through markQueuedDeletions. Each row's
 * last cell offers a confirmed deletion, and the toolbar button runs expenseCreateOp.
 */
#include "ui/screens/finance/expenses_screen.h"

#include <QVBoxLayout>

#include "core/values.h"
#include "services.h"
#include "ui/launch.h"
#include "ui/screens/finance/finance_actions.h"
#include "ui/screens/finance/finance_rows.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {

ExpensesScreen::ExpensesScreen(Services& services, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"expensesScreen"_s);
    DataListConfig c;
    c.id = u"expenses"_s;
    c.path = u"/agency/expenses.php"_s;
    c.emptyText = u"Aucune dépense enregistrée"_s;
    c.emptyIcon = u"receipt"_s;
    c.countNoun = u"dépenses"_s;
    // The search covers the category code as stored, the description, the car and the employee
    // name, joined by spaces. ListRows lower-cases this once per rebuild.
    c.searchText = [](const QJsonObject& row) {
        return QStringList{textOf(row, "category"), textOf(row, "description"), textOf(row, "car_info"),
                           textOf(row, "employee_name")}
            .join(QLatin1Char(' '));
    };
    c.pendingRows = pendingExpenseRows;
    c.mergePending = [](const QList<QJsonObject>& rows, const QList<OutboxItem>& items) {
        return markQueuedDeletions(rows, items, u"expense.delete"_s);
    };
    c.actions = newRecordButton(this, "Nouvelle dépense", "newExpenseButton", expenseCreateOp());
    c.columns = {
        dateCol(u"Date"_s, 2, "expense_date"),
        strongCol(
            u"Catégorie"_s, 3,
            [](const QJsonObject& row) { return labelOf(expenseCategories(), textOf(row, "category")); },
            "description"),
        textCol(u"Voiture"_s, 3,
                [](const QJsonObject& row) {
                    const QString car = textOf(row, "car_info");
                    // A row with no car shows a dash rather than a blank cell.
                    return car.isEmpty() ? u"—"_s : car;
                }),
        moneyCol(u"Montant"_s, 2, "amount", Emphasis::strong),
        {QString(), 1, [this](const QJsonObject& row) { return deletableRowMenu(this, row, expenseDeletion); }},
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The config is moved in, so c must not be read after this line.
    m_list = new DataListScreen(std::move(c), &services, this);
    layout->addWidget(m_list);
}

} // namespace quillmar
