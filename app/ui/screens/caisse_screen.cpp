/*
 * Shows the agency's cash movements as a list, with entry, exit and balance totals that already
 * count operations still waiting in the sync outbox. queuedMovements turns outbox items of several
 * kinds (cash entries, payments, contract returns and extensions, expenses, salaries, deposit
 * refunds, incoming invoices) into provisional movement rows. The list shows those as pending
 * rows, and CaisseTotals::of adds them to the server's summary. CaisseTotalsBlock recomputes on
 * every SyncService change and on every new summary, and cashMovementOp describes the form and
 * queued write behind the "Nouveau mouvement" button.
 */
#include "ui/screens/caisse_screen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app_scope.h"
#include "core/store.h"
#include "core/sync.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/actions.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/queued_write.h"
#include "ui/screens/list/data_list.h"
#include "ui/shell.h"
#include "ui/widgets/kpi.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"
#include "ui/widgets/tone.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

QString S(const char* text)
{
    // Literals are decoded as UTF-8, so accented French labels such as "Dépense" come out right.
    return QString::fromUtf8(text);
}

// Colours of incoming and outgoing money, shared by the KPIs and the amount column.
const QColor kIn(0x04, 0x78, 0x57);
const QColor kOut(0xB4, 0x23, 0x23);

/// The label of a category code; empty for a code this page does not name.
QString categoryLabel(const QString& code)
{
    if (code == QLatin1String("paiement_client"))
        return S("Paiement client");
    if (code == QLatin1String("depense"))
        return S("Dépense");
    if (code == QLatin1String("salaire"))
        return S("Salaire");
    if (code == QLatin1String("autre"))
        return S("Autre");
    if (code == QLatin1String("restitution_caution"))
        return S("Restitution de caution");
    return {};
}

/// One provisional movement, or none when the amount is not positive.
std::optional<QJsonObject> movement(const QString& type, const QString& categorie, const QJsonValue& amount,
                                    const QString& mode, const QJsonValue& date, const QString& description)
{
    const double montant = numberOf(amount);
    // Amounts of zero or less give no movement, so an operation that moved no cash, such as a
    // return with a payment_now of 0, adds nothing to the list or to the totals.
    if (montant <= 0)
        return std::nullopt;
    const QString dateText = recordText(date);
    // A date shorter than ten characters, or missing, falls back to today; a longer one, such as a
    // date with a time, keeps only its first ten characters.
    return QJsonObject{
        {S("type"), type},
        {S("categorie"), categorie},
        {S("montant"), montant},
        {S("mode_paiement"), mode},
        {S("date_mouvement"), dateText.size() < 10 ? today() : dateText.left(10)},
        {S("description"), description},
    };
}

} // namespace

QList<QJsonObject> queuedMovements(const QList<OutboxItem>& items)
{
    QList<QJsonObject> out;
    for (const OutboxItem& item : items) {
        // Items needing resolution are left out, so a blocked operation is neither listed nor
        // counted.
        if (item.status == OutboxStatus::needsResolution)
            continue;
        const QJsonObject& b = item.body;
        const QString& k = item.kind;
        const QString& label = item.label;
        std::optional<QJsonObject> m;
        // Each kind maps its own body keys onto one movement. A cash entry keeps its type, and any
        // type other than "sortie" counts as an entry. Extensions and deposit refunds pass no
        // date, so they are dated today.
        if (k == QLatin1String("caisse.create"))
            m = movement(textOf(b, "type") == QLatin1String("sortie") ? S("sortie") : S("entree"), textOf(b, "categorie"),
                         b.value(S("montant")), textOf(b, "mode_paiement"), b.value(S("date_mouvement")),
                         textOf(b, "description"));
        else if (k == QLatin1String("payment.create"))
            m = movement(S("entree"), S("paiement_client"), b.value(S("amount")), textOf(b, "method"), b.value(S("date")),
                         label);
        else if (k == QLatin1String("contract.return"))
            m = movement(S("entree"), S("paiement_client"), b.value(S("payment_now")), textOf(b, "payment_method"),
                         b.value(S("return_date")), label);
        else if (k == QLatin1String("contract.extend"))
            m = movement(S("entree"), S("paiement_client"), b.value(S("payment_amount")), textOf(b, "payment_method"),
                         QJsonValue(), label);
        else if (k == QLatin1String("expense.create")) {
            // Expenses and incoming invoices always count as cash ("especes") outflows of category
            // "depense"; an expense is described by its own description, or by the outbox label
            // when that is empty.
            const QString description = textOf(b, "description");
            m = movement(S("sortie"), S("depense"), b.value(S("amount")), S("especes"), b.value(S("expense_date")),
                         description.isEmpty() ? label : description);
        } else if (k == QLatin1String("salary.pay"))
            m = movement(S("sortie"), S("salaire"), b.value(S("montant")), textOf(b, "mode_paiement"),
                         b.value(S("date_mouvement")), label);
        else if (k == QLatin1String("deposit.refund"))
            m = movement(S("sortie"), S("restitution_caution"), b.value(S("amount")), textOf(b, "refund_method"),
                         QJsonValue(), label);
        else if (k == QLatin1String("facture_in.create"))
            m = movement(S("sortie"), S("depense"), b.value(S("montant")), S("especes"), b.value(S("date_facture")), label);
        // Unmatched kinds and non-positive amounts leave m empty and add nothing.
        if (m)
            out.append(*m);
    }
    return out;
}

