/*
 * Defines the agency administration writes for staff, employee accounts, branches and pricing
 * seasons. Creates and edits are static WriteOp values built once and returned by reference, each
 * giving the request path, the form fields, the body and a French label, computed from the edited
 * row and the form answers. Deletes go through confirmThenQueue, which asks first and queues only
 * on a yes; toggles go straight to queueNow. Paths are endpoints under /agency with the record's
 * id in the query.
 */
#include "ui/screens/admin/admin_actions.h"

#include <QPointer>
#include <QWidget>

#include "core/values.h"
#include "i18n.h"
#include "ui/form_dialog.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

// Trimmed so a missing first or last name leaves no stray space; with both missing the result is
// empty.
QString names(const QJsonObject& row)
{
    return (textOf(row, "first_name") + QLatin1Char(' ') + textOf(row, "last_name")).trimmed();
}

// Example: "/agency/staff.php" with a row id of 12 gives "/agency/staff.php?id=12"; callers
// needing more parameters append them with "&".
QString withId(const char* path, const QJsonObject& row)
{
    return QString::fromUtf8(path) + u"?id="_s + textOf(row, "id");
}

// Pairs of stored value and French label for the status choice.
QList<QPair<QString, QString>> staffStatuses()
{
    return {{u"actif"_s, u"Actif"_s}, {u"conge"_s, u"En congé"_s}, {u"inactif"_s, u"Inactif"_s}};
}

/// The staff form; `row` gives the initial values of an edit (empty for a creation).
QList<Field> staffFields(const QJsonObject& row, bool edit)
{
    // An empty stored status falls back to "actif" below, both for creations and for rows without
    // one.
    const QString status = textOf(row, "status");
    const QString hired = textOf(row, "date_embauche");
    return {
        formField("first_name", "Prénom", FieldType::text, true, textOf(row, "first_name")),
        formField("last_name", "Nom", FieldType::text, true, textOf(row, "last_name")),
        formField("phone", "Téléphone", FieldType::phone, false, textOf(row, "phone")),
        formField("cin", "CIN", FieldType::text, false, textOf(row, "cin")),
        formField("poste", "Poste", FieldType::text, false, textOf(row, "poste")),
        formField("salaire_mensuel", "Salaire mensuel (DH)", FieldType::number, false, textOf(row, "salaire_mensuel")),
        // An edit shows the stored date, or nothing: a date nobody entered is never made up.
        formField("date_embauche", "Date d'embauche", FieldType::date, false, edit ? hired : today()),
        choiceField("status", "Statut", staffStatuses(), false, status.isEmpty() ? u"actif"_s : status),
    };
}

QList<Field> branchFields(const QJsonObject& row)
{
    return {
        formField("name", "Nom", FieldType::text, true, textOf(row, "name")),
        formField("city", "Ville", FieldType::text, false, textOf(row, "city")),
        formField("address", "Adresse", FieldType::text, false, textOf(row, "address"), true),
        formField("phone", "Téléphone", FieldType::phone, false, textOf(row, "phone")),
        formField("email", "E-mail", FieldType::text, false, textOf(row, "email")),
    };
}

Field passwordField()
{
    // Required and masked; used both for a new account and for a password change.
    Field f = formField("password", "Mot de passe (6 caractères min.)", FieldType::text, true, std::nullopt, true);
    f.masked = true;
    return f;
}

} // namespace

Operation operationOf(QString kind, QString method, QString path, OpLabel label, QJsonObject body)
{
    Operation op;
    op.kind = std::move(kind);
    op.method = std::move(method);
    op.path = std::move(path);
    op.label = std::move(label);
    op.body = std::move(body);
    return op;
}

QCoro::Task<bool> confirmThenQueue(QWidget* context, QString title, QString message, Operation op, bool danger)
{
    // The confirmation is awaited, so the context may be destroyed meanwhile; the guard turns that
    // into false instead of queueing against a dead widget.
    QPointer<QWidget> guard(context);
    // The confirm button always reads "Supprimer": every caller here is a delete.
    auto asked = confirm(context, std::move(title), std::move(message), u"Supprimer"_s, danger);
    const bool yes = co_await std::move(asked);
    if (!yes || !guard)
        co_return false;
    // True only when the user agreed, the context still exists and queueOp reports true.
    co_return queueOp(guard, std::move(op));
}

bool queueNow(QWidget* context, Operation op)
{
    // No confirmation step: used for toggles, which are queued as soon as they are asked for.
    return queueOp(context, std::move(op));
}

// ---------------------------------------------------------------- staff

