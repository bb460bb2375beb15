/*
 * Builds the management page's four tabs (salaries, stock, customer reviews, notifications) and
 * the write operations behind their buttons and menus. Each tab is a ListTab driven by a
 * DataListConfig that names its server path, search text, columns and a mergePending rule. That
 * rule lays queued outbox operations over the server's rows, so a pending payment, movement,
 * deletion, decision or read shows before it is sent. Forms are described as static WriteOp values
 * and run through runWrite. One-click actions go straight to the queue through queueNow or
 * confirmThenQueue. Every button callback holds a QPointer to its view and does nothing once the
 * view is gone.
 */
#include "ui/screens/management/management_screen.h"

#include <QPointer>

#include "core/values.h"
#include "i18n.h"
#include "theme.h"
#include "ui/launch.h"
#include "ui/cash_movement.h"
#include "ui/form_dialog.h"
#include "ui/queued_write.h"
#include "ui/screens/list/data_list.h"
#include "ui/screens/management/management_rows.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

// Code and label pairs shared by the new-item form's category choice and stockCategoryLabel, built
// once on first use.
const QList<QPair<QString, QString>>& stockCategories()
{
    static const QList<QPair<QString, QString>> list = {{u"accessoire"_s, u"Accessoire"_s},
                                                        {u"nettoyage"_s, u"Nettoyage"_s},
                                                        {u"bureau"_s, u"Bureau"_s},
                                                        {u"piece"_s, u"Pièce"_s},
                                                        {u"autre"_s, u"Autre"_s}};
    return list;
}

// A number field shown with no decimals, used for quantities and thresholds.
Field wholeNumber(const char* key, const char* label, bool required, std::optional<QString> initial)
{
    Field f = formField(key, label, FieldType::number, required, std::move(initial));
    f.decimals = 0;
    return f;
}

const WriteOp& stockItemOp()
{
    // The kind must stay "stock.add_item": pendingStockRows builds provisional rows only from
    // queued operations of that kind. createsRecord marks this write as adding a row rather than
    // changing one.
    static const WriteOp op{
        .kind = u"stock.add_item"_s,
        .path = [](const QJsonObject&) { return u"/agency/stock.php?action=add_item"_s; },
        .title = u"Nouvel article"_s,
        .fields =
            [](const QJsonObject&) {
                return QList<Field>{
                    formField("name", "Nom", FieldType::text, true, std::nullopt, true),
                    choiceField("category", "Catégorie", stockCategories(), true, u"accessoire"_s),
                    wholeNumber("quantity", "Quantité", false, u"0"_s),
                    wholeNumber("min_quantity", "Seuil d'alerte", false, u"0"_s),
                    formField("unit_price", "Prix unitaire (DH)", FieldType::number),
                    formField("notes", "Remarques", FieldType::text, false, std::nullopt, true),
                };
            },
        .label = [](const FormValues& v, const QJsonObject&) { return fillFr(u"Article {0}"_s, {answerOf(v, u"name"_s)}); },
        .createsRecord = true,
    };
    return op;
}

const WriteOp& stockMovementOp()
{
    // The kind "stock.movement" is what withQueuedMovements adds into the shown quantity, so
    // renaming it would hide queued movements from the list.
    static const WriteOp op{
        .kind = u"stock.movement"_s,
        .path = [](const QJsonObject&) { return u"/agency/stock.php?action=movement"_s; },
        .title = u"Mouvement de stock"_s,
        .subtitle = [](const QJsonObject& row) { return textOf(row, "name") + u" · "_s + bidi(textOf(row, "quantity")); },
        .fields =
            [](const QJsonObject&) {
                return QList<Field>{
                    choiceField("type", "Type", {{u"entree"_s, u"Entrée"_s}, {u"sortie"_s, u"Sortie"_s}}, true, u"entree"_s),
                    wholeNumber("quantity", "Quantité", true, u"1"_s),
                    formField("reason", "Motif", FieldType::text, false, std::nullopt, true),
                };
            },
        .body =
            [](const FormValues& v, const QJsonObject& row) {
                // The form answers name no item, so the row's id is added as item_id to tie the
                // movement to its article.
                QJsonObject body = cleanBody(v);
                body.insert(u"item_id"_s, row.value(u"id"_s));
                return body;
            },
        .label =
            [](const FormValues& v, const QJsonObject& row) {
                // Any type other than "sortie" is labelled as an entry, matching the form's two
                // choices.
                return fillFr(u"Stock {0} — {1}"_s,
                              {answerOf(v, u"type"_s) == QLatin1String("sortie") ? u"Sortie"_s : u"Entrée"_s,
                               textOf(row, "name")});
            },
    };
    return op;
}

} // namespace

