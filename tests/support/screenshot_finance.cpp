// Expenses, the three invoice lists and the quotes of a small agency, read
// offline, with operations waiting to be sent (new records and a deletion).
#include <QJsonArray>
#include <QPainter>

#include "app_scope.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/store.h"
#include "core/sync.h"
#include "outbox_item.h"
#include "screenshot_cache.h"
#include "screenshots.h"
#include "services.h"
#include "ui/form_dialog.h"
#include "ui/screens/finance/expenses_screen.h"
#include "ui/screens/finance/finance_actions.h"
#include "ui/screens/finance/invoices_screen.h"
#include "ui/screens/finance/quotes_screen.h"
#include "ui/screens/list/data_list.h"

using namespace Qt::StringLiterals;

using namespace quillmar;

namespace {

// Queues one pending write with the given HTTP method, POST by default. Its key is the label's
// qHash in hexadecimal, left-padded with zeros to 32 characters.
void queue(SqlStore& store, const char* kind, const QString& path, const QJsonObject& body, const QString& label,
           const char* method = "POST")
{
    store.outboxAdd(test::outboxItem(QString::fromUtf8(kind), path, body)
                        .method(QString::fromUtf8(method))
                        .key(QString::number(qHash(label), 16).rightJustified(32, QLatin1Char('0')))
                        .labelled(test::asQueued(label))
                        .createdAt(QDateTime::currentDateTimeUtc()));
}

// Builds an object from key and value pairs, in order. A repeated key keeps its last value,
// because QJsonObject::insert replaces.
QJsonObject row(std::initializer_list<std::pair<const char*, QJsonValue>> values)
{
    QJsonObject o;
    for (const auto& [key, value] : values)
        o.insert(QString::fromUtf8(key), value);
    return o;
}

void seed(Services& services)
{
    SqlStore& store = services.store();
    store.kvSet(u"session.access"_s, u"screenshot"_s);
    store.kvSet(u"session.agency"_s, QString::fromUtf8(R"({"id":"7","name":"Atlas Cars Casablanca"})"));
    // The outbox is emptied first, so the queue holds exactly the five writes below whatever the
    // store held before.
    store.exec(u"DELETE FROM outbox"_s);
    queue(store, "expense.create", u"/agency/expenses.php"_s,
          {{u"category"_s, u"carburant"_s},
           {u"amount"_s, u"1200"_s},
           {u"expense_date"_s, u"2025-06-12"_s},
           {u"description"_s, u"Plein gasoil Dacia Duster"_s}},
          u"Dépense 1200 DH"_s);
    // Deletion uses the DELETE method with an empty body. Id 88 is the cached expense of 35, which
    // the label names.
    queue(store, "expense.delete", u"/agency/expenses.php?id=88"_s, {}, u"Suppression dépense 35 DH"_s, "DELETE");
    // The invoice body nests an items array of objects, here one line with a quantity of 2 at a
    // unit price of 150.
    queue(store, "facture_out.create", u"/agency/factures_out.php"_s,
          {{u"client_name"_s, u"Riad Dar Zitoun"_s},
           {u"date_facture"_s, u"2025-06-12"_s},
           {u"items"_s,
            QJsonArray{QJsonObject{
                {u"designation"_s, u"Transfert aéroport"_s}, {u"quantite"_s, 2}, {u"prix_unitaire"_s, 150}}}}},
          u"Facture Riad Dar Zitoun"_s);
    queue(store, "facture_in.create", u"/agency/factures_in.php"_s,
          {{u"fournisseur_name"_s, u"Garage Al Amal"_s},
           {u"date_facture"_s, u"2025-06-11"_s},
           {u"categorie"_s, u"entretien"_s},
           {u"montant"_s, u"840"_s},
           {u"description"_s, u"Plaquettes de frein"_s}},
          u"Facture fournisseur 840 DH"_s);
    // The client name is in Arabic script in both the body and the label, so right-to-left text
    // reaches the queue display.
    queue(store, "devis.create", u"/agency/devis.php"_s,
          {{u"client_name"_s, u"يوسف الإدريسي"_s},
           {u"date_devis"_s, u"2025-06-12"_s},
           {u"price_per_day"_s, u"300"_s},
           {u"days"_s, u"4"_s},
           {u"description"_s, u"Clio 4 jours"_s}},
          u"Devis — يوسف الإدريسي"_s);
    // This runs after all five queue calls and before the lists are cached, so the queue it reads
    // is complete.
    services.syncService().reload();

    // Expense rows omit fields unevenly: two lack car_info, and id 87 has neither description nor
    // car_info. This puts empty cells in the list.
    shots::cacheList(
        store, Repo::listKey(u"/agency/expenses.php"_s, std::nullopt),
        {
            row({{"id", 91},
                 {"category", u"vidange"_s},
                 {"amount", 450},
                 {"expense_date", u"2025-06-11"_s},
                 {"description", u"Vidange 10 000 km"_s},
                 {"car_info", u"Dacia Duster — 45120-A-6"_s}}),
            row({{"id", 90},
                 {"category", u"lavage"_s},
                 {"amount", 1250.5},
                 {"expense_date", u"2025-06-10"_s},
                 {"description", u"Lavage complet de la flotte"_s}}),
            row({{"id", 89},
                 {"category", u"assurance"_s},
                 {"amount", 3600},
                 {"expense_date", u"2025-06-05"_s},
                 {"description", u"Assurance trimestrielle"_s},
                 {"car_info", u"Renault Clio 5 — 38211-B-1"_s}}),
            row({{"id", 88},
                 {"category", u"peage"_s},
                 {"amount", 35},
                 {"expense_date", u"2025-06-03"_s},
                 {"description", u"Autoroute Casablanca"_s}}),
            row({{"id", 87}, {"category", u"amende"_s}, {"amount", 300}, {"expense_date", u"2025-06-01"_s}}),
        });
    // Each status matches its amounts: 700 paid of 1400 is partiel, 1500 of 1500 is paye, and 0 of
    // 1120 is impaye.
    shots::cacheList(store, Repo::listKey(u"/agency/invoices.php"_s, std::nullopt),
                     {
                         row({{"id", 58},
                              {"invoice_number", u"FA-2025-00058"_s},
                              {"invoice_date", u"2025-06-12"_s},
                              {"customer_name", u"Youssef El Amrani"_s},
                              {"car", u"Dacia Duster — 45120-A-6"_s},
                              {"total_amount", 1400},
                              {"paid_amount", 700},
                              {"status", u"partiel"_s}}),
                         row({{"id", 57},
                              {"invoice_number", u"FA-2025-00057"_s},
                              {"invoice_date", u"2025-06-10"_s},
                              {"customer_name", u"سلمى برادة"_s},
                              {"car", u"Renault Clio 5 — 38211-B-1"_s},
                              {"total_amount", 1500},
                              {"paid_amount", 1500},
                              {"status", u"paye"_s}}),
                         row({{"id", 56},
                              {"invoice_number", u"FA-2025-00056"_s},
                              {"invoice_date", u"2025-06-05"_s},
                              {"customer_name", u"Karim Alaoui"_s},
                              {"car", u"Peugeot 208 — 77302-D-6"_s},
                              {"total_amount", 1120},
                              {"paid_amount", 0},
                              {"status", u"impaye"_s}}),
                     });
    // Only the first customer invoice has a client_ice, so the second row has that field missing.
    shots::cacheList(store, Repo::listKey(u"/agency/factures_out.php"_s, std::nullopt),
                     {
                         row({{"id", 12},
                              {"numero", u"FC-2025-00012"_s},
                              {"date_facture", u"2025-06-02"_s},
                              {"client_name", u"Société Atlas Tours"_s},
                              {"client_ice", u"001524789000045"_s},
                              {"montant_ttc", 4320}}),
                         row({{"id", 11},
                              {"numero", u"FC-2025-00011"_s},
                              {"date_facture", u"2025-05-28"_s},
                              {"client_name", u"Hôtel Les Palmiers"_s},
                              {"montant_ttc", 1800}}),
                     });
    shots::cacheList(store, Repo::listKey(u"/agency/factures_in.php"_s, std::nullopt),
                     {
                         row({{"id", 7},
                              {"numero", u"FF-2025-00007"_s},
                              {"fournisseur_name", u"Afriquia SMDC"_s},
                              {"date_facture", u"2025-06-08"_s},
                              {"categorie", u"carburant"_s},
                              {"description", u"Bons carburant juin"_s},
                              {"montant", 2500}}),
                         row({{"id", 6},
                              {"numero", u"FF-2025-00006"_s},
                              {"fournisseur_name", u"Wafa Assurance"_s},
                              {"date_facture", u"2025-06-01"_s},
                              {"categorie", u"assurance"_s},
                              {"description", u"Flotte — 2e trimestre"_s},
                              {"montant", 9600}}),
                         row({{"id", 5},
                              {"numero", u"FF-2025-00005"_s},
                              {"fournisseur_name", u"Direction des Impôts"_s},
                              {"date_facture", u"2025-05-20"_s},
                              {"categorie", u"taxes"_s},
                              {"description", u"Vignettes"_s},
                              {"montant", 1400}}),
                     });
    // Where given, montant equals price_per_day times days: 400 × 5 = 2000 and 300 × 5 = 1500. Two
    // quotes omit both fields and give only a montant.
    shots::cacheList(store, Repo::listKey(u"/agency/devis.php"_s, std::nullopt),
                     {
                         row({{"id", 17},
                              {"numero", u"DV-2025-00017"_s},
                              {"date_devis", u"2025-06-10"_s},
                              {"date_validite", u"2025-06-25"_s},
                              {"client_name", u"Sophie Martin"_s},
                              {"client_phone", u"+33 6 12 34 56 78"_s},
                              {"montant", 2000},
                              {"price_per_day", 400},
                              {"days", 5},
                              {"status", u"en_attente"_s}}),
                         row({{"id", 16},
                              {"numero", u"DV-2025-00016"_s},
                              {"date_devis", u"2025-06-02"_s},
                              {"date_validite", u"2025-06-17"_s},
                              {"client_name", u"Sahara Events SARL"_s},
                              {"montant", 9000},
                              {"status", u"accepte"_s}}),
                         row({{"id", 15},
                              {"numero", u"DV-2025-00015"_s},
                              {"date_devis", u"2025-05-12"_s},
                              {"date_validite", u"2025-05-27"_s},
                              {"client_name", u"Nadia Bennani"_s},
                              {"client_phone", u"06 55 44 33 22"_s},
                              {"montant", 1500},
                              {"price_per_day", 300},
                              {"days", 5},
                              {"status", u"refuse"_s}}),
                         row({{"id", 14},
                              {"numero", u"DV-2025-00014"_s},
                              {"date_devis", u"2025-04-20"_s},
                              {"client_name", u"Jean Dupont"_s},
                              {"montant", 2600},
                              {"status", u"expire"_s}}),
                     });
    // Marks the session offline before notify, once every list and queue item is in the store.
    services.session().markOnline(false);
    services.session().notify();
}

// Ready once the page is a Screen, its list exists and has at least one row. A null list counts as
// not ready.
template <typename Screen>
bool loaded(QWidget* page)
{
    auto* screen = qobject_cast<Screen*>(page);
    return screen && screen->list() && screen->list()->model()->rowCount() > 0;
}

/// A write's form as it opens, on a dimmed page; submitted once when
/// `submit` is set, so that its refusal shows.
class FormStage : public QWidget {
public:
    // Builds the write's dialog inside a full-size dimmed stage. It then fills the given fields
    // and can submit once.
    FormStage(QWidget* parent, const WriteOp& op, const QList<std::pair<QString, QString>>& typed, bool submit)
        : QWidget(parent)
    {
        // The fields and the subtitle are built from an empty object. The subtitle is called only
        // when op has one; otherwise none is passed.
        m_dialog = new FormDialog(this, op.fields({}), op.title, op.submitLabel,
                                  op.subtitle ? op.subtitle({}) : std::optional<QString>());
        // The dialog gets the op's own check, so a submission is judged by the same rule the write
        // uses.
        m_dialog->setCheck(op.check);
        // Qt::Widget makes the dialog a plain child drawn inside the stage instead of its own
        // window. Autofill and WA_StyledBackground let the style sheet paint its white rounded
        // background.
        m_dialog->setWindowFlags(Qt::Widget);
        m_dialog->setAutoFillBackground(true);
        m_dialog->setAttribute(Qt::WA_StyledBackground);
        // "quillmar--FormDialog" is how Qt style sheets spell the namespaced class
        // quillmar::FormDialog.
        m_dialog->setStyleSheet(u"quillmar--FormDialog { background: white; border-radius: 18px; }"_s);
        // Each typed pair fills the field whose key it names, before the dialog is shown.
        for (const auto& [key, value] : typed)
            m_dialog->setText(key, value);
        m_dialog->show();
        // Submits once, after the dialog is shown, so the outcome of the check is visible in the
        // shot.
        if (submit)
            m_dialog->submit();
    }

protected:
    // Covers the whole stage in a translucent dark fill, alpha 120 out of 255. The child dialog
    // paints over it.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0x0F, 0x17, 0x2A, 120)); }
    void resizeEvent(QResizeEvent*) override
    {
        // Width 620, height 60 less than the stage but at most 700, centred. A 768-high stage
        // gives 700 with a top of 34; a 600-high stage gives 540 with a top of 30.
        m_dialog->resize(620, qMin(height() - 60, 700));
        m_dialog->move((width() - m_dialog->width()) / 2, (height() - m_dialog->height()) / 2);
    }

private:
    // Created in the constructor and used on every resize, so it is set before the first
    // resizeEvent.
    FormDialog* m_dialog;
};

// Builds the invoices screen on the given tab. The registrations below use tabs 0, 1 and 2.
QWidget* invoices(QWidget* parent, int tab)
{
    auto* screen = new InvoicesScreen(AppScope::of(parent), parent);
    screen->showTab(tab);
    return screen;
}

} // namespace