QJsonObject staffChanges(const QList<QPair<QString, QString>>& values, const QJsonObject& row)
{
    // The compared row gets the same "actif" default the form shows for an empty status, so
    // leaving the status untouched is not taken for a change.
    QJsonObject shown = row;
    if (textOf(row, "status").isEmpty())
        shown.insert(u"status"_s, u"actif"_s);
    return changedFields(values, shown);
}

const WriteOp& newStaffOp()
{
    // Built on first use and then shared; each lambda receives the row (empty for a creation) and,
    // for labels, the form answers.
    static const WriteOp op{
        .kind = u"staff.create"_s,
        .path = [](const QJsonObject&) { return u"/agency/staff.php"_s; },
        .title = u"Nouvel employé"_s,
        .fields = [](const QJsonObject&) { return staffFields({}, false); },
        .label =
            [](const FormValues& v, const QJsonObject&) {
                // The label comes from the typed names, trimmed as in names().
                return fillFr(u"Employé — {0}"_s,
                              {(answerOf(v, u"first_name"_s) + QLatin1Char(' ') + answerOf(v, u"last_name"_s)).trimmed()});
            },
        .createsRecord = true,
    };
    return op;
}

const WriteOp& editStaffOp()
{
    // PATCH carrying only the changed fields, which is why skipEmptyBody is set: an edit that
    // changes nothing yields an empty body. Its label names the employee as stored in the row, not
    // as edited.
    static const WriteOp op{
        .kind = u"staff.update"_s,
        .method = u"PATCH"_s,
        .path = [](const QJsonObject& row) { return withId("/agency/staff.php", row); },
        .title = u"Modifier l'employé"_s,
        .fields = [](const QJsonObject& row) { return staffFields(row, true); },
        .body = [](const FormValues& v, const QJsonObject& row) { return staffChanges(v, row); },
        .label = [](const FormValues&, const QJsonObject& row) { return fillFr(u"Employé — {0}"_s, {names(row)}); },
        .skipEmptyBody = true,
    };
    return op;
}

QCoro::Task<bool> deleteStaff(QWidget* context, QJsonObject row)
{
    // The message under the question is the employee's full name, and the queued label repeats it.
    return confirmThenQueue(context, u"Supprimer cet employé ?"_s, names(row),
                            operationOf(u"staff.delete"_s, u"DELETE"_s, withId("/agency/staff.php", row),
                                      fillFr(u"Suppression employé — {0}"_s, {names(row)})));
}

// ---------------------------------------------------------------- accounts

const WriteOp& newAccountOp()
{
    // The account form starts empty whatever the row; the label uses the email typed.
    static const WriteOp op{
        .kind = u"account.create"_s,
        .path = [](const QJsonObject&) { return u"/agency/agency_users.php"_s; },
        .title = u"Nouveau compte employé"_s,
        .fields =
            [](const QJsonObject&) {
                return QList<Field>{
                    formField("first_name", "Prénom", FieldType::text, true),
                    formField("last_name", "Nom", FieldType::text, true),
                    formField("email", "E-mail", FieldType::text, true, std::nullopt, true),
                    passwordField(),
                };
            },
        .label = [](const FormValues& v, const QJsonObject&) { return fillFr(u"Compte — {0}"_s, {answerOf(v, u"email"_s)}); },
        .createsRecord = true,
    };
    return op;
}

const WriteOp& accountPasswordOp()
{
    // The body holds only the new password; the subtitle and the label show the account's stored
    // email.
    static const WriteOp op{
        .kind = u"account.password"_s,
        .method = u"PATCH"_s,
        .path = [](const QJsonObject& row) { return withId("/agency/agency_users.php", row); },
        .title = u"Nouveau mot de passe"_s,
        .subtitle = [](const QJsonObject& row) { return textOf(row, "email"); },
        .fields = [](const QJsonObject&) { return QList<Field>{passwordField()}; },
        .body = [](const FormValues& v, const QJsonObject&) { return QJsonObject{{u"password"_s, answerOf(v, u"password"_s)}}; },
        .label =
            [](const FormValues&, const QJsonObject& row) { return fillFr(u"Mot de passe — {0}"_s, {textOf(row, "email")}); },
    };
    return op;
}

bool toggleAccount(QWidget* context, const QJsonObject& row)
{
    // The account path with "&action=toggle_active" appended, for example
    // "/agency/agency_users.php?id=7&action=toggle_active"; no body is passed.
    return queueNow(context, operationOf(u"account.toggle"_s, u"PATCH"_s,
                                       withId("/agency/agency_users.php", row) + u"&action=toggle_active"_s,
                                       fillFr(u"Compte — {0}"_s, {textOf(row, "email")})));
}