QString stockCategoryLabel(const QString& code)
{
    // Linear search over the five categories; an unlisted code such as "pneu" comes back unchanged
    // as its own label.
    for (const auto& [value, label] : stockCategories())
        if (value == code)
            return label;
    return code;
}

// ---------------------------------------------------------------- frame

ManagementScreen::ManagementScreen(Services& services, QWidget* parent)
    : TabbedPage(services, {u"Salaires"_s, u"Stock"_s, u"Avis clients"_s, u"Notifications"_s},
                 {
                     [](Services& s, QWidget* p) -> QWidget* { return new SalariesView(s, p); },
                     [](Services& s, QWidget* p) -> QWidget* { return new StockView(s, p); },
                     [](Services& s, QWidget* p) -> QWidget* { return new ReviewsView(s, p); },
                     [](Services& s, QWidget* p) -> QWidget* { return new NotificationsView(s, p); },
                 },
                 parent)
{
    // The tab titles above and the view factories are matched by position, so both lists must keep
    // the same order.
    setObjectName(u"managementScreen"_s);
    setViewMargins({24, 8, 24, 24}); // the GPS views' margins
}

// ---------------------------------------------------------------- salaries

const WriteOp& salaryPaymentOp()
{
    // montant is prefilled from the row's salaire_mensuel and the date from today, so a full
    // monthly payment needs no typing.
    static const WriteOp op{
        .kind = u"salary.pay"_s,
        .path = [](const QJsonObject&) { return u"/agency/salaries.php"_s; },
        .title = u"Payer un salaire"_s,
        .subtitle = [](const QJsonObject& row) { return textOf(row, "name"); },
        .fields =
            [](const QJsonObject& row) {
                return QList<Field>{
                    formField("montant", "Montant (DH)", FieldType::number, true, plainNumber(row.value(u"salaire_mensuel"_s))),
                    paymentMethodField("mode_paiement", "Mode de paiement", true, u"virement"_s),
                    formField("date_mouvement", "Date", FieldType::date, false, today()),
                };
            },
        .body =
            [](const FormValues& v, const QJsonObject& row) {
                // The row's id goes in as staff_id; the salaries list's mergePending looks for
                // that key to flag the employee's row as queued.
                QJsonObject body = cleanBody(v);
                body.insert(u"staff_id"_s, row.value(u"id"_s));
                return body;
            },
        .label =
            [](const FormValues& v, const QJsonObject& row) {
                return fillFr(u"Salaire {0} DH — {1}"_s, {answerOf(v, u"montant"_s), textOf(row, "name")});
            },
        .done = u"Salaire enregistré (la caisse est mise à jour)."_s,
        .cashMovement =
            [](const OutboxItem& item) {
                // Turns the queued payment into a provisional cash-out of category "salaire",
                // using the amount, mode, date and label stored in the queued body, so the cash
                // register shows it before the server confirms it.
                return cashMovement(u"sortie"_s, u"salaire"_s, item.body.value(u"montant"_s),
                                    textOf(item.body, "mode_paiement"), item.body.value(u"date_mouvement"_s), item.label);
            },
    };
    return op;
}

QCoro::Task<bool> paySalary(QWidget* context, QJsonObject row)
{
    return runWrite(context, salaryPaymentOp(), std::move(row));
}

