// The shell on each of its sixteen pages, a list page and a form dialog.
// The services point at a closed loopback port: the shell shows the offline
// state, the list its cached copy.
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_scope.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "outbox_item.h"
#include "screenshots.h"
#include "services.h"
#include "ui/form_dialog.h"
#include "ui/window_fit.h"
#include "ui/screens/list/data_list.h"
#include "ui/shell.h"
#include "ui/widgets/text.h"

using namespace quillmar;

namespace {

// One path shared by the outbox routing, the cached list key and the list configuration, so all
// three refer to the same list.
const QString kCustomers = QStringLiteral("/agency/customers.php");

// seed runs before every shell page in every language against one shared store. Emptying the
// outbox first keeps the queue at exactly three items instead of growing with each render.
void clearOutbox(SqlStore& store)
{
    for (const OutboxItem& item : store.outboxAll())
        store.outboxDelete(item.id);
}

// Kinds that start with "customer" go to the customers path and all others to the expenses path.
// By default an item is pending with zero attempts and no error.
void queue(SqlStore& store, const QString& kind, const OpLabel& label, const QJsonObject& body,
           OutboxStatus status = OutboxStatus::pending, int attempts = 0, std::optional<QString> error = std::nullopt)
{
    const QString path = kind.startsWith(QLatin1String("customer")) ? kCustomers : QStringLiteral("/agency/expenses.php");
    store.outboxAdd(
        test::outboxItem(kind, path, body).labelled(label).status(status).attempts(attempts).error(std::move(error)).stored());
}

QJsonArray customers()
{
    // Each row holds first name, last name, phone, cin and city, in that order.
    const char* rows[][5] = {
        {"Amine", "Alaoui", "0661 23 45 67", "BK123456", "Casablanca"},
        {"Salma", "Bennani", "0662 98 76 54", "AB654321", "Rabat"},
        {"Youssef", "Idrissi", "0670 11 22 33", "CD778899", "Fès"},
        {"Nadia", "Tazi", "0655 44 55 66", "EE102938", "Marrakech"},
        {"Karim", "El Fassi", "0611 02 03 04", "G4455667", "Tanger"},
        {"Imane", "Chraibi", "0699 87 65 43", "JK908070", "Agadir"},
        {"Omar", "Berrada", "0644 33 22 11", "LM564738", "Meknès"},
        {"Hajar", "Ouazzani", "0633 12 12 12", "NP192837", "Oujda"},
    };
    QJsonArray out;
    int id = 1;
    // Ids count up from 1. contracts_count is (id*7)%5, so ids 1 to 5 give 2, 4, 1, 3, 0. Status
    // is en_attente only where id%4 is 0, which is ids 4 and 8.
    for (const auto& r : rows) {
        out.append(QJsonObject{{QStringLiteral("id"), id},
                               {QStringLiteral("first_name"), QString::fromUtf8(r[0])},
                               {QStringLiteral("last_name"), QString::fromUtf8(r[1])},
                               {QStringLiteral("phone"), QString::fromUtf8(r[2])},
                               {QStringLiteral("cin"), QString::fromUtf8(r[3])},
                               {QStringLiteral("city"), QString::fromUtf8(r[4])},
                               {QStringLiteral("contracts_count"), (id * 7) % 5},
                               {QStringLiteral("status"), id % 4 == 0 ? QStringLiteral("en_attente") : QStringLiteral("active")}});
        ++id;
    }
    return out;
}

/// A signed-in session, offline, with three queued operations (one set aside)
/// and a cached customers list of 5 March.
void seed(Services& s)
{
    SqlStore& store = s.store();
    // Clears needs_login, which the shell-expired page sets in the same shared store, so no
    // earlier page leaves its expired state behind.
    store.kvSet(QStringLiteral("session.needs_login"), std::nullopt);
    store.kvSet(QStringLiteral("session.access"), QStringLiteral("screenshot"));
    store.kvSet(QStringLiteral("session.refresh"), QStringLiteral("screenshot"));
    store.kvSet(QStringLiteral("session.user"), QStringLiteral(R"({"first_name":"Samira","last_name":"Bennani"})"));
    store.kvSet(QStringLiteral("session.agency"), QStringLiteral(R"({"id":"7","name":"Atlas Cars Casablanca"})"));
    clearOutbox(store);
    queue(store, QStringLiteral("customer.create"), OpLabel(QStringLiteral("Client {0}"), {QStringLiteral("Meryem Kettani")}),
          {{QStringLiteral("first_name"), QStringLiteral("Meryem")}, {QStringLiteral("last_name"), QStringLiteral("Kettani")},
           {QStringLiteral("phone"), QStringLiteral("0677 45 45 45")}, {QStringLiteral("cin"), QStringLiteral("QR445566")}});
    // Still pending, but with two attempts and a connection error recorded, so it shows as a
    // retried operation.
    queue(store, QStringLiteral("expense.create"), OpLabel(QStringLiteral("Dépense {0} DH"), {QStringLiteral("250")}), {{QStringLiteral("amount"), 250}},
          OutboxStatus::pending, 2, QStringLiteral("Pas de connexion à Internet"));
    // The operation set aside: needsResolution with one attempt and a duplicate-CIN message.
    queue(store, QStringLiteral("customer.update"), OpLabel(QStringLiteral("Modification {0}"), {QStringLiteral("Amine Alaoui")}),
          {{QStringLiteral("phone"), QStringLiteral("0661")}}, OutboxStatus::needsResolution, 1,
          QStringLiteral("Ce numéro de CIN existe déjà."));
    // Cache key of the unfiltered customers list; the query argument is nullopt.
    const QString key = Repo::listKey(kCustomers, std::nullopt);
    store.cachePut(key, QString::fromUtf8(QJsonDocument(customers()).toJson(QJsonDocument::Compact)));
    store.exec(QStringLiteral("UPDATE cache SET fetched_at = ? WHERE k = ?"),
               {isoUtc(QDateTime(QDate(2025, 3, 5), QTime(9, 7)).toUTC()), key});
    // The stored total of 8 matches the eight rows returned by customers().
    store.kvSet(QStringLiteral("total.") + key, QStringLiteral("8"));
    // The outbox was rewritten directly in the store, so the sync service reloads it before the
    // session goes offline and notifies.
    s.syncService().reload();
    s.session().markOnline(false);
    s.session().notify();
}

// Configuration for the customers list screen: columns, search, empty state, pending rows and
// header action.
DataListConfig customersList()
{
    DataListConfig c;
    c.id = QStringLiteral("customers");
    c.path = kCustomers;
    // Trims the result, so a missing first or last name leaves no stray space.
    auto name = [](const QJsonObject& r) {
        return (r.value(QStringLiteral("first_name")).toString() + QLatin1Char(' ') + r.value(QStringLiteral("last_name")).toString())
            .trimmed();
    };
    c.columns = {
        Col{QStringLiteral("Client"), 3, [name](const QJsonObject& r) { return ListCell(strong(name(r), r.value(QStringLiteral("phone")).toString())); }},
        Col{QStringLiteral("CIN"), 2, [](const QJsonObject& r) { return ListCell(plain(r.value(QStringLiteral("cin")).toString())); }},
        Col{QStringLiteral("Ville"), 2, [](const QJsonObject& r) { return ListCell(plain(r.value(QStringLiteral("city")).toString())); }},
        Col{QStringLiteral("Contrats"), 1,
            [](const QJsonObject& r) { return ListCell(plain(QString::number(r.value(QStringLiteral("contracts_count")).toInt()))); }},
        Col{QStringLiteral("Statut"), 2, [](const QJsonObject& r) { return statusPill(r.value(QStringLiteral("status")).toString()); }},
        Col{QString(), 1, [](const QJsonObject&) {
                // The row menu's actions do nothing; they only give the menu its entries.
                return rowMenu({MenuAction{QStringLiteral("Modifier"), QStringLiteral("pencil"), [] {}},
                                MenuAction{QStringLiteral("Supprimer"), QStringLiteral("trash-2"), [] {}, true}});
            }},
    };
    // Search matches the full name followed by the CIN.
    c.searchText = [name](const QJsonObject& r) { return name(r) + QLatin1Char(' ') + r.value(QStringLiteral("cin")).toString(); };
    c.emptyText = QStringLiteral("Clients");
    c.emptyIcon = QStringLiteral("users");
    c.countNoun = QStringLiteral("clients");
    // Only queued customer.create bodies become extra rows. The Meryem Kettani creation appears in
    // the list, while the queued update and the expense do not.
    c.pendingRows = [](const QList<OutboxItem>& ops) {
        QList<QJsonObject> rows;
        for (const OutboxItem& op : ops)
            if (op.kind == QLatin1String("customer.create"))
                rows.append(op.body);
        return rows;
    };
    c.actions = [](QWidget* parent) -> QWidget* {
        return new Button(QStringLiteral("Nouveau client"), QStringLiteral("plus"), parent);
    };
    return c;
}

// Accepts either the list screen itself or a page that contains one. A page with no list is never
// ready.
bool listReady(QWidget* page)
{
    auto* list = qobject_cast<DataListScreen*>(page);
    if (!list)
        list = page->findChild<DataListScreen*>();
    return list && list->isSettled();
}

/// The form dialog drawn inside the page, over a dimmed background.
class DialogStage : public QWidget {
public:
    explicit DialogStage(QWidget* parent) : QWidget(parent)
    {
        // Keys are Latin-1 but labels are read as UTF-8, because labels hold accented letters.
        auto field = [](const char* key, const char* label, FieldType type, bool required = false) {
            Field f;
            f.key = QString::fromLatin1(key);
            f.label = QString::fromUtf8(label);
            f.type = type;
            f.required = required;
            return f;
        };
        Field category = field("category", "Catégorie", FieldType::choice, true);
        category.options = {{QStringLiteral("carburant"), QStringLiteral("Carburant")},
                            {QStringLiteral("entretien"), QStringLiteral("Entretien")},
                            {QStringLiteral("lavage"), QStringLiteral("Lavage")}};
        Field amount = field("amount", "Montant (DH)", FieldType::number, true);
        Field date = field("date", "Date", FieldType::date, true);
        date.initial = QStringLiteral("2025-03-05");
        Field hour = field("hour", "Heure", FieldType::time);
        hour.initial = QStringLiteral("09:07");
        Field mode = field("mode", "Mode de paiement", FieldType::choice);
        mode.options = {{QStringLiteral("especes"), QStringLiteral("Espèces")}, {QStringLiteral("virement"), QStringLiteral("Virement")},
                        {QStringLiteral("cheque"), QStringLiteral("Chèque")}};
        Field supplier = field("supplier", "Fournisseur", FieldType::text);
        supplier.initial = QStringLiteral("Garage Atlas");
        Field phone = field("phone", "Téléphone", FieldType::phone);
        Field notes = field("notes", "Description", FieldType::text);
        notes.wide = true;
        m_dialog = new FormDialog(this, {category, amount, date, hour, mode, supplier, phone, notes},
                                  QStringLiteral("Nouvelle dépense"), QStringLiteral("Enregistrer"), std::nullopt);
        // Qt::Widget turns the dialog into a plain child, so it is drawn inside the stage and
        // captured by the window grab.
        m_dialog->setWindowFlags(Qt::Widget);
        m_dialog->setAutoFillBackground(true);
        m_dialog->setAttribute(Qt::WA_StyledBackground);
        m_dialog->setStyleSheet(QStringLiteral("quillmar--FormDialog { background: white; border-radius: 18px; }"));
        m_dialog->show();
        m_dialog->submit(); // the required amount is empty: "Obligatoire" under it
        // Keeps the size the dialog has after submit has shown the error, so every resize starts
        // again from it.
        m_size = m_dialog->size();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // A translucent dark fill that dims the page behind the dialog.
        p.fillRect(rect(), QColor(0x0F, 0x17, 0x2A, 120));
    }
    /// As on a screen of the page's size: the dialog fitted and centred.
    void resizeEvent(QResizeEvent*) override
    {
        // Restoring m_size first means fitToArea always starts from the dialog's own size and not
        // from a size it shrank to earlier.
        m_dialog->resize(m_size);
        fitToArea(m_dialog, rect());
    }

private:
    FormDialog* m_dialog;
    QSize m_size;
};

// Registers one screenshot per entry of pages(). Names are zero-padded, so index 3 gives
// "shell-03".
bool addShellPages()
{
    for (int i = 0; i < int(pages().size()); ++i) {
        shots::Page page;
        page.name = QStringLiteral("shell-%1").arg(i, 2, 10, QLatin1Char('0'));
        // prepare runs before the home is built, so setProcessPage picks the page the new Shell
        // opens on.
        page.prepare = [i](Services& s) {
            seed(s);
            Shell::setProcessPage(i);
        };
        // Ready once a Shell is shown and its current page either has no data list or has a
        // settled one.
        page.ready = [](QWidget* home) {
            auto* shell = qobject_cast<Shell*>(home);
            auto* list = shell ? shell->currentPage()->findChild<DataListScreen*>() : nullptr;
            return shell && (!list || list->isSettled());
        };
        shots::add(page);
    }
    // The session expired while offline: both banners.
    shots::Page expired;
    expired.name = QStringLiteral("shell-expired");
    expired.prepare = [](Services& s) {
        seed(s);
        // Set after seed, because seed clears this flag.
        s.store().kvSet(QStringLiteral("session.needs_login"), QStringLiteral("1"));
        Shell::setProcessPage(pageIndex(PageId::sync));
    };
    // This page alone gets a fixed 1280x720 size.
    expired.size = QSize(1280, 720);
    shots::add(expired);
    return true;
}

// Registration happens during static initialisation, before main runs. The tool's registry is a
// function-local static, so it exists by then.
const bool kShellPages = addShellPages();

} // namespace

// Uses seed, so the list reads the cached eight customers plus the one pending creation.
QUILLMAR_SCREENSHOT(
    "data-list", [](QWidget* parent) -> QWidget* { return new DataListScreen(customersList(), &AppScope::of(parent), parent); }, seed, false,
    listReady);
QUILLMAR_SCREENSHOT("form-dialog", [](QWidget* parent) -> QWidget* { return new DialogStage(parent); }, seed);
