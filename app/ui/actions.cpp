/*
 * Each public coroutine here runs one contract action: it builds a list of form fields, opens a
 * form dialog over the given widget, waits for the values and then hands a queued operation to
 * `queueOp` with a kind, a French label, an HTTP method, a server path and a JSON body. The
 * contract is read from the `row` object passed in, and its `id` goes into the path or the body.
 * Because the dialog is awaited, every action keeps a `QPointer` to the widget and stops when it
 * is gone or when the form returns no values. The car swap first reads the car list through the
 * repo.
 */
#include "ui/actions.h"

#include <QPointer>
#include <QWidget>

#include "app_scope.h"
#include "core/failure.h"
#include "core/repo.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "ui/form_dialog.h"
#include "ui/screens/contracts_screen.h"

namespace quillmar {

namespace {

// Short helper for the UTF-8 literals used throughout; it performs no translation.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

/// A French template with "{0}", "{1}"… filled, untranslated (labels of
/// queued operations are stored in French).
QString fill(QString tmpl, const QStringList& values)
{
    // Replaces each "{i}" with `values[i]` in turn; for example "Caution rendue {0} DH — {1}" with
    // {"500", "C-12"} gives "Caution rendue 500 DH — C-12". A placeholder without a value stays as
    // written.
    for (int i = 0; i < values.size(); ++i)
        tmpl.replace(QLatin1Char('{') + QString::number(i) + QLatin1Char('}'), values[i]);
    return tmpl;
}

// Linear search that returns the first pair whose key matches, or an empty string when the key is
// absent.
QString valueOf(const FormValues& values, const QString& key)
{
    for (const auto& [k, v] : values)
        if (k == key)
            return v;
    return {};
}

// Builds a form field from literal key and label; `wide` and `initial` pass through unchanged to
// the dialog.
Field field(const char* key, const char* label, FieldType type, bool required = false,
            std::optional<QString> initial = std::nullopt, bool wide = false)
{
    Field f;
    f.key = QLatin1String(key);
    f.label = S(label);
    f.type = type;
    f.required = required;
    f.initial = std::move(initial);
    f.wide = wide;
    return f;
}

Field choiceField(const char* key, const char* label, const QList<QPair<QString, QString>>& options,
                  bool required = false, std::optional<QString> initial = std::nullopt)
{
    // Choice fields reuse `field` and add the list of (stored value, shown label) pairs.
    Field f = field(key, label, FieldType::choice, required, std::move(initial));
    f.options = options;
    // This compares addresses, so only the shared list returned by `paymentMethods` gets the
    // sense; a copied list with the same pairs does not.
    if (&options == &paymentMethods())
        f.optionSense = kPaymentMethodSense; // "Carte" is a card here
    return f;
}

/// The end the contract runs to: `effective_end`, else `end_date`.
QString currentEnd(const QJsonObject& row)
{
    const QString effective = textOf(row, "effective_end");
    return effective.isEmpty() ? textOf(row, "end_date") : effective;
}

} // namespace

// Built once on first call. The first element of each pair is the value sent to the server and the
// second is the French label shown in the form.
const QList<QPair<QString, QString>>& paymentMethods()
{
    static const QList<QPair<QString, QString>> list = {
        {S("especes"), S("Espèces")}, {S("virement"), S("Virement")}, {S("cheque"), S("Chèque")}, {S("carte"), S("Carte")}};
    return list;
}

// Fuel levels offered on a return, again as (stored value, label) pairs.
const QList<QPair<QString, QString>>& fuelLevels()
{
    static const QList<QPair<QString, QString>> list = {{S("plein"), S("Plein")},
                                                        {S("3/4"), S("3/4")},
                                                        {S("1/2"), S("1/2")},
                                                        {S("1/4"), S("1/4")},
                                                        {S("vide"), S("Vide / Réserve")}};
    return list;
}

// Label shared by the dialogs' subtitles and the queued operations: contract number, a dash, then
// the customer's name.
QString contractLabel(const QJsonObject& row)
{
    return textOf(row, "contract_number") + S(" — ") + textOf(row, "customer_name");
}

QJsonObject extendBody(const FormValues& values, const QJsonObject& row)
{
    // Starts from the cleaned form values, then adds fields that depend on the contract.
    QJsonObject body = cleanBody(values);
    const QString end = currentEnd(row);
    // Sends only the first ten characters, the date part of a value such as "YYYY-MM-DD hh:mm".
    // Shorter or empty ends are not sent.
    if (end.size() >= 10)
        body.insert(S("current_end_date"), end.left(10));
    // With no payment, or one of zero or less as read by `numberOf`, the method chosen in the form
    // is dropped so that no empty payment is described.
    if (numberOf(body.value(S("payment_amount"))) <= 0)
        body.remove(S("payment_method"));
    return body;
}

QJsonObject paymentBody(const FormValues& values, const QJsonObject& row)
{
    QJsonObject body = cleanBody(values);
    // Inserted after cleaning, so the row's id wins over any form value with the same key.
    body.insert(S("contract_id"), row.value(S("id")));
    return body;
}

QList<QJsonObject> swapCandidates(const QList<QJsonObject>& cars, const QJsonObject& row)
{
    // A replacement must be marked "available" and must not be the contract's current car, matched
    // by id or by registration plate.
    const QString carId = textOf(row, "car_id");
    const QString plate = textOf(row, "registration_number");
    QList<QJsonObject> out;
    for (const QJsonObject& car : cars) {
        if (car.value(S("status")).toString() != QLatin1String("available"))
            continue;
        // For example, a contract on car 7 with plate "A-1" excludes car 7 and any other car
        // carrying "A-1", even if it is available.
        if (textOf(car, "id") == carId || textOf(car, "registration_number") == plate)
            continue;
        out.append(car);
    }
    return out;
}

// Resolves to false when the form is cancelled or the widget is destroyed during the dialog, and
// otherwise to what `queueOp` returns. It is the only action that reports a result.
QCoro::Task<bool> contractReturn(QWidget* context, QJsonObject row)
{
    // The dialog may outlive the widget; the guard is checked after each await before it is used
    // again.
    QPointer<QWidget> guard(context);
    QList<Field> fields{
        field("return_date", "Date de retour", FieldType::date, true, today()),
        field("return_time", "Heure de retour", FieldType::time, false, S("18:00")),
        field("return_km", "Kilométrage au retour", FieldType::number),
        choiceField("fuel_level", "Carburant", fuelLevels()),
        field("extra_charges", "Frais supplémentaires (DH)", FieldType::number),
        field("extra_reason", "Motif des frais", FieldType::text),
        field("payment_now", "Paiement reçu maintenant (DH)", FieldType::number),
        choiceField("payment_method", "Mode de paiement", paymentMethods()),
        field("exterior_notes", "État extérieur", FieldType::text, false, std::nullopt, true),
        field("interior_notes", "État intérieur", FieldType::text, false, std::nullopt, true),
        field("general_notes", "Remarques", FieldType::text, false, std::nullopt, true),
    };
    const QString subtitle = textOf(row, "car") + S(" · ") + textOf(row, "customer_name");
    auto form = showFormDialog(context, std::move(fields), S("Retour du véhicule"),
                                                S("Enregistrer le retour"), subtitle);
    // Empty values mean the form was cancelled.
    const auto values = co_await std::move(form);
    if (!values || !guard)
        co_return false;
    co_return queueOp(guard, S("contract.return"), S("Retour — ") + contractLabel(row), S("POST"),
                      S("/agency/contract_return.php?id=") + textOf(row, "id"), cleanBody(*values),
                      S("Retour enregistré."));
}

QCoro::Task<> contractExtend(QWidget* context, QJsonObject row)
{
    QPointer<QWidget> guard(context);
    QList<Field> fields{
        field("days_to_add", "Jours à ajouter", FieldType::number, true, S("1")),
        field("new_end_time", "Heure de retour", FieldType::time, false, S("18:00")),
        field("custom_price_per_day", "Prix par jour (DH) — vide = prix du contrat", FieldType::number),
        field("discount_amount", "Remise (DH)", FieldType::number),
        field("discount_reason", "Motif de la remise", FieldType::text),
        field("payment_amount", "Paiement reçu maintenant (DH)", FieldType::number),
        choiceField("payment_method", "Mode de paiement", paymentMethods()),
        field("notes", "Remarques", FieldType::text, false, std::nullopt, true),
    };
    // The current end goes into the subtitle so the user can see what the added days extend from.
    const QString subtitle = trf(S("{0} · fin actuelle {1}"), {bidi(contractLabel(row)), bidi(currentEnd(row))});
    auto form = showFormDialog(context, std::move(fields), S("Prolonger le contrat"), S("Prolonger"),
                                                subtitle);
    const auto values = co_await std::move(form);
    if (!values || !guard)
        co_return;
    queueOp(guard, S("contract.extend"), S("Prolongation — ") + contractLabel(row), S("POST"),
                S("/agency/contract_extend.php?id=") + textOf(row, "id"), extendBody(*values, row),
                S("Prolongation enregistrée."));
}

QCoro::Task<> contractPayment(QWidget* context, QJsonObject row)
{
    QPointer<QWidget> guard(context);
    QList<Field> fields{
        field("amount", "Montant (DH)", FieldType::number, true),
        choiceField("method", "Mode de paiement", paymentMethods(), true),
        field("date", "Date", FieldType::date, false, today()),
        field("notes", "Remarques", FieldType::text),
    };
    // The subtitle shows the contract's total price so the amount can be checked against it.
    const QString subtitle = trf(S("{0} · total {1} DH"), {bidi(contractLabel(row)), bidi(plainNumber(row.value(S("total_price"))))});
    auto form = showFormDialog(context, std::move(fields), S("Enregistrer un paiement"),
                                                S("Enregistrer"), subtitle);
    const auto values = co_await std::move(form);
    if (!values || !guard)
        co_return;
    // The label records the amount as it was typed, before any cleaning by `cleanBody`.
    queueOp(guard, S("payment.create"),
                S("Paiement ") + valueOf(*values, S("amount")) + S(" DH — ") + contractLabel(row), S("POST"),
                S("/agency/payments.php"), paymentBody(*values, row),
                S("Paiement enregistré (la caisse est mise à jour)."));
}

QCoro::Task<> depositRefund(QWidget* context, QJsonObject row)
{
    QPointer<QWidget> guard(context);
    // The amount is pre-filled with the contract's deposit, and the method defaults to cash
    // ("especes"), a key from `paymentMethods`.
    QList<Field> fields{
        field("amount", "Montant restitué (DH)", FieldType::number, true, plainNumber(row.value(S("deposit_amount")))),
        choiceField("refund_method", "Mode de remboursement", paymentMethods(), true, S("especes")),
        field("notes", "Remarques", FieldType::text, false, std::nullopt, true),
    };
    const QString subtitle = textOf(row, "contract_number") + S(" · ") + textOf(row, "customer_name");
    auto form = showFormDialog(context, std::move(fields), S("Restituer la caution"), S("Enregistrer"),
                                                subtitle);
    const auto values = co_await std::move(form);
    if (!values || !guard)
        co_return;
    queueOp(guard, S("deposit.refund"),
                fill(S("Caution rendue {0} DH — {1}"), {valueOf(*values, S("amount")), textOf(row, "contract_number")}),
                S("POST"), S("/agency/contract_deposit_refund.php?id=") + textOf(row, "id"), cleanBody(*values),
                S("Restitution enregistrée (la caisse est mise à jour)."));
}

QCoro::Task<> contractNotes(QWidget* context, QJsonObject row)
{
    QPointer<QWidget> guard(context);
    // The current notes are shown for editing, so saving replaces the whole text rather than
    // appending to it.
    QList<Field> fields{field("notes", "Notes", FieldType::text, false, textOf(row, "notes"), true)};
    auto form = showFormDialog(context, std::move(fields), S("Notes du contrat"), S("Enregistrer"), textOf(row, "contract_number"));
    const auto values = co_await std::move(form);
    if (!values || !guard)
        co_return;
    // Sent even when empty: an empty text clears the notes.
    const QJsonObject body{{S("notes"), valueOf(*values, S("notes"))}};
    // This operation uses PATCH and passes no success message, unlike the actions above.
    queueOp(guard, S("contract.notes"), fill(S("Notes — {0}"), {textOf(row, "contract_number")}), S("PATCH"),
                S("/agency/contract_notes.php?id=") + textOf(row, "id"), body);
}

QCoro::Task<> swapContractCar(QWidget* context, QJsonObject row)
{
    QPointer<QWidget> guard(context);
    // Looked up while the widget is known to be alive, before the first await.
    Services& services = AppScope::of(context);
    QList<QJsonObject> cars;
    try {
        // A `Failure` from the read shows its message and ends the action; any other exception
        // propagates to the caller.
        auto read = services.repo().list(S("/agency/cars.php"));
        const LoadedRows loaded = co_await std::move(read);
        cars = loaded.data;
    } catch (const Failure& failure) {
        if (guard)
            snack(guard, failure.message(), false);
        co_return;
    }
    // The read may finish after the widget has closed.
    if (!guard)
        co_return;
    const QList<QJsonObject> candidates = swapCandidates(cars, row);
    if (candidates.isEmpty()) {
        snack(guard, S("Aucune voiture disponible pour le remplacement."), false);
        co_return;
    }
    QList<QPair<QString, QString>> options;
    // Each option's stored value is the car's id, and its label is "brand model · plate".
    for (const QJsonObject& car : candidates)
        options.append({textOf(car, "id"), textOf(car, "brand") + QLatin1Char(' ') + textOf(car, "model") + S(" · ")
                                               + textOf(car, "registration_number")});
    QList<Field> fields{choiceField("new_car_id", "Nouvelle voiture", options, true),
                        field("reason", "Motif", FieldType::text, false, std::nullopt, true)};
    const QString subtitle = textOf(row, "contract_number") + S(" · ") + textOf(row, "car");
    // Opened over the guard, since the widget was checked again only after the car list was read.
    auto form = showFormDialog(guard, std::move(fields), S("Changer de voiture"), S("Enregistrer"),
                                                subtitle);
    const auto values = co_await std::move(form);
    if (!values || !guard)
        co_return;
    queueOp(guard, S("contract.swap"), fill(S("Changement de voiture — {0}"), {textOf(row, "contract_number")}),
                S("POST"), S("/agency/contract_swap_car.php?id=") + textOf(row, "id"), cleanBody(*values));
}

} // namespace quillmar
