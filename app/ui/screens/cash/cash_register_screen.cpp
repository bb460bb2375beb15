/*
 * Holds the cash register: the queued write that creates a movement, the totals header, the CSV
 * export and the list screen. cashMovementOp describes the form, the outbox label and how a queued
 * item becomes a provisional row; newCashMovement runs it through runWrite. The screen's
 * DataListScreen shows server rows plus queuedMovements from the outbox. Its header is a
 * CashTotalsBlock built from the server summary, which recomputes its figures from that summary
 * and the queued movements whenever the sync queue changes. exportCsv writes only rows that are
 * not pending.
 */
#include "ui/screens/cash/cash_register_screen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/sync.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/export/exports.h"
#include "ui/money_codes.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/queued_write.h"
#include "ui/cash_movement.h"
#include "ui/screens/list/data_list.h"
#include "ui/widgets/kpi.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"
#include "ui/widgets/tone.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

// Shared by the KPIs and the amount column, so incoming and outgoing money keep one colour each
// across the screen.
const QColor kIn = AppTheme::success;
const QColor kOut = AppTheme::danger;

} // namespace

const WriteOp& cashMovementOp()
{
    // A function-local static, built on the first call and returned to every later caller.
    static const WriteOp op{
        .kind = u"caisse.create"_s,
        .path = [](const QJsonObject&) { return u"/agency/caisse.php"_s; },
        .title = u"Nouveau mouvement de caisse"_s,
        .fields =
            [](const QJsonObject&) {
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
                // The sign belongs to the number, which keeps it at its start in both directions.
                const QString sign = answerOf(values, u"type"_s) == QLatin1String("entree") ? u"+"_s : u"-"_s;
                // For example, type "entree" with amount 150 gives "Caisse +150 DH"; any other
                // type gives a minus sign.
                return fillFr(u"Caisse {0} DH"_s, {sign + answerOf(values, u"montant"_s)});
            },
        .cashMovement =
            [](const OutboxItem& item) {
                const QJsonObject& b = item.body;
                // Any type other than "sortie" becomes an incoming movement. An item whose amount
                // is not positive yields no provisional movement.
                return cashMovement(textOf(b, "type") == QLatin1String("sortie") ? u"sortie"_s : u"entree"_s,
                                    textOf(b, "categorie"), b.value(u"montant"_s), textOf(b, "mode_paiement"),
                                    b.value(u"date_mouvement"_s), textOf(b, "description"));
            },
    };
    return op;
}

QCoro::Task<bool> newCashMovement(QWidget* context)
{
    return runWrite(context, cashMovementOp());
}

// ---------------------------------------------------------------- totals

