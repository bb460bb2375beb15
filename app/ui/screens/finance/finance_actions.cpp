/*
 * Describes the writes of the expenses, invoices and quotes pages as WriteOp data (form fields,
 * checks, bodies, labels, cash movements) and builds the actions on their rows. Each op function
 * builds its WriteOp once in a function-local static and returns a reference, which lets
 * newRecordButton capture it by reference. A deletion goes through confirmDelete, which asks first
 * and then queues a DELETE with no body. Quote status changes are queued straight away. Widgets
 * used after an await or from a menu callback are held in QPointer and checked before use.
 */
#include "ui/screens/finance/finance_actions.h"

#include <QDate>
#include <QJsonArray>
#include <QPointer>
#include <QPushButton>

#include "core/pdf_service.h"
#include "core/values.h"
#include "core/vat.h"
#include "i18n.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/cash_movement.h"
#include "ui/screens/finance/finance_rows.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

// Copies a code-to-label table into the (value, label) pairs that choiceField takes, keeping the
// table's order so the choices appear in that order.
QList<QPair<QString, QString>> options(const CodeLabels& table)
{
    return QList<QPair<QString, QString>>(table.begin(), table.end());
}

// A number field whose decimals default to 2 for dirham amounts; the day count passes 0.
Field numberField(const char* key, const char* label, bool required, std::optional<QString> initial = std::nullopt,
                  int decimals = 2)
{
    Field f = formField(key, label, FieldType::number, required, std::move(initial));
    f.decimals = decimals;
    return f;
}

/// The amount of a row as typed again in texts ("1250.5").
QString amountText(const QJsonObject& row, const char* key)
{
    return plainNumber(row.value(QLatin1String(key)));
}

} // namespace

const WriteOp& expenseCreateOp()
{
    // Built on the first call only. The static lives until the program ends, so the returned
    // reference stays valid for any caller that keeps it.
    static const WriteOp op{
        .kind = u"expense.create"_s,
        .path = [](const QJsonObject&) { return u"/agency/expenses.php"_s; },
        .title = u"Nouvelle dépense"_s,
        .fields =
            [](const QJsonObject&) {
                Field vatAmount = numberField("tva_amount", "TVA sur la facture (DH)", false);
                // The hint tells the user that an empty VAT field stands for TTC − TTC / 1,2, e.g.
                // 1200 − 1000 = 200 DH. This op only shows that rule; it does not compute it.
                vatAmount.hint = u"Vide = TTC − TTC / 1,2"_s;
                // The category starts on "carburant" and the date on today. Amount and category
                // are the only required fields.
                return QList<Field>{
                    choiceField("category", "Catégorie", options(expenseCategories()), true, u"carburant"_s),
                    numberField("amount", "Montant TTC (DH)", true),
                    vatAmount,
                    choiceField("tva_deductible", "TVA", {{u"1"_s, u"Déductible"_s}, {u"0"_s, u"Non déductible"_s}}),
                    formField("expense_date", "Date", FieldType::date, false, today()),
                    formField("description", "Description", FieldType::text, false, std::nullopt, true),
                };
            },
        .label = [](const FormValues& v,
                    const QJsonObject&) { return fillFr(u"Dépense {0} DH"_s, {answerOf(v, u"amount"_s)}); },
        .createsRecord = true,
        .cashMovement =
            [](const OutboxItem& item) {
                const QString description = textOf(item.body, "description");
                // While the item is queued, it counts as a cash-out ("sortie", "depense",
                // "especes") for the amount and date taken from the queued body. It is labelled by
                // its description, or by the queued label when no description was typed.
                return cashMovement(u"sortie"_s, u"depense"_s, item.body.value(u"amount"_s), u"especes"_s,
                                    item.body.value(u"expense_date"_s),
                                    description.isEmpty() ? item.label : description);
            },
    };
    return op;
}