// The list shots share seed and wait for their own list rows through loaded.
QUILLMAR_SCREENSHOT(
    "expenses", [](QWidget* parent) -> QWidget* { return new ExpensesScreen(AppScope::of(parent), parent); }, seed,
    false, loaded<ExpensesScreen>);
QUILLMAR_SCREENSHOT(
    "invoices-rental", [](QWidget* parent) { return invoices(parent, 0); }, seed, false, loaded<InvoicesScreen>);
QUILLMAR_SCREENSHOT(
    "invoices-customers", [](QWidget* parent) { return invoices(parent, 1); }, seed, false, loaded<InvoicesScreen>);
QUILLMAR_SCREENSHOT(
    "invoices-suppliers", [](QWidget* parent) { return invoices(parent, 2); }, seed, false, loaded<InvoicesScreen>);
QUILLMAR_SCREENSHOT(
    "quotes", [](QWidget* parent) -> QWidget* { return new QuotesScreen(AppScope::of(parent), parent); }, seed, false,
    loaded<QuotesScreen>);
// The form shots pass only a name and a factory, with no seed or ready check. The expense form is
// filled with amount and date and is not submitted.
QUILLMAR_SCREENSHOT("expenses-form", [](QWidget* parent) -> QWidget* {
    return new FormStage(parent, expenseCreateOp(), {{u"amount"_s, u"1200"_s}, {u"expense_date"_s, u"2025-06-12"_s}},
                         false);
});
QUILLMAR_SCREENSHOT("quotes-form", [](QWidget* parent) -> QWidget* {
    // The quote form is filled and then submitted once, so whatever the quote check reports is
    // shown.
    return new FormStage(parent, quoteCreateOp(),
                         {{u"client_name"_s, u"يوسف الإدريسي"_s},
                          {u"client_phone"_s, u"+212 6 61 23 45 78"_s},
                          {u"date_devis"_s, u"2025-06-12"_s},
                          {u"date_validite"_s, u"2025-06-27"_s},
                          {u"days"_s, u"4"_s},
                          {u"description"_s, u"Clio 5, 4 jours"_s}},
                         true);
});