// Starts from the server's totals and adds each queued movement, with type "entree" raising in and
// any other type raising out. For example, a summary of 1000 in and 400 out, plus a queued entree
// of 50 and a sortie of 30, gives 1050 in and 430 out.
CaisseTotals CaisseTotals::of(const QJsonObject& summary, const QList<QJsonObject>& queued)
{
    CaisseTotals t;
    t.in = numberOf(summary.value(S("total_entree")));
    t.out = numberOf(summary.value(S("total_sortie")));
    for (const QJsonObject& m : queued) {
        if (m.value(S("type")).toString() == QLatin1String("entree"))
            t.in += numberOf(m.value(S("montant")));
        else
            t.out += numberOf(m.value(S("montant")));
    }
    return t;
}

const WriteOp& cashMovementOp()
{
    // Built once on first use and returned by reference, so every caller shares one description.
    static const WriteOp op{
        .kind = u"caisse.create"_s,
        .path = [](const QJsonObject&) { return u"/agency/caisse.php"_s; },
        .title = u"Nouveau mouvement de caisse"_s,
        .fields =
            [](const QJsonObject&) {
                // The form offers four categories; "restitution_caution" only comes from queued
                // deposit refunds, never from this form.
                return QList<Field>{
                    choiceField("type", "Type", {{u"entree"_s, u"Entrée"_s}, {u"sortie"_s, u"Sortie"_s}}, true),
                    choiceField("categorie", "Catégorie",
                                {{u"paiement_client"_s, u"Paiement client"_s},
                                 {u"depense"_s, u"Dépense"_s},
                                 {u"salaire"_s, u"Salaire"_s},
                                 {u"autre"_s, u"Autre"_s}},
                                true),
                    formField("montant", "Montant (DH)", FieldType::number, true),
                    paymentMethodField("mode_paiement", "Mode de paiement"),
                    formField("date_mouvement", "Date", FieldType::date, false, today()),
                    formField("description", "Description", FieldType::text, false, std::nullopt, true),
                };
            },
        .label =
            [](const FormValues& values, const QJsonObject&) {
                // The queued item's label: type entree with montant 250 gives "Caisse +250 DH",
                // and any other type gets a minus sign.
                const QString sign = answerOf(values, u"type"_s) == QLatin1String("entree") ? u"+"_s : u"−"_s;
                return u"Caisse "_s + sign + answerOf(values, u"montant"_s) + u" DH"_s;
            },
    };
    return op;
}

QCoro::Task<bool> newCaisseMovement(QWidget* context)
{
    return runWrite(context, cashMovementOp());
}

// ---------------------------------------------------------------- totals

