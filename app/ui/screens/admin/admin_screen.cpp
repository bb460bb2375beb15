/*
 * Builds the agency administrator's page and the list tabs behind it. Each list tab hands ListTab
 * a DataListConfig from a factory. The factory fills in the server path, search text, empty state
 * and columns, and for editable lists also how queued operations are merged into the rows and a
 * toolbar button. Row menus come from the view's own menuActions, reached through the actions
 * column. Every menu and button callback holds the view in a QPointer and does nothing once it is
 * gone, and writes go through runWrite or the admin action coroutines, started by launch.
 */
#include "ui/screens/admin/admin_screen.h"

#include <QPointer>

#include "core/values.h"
#include "i18n.h"
#include "ui/launch.h"
#include "ui/queued_write.h"
#include "ui/screens/admin/admin_actions.h"
#include "ui/screens/admin/admin_rows.h"
#include "ui/screens/admin/settings_views.h"
#include "ui/screens/list/data_list.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

QString joined(const QJsonObject& row, std::initializer_list<const char*> keys)
{
    // Missing keys give empty pieces, so the joined text can carry stray spaces; names trims only
    // the ends.
    QStringList parts;
    for (const char* key : keys)
        parts << textOf(row, key);
    return parts.join(QLatin1Char(' '));
}

QString names(const QJsonObject& row)
{
    return joined(row, {"first_name", "last_name"}).trimmed();
}

/// Runs a queued write on `row` from a menu entry, while the view exists.
std::function<void()> runOn(QWidget* view, const WriteOp& op, const QJsonObject& row)
{
    // The closure copies the row but keeps only a reference to op, so the WriteOp must outlive
    // every menu entry built from it; the guard turns a click after the view's deletion into
    // nothing.
    QPointer<QWidget> guard(view);
    return [guard, &op, row] {
        if (guard)
            launch(guard, runWrite(guard, op, row));
    };
}

// Same as runOn for the deletion coroutines: action is called with the guarded view and the copied
// row, and its task is handed to launch.
template <typename Action>
std::function<void()> taskOn(QWidget* view, Action action, const QJsonObject& row)
{
    QPointer<QWidget> guard(view);
    return [guard, action, row] {
        if (guard)
            launch(guard, action(guard, row));
    };
}

/// "Actif"/"Désactivé" or "Active"/"Désactivée" as a pill; "En attente d'envoi" while a toggle waits.
ListCell activePill(const QJsonObject& row, const QString& on, const QString& off)
{
    // The queued mark wins over the flag, so a row marked by mergePending shows the waiting pill
    // rather than its stored state.
    if (isQueued(row))
        return pillCell(u"En attente d'envoi"_s, Tone::warning, u"clock"_s);
    return flagOn(row.value(u"is_active"_s)) ? pillCell(on, Tone::success) : pillCell(off, Tone::neutral);
}

} // namespace

QString roleLabel(const QJsonObject& account)
{
    // Every role other than "employe_agence", including a missing one, shows as administrator.
    return textOf(account, "role") == QLatin1String("employe_agence") ? u"Employé"_s : u"Administrateur"_s;
}

bool accountHasActions(const QJsonObject& account)
{
    // is_self counts only when it is the JSON value true; unlike flagOn, a number 1 does not.
    return textOf(account, "role") == QLatin1String("employe_agence") && account.value(u"is_self"_s) != QJsonValue(true);
}

QString datePart(const QString& dateTime)
{
    // Keeps the text before the first space; an empty or short text has fewer than ten characters
    // and shows "—" instead of going to frDate.
    const QString date = dateTime.section(QLatin1Char(' '), 0, 0);
    return date.size() < 10 ? u"—"_s : frDate(date);
}

// ---------------------------------------------------------------- frame