namespace {

DataListConfig salariesConfig(QWidget* view)
{
    DataListConfig c;
    c.id = u"salaries"_s;
    c.path = u"/agency/salaries.php"_s;
    c.searchText = [](const QJsonObject& row) { return textOf(row, "name") + QLatin1Char(' ') + textOf(row, "poste"); };
    c.emptyText = u"Aucun employé avec un salaire"_s;
    c.emptyIcon = u"badge-check"_s;
    c.countNoun = u"employés"_s;
    // A payment waiting in the queue shows on its row; another one (an advance,
    // the rest of the month) can still be recorded: payments add up.
    c.mergePending = [](const QList<QJsonObject>& rows, const QList<OutboxItem>& items) {
        // Rows whose id matches the staff_id of any queued "salary.pay" get the queued mark that
        // the button column reads.
        return markQueued(rows, queuedRecordIds(items, {u"salary.pay"_s}, u"staff_id"_s));
    };
    c.columns = {
        strongCol(u"Employé"_s, 4, "name", "poste"),
        moneyCol(u"Salaire mensuel"_s, 3, "salaire_mensuel", Emphasis::strong),
        {QString(), 2,
         [view](const QJsonObject& row) {
             // The guard is copied into the button's callback, which can fire after the view is
             // destroyed; the check then skips the launch.
             QPointer<QWidget> guard(view);
             QList<RowButton> buttons;
             // The clock button only signals a waiting payment; the Payer button stays beside it
             // so a second payment can still be recorded.
             if (isQueued(row))
                 buttons.append({u"clock"_s, u"Paiement en attente d'envoi"_s, AppTheme::warning, {}, {}});
             buttons.append({u"banknote"_s, u"Payer"_s, AppTheme::primary, [guard, row] {
                                 if (guard)
                                     launch(guard, paySalary(guard, row));
                             }});
             return buttonsCell(std::move(buttons));
         }},
    };
    return c;
}

} // namespace

SalariesView::SalariesView(Services& services, QWidget* parent) : ListTab(salariesConfig(this), services, parent) {}

// ---------------------------------------------------------------- stock

QCoro::Task<bool> newStockItem(QWidget* context)
{
    return runWrite(context, stockItemOp());
}

QCoro::Task<bool> stockMovement(QWidget* context, QJsonObject row)
{
    return runWrite(context, stockMovementOp(), std::move(row));
}

QCoro::Task<bool> deleteStockItem(QWidget* context, QJsonObject row)
{
    // Asks for confirmation with the item's name, then queues a DELETE on the item's id; the
    // operation kind "stock.delete" is what the stock list's mergePending looks for.
    return confirmThenQueue(context, u"Supprimer cet article ?"_s, textOf(row, "name"),
                            operationOf(u"stock.delete"_s, u"DELETE"_s, u"/agency/stock.php?id="_s + textOf(row, "id"),
                                        fillFr(u"Suppression article {0}"_s, {textOf(row, "name")})),
                            true);
}

namespace {

DataListConfig stockConfig(StockView* view)
{
    DataListConfig c;
    c.id = u"stock"_s;
    c.path = u"/agency/stock.php"_s;
    c.searchText = [](const QJsonObject& row) { return textOf(row, "name") + QLatin1Char(' ') + textOf(row, "category"); };
    c.emptyText = u"Aucun article en stock"_s;
    c.emptyIcon = u"package"_s;
    c.countNoun = u"articles"_s;
    c.pendingRows = pendingStockRows;
    // Queued movements are counted in the quantity shown, and another one stays
    // possible; only a queued deletion withholds the row's actions.
    c.mergePending = [](const QList<QJsonObject>& rows, const QList<OutboxItem>& items) {
        // Movements are applied first, so the quantity already includes them, then rows with a
        // queued deletion are marked queued.
        return markQueued(withQueuedMovements(rows, items), queuedRecordIds(items, {u"stock.delete"_s}));
    };
    c.actions = [view](QWidget* parent) {
        // The toolbar callback can outlive the view; the guard turns a late click into a no-op.
        QPointer<QWidget> guard(view);
        return toolbarButton(parent, u"newStockItemButton"_s, u"Nouvel article"_s, u"plus"_s, [guard] {
            if (guard)
                launch(guard, newStockItem(guard));
        });
    };
    c.columns = {
        strongCol(u"Article"_s, 4, "name",
                  [](const QJsonObject& row) { return stockCategoryLabel(textOf(row, "category")); }),
        {u"Quantité"_s, 2,
         [](const QJsonObject& row) {
             // A pending state takes precedence over the low-stock alert: a row that is queued or
             // moving shows the warning pill even if low_stock is set.
             if (isQueued(row) || row.value(u"_moving"_s).toBool())
                 return pillCell(textOf(row, "quantity") + u" · "_s + tr(u"En attente d'envoi"_s), Tone::warning, u"clock"_s);
             if (row.value(u"low_stock"_s).toBool())
                 return pillCell(textOf(row, "quantity") + u" · "_s + tr(u"Stock bas"_s), Tone::danger);
             return ListCell(strong(textOf(row, "quantity")));
         }},
        moneyCol(u"Prix unitaire"_s, 2, "unit_price"),
        {QString(), 1,
         [view](const QJsonObject& row) { return actionsCell(row, [view, row] { return view->menuActions(row); }); }},
    };
    return c;
}

} // namespace

