/*
 * Defines the write operations of a contract row as static WriteOp records. Each record holds its
 * request kind, path, form fields, body builder and label, and, where money moves, the cash
 * movement it stands for while queued. Thin coroutine wrappers hand a row to runWrite. Each record
 * is built on first use and returned by reference, so contractOperations can list them by address.
 * The return wrapper may first write a damage charge into the row under two underscore keys, which
 * the return form reads back as initial values. The car swap builds its record on each call, after
 * reading the cars, because its choices depend on that read.
 */
#include "ui/screens/contracts/contract_actions.h"

#include <QPointer>
#include <QWidget>

#include "app_scope.h"
#include "core/failure.h"
#include "core/repo.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "ui/form_dialog.h"
#include "ui/queued_write.h"
#include "ui/cash_movement.h"
#include "ui/screens/contracts/contracts_screen.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

// Forwards to formField with the defaults most fields here use: optional, no initial value and
// normal width.
Field field(const char* key, const char* label, FieldType type, bool required = false,
            std::optional<QString> initial = std::nullopt, bool wide = false)
{
    return formField(key, label, type, required, std::move(initial), wide);
}

/// The end the contract runs to: `effective_end`, else `end_date`.
QString currentEnd(const QJsonObject& row)
{
    const QString effective = textOf(row, "effective_end");
    return effective.isEmpty() ? textOf(row, "end_date") : effective;
}

} // namespace

const QList<QPair<QString, QString>>& fuelLevels()
{
    // Built on the first call and returned by reference, so every fuel choice field gets this same
    // list in this order; the first text of each pair is the value sent.
    static const QList<QPair<QString, QString>> list = {{u"plein"_s, u"Plein"_s},
                                                        {u"3/4"_s, u"3/4"_s},
                                                        {u"1/2"_s, u"1/2"_s},
                                                        {u"1/4"_s, u"1/4"_s},
                                                        {u"vide"_s, u"Vide / Réserve"_s}};
    return list;
}

QString contractLabel(const QJsonObject& row)
{
    return textOf(row, "contract_number") + u" — "_s + textOf(row, "customer_name");
}

QJsonObject extendBody(const FormValues& values, const QJsonObject& row)
{
    QJsonObject body = cleanBody(values);
    // Sends the contract's current end cut to its first ten characters, so a value of the form
    // "YYYY-MM-DD hh:mm" becomes "YYYY-MM-DD". An end shorter than ten characters is not sent at
    // all.
    const QString end = currentEnd(row);
    if (end.size() >= 10)
        body.insert(u"current_end_date"_s, end.left(10));
    // With no positive payment (for example 0 or -5), the method is removed so that a method is
    // never sent without an amount.
    if (numberOf(body.value(u"payment_amount"_s)) <= 0)
        body.remove(u"payment_method"_s);
    return body;
}

QJsonObject paymentBody(const FormValues& values, const QJsonObject& row)
{
    QJsonObject body = cleanBody(values);
    // The payments path carries no id, so the contract travels in the body. The row's id is copied
    // as its JSON value, the same key applyQueued later reads to match the payment to its
    // contract.
    body.insert(u"contract_id"_s, row.value(u"id"_s));
    return body;
}

QList<QJsonObject> swapCandidates(const QList<QJsonObject>& cars, const QJsonObject& row)
{
    const QString carId = textOf(row, "car_id");
    const QString plate = textOf(row, "registration_number");
    QList<QJsonObject> out;
    for (const QJsonObject& car : cars) {
        // Only a status of exactly "available" qualifies; any other or missing status drops the
        // car.
        if (car.value(u"status"_s).toString() != QLatin1String("available"))
            continue;
        // Matching either the id or the plate excludes the car, so a record with another id but
        // the contract's plate is still left out.
        if (textOf(car, "id") == carId || textOf(car, "registration_number") == plate)
            continue;
        out.append(car);
    }
    return out;
}

// ---------------------------------------------------------------- the operations

/// Keys of a row handed to the return form with the damage to bill.
constexpr const char* kDamageCharge = "_damage_charge";
constexpr const char* kDamageReason = "_damage_reason";