QCoro::Task<bool> deleteAccount(QWidget* context, QJsonObject row)
{
    return confirmThenQueue(context, u"Supprimer ce compte ?"_s, textOf(row, "email"),
                            operationOf(u"account.delete"_s, u"DELETE"_s, withId("/agency/agency_users.php", row),
                                      fillFr(u"Suppression compte — {0}"_s, {textOf(row, "email")})));
}

// ---------------------------------------------------------------- branches

const WriteOp& newBranchOp()
{
    // Branch creation: the empty row gives empty fields, and the label uses the typed name.
    static const WriteOp op{
        .kind = u"branch.create"_s,
        .path = [](const QJsonObject&) { return u"/agency/branches.php"_s; },
        .title = u"Nouvelle succursale"_s,
        .fields = [](const QJsonObject&) { return branchFields({}); },
        .label = [](const FormValues& v, const QJsonObject&) { return fillFr(u"Succursale — {0}"_s, {answerOf(v, u"name"_s)}); },
        .createsRecord = true,
    };
    return op;
}

const WriteOp& editBranchOp()
{
    // Unlike the staff edit, the branch edit compares the answers with the row as stored, with no
    // default filled in.
    static const WriteOp op{
        .kind = u"branch.update"_s,
        .method = u"PATCH"_s,
        .path = [](const QJsonObject& row) { return withId("/agency/branches.php", row); },
        .title = u"Modifier la succursale"_s,
        .fields = [](const QJsonObject& row) { return branchFields(row); },
        .body = [](const FormValues& v, const QJsonObject& row) { return changedFields(v, row); },
        .label = [](const FormValues&, const QJsonObject& row) { return fillFr(u"Succursale — {0}"_s, {textOf(row, "name")}); },
        .skipEmptyBody = true,
    };
    return op;
}

QCoro::Task<bool> deleteBranch(QWidget* context, QJsonObject row)
{
    return confirmThenQueue(context, u"Supprimer cette succursale ?"_s, textOf(row, "name"),
                            operationOf(u"branch.delete"_s, u"DELETE"_s, withId("/agency/branches.php", row),
                                      fillFr(u"Suppression succursale — {0}"_s, {textOf(row, "name")})));
}

// ---------------------------------------------------------------- seasons

const WriteOp& newSeasonOp()
{
    static const WriteOp op{
        .kind = u"season.create"_s,
        .path = [](const QJsonObject&) { return u"/agency/seasonal_pricing.php"_s; },
        .title = u"Nouvelle saison tarifaire"_s,
        .fields =
            [](const QJsonObject&) {
                // Negative values are allowed because a negative adjustment is a reduction, as the
                // label says.
                Field value = formField("adjustment_value", "Valeur (négative = réduction)", FieldType::number, true);
                value.allowNegative = true;
                return QList<Field>{
                    formField("name", "Nom (ex. Été)", FieldType::text, true, std::nullopt, true),
                    formField("start_date", "Du", FieldType::date, true, today()),
                    formField("end_date", "Au", FieldType::date, true, today()),
                    choiceField("adjustment_type", "Type",
                                {{u"percentage"_s, u"Pourcentage (%)"_s}, {u"fixed"_s, u"Montant fixe (DH / jour)"_s}}, true,
                                u"percentage"_s),
                    value,
                };
            },
        .check = [](const FormValues& v) -> std::optional<FormError> {
            // The answers are compared as strings, which orders fixed-width, year-first date text
            // correctly; equal dates pass, and the error is attached to the end date field.
            if (answerOf(v, u"end_date"_s) < answerOf(v, u"start_date"_s))
                return FormError(u"La fin de la saison précède son début."_s, u"end_date"_s);
            return std::nullopt;
        },
        .label = [](const FormValues& v, const QJsonObject&) { return fillFr(u"Saison — {0}"_s, {answerOf(v, u"name"_s)}); },
        .createsRecord = true,
    };
    return op;
}

bool toggleSeason(QWidget* context, const QJsonObject& row)
{
    // POST rather than PATCH, with the action before the id in the query:
    // "/agency/seasonal_pricing.php?action=toggle&id=" followed by the row id.
    return queueNow(context, operationOf(u"season.toggle"_s, u"POST"_s,
                                       u"/agency/seasonal_pricing.php?action=toggle&id="_s + textOf(row, "id"),
                                       fillFr(u"Saison — {0}"_s, {textOf(row, "name")})));
}

QCoro::Task<bool> deleteSeason(QWidget* context, QJsonObject row)
{
    // The season's name is both the confirmation message and the subject of the label.
    return confirmThenQueue(context, u"Supprimer cette saison ?"_s, textOf(row, "name"),
                            operationOf(u"season.delete"_s, u"DELETE"_s, withId("/agency/seasonal_pricing.php", row),
                                      fillFr(u"Suppression saison — {0}"_s, {textOf(row, "name")})));
}

} // namespace quillmar
