// The agency's administration: staff, user accounts, branches, the activity
// log, seasonal prices, the agency's details and the reminder settings.
#include "admin.h"
#include "damages.h"

#include "auth.h"
#include "crypto.h"
#include "lists.h"
#include "server.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace quillmar::server {

namespace {

// Staff status values accepted by creation, edits and the list filter. A new employee with no
// status given gets "actif", while an edit that names a status must use one of these three.
const QStringList kStaffStatus{u"actif"_s, u"conge"_s, u"inactif"_s};
// The one role whose accounts changeableAccount lets this module edit, deactivate or delete.
// createAccount gives it to every account it makes, and the account list sorts these accounts
// first.
const QString kEmployeeRole = u"employe_agence"_s;

/// The record `id` of the agency in `table` (not deleted when the table has the
/// flag); 404 with `what` otherwise.
QJsonObject ownRow(Db& db, const QString& table, qint64 agencyId, qint64 id, const QString& what, bool softDeleted = false)
{
    // The deleted filter is added only on request, because branches and seasons have no deleted
    // column. The table name is spliced into the SQL text, so callers pass only fixed table names,
    // never request data.
    const auto row = db.row(u"SELECT * FROM %1 WHERE id = ?1 AND agency_id = ?2%2"_s.arg(
                                table, softDeleted ? u" AND deleted = 0"_s : QString()),
                            {id, agencyId});
    // A row of another agency and a row that does not exist give the same 404 and the same
    // message, so a caller cannot tell them apart.
    if (!row)
        notFound(what);
    return *row;
}

/// An UPDATE of the columns given, one "col = ?n" per entry.
void updateColumns(Db& db, const QString& table, qint64 id, const QList<std::pair<QString, Param>>& columns)
{
    // An edit that names no column writes nothing, so an UPDATE with an empty SET list is never
    // built.
    if (columns.isEmpty())
        return;
    QStringList sets;
    // The id is bound as ?1 and each value gets the next number. For example, [(name, "A"), (city,
    // "B")] gives params [id, "A", "B"] and "name = ?2, city = ?3".
    Params params{id};
    for (const auto& [column, value] : columns) {
        params.push_back(value);
        sets << u"%1 = ?%2"_s.arg(column).arg(params.size());
    }
    db.run(u"UPDATE %1 SET %2 WHERE id = ?1"_s.arg(table, sets.join(u", "_s)), params);
}

/// The body holds `key` (even empty): an edit names what it changes.
bool has(const Call& c, const QString& key)
{
    // Presence decides, not the value. {"phone": ""} sends an empty phone through field::text,
    // while a missing key leaves that column as it is.
    return c.body.contains(key);
}

// Creation answers 201 with the new id and a message.
Reply created(qint64 id, const QString& message)
{
    return jsonReply({{u"id"_s, id}, {u"message"_s, message}}, 201);
}

// Edits answer 200. The id and message are inserted last, so they replace keys of the same name in
// `extra`.
Reply done(qint64 id, const QString& message, QJsonObject extra = {})
{
    extra.insert(u"id"_s, id);
    extra.insert(u"message"_s, message);
    return jsonReply(extra);
}

// ---------------------------------------------------------------- staff

Reply createStaff(Call& c)
{
    const QString first = field::requiredText(c.arg(u"first_name"_s), u"first_name"_s, 100);
    const QString last = field::requiredText(c.arg(u"last_name"_s), u"last_name"_s, 100);
    // The hiring date is optional: when field::date yields nothing, the column is stored as NULL
    // rather than as an empty string.
    const auto hired = field::date(c.arg(u"date_embauche"_s), u"date_embauche"_s);
    // The client sends salaire_mensuel as an amount, and it is stored in salaire_c through
    // field::money. A missing salary becomes 0, which matches the column default.
    const qint64 id = c.db.insert(
        u"INSERT INTO staff(agency_id, first_name, last_name, phone, cin, poste, salaire_c, date_embauche, status, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"_s,
        {c.agencyId, first, last, field::text(c.arg(u"phone"_s), u"phone"_s, 40),
         field::text(c.arg(u"cin"_s), u"cin"_s, 40), field::text(c.arg(u"poste"_s), u"poste"_s, 100),
         field::money(c.arg(u"salaire_mensuel"_s), u"salaire_mensuel"_s).value_or(0),
         hired ? Param(hired->toString(Qt::ISODate)) : Param(nullptr),
         field::choice(c.arg(u"status"_s), u"status"_s, kStaffStatus, u"actif"_s), nowIso()});
    return created(id, u"Employé ajouté."_s);
}

Reply updateStaff(Call& c)
{
    const qint64 id = c.queryId();
    // The row is fetched only to check that the employee belongs to the agency and is not deleted,
    // so an edit on a soft-deleted employee gives 404.
    ownRow(c.db, u"staff"_s, c.agencyId, id, u"Employé introuvable."_s, true);
    QList<std::pair<QString, Param>> cols;
    // First and last names stay required: a present but blank name is rejected, whereas phone, cin
    // and poste can be emptied.
    for (const QString& key : {u"first_name"_s, u"last_name"_s})
        if (has(c, key))
            cols.append({key, field::requiredText(c.arg(key), key, 100)});
    for (const auto& [key, max] : {std::pair{u"phone"_s, 40}, {u"cin"_s, 40}, {u"poste"_s, 100}})
        if (has(c, key))
            cols.append({key, field::text(c.arg(key), key, max)});
    if (has(c, u"salaire_mensuel"_s))
        cols.append({u"salaire_c"_s, field::money(c.arg(u"salaire_mensuel"_s), u"salaire_mensuel"_s).value_or(0)});
    if (has(c, u"date_embauche"_s)) {
        const auto d = field::date(c.arg(u"date_embauche"_s), u"date_embauche"_s);
        cols.append({u"date_embauche"_s, d ? Param(d->toString(Qt::ISODate)) : Param(nullptr)});
    }
    if (has(c, u"status"_s))
        cols.append({u"status"_s, field::choice(c.arg(u"status"_s), u"status"_s, kStaffStatus)});
    updateColumns(c.db, u"staff"_s, id, cols);
    return done(id, u"Employé modifié."_s);
}

Reply deleteStaff(Call& c)
{
    const qint64 id = c.queryId();
    ownRow(c.db, u"staff"_s, c.agencyId, id, u"Employé introuvable."_s, true);
    // This is a soft delete. The row stays because salary_payments refers to staff ids, and the
    // staff list hides it through deleted = 0.
    c.db.run(u"UPDATE staff SET deleted = 1 WHERE id = ?1"_s, {id});
    return done(id, u"Employé supprimé."_s);
}

// ---------------------------------------------------------------- accounts

const int kMinPassword = 6;

// Checks run in this order: a missing, non-string or empty value is invalid; under kMinPassword
// characters gets its own error code, password_too_short; over 1024 is invalid. Lengths count
// UTF-16 code units.
QString checkedPassword(const Call& c)
{
    const QJsonValue v = c.arg(u"password"_s);
    if (!v.isString() || v.toString().isEmpty())
        invalid(u"password"_s, u"Saisissez un mot de passe."_s);
    const QString password = v.toString();
    if (password.size() < kMinPassword)
        fail(422, u"password_too_short"_s, u"Le mot de passe doit contenir au moins 6 caractères."_s,
             {{u"field"_s, u"password"_s}});
    if (password.size() > 1024)
        invalid(u"password"_s, u"Le mot de passe est trop long."_s);
    return password;
}

/// An employee account of the agency that the caller may change: not their
/// own, not an administrator's.
QJsonObject changeableAccount(const Call& c, qint64 id)
{
    // The lookup is scoped to the caller's agency, so a user of another agency gives 404 before
    // the self and role checks run.
    const auto user = c.db.row(u"SELECT id, email, role FROM users WHERE id = ?1 AND agency_id = ?2"_s, {id, c.agencyId});
    if (!user)
        notFound(u"Compte introuvable."_s);
    // Even an employee's own account is refused here, before the role is looked at.
    if (id == c.userId)
        fail(403, u"own_account"_s, u"Vous ne pouvez pas modifier votre propre compte ici."_s);
    if (user->value(u"role"_s).toString() != kEmployeeRole)
        fail(403, u"admin_account"_s, u"Les comptes administrateurs ne se modifient pas ici."_s);
    return *user;
}

/// Ends every session of the account (its tokens stop working at once).
void endSessions(Db& db, qint64 userId)
{
    // Both token tables are cleared, so neither a live access token nor a refresh token keeps the
    // account signed in.
    db.run(u"DELETE FROM access_tokens WHERE user_id = ?1"_s, {userId});
    db.run(u"DELETE FROM refresh_tokens WHERE user_id = ?1"_s, {userId});
}

Reply createAccount(Call& c)
{
    const QString first = field::requiredText(c.arg(u"first_name"_s), u"first_name"_s, 100);
    const QString last = field::requiredText(c.arg(u"last_name"_s), u"last_name"_s, 100);
    // The email is lowercased before the shape check and before createUser, so addresses that
    // differ only in case end up identical. The shape needs one @, no whitespace, and a dot after
    // the @.
    const QString email = field::requiredText(c.arg(u"email"_s), u"email"_s, 254).toLower();
    static const QRegularExpression shape(u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"_s);
    if (!shape.match(email).hasMatch())
        invalid(u"email"_s, u"Adresse e-mail invalide."_s);
    const QString password = checkedPassword(c);
    // createUser makes the account and the role is written right after. This is what lets
    // changeableAccount later accept the account as an employee one.
    const qint64 id = auth::createUser(c.db, c.agencyId, email, password, first, last);
    c.db.run(u"UPDATE users SET role = ?2 WHERE id = ?1"_s, {id, kEmployeeRole});
    return created(id, u"Compte créé."_s);
}

Reply patchAccount(Call& c)
{
    const qint64 id = c.queryId();
    const QString action = c.q(u"action"_s);
    // Any action other than toggle_active is rejected before the account is looked up. An empty
    // action means a password change.
    if (!action.isEmpty() && action != QLatin1String("toggle_active"))
        fail(400, u"invalid_parameter"_s, u"Le paramètre « action » est invalide."_s);
    changeableAccount(c, id);
    if (action == QLatin1String("toggle_active")) {
        // The current state is flipped. accountActive counts an account with no account_access row
        // as active, so the first toggle deactivates it. The upsert keeps one row per user.
        const bool active = !admin::accountActive(c.db, id);
        c.db.run(u"INSERT INTO account_access(user_id, is_active) VALUES (?1, ?2) "
                 "ON CONFLICT(user_id) DO UPDATE SET is_active = excluded.is_active"_s,
                 {id, active ? 1 : 0});
        // Only deactivation ends the sessions; reactivating leaves the token tables untouched.
        if (!active)
            endSessions(c.db, id);
        return done(id, active ? u"Compte activé."_s : u"Compte désactivé."_s, {{u"is_active"_s, active}});
    }
    const QString password = checkedPassword(c);
    c.db.run(u"UPDATE users SET password_hash = ?2 WHERE id = ?1"_s, {id, crypto::hashPassword(password)});
    // After a password change the account's existing sessions stop working, so it has to sign in
    // again with the new password.
    endSessions(c.db, id);
    return done(id, u"Mot de passe modifié."_s);
}

Reply deleteAccount(Call& c)
{
    const qint64 id = c.queryId();
    changeableAccount(c, id);
    // Tokens and the access row are removed before the user row, so nothing is left pointing at a
    // deleted user id.
    endSessions(c.db, id);
    c.db.run(u"DELETE FROM account_access WHERE user_id = ?1"_s, {id});
    c.db.run(u"DELETE FROM users WHERE id = ?1"_s, {id});
    return done(id, u"Compte supprimé."_s);
}

// ---------------------------------------------------------------- branches

Reply createBranch(Call& c)
{
    const qint64 id = c.db.insert(
        u"INSERT INTO branches(agency_id, name, city, address, phone, email, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"_s,
        {c.agencyId, field::requiredText(c.arg(u"name"_s), u"name"_s, 120), field::text(c.arg(u"city"_s), u"city"_s, 100),
         field::text(c.arg(u"address"_s), u"address"_s, 300), field::text(c.arg(u"phone"_s), u"phone"_s, 40),
         field::text(c.arg(u"email"_s), u"email"_s, 254), nowIso()});
    return created(id, u"Succursale ajoutée."_s);
}

Reply updateBranch(Call& c)
{
    const qint64 id = c.queryId();
    ownRow(c.db, u"branches"_s, c.agencyId, id, u"Succursale introuvable."_s);
    QList<std::pair<QString, Param>> cols;
    if (has(c, u"name"_s))
        cols.append({u"name"_s, field::requiredText(c.arg(u"name"_s), u"name"_s, 120)});
    for (const auto& [key, max] : {std::pair{u"city"_s, 100}, {u"address"_s, 300}, {u"phone"_s, 40}, {u"email"_s, 254}})
        if (has(c, key))
            cols.append({key, field::text(c.arg(key), key, max)});
    updateColumns(c.db, u"branches"_s, id, cols);
    return done(id, u"Succursale modifiée."_s);
}

Reply deleteBranch(Call& c)
{
    const qint64 id = c.queryId();
    ownRow(c.db, u"branches"_s, c.agencyId, id, u"Succursale introuvable."_s);
    // Branches are deleted outright, with no soft-delete flag.
    c.db.run(u"DELETE FROM branches WHERE id = ?1"_s, {id});
    return done(id, u"Succursale supprimée."_s);
}

// ---------------------------------------------------------------- activity

/// What an applied write did, in the log's words: (entity type, entity label).
std::pair<QString, QString> entityOf(const QString& path)
{
    // The first prefix that matches wins. "/agency/contract_" covers the other contract_ pages,
    // and contracts.php does not match it because of its "s".
    static const QList<std::tuple<QString, QString, QString>> table = {
        {u"/agency/contracts.php"_s, u"contrat"_s, u"Contrat"_s},
        {u"/agency/quick_contract.php"_s, u"contrat"_s, u"Contrat"_s},
        {u"/agency/contract_"_s, u"contrat"_s, u"Contrat"_s},
        {u"/agency/payments.php"_s, u"paiement"_s, u"Paiement"_s},
        {u"/agency/caisse.php"_s, u"caisse"_s, u"Mouvement de caisse"_s},
        {u"/agency/cars.php"_s, u"voiture"_s, u"Voiture"_s},
        {u"/agency/customers.php"_s, u"client"_s, u"Client"_s},
        {u"/agency/reservations.php"_s, u"reservation"_s, u"Réservation"_s},
        {u"/agency/staff.php"_s, u"employe"_s, u"Employé"_s},
        {u"/agency/agency_users.php"_s, u"compte"_s, u"Compte"_s},
        {u"/agency/branches.php"_s, u"succursale"_s, u"Succursale"_s},
        {u"/agency/salaries.php"_s, u"salaire"_s, u"Salaire"_s},
        {u"/agency/stock.php"_s, u"stock"_s, u"Article de stock"_s},
        {u"/agency/reviews.php"_s, u"avis"_s, u"Avis client"_s},
        {u"/agency/notifications.php"_s, u"notification"_s, u"Notification"_s},
        {u"/agency/seasonal_pricing.php"_s, u"saison"_s, u"Saison tarifaire"_s},
        {u"/agency/settings.php"_s, u"parametres"_s, u"Paramètres de l'agence"_s},
        {u"/agency/notification_settings.php"_s, u"rappels"_s, u"Alertes et rappels"_s},
    };
    for (const auto& [prefix, type, label] : table)
        if (path.startsWith(prefix))
            return {type, label};
    // Unlisted paths fall back to the file name without its extension: "/agency/foo_bar.php" gives
    // ("foo_bar", "foo_bar").
    const QString name = path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
    return {name, name};
}

/// One log row as the activity list shows it.
QJsonObject activityRow(const QJsonObject& op)
{
    const QString method = op.value(u"method"_s).toString();
    const QString target = op.value(u"path"_s).toString();
    const QString path = target.section(QLatin1Char('?'), 0, 0);
    // The action is read from the logged query string; the path without the query selects the
    // entity.
    const QString action = QUrlQuery(target.section(QLatin1Char('?'), 1)).queryItemValue(u"action"_s);
    const auto [entity, label] = entityOf(path);
    QString type = action;
    // Without an action the HTTP method decides: DELETE gives delete, POST gives create, and any
    // other method gives update.
    if (type.isEmpty())
        type = method == QLatin1String("DELETE") ? u"delete"_s : method == QLatin1String("POST") ? u"create"_s : u"update"_s;
    static const QHash<QString, QString> verbs = {
        {u"create"_s, u"ajout"_s},          {u"update"_s, u"modification"_s}, {u"delete"_s, u"suppression"_s},
        {u"toggle"_s, u"activation"_s},     {u"toggle_active"_s, u"activation"_s}, {u"movement"_s, u"mouvement"_s},
        {u"add_item"_s, u"ajout"_s},        {u"approve"_s, u"approbation"_s}, {u"reject"_s, u"refus"_s},
        {u"read"_s, u"lecture"_s},          {u"read_all"_s, u"lecture"_s},    {u"test"_s, u"test"_s},
    };
    // Types missing from the table are shown as they are, so a new action still produces a
    // readable line.
    const QString verb = verbs.value(type, type);
    // For example, POST /agency/cars.php?action=toggle with record_id 7 gives "Voiture —
    // activation n° 7" and action_type "toggle".
    QString description = label + u" — "_s + verb;
    const QString record = op.value(u"record_id"_s).toString();
    if (!record.isEmpty())
        description += u" n° "_s + record;
    // applied_at is parsed as ISO. When it cannot be read, created_at is empty; otherwise it is
    // shown in the server's local time as dd/MM/yyyy HH:mm.
    const QDateTime at = QDateTime::fromString(op.value(u"applied_at"_s).toString(), Qt::ISODate);
    QString user = op.value(u"user_name"_s).toString().trimmed();
    // The row id is the log's sequence number. A writer with no name, for example a missing user
    // after the LEFT JOIN, shows as "—".
    return {{u"id"_s, op.value(u"seq"_s)},
            {u"created_at"_s, at.isValid() ? at.toLocalTime().toString(u"dd/MM/yyyy HH:mm"_s) : QString()},
            {u"user_name"_s, user.isEmpty() ? u"—"_s : user},
            {u"description"_s, description},
            {u"action_type"_s, type},
            {u"entity_type"_s, entity}};
}

Reply activity(Call& c)
{
    static const QRegularExpression digits(u"^[0-9]{1,6}$"_s);
    const QString raw = c.q(u"limit"_s);
    qint64 limit = 200;
    if (!raw.isEmpty()) {
        // The limit allows at most six digits and must be at least 1: "0" and "1234567" fail,
        // "5000" is capped to 1000, and no limit gives 200.
        if (!digits.match(raw).hasMatch() || raw.toLongLong() < 1)
            fail(400, u"invalid_parameter"_s, u"Le paramètre « limit » est invalide."_s);
        limit = std::min<qint64>(raw.toLongLong(), 1000);
    }
    // The newest `limit` applied writes, paged like any list: the total is capped too.
    const ListSpec spec{
        .select = u"SELECT o.seq, o.method, o.path, o.record_id, o.applied_at, "
                  "TRIM(COALESCE(u.first_name, '') || ' ' || COALESCE(u.last_name, '')) AS user_name "
                  "FROM op_log o LEFT JOIN users u ON u.id = o.user_id WHERE o.agency_id = ?1"_s,
        .orderBy = u"o.seq DESC"_s,
        .filter =
            [limit](const Call&, QString& where, Params& p) {
                // The OFFSET picks the limit-th newest seq of the agency: with limit 200 it is
                // OFFSET 199. When the agency has fewer rows, the subquery is empty and COALESCE
                // gives 0, which keeps them all. The placeholder number is the position of the
                // value just pushed.
                p.push_back(limit);
                where += u" AND o.seq >= COALESCE((SELECT seq FROM op_log WHERE agency_id = ?1 "
                         "ORDER BY seq DESC LIMIT 1 OFFSET ?%1 - 1), 0)"_s.arg(p.size());
            },
    };
    Reply reply = listReply(c, spec);
    // The list reply is parsed again so only its data rows are reshaped by activityRow. Its other
    // top-level keys are passed back untouched.
    QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
    QJsonArray rows;
    for (const QJsonValue v : answer.value(u"data"_s).toArray())
        rows.append(activityRow(v.toObject()));
    answer.insert(u"data"_s, rows);
    return jsonReply(answer);
}

// ---------------------------------------------------------------- seasons

Reply createSeason(Call& c)
{
    const QString name = field::requiredText(c.arg(u"name"_s), u"name"_s, 100);
    const QDate start = field::requiredDate(c.arg(u"start_date"_s), u"start_date"_s);
    const QDate end = field::requiredDate(c.arg(u"end_date"_s), u"end_date"_s);
    // An end equal to the start is accepted, which makes a one-day season.
    if (end < start)
        invalid(u"end_date"_s, u"La fin de la saison précède son début."_s);
    const QString type = field::choice(c.arg(u"adjustment_type"_s), u"adjustment_type"_s, {u"percentage"_s, u"fixed"_s});
    if (c.arg(u"adjustment_value"_s).isUndefined() || c.arg(u"adjustment_value"_s).isNull())
        invalid(u"adjustment_value"_s, u"Le champ « adjustment_value » est obligatoire."_s);
    // A reduction never takes a price below nothing: at most -100 %.
    const qint64 value = type == QLatin1String("percentage")
        ? admin::signedHundredths(c.arg(u"adjustment_value"_s), u"adjustment_value"_s, -10000, 100000)
        : admin::signedHundredths(c.arg(u"adjustment_value"_s), u"adjustment_value"_s, -10000000, 10000000);
    // The adjustment is stored in hundredths, like money: 12.5 (percent or amount) becomes 1250.
    // Percentages range from -100 % to 1000 %. A new season always starts active.
    const qint64 id = c.db.insert(
        u"INSERT INTO seasons(agency_id, name, start_date, end_date, adjustment_type, value_c, is_active, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?7)"_s,
        {c.agencyId, name, start.toString(Qt::ISODate), end.toString(Qt::ISODate), type, value, nowIso()});
    return created(id, u"Saison ajoutée."_s);
}

Reply seasonAction(Call& c)
{
    const QString action = c.q(u"action"_s);
    // POST without an action creates a season; the only other accepted action is toggle, which
    // needs an id.
    if (action.isEmpty())
        return createSeason(c);
    if (action != QLatin1String("toggle"))
        fail(400, u"invalid_parameter"_s, u"Le paramètre « action » est invalide."_s);
    const qint64 id = c.queryId();
    const QJsonObject row = ownRow(c.db, u"seasons"_s, c.agencyId, id, u"Saison introuvable."_s);
    // The stored flag is flipped: a season at is_active 0 becomes active, and any other value
    // becomes inactive.
    const bool active = row.value(u"is_active"_s).toInteger() == 0;
    c.db.run(u"UPDATE seasons SET is_active = ?2 WHERE id = ?1"_s, {id, active ? 1 : 0});
    return done(id, active ? u"Saison activée."_s : u"Saison désactivée."_s, {{u"is_active"_s, active}});
}

Reply deleteSeason(Call& c)
{
    const qint64 id = c.queryId();
    ownRow(c.db, u"seasons"_s, c.agencyId, id, u"Saison introuvable."_s);
    c.db.run(u"DELETE FROM seasons WHERE id = ?1"_s, {id});
    return done(id, u"Saison supprimée."_s);
}

// ---------------------------------------------------------------- agency details

/// The details kept beside the agency's own row, in display order (the first
/// five live in the agency's row).
const QStringList kAgencyColumns{u"name"_s, u"phone"_s, u"email"_s, u"address"_s, u"city"_s};
// These details are kept as text rows in agency_settings, not as columns of agencies, and are
// answered only when non-empty.
const QStringList kDetailKeys{u"whatsapp"_s,  u"postal_code"_s, u"ice_number"_s, u"rc_number"_s,
                              u"if_number"_s, u"patente"_s,     u"cnss_number"_s, u"bank_name"_s,
                              u"rib"_s};
// Fees are kept as a string of hundredths and turned back through dh when read.
const QStringList kFeeKeys{u"airport_delivery_fee"_s, u"baby_seat_fee"_s};

// A missing row gives an empty string, so callers treat an empty value as unset.
QString setting(Db& db, const QString& table, qint64 agencyId, const QString& key)
{
    const auto row = db.row(u"SELECT value FROM %1 WHERE agency_id = ?1 AND key = ?2"_s.arg(table), {agencyId, key});
    return row ? row->value(u"value"_s).toString() : QString();
}

// The upsert keeps one row per (agency, key): writing again replaces the value.
void putSetting(Db& db, const QString& table, qint64 agencyId, const QString& key, const Param& value)
{
    db.run(u"INSERT INTO %1(agency_id, key, value) VALUES (?1, ?2, ?3) "
           "ON CONFLICT(agency_id, key) DO UPDATE SET value = excluded.value"_s.arg(table),
           {agencyId, key, value});
}

Reply agencySettings(Call& c)
{
    // If the agency row is missing, the answer starts from an empty object instead of failing.
    QJsonObject data = c.db.row(u"SELECT name, phone, email, address, city FROM agencies WHERE id = ?1"_s, {c.agencyId})
                           .value_or(QJsonObject{});
    for (const QString& key : kDetailKeys)
        if (const QString v = setting(c.db, u"agency_settings"_s, c.agencyId, key); !v.isEmpty())
            data.insert(key, v);
    for (const QString& key : kFeeKeys)
        if (const QString v = setting(c.db, u"agency_settings"_s, c.agencyId, key); !v.isEmpty())
            data.insert(key, dh(v.toLongLong()));
    // general_conditions is always in the answer, even when empty, unlike the other detail keys.
    data.insert(u"general_conditions"_s, setting(c.db, u"agency_settings"_s, c.agencyId, u"general_conditions"_s));
    if (const QString v = setting(c.db, u"agency_settings"_s, c.agencyId, u"damage_prices"_s); !v.isEmpty())
        data.insert(u"damage_prices"_s, QJsonDocument::fromJson(v.toUtf8()).object());
    return jsonReply({{u"data"_s, data}});
}

Reply updateAgencySettings(Call& c)
{
    QList<std::pair<QString, Param>> cols;
    if (has(c, u"name"_s))
        cols.append({u"name"_s, field::requiredText(c.arg(u"name"_s), u"name"_s, 150)});
    // mid(1) skips name, which is handled above with its own required check and a 150-character
    // limit. The other four columns allow up to 300 characters and may be blank.
    for (const QString& key : kAgencyColumns.mid(1))
        if (has(c, key))
            cols.append({key, field::text(c.arg(key), key, 300)});
    updateColumns(c.db, u"agencies"_s, c.agencyId, cols);
    for (const QString& key : kDetailKeys)
        if (has(c, key))
            putSetting(c.db, u"agency_settings"_s, c.agencyId, key, field::text(c.arg(key), key, 120));
    for (const QString& key : kFeeKeys)
        if (has(c, key)) {
            const auto cents = field::money(c.arg(key), key);
            // Clearing a fee stores NULL, which reads back empty, so the key then disappears from
            // agencySettings.
            putSetting(c.db, u"agency_settings"_s, c.agencyId, key, cents ? Param(QString::number(*cents)) : Param(nullptr));
        }
    if (has(c, u"general_conditions"_s))
        putSetting(c.db, u"agency_settings"_s, c.agencyId, u"general_conditions"_s,
                   field::text(c.arg(u"general_conditions"_s), u"general_conditions"_s, 20000, field::Lines::Many));
    if (has(c, u"damage_prices"_s))
        putSetting(c.db, u"agency_settings"_s, c.agencyId, u"damage_prices"_s,
                   QString::fromUtf8(
                       QJsonDocument(readDamagePrices(c.arg(u"damage_prices"_s))).toJson(QJsonDocument::Compact)));
    // The id in the answer is the agency's own id, because the settings belong to the agency
    // itself.
    return done(c.agencyId, u"Paramètres enregistrés."_s);
}

// ---------------------------------------------------------------- reminder settings

const QStringList kSwitches{u"papers_reminder_enabled"_s, u"vidange_reminder_enabled"_s,
                            u"reservation_reminder_enabled"_s, u"whatsapp_enabled"_s,
                            u"telegram_enabled"_s, u"browser_enabled"_s};
// Reminder lead times, in days, between 0 and 365.
const QStringList kDayKeys{u"papers_reminder_days"_s, u"vidange_reminder_days"_s, u"reservation_reminder_days"_s};
// Channel targets that are stored and returned as plain text.
const QStringList kChannelTexts{u"whatsapp_phone"_s, u"telegram_chat_id"_s};
/// Access keys of the messaging services: written, never answered.
const QStringList kSecrets{u"whatsapp_api_key"_s, u"telegram_bot_token"_s};

bool switchValue(const QJsonValue& v, const QString& name)
{
    if (v.isBool())
        return v.toBool();
    // A JSON number goes through QString::number, so 1 gives "1" (true) and 0 gives "0" (false),
    // while 2 gives "2" and is rejected. Strings are trimmed first, so " true " is accepted.
    const QString t = v.isDouble() ? QString::number(v.toDouble()) : v.toString().trimmed();
    if (t == QLatin1String("1") || t == QLatin1String("true"))
        return true;
    if (t == QLatin1String("0") || t == QLatin1String("false"))
        return false;
    invalid(name);
}

Reply notifySettings(Call& c)
{
    QJsonObject data;
    const auto read = [&](const QString& key) { return setting(c.db, u"notify_settings"_s, c.agencyId, key); };
    for (const QString& key : kSwitches)
        data.insert(key, read(key) == QLatin1String("1"));
    for (const QString& key : kDayKeys)
        if (const QString v = read(key); !v.isEmpty())
            data.insert(key, v.toLongLong());
    for (const QString& key : kChannelTexts)
        if (const QString v = read(key); !v.isEmpty())
            data.insert(key, v);
    for (const QString& key : kSecrets)
        data.insert(key + u"_set"_s, !read(key).isEmpty());
    return jsonReply({{u"data"_s, data}});
}

Reply updateNotifySettings(Call& c)
{
    for (const QString& key : kSwitches)
        if (has(c, key))
            putSetting(c.db, u"notify_settings"_s, c.agencyId, key,
                       switchValue(c.arg(key), key) ? u"1"_s : u"0"_s);
    for (const QString& key : kDayKeys)
        if (has(c, key)) {
            // An empty day value stores NULL, which clears the setting; any other value must fall
            // in 0 to 365.
            const auto days = field::integer(c.arg(key), key, 0, 365);
            putSetting(c.db, u"notify_settings"_s, c.agencyId, key, days ? Param(QString::number(*days)) : Param(nullptr));
        }
    for (const QString& key : kChannelTexts)
        if (has(c, key))
            putSetting(c.db, u"notify_settings"_s, c.agencyId, key, field::text(c.arg(key), key, 100));
    // A secret is replaced only by a new one: an empty or missing value keeps it.
    for (const QString& key : kSecrets)
        if (const auto v = field::text(c.arg(key), key, 500))
            putSetting(c.db, u"notify_settings"_s, c.agencyId, key, *v);
    return done(c.agencyId, u"Alertes et rappels enregistrés."_s);
}

/// A test message: never sent anywhere; the answer is the one the control set.
Reply testChannel(Call& c)
{
    if (c.q(u"action"_s) != QLatin1String("test"))
        fail(400, u"invalid_parameter"_s, u"Le paramètre « action » est invalide."_s);
    const QString channel = field::choice(c.arg(u"channel"_s), u"channel"_s, {u"whatsapp"_s, u"telegram"_s});
    const auto read = [&](const QString& key) { return setting(c.db, u"notify_settings"_s, c.agencyId, key); };
    const bool whatsapp = channel == QLatin1String("whatsapp");
    // Checks run in this order: the channel is enabled, both of its fields are filled, then the
    // stored outcome. Each failure has its own error code.
    if (read(channel + u"_enabled"_s) != QLatin1String("1"))
        fail(422, u"channel_disabled"_s,
             whatsapp ? u"WhatsApp est désactivé : activez-le et enregistrez d'abord."_s
                      : u"Telegram est désactivé : activez-le et enregistrez d'abord."_s);
    const bool configured = whatsapp ? !read(u"whatsapp_phone"_s).isEmpty() && !read(u"whatsapp_api_key"_s).isEmpty()
                                     : !read(u"telegram_chat_id"_s).isEmpty() && !read(u"telegram_bot_token"_s).isEmpty();
    if (!configured)
        fail(422, u"channel_not_configured"_s,
             whatsapp ? u"Renseignez le numéro et la clé API WhatsApp, puis enregistrez."_s
                      : u"Renseignez le chat ID et le jeton du bot Telegram, puis enregistrez."_s);
    // The outcome is the single row with id 1, shared by every agency. When no row exists, the
    // test counts as a success.
    const auto outcome = c.db.row(u"SELECT ok, message FROM notify_test_outcome WHERE id = 1"_s);
    if (outcome && outcome->value(u"ok"_s).toInteger() == 0)
        fail(502, u"send_failed"_s, outcome->value(u"message"_s).toString());
    // Only a successful test is recorded in notify_tests, with the agency, the channel and the
    // time.
    c.db.run(u"INSERT INTO notify_tests(agency_id, channel, at) VALUES (?1, ?2, ?3)"_s, {c.agencyId, channel, nowIso()});
    return jsonReply({{u"message"_s, u"Message de test envoyé."_s}});
}

Reply setTestOutcome(Call& c)
{
    // A missing ok counts as true. Otherwise the same parsing as the reminder switches applies, so
    // "0" or false makes later tests fail with the message.
    const bool ok = switchValue(c.arg(u"ok"_s).isUndefined() ? QJsonValue(true) : c.arg(u"ok"_s), u"ok"_s);
    const QString message =
        field::text(c.arg(u"message"_s), u"message"_s).value_or(u"Le service de messagerie a refusé le message."_s);
    // The outcome is always written to row 1, so each call replaces the previous outcome for all
    // agencies.
    c.db.run(u"INSERT INTO notify_test_outcome(id, ok, message) VALUES (1, ?1, ?2) "
             "ON CONFLICT(id) DO UPDATE SET ok = excluded.ok, message = excluded.message"_s,
             {ok ? 1 : 0, message});
    return jsonReply({{u"ok"_s, true}});
}

} // namespace

namespace admin {

bool accountActive(Db& db, qint64 userId)
{
    // An account with no account_access row counts as active; only a stored 0 makes it inactive.
    return db.integer(u"SELECT is_active FROM account_access WHERE user_id = ?1"_s, {userId}).value_or(1) != 0;
}

qint64 signedHundredths(const QJsonValue& v, const QString& name, qint64 minimum, qint64 maximum)
{
    QJsonValue magnitude = v;
    bool negative = false;
    // The sign is removed before field::money parses the magnitude. For example, "-12.50" is
    // trimmed, "12.50" gives 1250, and the result is -1250.
    if (v.isDouble() && v.toDouble() < 0) {
        negative = true;
        magnitude = QJsonValue(-v.toDouble());
    } else if (v.isString() && v.toString().trimmed().startsWith(QLatin1Char('-'))) {
        negative = true;
        magnitude = QJsonValue(v.toString().trimmed().mid(1));
    }
    const auto hundredths = field::money(magnitude, name);
    // A value that cannot be read, or is missing, is reported as a required field.
    if (!hundredths)
        invalid(name, u"Le champ « %1 » est obligatoire."_s.arg(name));
    const qint64 value = negative ? -*hundredths : *hundredths;
    // The bounds are inclusive and in hundredths: createSeason's -10000 allows exactly -100 %.
    if (value < minimum || value > maximum)
        invalid(name, u"La valeur de « %1 » est hors des limites."_s.arg(name));
    return value;
}

} // namespace admin

void applyAdminSchema(Db& db)
{
    // Every table is created with IF NOT EXISTS, so running the script again leaves existing
    // tables and their rows as they are.
    db.exec(uR"SQL(
CREATE TABLE IF NOT EXISTS staff(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, first_name TEXT NOT NULL, last_name TEXT NOT NULL,
  phone TEXT, cin TEXT, poste TEXT, salaire_c INTEGER NOT NULL DEFAULT 0, date_embauche TEXT,
  status TEXT NOT NULL DEFAULT 'actif', deleted INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS account_access(user_id INTEGER PRIMARY KEY, is_active INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS branches(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, name TEXT NOT NULL, city TEXT, address TEXT, phone TEXT,
  email TEXT, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS seasons(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, name TEXT NOT NULL, start_date TEXT NOT NULL,
  end_date TEXT NOT NULL, adjustment_type TEXT NOT NULL, value_c INTEGER NOT NULL, is_active INTEGER NOT NULL,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS agency_settings(
  agency_id INTEGER NOT NULL, key TEXT NOT NULL, value TEXT, PRIMARY KEY(agency_id, key));
CREATE TABLE IF NOT EXISTS notify_settings(
  agency_id INTEGER NOT NULL, key TEXT NOT NULL, value TEXT, PRIMARY KEY(agency_id, key));
CREATE TABLE IF NOT EXISTS notify_test_outcome(id INTEGER PRIMARY KEY, ok INTEGER NOT NULL, message TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS notify_tests(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, channel TEXT NOT NULL, at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS salary_payments(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, staff_id INTEGER NOT NULL REFERENCES staff(id),
  montant_c INTEGER NOT NULL, mode_paiement TEXT NOT NULL, date_mouvement TEXT NOT NULL, cash_id INTEGER NOT NULL,
  created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS stock_items(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, name TEXT NOT NULL, category TEXT NOT NULL,
  quantity INTEGER NOT NULL DEFAULT 0, min_quantity INTEGER NOT NULL DEFAULT 0, unit_price_c INTEGER NOT NULL DEFAULT 0,
  notes TEXT, deleted INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS stock_movements(
  id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL REFERENCES stock_items(id), type TEXT NOT NULL,
  quantity INTEGER NOT NULL, reason TEXT, created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS reviews(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, customer_name TEXT NOT NULL, car TEXT, rating INTEGER,
  comment TEXT, status TEXT NOT NULL DEFAULT 'pending', created_at TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS notifications(
  id INTEGER PRIMARY KEY, agency_id INTEGER NOT NULL, title TEXT NOT NULL, message TEXT, is_read INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL);
)SQL"_s);
    // Who applied each write, for the activity log (older files lack the column).
    if (!db.integer(u"SELECT COUNT(*) FROM pragma_table_info('op_log') WHERE name = 'user_id'"_s).value_or(0))
        db.exec(u"ALTER TABLE op_log ADD COLUMN user_id INTEGER"_s);
}

void addAdminRoutes(Router& r)
{
    // Salaries are stored in hundredths and listed as amounts: salaire_c 450000 shows as 4500.0.
    addList(r, u"/agency/staff.php"_s,
            ListSpec{
                .select = u"SELECT id, first_name, last_name, phone, cin, poste, salaire_c / 100.0 AS salaire_mensuel, "
                          "date_embauche, status, created_at FROM staff WHERE agency_id = ?1 AND deleted = 0"_s,
                .orderBy = u"last_name, first_name, id"_s,
                .filter =
                    [](const Call& c, QString& where, Params& p) {
                        // An optional status filter that must name one of the staff statuses.
                        filterEquals(c, where, p, u"status"_s, u"status"_s, kStaffStatus);
                    },
            });
    r.post(u"/agency/staff.php"_s, createStaff);
    r.patch(u"/agency/staff.php"_s, updateStaff);
    r.del(u"/agency/staff.php"_s, deleteStaff);

    // The select marks the caller's own row by comparing u.id with ?4, and the filter supplies the
    // caller's id. In the sort, employees (role <> 'employe_agence' is 0) come before other roles.
    addList(r, u"/agency/agency_users.php"_s,
            ListSpec{
                .select = u"SELECT u.id, u.first_name, u.last_name, u.email, u.role, "
                          "(SELECT REPLACE(SUBSTR(MAX(s.at), 1, 19), 'T', ' ') FROM sign_ins s WHERE s.user_id = u.id) "
                          "AS last_login, COALESCE(a.is_active, 1) AS is_active, u.id = ?4 AS is_self "
                          "FROM users u LEFT JOIN account_access a ON a.user_id = u.id WHERE u.agency_id = ?1"_s,
                .orderBy = u"u.role <> 'employe_agence', u.last_name, u.first_name, u.id"_s,
                .bools = {u"is_active"_s, u"is_self"_s},
                .filter = [](const Call& c, QString&, Params& p) { p.push_back(c.userId); },
            });
    r.post(u"/agency/agency_users.php"_s, createAccount);
    r.patch(u"/agency/agency_users.php"_s, patchAccount);
    r.del(u"/agency/agency_users.php"_s, deleteAccount);

    addList(r, u"/agency/branches.php"_s,
            ListSpec{
                .select = u"SELECT id, name, city, address, phone, email FROM branches WHERE agency_id = ?1"_s,
                .orderBy = u"name, id"_s,
            });
    r.post(u"/agency/branches.php"_s, createBranch);
    r.patch(u"/agency/branches.php"_s, updateBranch);
    r.del(u"/agency/branches.php"_s, deleteBranch);

    // The activity log has its own handler, because its rows are reshaped after the generic list
    // query.
    r.get(u"/agency/activity_logs.php"_s, activity);

    addList(r, u"/agency/seasonal_pricing.php"_s,
            ListSpec{
                .select = u"SELECT id, name, start_date, end_date, adjustment_type, value_c / 100.0 AS adjustment_value, "
                          "is_active FROM seasons WHERE agency_id = ?1"_s,
                .orderBy = u"start_date, id"_s,
                .bools = {u"is_active"_s},
            });
    // POST covers both creating a season and toggling it, chosen by the action parameter; there is
    // no PATCH route for seasons.
    r.post(u"/agency/seasonal_pricing.php"_s, seasonAction);
    r.del(u"/agency/seasonal_pricing.php"_s, deleteSeason);

    r.get(u"/agency/settings.php"_s, agencySettings);
    r.patch(u"/agency/settings.php"_s, updateAgencySettings);

    r.get(u"/agency/notification_settings.php"_s, notifySettings);
    r.patch(u"/agency/notification_settings.php"_s, updateNotifySettings);
    // A POST on the reminder settings is the channel test, not a save: saving goes through PATCH.
    r.post(u"/agency/notification_settings.php"_s, testChannel);
}

void addAdminControlRoutes(Router& r)
{
    // This sets the single outcome that testChannel answers with, for every agency. It is
    // registered with public access.
    r.add("POST", u"/control/notify_test"_s, setTestOutcome, Router::Access::Public);
}

} // namespace quillmar::server