const WriteOp& returnOp()
{
    // Static and built once. Its lambdas capture nothing, so the record keeps no row and reads the
    // row it is given each time it is called.
    static const WriteOp op{
        .kind = u"contract.return"_s,
        .path = [](const QJsonObject& row) { return u"/agency/contract_return.php?id="_s + textOf(row, "id"); },
        .title = u"Retour du véhicule"_s,
        .submitLabel = u"Enregistrer le retour"_s,
        .subtitle = [](const QJsonObject& row) { return textOf(row, "car") + u" · "_s + textOf(row, "customer_name"); },
        .fields =
            [](const QJsonObject& row) {
                // The damage billed from the return's inspection, when it opened the form.
                const auto given = [&](const char* key) {
                    // An empty or missing key gives no initial value, so the field starts blank
                    // rather than holding an empty text.
                    const QString v = textOf(row, key);
                    return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
                };
                return QList<Field>{
                    field("return_date", "Date de retour", FieldType::date, true, today()),
                    field("return_time", "Heure de retour", FieldType::time, false, u"18:00"_s),
                    field("return_km", "Kilométrage au retour", FieldType::number),
                    choiceField("fuel_level", "Carburant", fuelLevels()),
                    field("extra_charges", "Frais supplémentaires (DH)", FieldType::number, false,
                          given(kDamageCharge)),
                    field("extra_reason", "Motif des frais", FieldType::text, false, given(kDamageReason)),
                    field("payment_now", "Paiement reçu maintenant (DH)", FieldType::number),
                    paymentMethodField("payment_method", "Mode de paiement"),
                    field("exterior_notes", "État extérieur", FieldType::text, false, std::nullopt, true),
                    field("interior_notes", "État intérieur", FieldType::text, false, std::nullopt, true),
                    field("general_notes", "Remarques", FieldType::text, false, std::nullopt, true),
                };
            },
        .label = [](const FormValues&,
                    const QJsonObject& row) { return fillFr(u"Retour — {0}"_s, {contractLabel(row)}); },
        .done = u"Retour enregistré."_s,
        .cashMovement =
            [](const OutboxItem& item) {
                // While the return is queued, the payment taken now counts as a cash entry dated
                // on the return date and labelled like the queued item. The raw JSON amount from
                // the body is passed on as it is.
                const QJsonObject& b = item.body;
                return cashMovement(u"entree"_s, u"paiement_client"_s, b.value(u"payment_now"_s),
                                    textOf(b, "payment_method"), b.value(u"return_date"_s), item.label);
            },
    };
    return op;
}

const WriteOp& extendOp()
{
    static const WriteOp op{
        .kind = u"contract.extend"_s,
        .path = [](const QJsonObject& row) { return u"/agency/contract_extend.php?id="_s + textOf(row, "id"); },
        .title = u"Prolonger le contrat"_s,
        .submitLabel = u"Prolonger"_s,
        .subtitle =
            [](const QJsonObject& row) {
                return trf(u"{0} · fin actuelle {1}"_s, {bidi(contractLabel(row)), bidi(currentEnd(row))});
            },
        .fields =
            [](const QJsonObject&) {
                return QList<Field>{
                    field("days_to_add", "Jours à ajouter", FieldType::number, true, u"1"_s),
                    field("new_end_time", "Heure de retour", FieldType::time, false, u"18:00"_s),
                    field("custom_price_per_day", "Prix par jour (DH) — vide = prix du contrat", FieldType::number),
                    field("discount_amount", "Remise (DH)", FieldType::number),
                    field("discount_reason", "Motif de la remise", FieldType::text),
                    field("payment_amount", "Paiement reçu maintenant (DH)", FieldType::number),
                    paymentMethodField("payment_method", "Mode de paiement"),
                    field("notes", "Remarques", FieldType::text, false, std::nullopt, true),
                };
            },
        .body = extendBody,
        .label = [](const FormValues&, const QJsonObject& row) { return fillFr(u"Prolongation — {0}"_s, {contractLabel(row)}); },
        .done = u"Prolongation enregistrée."_s,
        .cashMovement =
            [](const OutboxItem& item) {
                const QJsonObject& b = item.body;
                // Unlike the return and the payment, the extension's movement gets an empty date
                // value.
                return cashMovement(u"entree"_s, u"paiement_client"_s, b.value(u"payment_amount"_s),
                                    textOf(b, "payment_method"), QJsonValue(), item.label);
            },
    };
    return op;
}