AdminScreen::AdminScreen(Services& services, QWidget* parent)
    : TabbedPage(services,
                 {u"Équipe"_s, u"Comptes"_s, u"Succursales"_s, u"Saisons"_s, u"Paramètres"_s, u"Activité"_s, u"Rappels"_s},
                 {
                     [](Services& s, QWidget* p) -> QWidget* { return new StaffView(s, p); },
                     [](Services& s, QWidget* p) -> QWidget* { return new AccountsView(s, p); },
                     [](Services& s, QWidget* p) -> QWidget* { return new BranchesView(s, p); },
                     [](Services& s, QWidget* p) -> QWidget* { return new SeasonsView(s, p); },
                     [](Services& s, QWidget* p) -> QWidget* { return new SettingsView(s, p); },
                     [](Services& s, QWidget* p) -> QWidget* { return new ActivityView(s, p); },
                     [](Services& s, QWidget* p) -> QWidget* { return new NotifySettingsView(s, p); },
                 },
                 parent)
{
    // The factories follow the titles one for one; each receives the shared services and its
    // parent.
    setObjectName(u"adminScreen"_s);
    setViewMargins({24, 8, 24, 24}); // the GPS views' margins
}

// ---------------------------------------------------------------- staff

namespace {

// The view is only captured by closures here, which call into it when a cell's menu or the toolbar
// button is used.
DataListConfig staffConfig(StaffView* view)
{
    DataListConfig c;
    c.id = u"staff"_s;
    c.path = u"/agency/staff.php"_s;
    c.searchText = [](const QJsonObject& row) { return joined(row, {"first_name", "last_name", "poste", "phone"}); };
    c.emptyText = u"Aucun employé"_s;
    c.emptyIcon = u"badge-check"_s;
    c.countNoun = u"employés"_s;
    c.pendingRows = pendingStaffRows;
    // A deletion on its way leaves nothing to click twice; a queued edit shows
    // its values, from which a second edit starts.
    c.mergePending = [](const QList<QJsonObject>& rows, const QList<OutboxItem>& items) {
        // Edits are laid over the rows first, and rows with a queued deletion are marked
        // afterwards, so one row can be both updated and marked.
        return markQueued(withQueuedEdits(rows, items, u"staff.update"_s), queuedRecordIds(items, {u"staff.delete"_s}));
    };
    c.actions = [view](QWidget* parent) {
        // An empty row object, so the new-staff form starts from no values.
        return toolbarButton(parent, u"newStaffButton"_s, u"Nouvel employé"_s, u"plus"_s,
                             runOn(view, newStaffOp(), {}));
    };
    c.columns = {
        strongCol(u"Employé"_s, 4, names, "poste"),
        textCol(u"Téléphone"_s, 2, "phone"),
        moneyCol(u"Salaire mensuel"_s, 2, "salaire_mensuel"),
        {u"Statut"_s, 2,
         [](const QJsonObject& row) {
             const QString status = textOf(row, "status");
             // Known statuses map to French labels; any other text is shown as it stands, and only
             // "actif" is green.
             const QString label = status == QLatin1String("actif")    ? u"Actif"_s
                 : status == QLatin1String("conge")                    ? u"En congé"_s
                 : status == QLatin1String("inactif")                  ? u"Inactif"_s
                                                                       : status;
             return pillCell(label, status == QLatin1String("actif") ? Tone::success : Tone::neutral);
         }},
        {QString(), 1, [view](const QJsonObject& row) { return actionsCell(row, [view, row] { return view->menuActions(row); }); }},
    };
    return c;
}

} // namespace

StaffView::StaffView(Services& services, QWidget* parent) : ListTab(staffConfig(this), services, parent) {}

QList<MenuAction> StaffView::menuActions(const QJsonObject& row)
{
    // Edit runs the editStaffOp form on this row; delete starts the deleteStaff coroutine on the
    // same copy.
    return {{u"Modifier"_s, u"pencil"_s, runOn(this, editStaffOp(), row)},
            {u"Supprimer"_s, u"trash-2"_s, taskOn(this, deleteStaff, row), true}};
}

// ---------------------------------------------------------------- accounts

