/*
 * Builds the fines' outbox operations and the French texts they leave on contracts. recordFineOp
 * describes the new-notice form and turns its answers into a "fine.create" body. fineUpdate and
 * contractNoteAdding each make one operation, and designateOperations and chargeBackOperations
 * pair them in a fixed order. A contract note is appended to the notes the server will hold once
 * the queued notes changes are sent, not to the row's own text. queueTogether hands such a pair to
 * the sync service in one call and tells the user.
 */
#include "ui/screens/fines/fine_actions.h"

#include <QUrlQuery>

#include "app_scope.h"
#include "core/failure.h"
#include "core/session.h"
#include "core/sync.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/screens/fines/fine_rows.h"

using namespace Qt::StringLiterals;

namespace quillmar::fines {

namespace {

// A fine is named by its notice reference, or by its plate when no reference was entered.
QString fineName(const QJsonObject& fine)
{
    const QString reference = textOf(fine, "reference");
    return reference.isEmpty() ? textOf(fine, "plate") : reference;
}

} // namespace

QString noticeMinute(const QString& occurredAt)
{
    // A text too short for "yyyy-MM-dd hh:mm" is returned untouched. Example: "2026-03-12 11:20"
    // gives "12", "/03/", "2026", " à " and "11:20".
    if (occurredAt.size() < 16)
        return occurredAt;
    return occurredAt.mid(8, 2) + u'/' + occurredAt.mid(5, 2) + u'/' + occurredAt.left(4) + u" à "_s
           + occurredAt.mid(11, 5);
}

QString frenchAmount(double amount)
{
    // Example: 300 gives "300.00", then with the comma "300,00 DH".
    return QString::number(amount, 'f', 2).replace(u'.', u',') + u" DH"_s;
}

WriteOp recordFineOp(const QList<QJsonObject>& cars)
{
    // Each choice pairs the car id with "plate · brand model"; the label lambda below splits on
    // that separator.
    QList<QPair<QString, QString>> carChoices;
    for (const QJsonObject& car : cars)
        carChoices.append({textOf(car, "id"), textOf(car, "registration_number") + u" · "_s + textOf(car, "brand")
                                                  + u' ' + textOf(car, "model")});
    return WriteOp{
        .kind = QString(kCreateKind),
        .path = [](const QJsonObject&) { return QString(kFinesPath); },
        .title = u"Nouvelle amende"_s,
        .subtitle = [](const QJsonObject&) { return u"Avis de contravention reçu par l'agence"_s; },
        .fields =
            [carChoices](const QJsonObject&) {
                return QList<Field>{
                    choiceField("car_id", "Voiture", carChoices, true),
                    formField("date", "Date de l'infraction", FieldType::date, true, today()),
                    formField("time", "Heure", FieldType::time, true, u"12:00"_s),
                    choiceField("kind", "Type", fineKinds(), true, u"radar"_s),
                    formField("amount", "Montant (DH)", FieldType::number, true),
                    formField("place", "Lieu", FieldType::text),
                    formField("reference", "Référence de l'avis", FieldType::text),
                    formField("notes", "Remarques", FieldType::text, false, std::nullopt, true),
                };
            },
        .body =
            [](const FormValues& values, const QJsonObject&) {
                // The form's separate date and time fields leave the body; the server gets them
                // joined as one "occurred_at".
                QJsonObject body = cleanBody(values);
                body.remove(u"date"_s);
                body.remove(u"time"_s);
                QString time = answerOf(values, u"time"_s);
                // A four-character time such as "9:30" is padded to "09:30", so occurred_at reads
                // "2026-03-12 09:30".
                if (time.size() == 4)
                    time.prepend(u'0');
                body.insert(u"occurred_at"_s, answerOf(values, u"date"_s) + u' ' + time);
                return body;
            },
        .label =
            [carChoices](const FormValues& values, const QJsonObject&) {
                QString car = answerOf(values, u"car_id"_s);
                // Shows the chosen car's plate, the text before " · ". An id with no matching
                // choice stays as it is.
                for (const auto& [id, label] : carChoices)
                    if (id == car)
                        car = label.section(u" · "_s, 0, 0);
                return fillFr(u"Amende — {0}"_s, {car});
            },
        .done = u"Amende enregistrée."_s,
        .createsRecord = true,
    };
}

Operation fineUpdate(const QJsonObject& fine, const QJsonObject& changes, OpLabel label)
{
    // The id goes in the body, where the sync puts the server's id in place of
    // a queued notice's local reference.
    QJsonObject body = changes;
    // The id is inserted after the changes, so an "id" among the changes is replaced by the
    // fine's.
    body.insert(u"id"_s, fine.value(u"id"_s));
    return Operation{.kind = QString(kUpdateKind),
                     .label = std::move(label),
                     .method = u"POST"_s,
                     .path = QString(kFinesPath) + u"?action=update"_s,
                     .body = body};
}

QString contractNotesNow(const QJsonObject& contract, const QList<OutboxItem>& queue)
{
    QString notes = textOf(contract, "notes");
    const QString id = textOf(contract, "id");
    // Each queued notes change of this contract replaces the text, so the last one queued wins.
    // With none, the row's own notes stand.
    for (const OutboxItem& item : queue)
        if (item.kind == QLatin1String("contract.notes") && pathQueryId(item.path) == id)
            notes = textOf(item.body, "notes");
    return notes;
}

Operation contractNoteAdding(const QJsonObject& contract, const QList<OutboxItem>& queue, const QString& line)
{
    // Trimmed so that empty or blank notes give just `line`; otherwise the old text, a newline,
    // then `line`.
    const QString before = contractNotesNow(contract, queue).trimmed();
    QUrlQuery query;
    // The id is percent-encoded into the path's query, where contractNotesNow finds it again
    // through pathQueryId.
    query.addQueryItem(u"id"_s, textOf(contract, "id"));
    return Operation{.kind = u"contract.notes"_s,
                     .label = fillFr(u"Notes — {0}"_s, {textOf(contract, "contract_number")}),
                     .method = u"PATCH"_s,
                     .path = u"/agency/contract_notes.php?"_s + query.toString(QUrl::FullyEncoded),
                     .body = {{u"notes"_s, before.isEmpty() ? line : before + u'\n' + line}}};
}

QString designationNote(const QJsonObject& fine, const QJsonObject& contract)
{
    // Example: reference "R1", occurred_at "2026-03-12 11:20" and place "Casablanca" give "Amende
    // R1 du 12/03/2026 à 11:20 (Casablanca) : conducteur désigné, " followed by the contract's
    // customer name and a full stop.
    QString line = u"Amende %1 du %2"_s.arg(fineName(fine), noticeMinute(textOf(fine, "occurred_at")));
    if (!textOf(fine, "place").isEmpty())
        line += u" (%1)"_s.arg(textOf(fine, "place"));
    return line + u" : conducteur désigné, %1."_s.arg(textOf(contract, "customer_name"));
}

QString paymentRequestNote(const QJsonObject& fine)
{
    return u"Demande de paiement : amende %1 du %2, %3 à régler par le client."_s.arg(
        fineName(fine), noticeMinute(textOf(fine, "occurred_at")), frenchAmount(numberOf(fine.value(u"amount"_s))));
}

QList<Operation> designateOperations(const QJsonObject& fine, const QJsonObject& contract,
                                     const QList<OutboxItem>& queue)
{
    // The customer is set only when the contract names one, so an empty customer id is never sent.
    QJsonObject changes{{u"status"_s, u"designe"_s}, {u"contract_id"_s, contract.value(u"id"_s)}};
    if (!textOf(contract, "customer_id").isEmpty())
        changes.insert(u"customer_id"_s, contract.value(u"customer_id"_s));
    // The fine's update is queued before the contract note.
    return {fineUpdate(fine, changes, fillFr(u"Conducteur désigné — {0}"_s, {fineName(fine)})),
            contractNoteAdding(contract, queue, designationNote(fine, contract))};
}

QList<Operation> chargeBackOperations(const QJsonObject& fine, const QJsonObject& contract,
                                      const QList<OutboxItem>& queue)
{
    QJsonObject changes{{u"status"_s, u"refacture"_s}};
    // The fine is moved to this contract, with its customer, only when it was linked to another
    // contract or to none; otherwise only its status changes.
    if (textOf(fine, "contract_id") != textOf(contract, "id")) {
        changes.insert(u"contract_id"_s, contract.value(u"id"_s));
        if (!textOf(contract, "customer_id").isEmpty())
            changes.insert(u"customer_id"_s, contract.value(u"customer_id"_s));
    }
    // Here the payment request note comes first, then the fine's status change.
    return {contractNoteAdding(contract, queue, paymentRequestNote(fine)),
            fineUpdate(fine, changes, fillFr(u"Amende refacturée — {0}"_s, {fineName(fine)}))};
}

bool queueTogether(QWidget* context, QList<Operation> ops, const QString& done)
{
    Services& services = AppScope::of(context);
    // Only Failure is caught. It is reported to the user, and no success notice is shown.
    try {
        services.syncService().enqueueAll(std::move(ops));
    } catch (const Failure&) {
        reportFailure(context, std::current_exception());
        return false;
    }
    // The notice's wording depends on whether the session is online.
    snack(context, queuedNotice(services.session().online(), done));
    return true;
}

} // namespace quillmar::fines