const WriteOp& customerInvoiceCreateOp()
{
    static const WriteOp op{
        .kind = u"facture_out.create"_s,
        .path = [](const QJsonObject&) { return u"/agency/factures_out.php"_s; },
        .title = u"Nouvelle facture client"_s,
        .subtitle = [](const QJsonObject&) { return u"TVA 20 % ajoutée au total HT."_s; },
        .fields =
            [](const QJsonObject&) {
                return QList<Field>{
                    formField("client_name", "Client", FieldType::text, true),
                    formField("client_ice", "ICE", FieldType::text),
                    formField("client_address", "Adresse", FieldType::text, false, std::nullopt, true),
                    formField("date_facture", "Date", FieldType::date, false, today()),
                    formField("designation", "Désignation", FieldType::text, true),
                    numberField("quantite", "Quantité", true, u"1"_s),
                    numberField("prix_unitaire", "Prix unitaire HT (DH)", true),
                    formField("notes", "Remarques", FieldType::text, false, std::nullopt, true),
                };
            },
        // A line of nothing is no invoice: the server refuses it, so the form does first.
        .check = [](const FormValues& v) -> std::optional<FormError> {
            // The typed quantity is read in cents, and an unreadable value counts as 0. So 0.5 (50
            // cents) passes, while 0, a negative or an unreadable quantity keeps the form open on
            // the quantite field.
            if (vat::cents(answerOf(v, u"quantite"_s)).value_or(0) <= 0)
                return FormError(u"La quantité doit être supérieure à 0."_s, u"quantite"_s);
            return std::nullopt;
        },
        .body =
            [](const FormValues& v, const QJsonObject&) {
                // client_name is always sent. The four optional fields are sent only when typed,
                // so the body never carries them as empty strings.
                QJsonObject body{{u"client_name"_s, answerOf(v, u"client_name"_s)}};
                for (const char* key : {"client_ice", "client_address", "date_facture", "notes"}) {
                    const QString value = answerOf(v, QString::fromLatin1(key));
                    if (!value.isEmpty())
                        body.insert(QString::fromLatin1(key), value);
                }
                // The invoice always has exactly one line. A quantity that does not read as a
                // positive number is sent as 1.
                const QJsonValue quantity = numberValue(answerOf(v, u"quantite"_s));
                body.insert(u"items"_s, QJsonArray{QJsonObject{
                                            {u"designation"_s, answerOf(v, u"designation"_s)},
                                            {u"quantite"_s, quantity.toDouble() > 0 ? quantity : QJsonValue(1)},
                                            {u"prix_unitaire"_s, numberValue(answerOf(v, u"prix_unitaire"_s))},
                                        }});
                return body;
            },
        .label = [](const FormValues& v, const QJsonObject&) { return fillFr(u"Facture {0}"_s, {answerOf(v, u"client_name"_s)}); },
        .createsRecord = true,
    };
    return op;
}

const WriteOp& supplierInvoiceCreateOp()
{
    static const WriteOp op{
        .kind = u"facture_in.create"_s,
        .path = [](const QJsonObject&) { return u"/agency/factures_in.php"_s; },
        .title = u"Nouvelle facture fournisseur"_s,
        .fields =
            [](const QJsonObject&) {
                return QList<Field>{
                    formField("fournisseur_name", "Fournisseur", FieldType::text, true, std::nullopt, true),
                    formField("fournisseur_ice", "ICE du fournisseur", FieldType::text),
                    formField("date_facture", "Date", FieldType::date, true, today()),
                    choiceField("categorie", "Catégorie", options(supplierCategories()), true),
                    numberField("montant", "Montant (DH)", true),
                    formField("description", "Description", FieldType::text, true, std::nullopt, true),
                    formField("notes", "Remarques", FieldType::text, false, std::nullopt, true),
                };
            },
        .label =
            [](const FormValues& v, const QJsonObject&) {
                return fillFr(u"Facture fournisseur {0} DH"_s, {answerOf(v, u"montant"_s)});
            },
        .createsRecord = true,
        .cashMovement =
            [](const OutboxItem& item) {
                // The same cash-out as an expense, but using the invoice's montant and
                // date_facture, and always labelled with the queued label.
                return cashMovement(u"sortie"_s, u"depense"_s, item.body.value(u"montant"_s), u"especes"_s,
                                    item.body.value(u"date_facture"_s), item.label);
            },
    };
    return op;
}