namespace {

DataListConfig accountsConfig(AccountsView* view)
{
    DataListConfig c;
    c.id = u"accounts"_s;
    c.path = u"/agency/agency_users.php"_s;
    c.searchText = [](const QJsonObject& row) { return joined(row, {"first_name", "last_name", "email"}); };
    c.emptyText = u"Aucun compte"_s;
    c.emptyIcon = u"user-cog"_s;
    c.countNoun = u"comptes"_s;
    c.mergePending = [](const QList<QJsonObject>& rows, const QList<OutboxItem>& items) {
        // Accounts have no edit operation to overlay; only rows with a queued toggle or deletion
        // are marked.
        return markQueued(rows, queuedRecordIds(items, {u"account.toggle"_s, u"account.delete"_s}));
    };
    c.actions = [view](QWidget* parent) {
        return toolbarButton(parent, u"newAccountButton"_s, u"Nouveau compte"_s, u"plus"_s,
                             runOn(view, newAccountOp(), {}));
    };
    c.columns = {
        strongCol(u"Nom"_s, 3, names, "email"),
        textCol(u"Rôle"_s, 2, [](const QJsonObject& row) { return roleLabel(row); }),
        textCol(u"Dernière connexion"_s, 2, [](const QJsonObject& row) { return datePart(textOf(row, "last_login")); }),
        {u"Statut"_s, 2, [](const QJsonObject& row) { return activePill(row, u"Actif"_s, u"Désactivé"_s); }},
        {QString(), 1,
         [view](const QJsonObject& row) {
             // This is the same test menuActions makes, so rows without actions get an empty cell
             // and no menu at all.
             if (!accountHasActions(row))
                 return ListCell();
             return actionsCell(row, [view, row] { return view->menuActions(row); });
         }},
    };
    return c;
}

} // namespace

AccountsView::AccountsView(Services& services, QWidget* parent) : ListTab(accountsConfig(this), services, parent) {}

QList<MenuAction> AccountsView::menuActions(const QJsonObject& row)
{
    if (!accountHasActions(row))
        return {};
    QPointer<QWidget> guard(this);
    // The entry's label follows the row's current flag: an active row offers "Désactiver", and an
    // inactive or flagless one offers "Activer".
    const bool active = flagOn(row.value(u"is_active"_s));
    return {{active ? u"Désactiver"_s : u"Activer"_s, u"power"_s,
             [guard, row] {
                 // toggleAccount queues at once without a question, and only while the view still
                 // exists.
                 if (guard)
                     guarded(guard, [&] { toggleAccount(guard, row); });
             }},
            {u"Nouveau mot de passe"_s, u"key-round"_s, runOn(this, accountPasswordOp(), row)},
            {u"Supprimer"_s, u"trash-2"_s, taskOn(this, deleteAccount, row), true}};
}

// ---------------------------------------------------------------- branches

namespace {

DataListConfig branchesConfig(BranchesView* view)
{
    DataListConfig c;
    c.id = u"branches"_s;
    c.path = u"/agency/branches.php"_s;
    c.searchText = [](const QJsonObject& row) { return joined(row, {"name", "city", "address"}); };
    c.emptyText = u"Aucune succursale"_s;
    c.emptyIcon = u"store"_s;
    c.countNoun = u"succursales"_s;
    c.mergePending = [](const QList<QJsonObject>& rows, const QList<OutboxItem>& items) {
        // Branch edits are not overlaid on the rows; only queued deletions are marked.
        return markQueued(rows, queuedRecordIds(items, {u"branch.delete"_s}));
    };
    c.actions = [view](QWidget* parent) {
        return toolbarButton(parent, u"newBranchButton"_s, u"Nouvelle succursale"_s, u"plus"_s,
                             runOn(view, newBranchOp(), {}));
    };
    c.columns = {
        strongCol(u"Nom"_s, 3, "name", "city"),
        noteCol(u"Adresse"_s, 3, "address"),
        textCol(u"Téléphone"_s, 2, "phone"),
        {QString(), 1, [view](const QJsonObject& row) { return actionsCell(row, [view, row] { return view->menuActions(row); }); }},
    };
    return c;
}

} // namespace

BranchesView::BranchesView(Services& services, QWidget* parent) : ListTab(branchesConfig(this), services, parent) {}

