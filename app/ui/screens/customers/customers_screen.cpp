/*
 * Builds the customers page and the actions on customers. Pure helpers turn outbox items, form
 * answers and scans into rows, bodies and prefills. The actions (add, scan, editCustomer,
 * blacklistCustomer) open a form or a confirmation, build an Operation and hand it to queueOp
 * instead of calling the server, so they also work offline. Each action keeps a QPointer guard to
 * its context and checks it after every co_await, because the widget can be gone when a dialog
 * returns. CustomersScreen configures a DataListScreen, and its buttons pass the rows on screen to
 * add and scan so that the duplicate-CIN check sees what the user sees.
 */
#include "ui/screens/customers/customers_screen.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPointer>
#include <QVBoxLayout>

#include "app_scope.h"
#include "core/failure.h"
#include "core/id_scan.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/sync.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "ui/launch.h"
#include "ui/queued_write.h"
#include "ui/widgets/photo_slots.h"
#include "ui/screens/customers/customer_history.h"
#include "ui/screens/list/data_list.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

const QString kCustomersPath = u"/agency/customers.php"_s;

// The prefix test ignores case, so "tmp-..." also counts as temporary.
bool temporary(const QString& cin)
{
    return cin.startsWith(QLatin1String("TMP-"), Qt::CaseInsensitive);
}

/// The fields of the new and edit forms, each started from `initial`.
QList<Field> customerFields(const QMap<QString, QString>& initial)
{
    QList<Field> fields{
        formField("first_name", "Prénom", FieldType::text, true),
        formField("last_name", "Nom", FieldType::text, true),
        formField("phone", "Téléphone", FieldType::phone, true),
        formField("email", "Email", FieldType::text),
        formField("cin", "CIN", FieldType::text),
        formField("passport_number", "Passeport", FieldType::text),
        formField("birth_date", "Date de naissance", FieldType::date),
        formField("license_number", "N° de permis", FieldType::text),
        formField("license_date", "Date du permis", FieldType::date),
        formField("address", "Adresse", FieldType::text, false, std::nullopt, true),
    };
    // Only a non-empty value replaces f.initial. An empty prefill entry leaves the field as
    // formField set it.
    for (Field& f : fields)
        if (const auto it = initial.constFind(f.key); it != initial.constEnd() && !it->isEmpty())
            f.initial = *it;
    return fields;
}

QMap<QString, QString> currentValues(const QJsonObject& customer)
{
    QMap<QString, QString> out;
    // These are the same ten keys as in customerFields, so the edit form opens on each of the
    // customer's current values.
    for (const char* key : {"first_name", "last_name", "phone", "email", "cin", "passport_number", "birth_date",
                            "license_number", "license_date", "address"})
        out.insert(QString::fromLatin1(key), textOf(customer, key));
    return out;
}

QString idOf(const QJsonObject& row)
{
    // The result is empty when the row has no id; the menu column relies on this to hide the menu.
    return recordText(row.value(u"id"_s));
}

} // namespace

// ---------------------------------------------------------------- rows

QString temporaryCin()
{
    // Example: a key starting "a1b2c3d4…" gives "TMP-a1b2c3d4".
    return u"TMP-"_s + SyncService::newKey().left(8);
}

QJsonObject newCustomerBody(const FormValues& values)
{
    QJsonObject body = cleanBody(values);
    // A temporary cin is added only when neither key survives cleanBody. A customer entered with
    // just a passport therefore gets no cin.
    if (!body.contains(u"cin"_s) && !body.contains(u"passport_number"_s))
        body.insert(u"cin"_s, temporaryCin());
    return body;
}

QList<QJsonObject> pendingCustomerRows(const QList<OutboxItem>& items)
{
    QList<QJsonObject> rows;
    for (const OutboxItem& item : items) {
        // Items of other kinds are ignored. Creations set aside for resolution are skipped, so
        // they no longer show as pending rows.
        if (item.kind != QLatin1String("customer.create") || item.status == OutboxStatus::needsResolution)
            continue;
        QJsonObject row;
        // Only these keys are copied. The row has no id, so the list's menu column shows no menu
        // for it.
        for (const char* key :
             {"first_name", "last_name", "phone", "email", "cin", "passport_number", "license_number"}) {
            const QString k = QString::fromLatin1(key);
            if (item.body.contains(k))
                row.insert(k, item.body.value(k));
        }
        rows.append(row);
    }
    return rows;
}