const WriteOp& quoteCreateOp()
{
    static const WriteOp op{
        .kind = u"devis.create"_s,
        .path = [](const QJsonObject&) { return u"/agency/devis.php"_s; },
        .title = u"Nouveau devis"_s,
        .fields =
            [](const QJsonObject&) {
                return QList<Field>{
                    formField("client_name", "Client", FieldType::text, true, std::nullopt, true),
                    formField("client_phone", "Téléphone", FieldType::phone),
                    formField("client_ice", "ICE du client", FieldType::text),
                    formField("date_devis", "Date", FieldType::date, true, today()),
                    // 15 calendar days later, whatever the clock changes in between.
                    formField("date_validite", "Valable jusqu'au", FieldType::date, false,
                              QDate::currentDate().addDays(15).toString(Qt::ISODate)),
                    numberField("price_per_day", "Prix par jour (DH TTC)", false),
                    numberField("days", "Nombre de jours", false, std::nullopt, 0),
                    // Wide: its label says the rule and would be cut at half width.
                    [] {
                        Field f = numberField("montant", "Montant TTC (DH) : vide = prix par jour × jours", false);
                        f.wide = true;
                        return f;
                    }(),
                    formField("description", "Description", FieldType::text, true, std::nullopt, true),
                    formField("notes", "Notes", FieldType::text, false, std::nullopt, true),
                };
            },
        // Checked in the form, so that a refused price leaves what was typed in place.
        .check = [](const FormValues& v) -> std::optional<FormError> {
            // quoteAmount reads the answers as a body. A positive montant wins; otherwise it takes
            // price per day × days, e.g. 300 DH × 4 days = 1200 DH. With 300 DH and no days it
            // gives 0, and the form stays open with what was typed.
            const QJsonObject body = cleanBody(v);
            if (quoteAmount(body) <= 0)
                return FormError(u"Indiquez le prix par jour et le nombre de jours, ou le montant total."_s);
            return std::nullopt;
        },
        .label = [](const FormValues& v,
                    const QJsonObject&) { return fillFr(u"Devis — {0}"_s, {answerOf(v, u"client_name"_s)}); },
        .createsRecord = true,
    };
    return op;
}

QList<const WriteOp*> financeCashOperations()
{
    // Only these two ops define a cashMovement; customer invoices and quotes are not counted in
    // the register while queued.
    return {&expenseCreateOp(), &supplierInvoiceCreateOp()};
}

QCoro::Task<bool> confirmDelete(QWidget* context, DeleteRequest request)
{
    // The confirmation waits for the user, and the widget may be destroyed meanwhile. The guard
    // turns that case into false with nothing queued.
    QPointer<QWidget> guard(context);
    auto ask = confirm(context, request.title, request.message, u"Supprimer"_s, request.danger);
    const bool yes = co_await std::move(ask);
    if (!yes || !guard)
        co_return false;
    // A DELETE carries only kind, label, method and path, with no body. The task's result is
    // whatever queueOp returns.
    Operation op;
    op.kind = request.kind;
    op.label = request.label;
    op.method = u"DELETE"_s;
    op.path = request.path;
    co_return queueOp(guard, std::move(op));
}

DeleteRequest expenseDeletion(const QJsonObject& row)
{
    // The amount is read once and used in both the message and the label. For example, 1250.5
    // gives a message ending " · 1250.5 DH" and a label filled with 1250.5.
    const QString amount = amountText(row, "amount");
    // The target record is picked by appending the row's id to the path as an id query.
    return {u"expense.delete"_s, u"/agency/expenses.php?id="_s + textOf(row, "id"), u"Supprimer cette dépense ?"_s,
            tr(labelOf(expenseCategories(), textOf(row, "category"))) + u" · "_s + amount + u" DH"_s,
            fillFr(u"Suppression dépense {0} DH"_s, {amount})};
}