CaisseTotalsBlock::CaisseTotalsBlock(QJsonObject summary, Services* services, QWidget* parent)
    : QWidget(parent), m_summary(std::move(summary)), m_services(services)
{
    setObjectName(S("caisseTotals"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* figures = new QHBoxLayout;
    figures->setSpacing(16);
    m_in = new Kpi(S("Entrées"), QString(), S("arrow-down-left"), kIn, QString(), this);
    m_in->setObjectName(S("kpiIn"));
    m_out = new Kpi(S("Sorties"), QString(), S("arrow-up-right"), kOut, QString(), this);
    m_out->setObjectName(S("kpiOut"));
    m_balance = new Kpi(S("Solde"), QString(), S("wallet"), AppTheme::primary, QString(), this);
    m_balance->setObjectName(S("kpiBalance"));
    figures->addWidget(m_in, 1);
    figures->addWidget(m_out, 1);
    figures->addWidget(m_balance, 1);
    column->addLayout(figures);
    auto* pillRow = new QHBoxLayout;
    m_pill = new Pill(QString(), Tone::warning, S("clock"), false, this);
    m_pill->setObjectName(S("queuedPill"));
    pillRow->addWidget(m_pill);
    pillRow->addStretch(1);
    column->addLayout(pillRow);
    // Without services there is no outbox, so the block shows the summary alone and never
    // refreshes on sync changes.
    if (m_services)
        connect(&m_services->syncService(), &SyncService::changed, this, &CaisseTotalsBlock::refresh);
    refresh();
}

void CaisseTotalsBlock::setSummary(QJsonObject summary)
{
    m_summary = std::move(summary);
    refresh();
}

void CaisseTotalsBlock::refresh()
{
    // The whole outbox snapshot is converted again on each refresh, so items that were sent or
    // removed drop out of the figures.
    const QList<QJsonObject> queued =
        queuedMovements(m_services ? m_services->syncService().snapshot() : QList<OutboxItem>());
    const CaisseTotals totals = CaisseTotals::of(m_summary, queued);
    m_in->setValue(dh(totals.in));
    m_out->setValue(dh(totals.out));
    m_balance->setValue(dh(totals.balance()));
    if (queued.isEmpty()) {
        m_pill->hide();
    } else {
        // The pill warns that queued operations are already in the figures; for example, 2 queued
        // movements read "2 opération(s) en attente d'envoi, déjà comptées".
        m_pill->setFr(trf(S("{0} opération(s) en attente d'envoi, déjà comptées"), {queued.size()}));
        m_pill->show();
    }
}

// ---------------------------------------------------------------- screen

CaisseScreen::CaisseScreen(Services& services, QWidget* parent) : QWidget(parent)
{
    setObjectName(S("caisseScreen"));
    DataListConfig c;
    c.id = S("caisse");
    c.path = S("/agency/caisse.php");
    c.emptyText = S("Aucun mouvement de caisse");
    c.emptyIcon = S("wallet");
    c.countNoun = S("mouvements");
    c.searchText = [](const QJsonObject& row) {
        return QStringList{textOf(row, "description"), textOf(row, "categorie"), textOf(row, "mode_paiement"),
                           textOf(row, "date_mouvement")}
            .join(QLatin1Char(' '));
    };
    // Queued operations appear as provisional rows, from the same conversion the totals use, so
    // the list and the figures agree.
    c.pendingRows = [](const QList<OutboxItem>& items) { return queuedMovements(items); };
    c.actions = [this](QWidget* parent) {
        auto* add = new Button(S("Nouveau mouvement"), S("plus"), parent);
        add->setObjectName(S("newMovementButton"));
        // The coroutine is started through launch rather than awaited inside the click handler.
        connect(add, &QPushButton::clicked, this, [this] { launch(this, newCaisseMovement(this)); });
        return add;
    };
    // The totals come with the server's summary: none until a result has one.
    c.header = [&services](QWidget* parent, const std::optional<QJsonObject>& summary) -> QWidget* {
        return summary ? new CaisseTotalsBlock(*summary, &services, parent) : nullptr;
    };
    // The header passed in is the one made by c.header. A later result without a summary hides the
    // block and keeps its last figures, rather than clearing them.
    c.updateHeader = [](QWidget* header, const std::optional<QJsonObject>& summary) {
        auto* block = qobject_cast<CaisseTotalsBlock*>(header);
        if (summary)
            block->setSummary(*summary);
        block->setVisible(summary.has_value());
    };
    // The category's label, or the code of a category this page does not name.
    const auto category = [](const QJsonObject& row) {
        const QString code = textOf(row, "categorie");
        const QString label = categoryLabel(code);
        return label.isEmpty() ? code : label;
    };
    c.columns = {
        dateCol(S("Date"), 2, "date_mouvement"),
        strongCol(S("Description"), 5,
                  [](const QJsonObject& row) {
                      // A movement without a description is titled by its category label, and a
                      // category this page does not name gives an empty title.
                      const QString description = textOf(row, "description");
                      return description.isEmpty() ? categoryLabel(textOf(row, "categorie")) : description;
                  },
                  category),
        textCol(S("Mode"), 2,
                [](const QJsonObject& row) {
                    // Modes with no label show a dash.
                    const QString mode = enumLabel(textOf(row, "mode_paiement"));
                    return mode.isEmpty() ? S("—") : mode;
                }),
        {S("Montant"), 2,
         [](const QJsonObject& row) {
             // Any type other than "entree" shows as an outflow, with a minus sign and in red.
             const bool in = row.value(S("type")).toString() == QLatin1String("entree");
             Cell cell = strong((in ? S("+") : S("−")) + QLatin1Char(' ') + dh(numberOf(row.value(S("montant")))));
             cell.main.color = in ? kIn : kOut;
             return ListCell(cell);
         }},
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new DataListScreen(std::move(c), &services, this);
    layout->addWidget(m_list);
}

} // namespace quillmar