CashTotalsBlock::CashTotalsBlock(QJsonObject summary, Services* services, QWidget* parent)
    : QWidget(parent), m_summary(std::move(summary)), m_services(services)
{
    setObjectName(u"cashTotals"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* figures = new QHBoxLayout;
    figures->setSpacing(16);
    m_in = new Kpi(u"Entrées"_s, QString(), u"arrow-down-left"_s, kIn, QString(), this);
    m_in->setObjectName(u"kpiIn"_s);
    m_out = new Kpi(u"Sorties"_s, QString(), u"arrow-up-right"_s, kOut, QString(), this);
    m_out->setObjectName(u"kpiOut"_s);
    m_balance = new Kpi(u"Solde"_s, QString(), u"wallet"_s, AppTheme::primary, QString(), this);
    m_balance->setObjectName(u"kpiBalance"_s);
    figures->addWidget(m_in, 1);
    figures->addWidget(m_out, 1);
    figures->addWidget(m_balance, 1);
    column->addLayout(figures);
    auto* pillRow = new QHBoxLayout;
    m_pill = new Pill(QString(), Tone::warning, u"clock"_s, false, this);
    m_pill->setObjectName(u"queuedPill"_s);
    pillRow->addWidget(m_pill);
    pillRow->addStretch(1);
    column->addLayout(pillRow);
    // Without services the block shows only the summary and never listens for queue changes.
    if (m_services)
        connect(&m_services->syncService(), &SyncService::changed, this, [this](SyncChange change) {
            // Only queue changes matter here; other sync changes leave the figures as they are.
            if (change.queue)
                refresh();
        });
    // Fills the figures right away, so the block is never shown empty.
    refresh();
}

void CashTotalsBlock::setSummary(QJsonObject summary)
{
    m_summary = std::move(summary);
    refresh();
}

void CashTotalsBlock::refresh()
{
    // Movements still in the outbox; none when there are no services.
    const QList<QJsonObject> queued =
        queuedMovements(m_services ? m_services->syncService().snapshot() : QList<OutboxItem>());
    const CashTotals totals = CashTotals::of(m_summary, queued);
    m_in->setValue(dh(totals.in));
    m_out->setValue(dh(totals.out));
    m_balance->setValue(dh(totals.balance()));
    // The pill appears only when something is queued, worded by count: 1 gives the singular, 2 or
    // more the plural.
    if (queued.isEmpty()) {
        m_pill->hide();
    } else {
        m_pill->setFr(trn(u"%n opération en attente d'envoi, déjà comptée"_s,
                          u"%n opérations en attente d'envoi, déjà comptées"_s, queued.size()));
        m_pill->show();
    }
}

// ---------------------------------------------------------------- export

QCoro::Task<> CashRegisterScreen::exportCsv()
{
    QList<QJsonObject> rows;
    // Provisional rows are left out, so the file holds only movements read from the server.
    for (const QJsonObject& row : m_list->model()->rows())
        if (!row.value(u"_pending"_s).toBool())
            rows.append(row);
    if (rows.isEmpty()) {
        snack(this, u"Aucun mouvement à exporter."_s, false);
        co_return;
    }
    // The period shown: from the oldest movement to the newest.
    QString first, last;
    for (const QJsonObject& row : rows) {
        const QString date = textOf(row, "date_mouvement").left(10);
        // Dates are compared as text; a row whose date has fewer than 10 characters takes no part
        // in the period.
        if (date.size() == 10 && (first.isEmpty() || date < first))
            first = date;
        if (date.size() == 10 && date > last)
            last = date;
    }
    // Read before the await, while the list is sure to exist.
    const bool fromCache = m_list->fromCache();
    const QDateTime loadedAt = m_list->loadedAt();
    QPointer<CashRegisterScreen> self(this);
    const QStringList heading = co_await exports::agencyHeading(*m_services);
    // If the screen closed during the await, the export ends quietly.
    if (!self)
        co_return;
    // With no dated row, the title is plain "Caisse" and the file is named after the current date;
    // otherwise it is "caisse-‹first›-‹last›".
    const QString title = first.isEmpty()
        ? quillmar::tr(u"Caisse"_s)
        : trf(u"Caisse du {0} au {1}"_s, {bidi(frDate(first)), bidi(frDate(last))});
    exports::save(this, cashDocument(rows, title, heading, exports::copyNote(fromCache, loadedAt)), exports::Format::csv,
                  u"caisse-"_s + (first.isEmpty() ? QDate::currentDate().toString(Qt::ISODate) : first + u"-"_s + last));
}

// ---------------------------------------------------------------- screen

CashRegisterScreen::CashRegisterScreen(Services& services, QWidget* parent) : QWidget(parent), m_services(&services)
{
    setObjectName(u"cashRegisterScreen"_s);
    DataListConfig c;
    c.id = u"caisse"_s;
    c.path = cashRegisterPath();
    c.emptyText = u"Aucun mouvement de caisse"_s;
    c.emptyIcon = u"wallet"_s;
    c.countNoun = u"mouvements"_s;
    c.searchText = [](const QJsonObject& row) {
        return QStringList{textOf(row, "description"), textOf(row, "categorie"), textOf(row, "mode_paiement"),
                           textOf(row, "date_mouvement")}
            .join(QLatin1Char(' '));
    };
    // Queued movements appear as provisional rows, built the same way as the totals' queued list.
    c.pendingRows = [](const QList<OutboxItem>& items) { return queuedMovements(items); };
    c.actions = [this](QWidget* parent) {
        auto* add = new Button(u"Nouveau mouvement"_s, u"plus"_s, parent);
        add->setObjectName(u"newMovementButton"_s);
        connect(add, &QPushButton::clicked, this, [this] { launch(this, newCashMovement(this)); });
        auto* exportButton = new Button(u"Exporter"_s, u"table"_s, parent);
        exportButton->setObjectName(u"exportButton"_s);
        exportButton->setSecondary(true);
        connect(exportButton, &QPushButton::clicked, this, [this] { launch(this, exportCsv()); });
        auto* box = new QWidget(parent);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(exportButton);
        row->addWidget(add);
        return box;
    };
    // The totals come with the server's summary: none until a result has one.
    c.header = [&services](QWidget* parent, const std::optional<QJsonObject>& summary) -> QWidget* {
        return summary ? new CashTotalsBlock(*summary, &services, parent) : nullptr;
    };
    c.updateHeader = [](QWidget* header, const std::optional<QJsonObject>& summary) {
        // A later result without a summary hides the block rather than destroying it.
        auto* block = qobject_cast<CashTotalsBlock*>(header);
        if (summary)
            block->setSummary(*summary);
        block->setVisible(summary.has_value());
    };
    // The category's label, or the code of a category this page does not name.
    const auto category = [](const QJsonObject& row) {
        const QString code = textOf(row, "categorie");
        const QString label = cashCategoryLabel(code);
        return label.isEmpty() ? code : label;
    };
    c.columns = {
        dateCol(u"Date"_s, 2, "date_mouvement"),
        freeText(strongCol(
            u"Description"_s, 5,
            [](const QJsonObject& row) {
                const QString description = textOf(row, "description");
                // A movement without a description shows its category's label instead; for an
                // unknown code that label is empty, and the line below still shows the code.
                return description.isEmpty() ? cashCategoryLabel(textOf(row, "categorie")) : description;
            },
            category)),
        textCol(u"Mode"_s, 2,
                [](const QJsonObject& row) {
                    const QString mode = enumLabel(textOf(row, "mode_paiement"));
                    return mode.isEmpty() ? u"—"_s : mode;
                }),
        {u"Montant"_s, 2,
         [](const QJsonObject& row) {
             // Only "entree" counts as incoming. For example, "sortie" with amount 200 is shown as
             // signedDh(-200) in the outgoing colour.
             const bool in = row.value(u"type"_s).toString() == QLatin1String("entree");
             Cell cell = strong(signedDh((in ? 1 : -1) * numberOf(row.value(u"montant"_s))));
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