DeleteRequest customerInvoiceDeletion(const QJsonObject& row)
{
    const QString numero = textOf(row, "numero");
    // An invoice is identified to the user by its numero and client name rather than by an amount.
    return {u"facture_out.delete"_s, u"/agency/factures_out.php?id="_s + textOf(row, "id"),
            u"Supprimer cette facture ?"_s, numero + u" · "_s + textOf(row, "client_name"),
            fillFr(u"Suppression facture {0}"_s, {numero})};
}

DeleteRequest supplierInvoiceDeletion(const QJsonObject& row)
{
    const QString amount = amountText(row, "montant");
    return {u"facture_in.delete"_s, u"/agency/factures_in.php?id="_s + textOf(row, "id"),
            u"Supprimer cette facture ?"_s, textOf(row, "fournisseur_name") + u" · "_s + amount + u" DH"_s,
            fillFr(u"Suppression facture {0} DH"_s, {amount})};
}

DeleteRequest quoteDeletion(const QJsonObject& row)
{
    const QString numero = textOf(row, "numero");
    // The only request here that sets danger to false; confirm receives it as its last argument.
    return {u"devis.delete"_s,
            u"/agency/devis.php?id="_s + textOf(row, "id"),
            u"Supprimer ce devis ?"_s,
            numero,
            fillFr(u"Suppression devis {0}"_s, {numero}),
            false};
}

ListCell deletableRowMenu(QWidget* screen, const QJsonObject& row, DeleteRequest (*request)(const QJsonObject& row))
{
    // A default ListCell (a text cell with nothing in it) stands for "no menu". A row with no id
    // has nothing the server could delete, and isQueued covers rows already waiting for the
    // server.
    if (textOf(row, "id").isEmpty() || isQueued(row))
        return {};
    // The menu action may run after the screen is gone. The QPointer makes it do nothing then. The
    // row is captured by value, so the request is built from the row as it was when the menu was
    // made.
    QPointer<QWidget> self(screen);
    return rowMenu({{u"Supprimer"_s, u"trash-2"_s,
                     [self, row, request] {
                         if (self)
                             launch(self, confirmDelete(self, request(row)));
                     },
                     true}});
}

/// A filled button with a plus icon that runs `op`.
std::function<QWidget*(QWidget*)> newRecordButton(QWidget* screen, const char* fr, const char* name, const WriteOp& op)
{
    // fr and name are captured as raw pointers and op by reference, so all three must outlive the
    // returned function. String literals and the static ops above meet that rule.
    return [screen, fr, name, &op](QWidget* parent) {
        auto* add = new Button(QString::fromUtf8(fr), u"plus"_s, parent);
        add->setObjectName(QString::fromLatin1(name));
        // The connection's context is screen, so the click handler is dropped when screen is
        // destroyed. runWrite is started through launch and not awaited here.
        QObject::connect(add, &QPushButton::clicked, screen, [screen, &op] { launch(screen, runWrite(screen, op)); });
        return add;
    };
}

bool setQuoteStatus(QWidget* context, const QJsonObject& row, const QString& status)
{
    // Queued at once without a confirmation. The PATCH body carries only the new status, and the
    // label is filled with the quote's numero.
    Operation op;
    op.kind = u"devis.status"_s;
    op.label = fillFr(u"Devis {0}"_s, {textOf(row, "numero")});
    op.method = u"PATCH"_s;
    op.path = u"/agency/devis.php?id="_s + textOf(row, "id");
    op.body = QJsonObject{{u"status"_s, status}};
    return queueOp(context, std::move(op));
}

QCoro::Task<> openServerPdf(QWidget* context, PdfService& pdfs, QCoro::Task<QString> file)
{
    QPointer<QWidget> guard(context);
    // The message is shown before the await. After the await only the guarded pointer is used, and
    // the red message appears only when pdfs.open returns false and the widget still exists.
    snack(context, u"Préparation du PDF…"_s);
    const QString path = co_await std::move(file);
    if (guard && !pdfs.open(path))
        snack(guard, u"Le fichier n'a pas pu être ouvert."_s, false);
}

} // namespace quillmar