StockView::StockView(Services& services, QWidget* parent) : ListTab(stockConfig(this), services, parent) {}

QList<MenuAction> StockView::menuActions(const QJsonObject& row)
{
    QPointer<QWidget> guard(this);
    // The movement entry stays available while earlier movements are queued, since they add up;
    // the delete entry carries an extra true flag.
    return {{u"Entrée / sortie"_s, u"arrow-up-down"_s,
             [guard, row] {
                 if (guard)
                     launch(guard, stockMovement(guard, row));
             }},
            {u"Supprimer"_s, u"trash-2"_s,
             [guard, row] {
                 if (guard)
                     launch(guard, deleteStockItem(guard, row));
             },
             true}};
}

// ---------------------------------------------------------------- reviews

bool reviewDecision(QWidget* context, const QJsonObject& row, const QString& decision)
{
    // decision goes into both the operation kind and the query, so "approve" gives kind
    // "review.approve" and action=approve; any other value gets the refused label.
    const bool approve = decision == QLatin1String("approve");
    return queueNow(context, operationOf(u"review."_s + decision, u"POST"_s,
                                       u"/agency/reviews.php?id="_s + textOf(row, "id") + u"&action="_s + decision,
                                       fillFr(approve ? u"Avis approuvé — {0}"_s : u"Avis refusé — {0}"_s,
                                              {textOf(row, "customer_name")})));
}

namespace {

DataListConfig reviewsConfig(ReviewsView* view)
{
    DataListConfig c;
    c.id = u"reviews"_s;
    c.path = u"/agency/reviews.php"_s;
    c.searchText = [](const QJsonObject& row) {
        return QStringList{textOf(row, "customer_name"), textOf(row, "car"), textOf(row, "comment")}.join(QLatin1Char(' '));
    };
    c.emptyText = u"Aucun avis en attente"_s;
    c.emptyIcon = u"star"_s;
    c.countNoun = u"avis"_s;
    c.mergePending = withoutDecidedReviews;
    c.columns = {
        strongCol(u"Client"_s, 3, "customer_name", "car"),
        {u"Note"_s, 2,
         [](const QJsonObject& row) {
             Cell cell = plain(starsText(row.value(u"rating"_s)));
             cell.main.color = AppTheme::amberIcon;
             return ListCell(cell);
         }},
        noteCol(u"Commentaire"_s, 5, "comment"),
        {QString(), 1, [view](const QJsonObject& row) { return actionsCell(row, [view, row] { return view->menuActions(row); }); }},
    };
    return c;
}

} // namespace

ReviewsView::ReviewsView(Services& services, QWidget* parent) : ListTab(reviewsConfig(this), services, parent) {}

QList<MenuAction> ReviewsView::menuActions(const QJsonObject& row)
{
    QPointer<QWidget> guard(this);
    // decide builds one callback per decision, capturing the guard, the row and the decision
    // string by value so each menu entry keeps its own copy.
    const auto decide = [guard, row](const QString& decision) {
        return [guard, row, decision] {
            if (guard)
                guarded(guard, [&] { reviewDecision(guard, row, decision); });
        };
    };
    return {{u"Approuver"_s, u"check"_s, decide(u"approve"_s)}, {u"Refuser"_s, u"x"_s, decide(u"reject"_s), true}};
}