QList<QJsonObject> customersWithQueued(const QList<QJsonObject>& rows, const QList<OutboxItem>& items)
{
    // The pending creations come first, then the server's rows with their queued changes applied
    // by applyQueuedCustomers.
    return pendingCustomerRows(items) + applyQueuedCustomers(rows, items);
}

std::optional<QString> cinHolder(const QString& cin, const QList<QJsonObject>& customers)
{
    // Both sides are trimmed and compared without case, so " ab123 " matches "AB123".
    const QString wanted = cin.trimmed();
    // Temporary numbers never count as held. Customers saved without an identity number therefore
    // never block one another.
    if (wanted.isEmpty() || temporary(wanted))
        return std::nullopt;
    for (const QJsonObject& c : customers)
        if (textOf(c, "cin").trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return customerName(c);
    return std::nullopt;
}

QMap<QString, QString> scanPrefill(const IdScan& scan)
{
    QMap<QString, QString> prefill;
    for (const auto& [key, value] : scan.fields)
        prefill.insert(key == QLatin1String("passport") ? u"passport_number"_s : key, value);
    return prefill;
}

QString customerName(const QJsonObject& customer)
{
    // Trimming removes the space left by a missing first or last name; with both missing the
    // result is empty.
    return (textOf(customer, "first_name") + QLatin1Char(' ') + textOf(customer, "last_name")).trimmed();
}

// ---------------------------------------------------------------- actions

QCoro::Task<bool> CustomersScreen::add(QWidget* context, QMap<QString, QString> prefill,
                                       std::optional<QList<QJsonObject>> known)
{
    QPointer<QWidget> guard(context);
    Services& services = AppScope::of(context);
    // The screen's buttons always pass known; only callers from elsewhere reach this read.
    if (!known) {
        // Called from another page: the customers as the cached reader has them.
        QList<QJsonObject> rows;
        // A failed read is swallowed. rows stays empty, the check then sees only the queued
        // creations, and the form still opens.
        try {
            auto read = services.repo().list(kCustomersPath);
            rows = (co_await std::move(read)).data;
        } catch (const Failure&) {
        }
        if (!guard)
            co_return false;
        known = customersWithQueued(rows, services.syncService().snapshot());
    }
    // The list is captured by value, so the check keeps its own copy while the form stays open
    // across co_await.
    const QList<QJsonObject> customers = *known;
    const FormCheck check = [customers](const FormValues& values) -> std::optional<FormError> {
        // A match returns an error on the cin field, which keeps the form open with the holder's
        // name shown.
        if (const auto holder = cinHolder(answerOf(values, u"cin"_s), customers))
            return FormError(trf(u"Ce CIN est déjà celui de {0}."_s, {bidi(*holder)}), u"cin"_s);
        return std::nullopt;
    };
    auto form = showFormDialog(context, customerFields(prefill), u"Nouveau client"_s, u"Enregistrer"_s,
                               u"Enregistré tout de suite, synchronisé dès que la connexion est disponible."_s, check);
    const auto values = co_await std::move(form);
    if (!values || !guard)
        co_return false;
    Operation op;
    op.kind = u"customer.create"_s;
    op.method = u"POST"_s;
    op.path = kCustomersPath;
    op.body = newCustomerBody(*values);
    op.label = fillFr(u"Client {0}"_s,
                      {(answerOf(*values, u"first_name"_s) + u" "_s + answerOf(*values, u"last_name"_s)).trimmed()});
    op.localRef = SyncService::newKey();
    // The connection state is read before queueing, so the notice below matches the state at the
    // moment the operation was queued.
    const bool online = services.session().online();
    // If queueOp fails, no offline notice follows and the task reports false.
    if (!queueOp(guard, std::move(op), u"Client enregistré."_s))
        co_return false;
    // This operation's own offline notice, in place of the general one.
    if (!online)
        snack(guard, u"Client enregistré sur cet ordinateur. Il sera envoyé au retour de la connexion."_s);
    co_return true;
}

QCoro::Task<bool> CustomersScreen::scan(QWidget* context, std::optional<QList<QJsonObject>> known)
{
    QPointer<QWidget> guard(context);
    Services& services = AppScope::of(context);
    // The scan is read by the server, so without a connection the task stops before the photo
    // picker opens.
    if (!services.session().online()) {
        snack(context, u"Le scan demande une connexion Internet."_s, false);
        co_return false;
    }
    auto picking = pickPhoto(context);
    const std::optional<QString> path = co_await std::move(picking);
    if (!path || !guard)
        co_return false;
    snack(guard, u"Lecture du document…"_s);
    std::optional<IdScan> read;
    QString failure;
    try {
        auto scanning = scanIdDocument(services.api(), services.photoStore(), *path);
        read = co_await std::move(scanning);
    } catch (const OfflineFailure&) {
        // Only a server out of reach is a matter of connection.
        failure = u"Scan impossible. Vérifiez la connexion et réessayez."_s;
    } catch (const Failure& f) {
        // The server's refusal, or the picture itself ("Image illisible…").
        failure = f.message();
    }
    if (!guard)
        co_return false;
    // An empty result here means one of the catches ran. Its message is shown as an error, and the
    // form does not open.
    if (!read) {
        snack(guard, failure, false);
        co_return false;
    }
    // The same known list is forwarded, so the scanned customer is checked against the same rows
    // as a manual add.
    auto adding = add(guard, scanPrefill(*read), std::move(known));
    co_return co_await std::move(adding);
}

QCoro::Task<bool> editCustomer(QWidget* context, QJsonObject customer)
{
    QPointer<QWidget> guard(context);
    // Unlike add's check, this one requires a CIN or a passport number and does not look for
    // duplicates.
    const FormCheck check = [](const FormValues& values) -> std::optional<FormError> {
        if (answerOf(values, u"cin"_s).isEmpty() && answerOf(values, u"passport_number"_s).isEmpty())
            return FormError(u"Indiquez le CIN ou le numéro de passeport."_s, u"cin"_s);
        return std::nullopt;
    };
    auto form = showFormDialog(context, customerFields(currentValues(customer)), u"Modifier le client"_s,
                               u"Enregistrer"_s, customerName(customer), check);
    const auto values = co_await std::move(form);
    if (!values || !guard)
        co_return false;
    // changedFields compares the answers with the customer as it was opened. When nothing differs,
    // no operation is queued and the result is false.
    const QJsonObject changed = changedFields(*values, customer);
    if (changed.isEmpty())
        co_return false;
    Operation op;
    op.kind = u"customer.update"_s;
    op.method = u"PATCH"_s;
    op.path = kCustomersPath + u"?id="_s + idOf(customer);
    op.body = changed;
    op.label = fillFr(u"Modification {0}"_s, {customerName(customer)});
    // No local reference and no offline notice here, unlike a creation.
    co_return queueOp(guard, std::move(op));
}

QCoro::Task<bool> blacklistCustomer(QWidget* context, QJsonObject customer)
{
    QPointer<QWidget> guard(context);
    const QString name = customerName(customer);
    // Only a JSON true counts as listed; a value such as 1 or "1" reads as not listed.
    const bool listed = customer.value(u"is_blacklisted"_s) == QJsonValue(true);
    Operation op;
    // Both directions are a POST and differ only in the action parameter, the label and whether
    // there is a body.
    op.method = u"POST"_s;
    if (listed) {
        auto asked = confirm(context, u"Retirer de la liste noire ?"_s, name, u"Retirer"_s);
        // A refused confirmation or a context destroyed in the meantime queues nothing.
        if (!co_await std::move(asked) || !guard)
            co_return false;
        op.kind = u"customer.unblacklist"_s;
        op.label = fillFr(u"Retrait liste noire — {0}"_s, {name});
        op.path = u"/agency/customer_blacklist.php?id="_s + idOf(customer) + u"&action=unblacklist"_s;
    } else {
        auto form = showFormDialog(context, {formField("reason", "Motif", FieldType::text, true, std::nullopt, true)},
                                   u"Ajouter à la liste noire"_s, u"Enregistrer"_s, name);
        const auto values = co_await std::move(form);
        if (!values || !guard)
            co_return false;
        op.kind = u"customer.blacklist"_s;
        op.label = fillFr(u"Liste noire — {0}"_s, {name});
        op.path = u"/agency/customer_blacklist.php?id="_s + idOf(customer) + u"&action=blacklist"_s;
        // The reason is the only body. The unblacklist operation sends none.
        op.body = {{u"reason"_s, answerOf(*values, u"reason"_s)}};
    }
    co_return queueOp(guard, std::move(op));
}

QCoro::Task<> showCustomerHistory(QWidget* context, QJsonObject customer)
{
    auto shown = runCustomerHistory(context, idOf(customer), customerName(customer));
    co_await std::move(shown);
}

QList<MenuAction> customerMenu(QWidget* context, const QJsonObject& customer)
{
    // Each entry captures the guard and a copy of the row, so it stays valid after this call
    // returns; the row is as it was when the menu was built.
    QPointer<QWidget> guard(context);
    const bool listed = customer.value(u"is_blacklisted"_s) == QJsonValue(true);
    return {
        {u"Modifier"_s, u"pencil"_s, [guard, customer] { launch(guard, editCustomer(guard, customer)); }},
        {u"Historique"_s, u"history"_s, [guard, customer] { launch(guard, showCustomerHistory(guard, customer)); }},
        {listed ? u"Retirer de la liste noire"_s : u"Liste noire"_s, u"ban"_s,
         [guard, customer] { launch(guard, blacklistCustomer(guard, customer)); }, !listed},
    };
}

// ---------------------------------------------------------------- screen

CustomersScreen::CustomersScreen(Services& services, QWidget* parent) : QWidget(parent)
{
    Q_UNUSED(services);
    setObjectName(u"customersScreen"_s);
    DataListConfig c;
    c.id = u"customers"_s;
    c.path = kCustomersPath;
    c.emptyText = u"Aucun client pour le moment"_s;
    c.emptyIcon = u"users"_s;
    c.countNoun = u"clients"_s;
    // Search runs over names, phone, identity numbers and e-mail joined by spaces.
    c.searchText = [](const QJsonObject& row) {
        return QStringList{textOf(row, "first_name"), textOf(row, "last_name"),       textOf(row, "phone"),
                           textOf(row, "cin"),        textOf(row, "passport_number"), textOf(row, "email")}
            .join(QLatin1Char(' '));
    };
    c.pendingRows = pendingCustomerRows;
    // A change waiting in the queue shows at once, and the menu follows it.
    c.mergePending = applyQueuedCustomers;
    // m_list is only assigned below, after c is moved into it. The buttons can be clicked only
    // once the list exists, so their lambdas read a set pointer, and allRows() is taken at click
    // time.
    c.actions = [this](QWidget* parent) {
        auto* box = new QWidget(parent);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* scan = new Button(u"Scanner une pièce"_s, u"scan-line"_s, box);
        scan->setObjectName(u"scanButton"_s);
        scan->setProperty("role", u"secondary"_s);
        connect(scan, &QPushButton::clicked, this,
                [this] { launch(this, CustomersScreen::scan(this, m_list->allRows())); });
        auto* add = new Button(u"Nouveau client"_s, u"user-plus"_s, box);
        add->setObjectName(u"newCustomerButton"_s);
        connect(add, &QPushButton::clicked, this,
                [this] { launch(this, CustomersScreen::add(this, {}, m_list->allRows())); });
        row->addWidget(scan);
        row->addWidget(add);
        return box;
    };
    c.columns = {
        strongCol(u"Client"_s, 4, [](const QJsonObject& row) { return customerName(row); }, "email"),
        textCol(u"Téléphone"_s, 3,
                [](const QJsonObject& row) {
                    const QString phone = textOf(row, "phone");
                    return phone.isEmpty() ? u"—"_s : phone;
                }),
        textCol(u"CIN / Passeport"_s, 3,
                [](const QJsonObject& row) {
                    QString id = textOf(row, "cin");
                    if (id.isEmpty())
                        id = textOf(row, "passport_number");
                    return id.isEmpty() ? u"—"_s : id;
                }),
        textCol(u"Permis"_s, 2,
                [](const QJsonObject& row) {
                    const QString licence = textOf(row, "license_number");
                    return licence.isEmpty() ? u"—"_s : licence;
                }),
        {u"Statut"_s, 2,
         [](const QJsonObject& row) {
             // Pending is tested first, so a creation waiting to be sent shows only "En attente",
             // whatever its blacklist flag.
             if (row.value(u"_pending"_s).toBool())
                 return pillCell(u"En attente"_s, Tone::warning);
             const bool listed = row.value(u"is_blacklisted"_s) == QJsonValue(true);
             // A row with a queued change keeps its blacklist status and adds the clock and "en
             // attente d'envoi".
             if (row.value(u"_queued"_s).toBool())
                 return listed ? pillCell(u"Liste noire · En attente d'envoi"_s, Tone::danger, u"clock"_s)
                               : pillCell(u"OK · En attente d'envoi"_s, Tone::success, u"clock"_s);
             return listed ? pillCell(u"Liste noire"_s, Tone::danger) : pillCell(u"OK"_s, Tone::success);
         }},
        {QString(), 1,
         [this](const QJsonObject& row) {
             // Edit, history and blacklist all build their path from the id, so rows that are
             // pending or have no id get an empty cell instead of a menu.
             if (row.value(u"_pending"_s).toBool() || idOf(row).isEmpty())
                 return ListCell();
             return rowMenu(customerMenu(this, row));
         }},
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new DataListScreen(std::move(c), &services, this);
    layout->addWidget(m_list);
}

} // namespace quillmar