QList<MenuAction> BranchesView::menuActions(const QJsonObject& row)
{
    return {{u"Modifier"_s, u"pencil"_s, runOn(this, editBranchOp(), row)},
            {u"Supprimer"_s, u"trash-2"_s, taskOn(this, deleteBranch, row), true}};
}

// ---------------------------------------------------------------- activity

namespace {

DataListConfig activityConfig()
{
    DataListConfig c;
    c.id = u"activity"_s;
    c.path = u"/agency/activity_logs.php"_s;
    // The list has no mergePending, toolbar button or menu column, since nothing here is written.
    c.query = QMap<QString, QString>{{u"limit"_s, u"200"_s}};
    c.searchText = [](const QJsonObject& row) { return joined(row, {"user_name", "description", "action_type"}); };
    c.emptyText = u"Aucune activité enregistrée"_s;
    c.emptyIcon = u"history"_s;
    c.countNoun = u"actions"_s;
    c.columns = {
        textCol(u"Date"_s, 2, "created_at"),
        textCol(u"Utilisateur"_s, 2, "user_name"),
        freeText(strongCol(
            u"Action"_s, 6,
            [](const QJsonObject& row) {
                const QString description = textOf(row, "description");
                // An entry with an empty description falls back to its action_type.
                return description.isEmpty() ? textOf(row, "action_type") : description;
            },
            "entity_type")),
    };
    return c;
}

} // namespace

ActivityView::ActivityView(Services& services, QWidget* parent) : ListTab(activityConfig(), services, parent) {}

// ---------------------------------------------------------------- seasons

namespace {

DataListConfig seasonsConfig(SeasonsView* view)
{
    DataListConfig c;
    c.id = u"seasons"_s;
    c.path = u"/agency/seasonal_pricing.php"_s;
    c.searchText = [](const QJsonObject& row) { return textOf(row, "name"); };
    c.emptyText = u"Aucune saison tarifaire"_s;
    c.emptyIcon = u"sun"_s;
    c.countNoun = u"saisons"_s;
    c.mergePending = [](const QList<QJsonObject>& rows, const QList<OutboxItem>& items) {
        // As with accounts, a season toggle or deletion waiting in the queue marks the row, and
        // activePill then shows it as waiting.
        return markQueued(rows, queuedRecordIds(items, {u"season.toggle"_s, u"season.delete"_s}));
    };
    c.actions = [view](QWidget* parent) {
        return toolbarButton(parent, u"newSeasonButton"_s, u"Nouvelle saison"_s, u"plus"_s,
                             runOn(view, newSeasonOp(), {}));
    };
    c.columns = {
        strongCol(u"Nom"_s, 3, "name"),
        textCol(u"Période"_s, 3,
                [](const QJsonObject& row) {
                    // Both dates are formatted before rangeText joins them; a missing date reaches
                    // frDate as empty text.
                    return rangeText(frDate(textOf(row, "start_date")), frDate(textOf(row, "end_date")));
                }),
        textCol(u"Ajustement"_s, 2, adjustmentText),
        {u"Statut"_s, 2, [](const QJsonObject& row) { return activePill(row, u"Active"_s, u"Désactivée"_s); }},
        {QString(), 1, [view](const QJsonObject& row) { return actionsCell(row, [view, row] { return view->menuActions(row); }); }},
    };
    return c;
}

} // namespace

SeasonsView::SeasonsView(Services& services, QWidget* parent) : ListTab(seasonsConfig(this), services, parent) {}

QList<MenuAction> SeasonsView::menuActions(const QJsonObject& row)
{
    QPointer<QWidget> guard(this);
    // As with accounts, the toggle label comes from the current flag; any value other than true or
    // 1 reads as inactive.
    const bool active = flagOn(row.value(u"is_active"_s));
    return {{active ? u"Désactiver"_s : u"Activer"_s, u"power"_s,
             [guard, row] {
                 if (guard)
                     guarded(guard, [&] { toggleSeason(guard, row); });
             }},
            {u"Supprimer"_s, u"trash-2"_s, taskOn(this, deleteSeason, row), true}};
}

} // namespace quillmar