// ---------------------------------------------------------------- notifications

bool markNotificationRead(QWidget* context, const QJsonObject& row)
{
    // Queues a single read for the row's id; withQueuedReads then shows the row as read until the
    // queue is sent.
    return queueNow(context, operationOf(u"notification.read"_s, u"POST"_s,
                                       u"/agency/notifications.php?id="_s + textOf(row, "id") + u"&action=read"_s,
                                       u"Notification lue"_s));
}

bool markAllNotificationsRead(QWidget* context, const QList<QJsonObject>& rows)
{
    // Up to the newest notification read, whatever the search: one that arrives meanwhile stays unread.
    QJsonObject body;
    // Rows with ids 3, 12 and 7 give up_to_id 12, so a notification arriving later with a higher
    // id stays unread. With no rows, newestId answers "" and the body is sent without up_to_id.
    if (const QString newest = newestId(rows); !newest.isEmpty())
        body.insert(u"up_to_id"_s, newest);
    return queueNow(context, operationOf(u"notification.read_all"_s, u"POST"_s, u"/agency/notifications.php?action=read_all"_s,
                                       u"Toutes les notifications lues"_s, body));
}

namespace {

DataListConfig notificationsConfig(NotificationsView* view)
{
    DataListConfig c;
    c.id = u"notifications"_s;
    c.path = u"/agency/notifications.php"_s;
    c.searchText = [](const QJsonObject& row) { return textOf(row, "title") + QLatin1Char(' ') + textOf(row, "message"); };
    c.emptyText = u"Aucune notification"_s;
    c.emptyIcon = u"bell"_s;
    c.countNoun = u"notifications"_s;
    c.mergePending = withQueuedReads;
    c.actions = [view](QWidget* parent) {
        // allRows is read when the button is clicked, so the operation covers every loaded row
        // rather than only those matching the search.
        QPointer<NotificationsView> guard(view);
        return toolbarButton(
            parent, u"readAllButton"_s, u"Tout marquer comme lu"_s, u"check-check"_s,
            [guard] {
                if (guard)
                    guarded(guard, [&] { markAllNotificationsRead(guard, guard->list()->allRows()); });
            },
            true);
    };
    c.columns = {
        textCol(u"Date"_s, 2, [](const QJsonObject& row) { return frDate(textOf(row, "created_at").section(QLatin1Char(' '), 0, 0)); }),
        strongCol(u"Notification"_s, 7, "title", "message"),
        {QString(), 2,
         [](const QJsonObject& row) {
             // Unread rows get an info pill; read rows get an empty cell.
             return row.value(u"read"_s).toBool() ? ListCell() : pillCell(u"Non lue"_s, Tone::info);
         }},
        {QString(), 1,
         [view](const QJsonObject& row) {
             // Read rows get no button, so a row cannot be marked read twice from the list.
             if (row.value(u"read"_s).toBool())
                 return ListCell();
             QPointer<QWidget> guard(view);
             return buttonsCell({{u"check"_s, u"Marquer comme lu"_s, AppTheme::primary, [guard, row] {
                                      if (guard)
                                          guarded(guard, [&] { markNotificationRead(guard, row); });
                                  }}});
         }},
    };
    return c;
}

} // namespace

NotificationsView::NotificationsView(Services& services, QWidget* parent)
    : ListTab(notificationsConfig(this), services, parent)
{
    // Finds the toolbar button by the object name given in notificationsConfig, so the two names
    // must match. It is enabled only while some row is unread and otherwise shows the "no unread
    // notification" text.
    if (auto* readAll = list()->findChild<QWidget*>(u"readAllButton"_s))
        enableWhileAnyRow(
            readAll, list(), [](const QJsonObject& row) { return !row.value(u"read"_s).toBool(); },
            u"Aucune notification non lue"_s);
}

} // namespace quillmar