const WriteOp& paymentOp()
{
    static const WriteOp op{
        .kind = u"payment.create"_s,
        .path = [](const QJsonObject&) { return u"/agency/payments.php"_s; },
        .title = u"Enregistrer un paiement"_s,
        .subtitle =
            [](const QJsonObject& row) {
                return trf(u"{0} · total {1} DH"_s, {bidi(contractLabel(row)), bidi(plainNumber(row.value(u"total_price"_s)))});
            },
        .fields =
            [](const QJsonObject&) {
                return QList<Field>{
                    field("amount", "Montant (DH)", FieldType::number, true),
                    paymentMethodField("method", "Mode de paiement", true),
                    field("date", "Date", FieldType::date, false, today()),
                    field("notes", "Remarques", FieldType::text),
                };
            },
        .body = paymentBody,
        .label =
            [](const FormValues& values, const QJsonObject& row) {
                // The label quotes the amount exactly as typed in the form, so "500" reads
                // "Paiement 500 DH — " followed by the contract label.
                return fillFr(u"Paiement {0} DH — {1}"_s, {answerOf(values, u"amount"_s), contractLabel(row)});
            },
        .done = u"Paiement enregistré (la caisse est mise à jour)."_s,
        .cashMovement =
            [](const OutboxItem& item) {
                const QJsonObject& b = item.body;
                return cashMovement(u"entree"_s, u"paiement_client"_s, b.value(u"amount"_s), textOf(b, "method"),
                                    b.value(u"date"_s), item.label);
            },
    };
    return op;
}

const WriteOp& depositRefundOp()
{
    static const WriteOp op{
        .kind = u"deposit.refund"_s,
        .path = [](const QJsonObject& row) { return u"/agency/contract_deposit_refund.php?id="_s + textOf(row, "id"); },
        .title = u"Restituer la caution"_s,
        .subtitle =
            [](const QJsonObject& row) { return textOf(row, "contract_number") + u" · "_s + textOf(row, "customer_name"); },
        .fields =
            [](const QJsonObject& row) {
                return QList<Field>{
                    field("amount", "Montant restitué (DH)", FieldType::number, true,
                          plainNumber(row.value(u"deposit_amount"_s))),
                    paymentMethodField("refund_method", "Mode de remboursement", true, u"especes"_s),
                    field("notes", "Remarques", FieldType::text, false, std::nullopt, true),
                };
            },
        .label =
            [](const FormValues& values, const QJsonObject& row) {
                return fillFr(u"Caution rendue {0} DH — {1}"_s,
                              {answerOf(values, u"amount"_s), textOf(row, "contract_number")});
            },
        .done = u"Restitution enregistrée (la caisse est mise à jour)."_s,
        .cashMovement =
            [](const OutboxItem& item) {
                const QJsonObject& b = item.body;
                // The only movement in this file that is an exit ("sortie"): the refunded amount
                // leaves the cash.
                return cashMovement(u"sortie"_s, u"restitution_caution"_s, b.value(u"amount"_s),
                                    textOf(b, "refund_method"), QJsonValue(), item.label);
            },
    };
    return op;
}

const WriteOp& notesOp()
{
    static const WriteOp op{
        .kind = u"contract.notes"_s,
        .method = u"PATCH"_s,
        .path = [](const QJsonObject& row) { return u"/agency/contract_notes.php?id="_s + textOf(row, "id"); },
        .title = u"Notes du contrat"_s,
        .subtitle = [](const QJsonObject& row) { return textOf(row, "contract_number"); },
        .fields =
            [](const QJsonObject& row) {
                // The field starts with the current notes, so submitting it unchanged sends them
                // back as they were.
                return QList<Field>{field("notes", "Notes", FieldType::text, false, textOf(row, "notes"), true)};
            },
        // Sent even when empty: an empty text clears the notes.
        .body =
            [](const FormValues& values, const QJsonObject&) {
                return QJsonObject{{u"notes"_s, answerOf(values, u"notes"_s)}};
            },
        .label =
            [](const FormValues&, const QJsonObject& row) {
                return fillFr(u"Notes — {0}"_s, {textOf(row, "contract_number")});
            },
    };
    return op;
}

QList<const WriteOp*> contractOperations()
{
    // The car swap is left out because its record needs the cars read first; the list order here
    // is the menu's order.
    return {&returnOp(), &extendOp(), &paymentOp(), &depositRefundOp(), &notesOp()};
}

QCoro::Task<bool> contractReturn(QWidget* context, QJsonObject row, std::optional<std::pair<double, QString>> damage)
{
    // The damage goes into the row, not the form: returnOp's fields read these two keys as initial
    // values. The row is this function's own copy, so the caller's row is unchanged.
    if (damage) {
        row.insert(QLatin1String(kDamageCharge), plainAmount(damage->first));
        row.insert(QLatin1String(kDamageReason), damage->second);
    }
    return runWrite(context, returnOp(), std::move(row));
}

QCoro::Task<bool> contractExtend(QWidget* context, QJsonObject row)
{
    return runWrite(context, extendOp(), std::move(row));
}

QCoro::Task<bool> contractPayment(QWidget* context, QJsonObject row)
{
    return runWrite(context, paymentOp(), std::move(row));
}

QCoro::Task<bool> depositRefund(QWidget* context, QJsonObject row)
{
    return runWrite(context, depositRefundOp(), std::move(row));
}

QCoro::Task<bool> contractNotes(QWidget* context, QJsonObject row)
{
    return runWrite(context, notesOp(), std::move(row));
}

QCoro::Task<bool> swapContractCar(QWidget* context, QJsonObject row)
{
    // The guard follows the widget across the await. If the widget is destroyed while the cars
    // load, the coroutine returns false instead of touching it.
    QPointer<QWidget> guard(context);
    Services& services = AppScope::of(context);
    auto read = services.repo().list(u"/agency/cars.php"_s);
    const LoadedRows loaded = co_await std::move(read); // a failure is shown by the launcher
    if (!guard)
        co_return false;
    const QList<QJsonObject> candidates = swapCandidates(loaded.data, row);
    // With no candidate, a message is shown instead of a form whose choice would be empty.
    if (candidates.isEmpty()) {
        snack(guard, u"Aucune voiture disponible pour le remplacement."_s, false);
        co_return false;
    }
    QList<QPair<QString, QString>> options;
    // Each option sends the car id and shows "brand model · plate".
    for (const QJsonObject& car : candidates)
        options.append({textOf(car, "id"), textOf(car, "brand") + QLatin1Char(' ') + textOf(car, "model") + u" · "_s
                                               + textOf(car, "registration_number")});
    // Built on each call rather than static, because its choice field captures this call's options
    // by value. The record lives in this coroutine frame while runWrite is awaited.
    const WriteOp op{
        .kind = u"contract.swap"_s,
        .path = [](const QJsonObject& r) { return u"/agency/contract_swap_car.php?id="_s + textOf(r, "id"); },
        .title = u"Changer de voiture"_s,
        .subtitle = [](const QJsonObject& r) { return textOf(r, "contract_number") + u" · "_s + textOf(r, "car"); },
        .fields =
            [options](const QJsonObject&) {
                return QList<Field>{choiceField("new_car_id", "Nouvelle voiture", options, true),
                                    field("reason", "Motif", FieldType::text, false, std::nullopt, true)};
            },
        .label =
            [](const FormValues&, const QJsonObject& r) {
                return fillFr(u"Changement de voiture — {0}"_s, {textOf(r, "contract_number")});
            },
    };
    co_return co_await runWrite(guard, op, std::move(row));
}

} // namespace quillmar
