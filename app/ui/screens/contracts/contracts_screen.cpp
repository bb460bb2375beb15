/*
 * Builds the contracts list screen and the helpers it relies on. The server's rows pass through
 * applyQueued, which adds queued payments, returns and extensions to their contracts.
 * pendingContractRows turns each queued quick contract into a draft row built from the queued body
 * and the cached cars and customers. ContractsScreen hands all of this to DataListScreen through a
 * DataListConfig, together with the period filters, the columns, the row buttons and a footer
 * whose totals skip the drafts. The year and month combos set m_period, which both filters the
 * rows shown and sets the server query. The export writes the shown non-draft rows as a semicolon
 * CSV built in parallel parts.
 */
#include "ui/screens/contracts/contracts_screen.h"

#include <QComboBox>
#include <cmath>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QThread>
#include <algorithm>
#include <future>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "app_scope.h"
#include "core/failure.h"
#include "core/handover.h"
#include "core/http.h"
#include "core/pdf_service.h"
#include "core/platform/platform.h"
#include "core/repo.h"
#include "core/session.h"
#include "core/store.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/screens/contracts/contract_actions.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/shell.h"
#include "ui/widgets/card.h"
#include "ui/widgets/text.h"
#include "ui/widgets/tone.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

bool isPending(const QJsonObject& row)
{
    return row.value(QLatin1String("_pending")).toBool();
}

/// The end shown for a contract: `effective_end`, else `end_date`.
QString shownEnd(const QJsonObject& row)
{
    const QString effective = textOf(row, "effective_end");
    return effective.isEmpty() ? textOf(row, "end_date") : effective;
}

/// `total`, else `total_price`.
QJsonValue totalValue(const QJsonObject& row)
{
    const QJsonValue total = row.value(QLatin1String("total"));
    // A total that is absent or null falls back to total_price; a total of 0 is kept as it is.
    return total.isUndefined() || total.isNull() ? row.value(QLatin1String("total_price")) : total;
}

/// The contract number shown first: the paper book's when not empty.
QString shownNumber(const QJsonObject& row)
{
    const QString book = textOf(row, "book_contract_number");
    return book.isEmpty() ? textOf(row, "contract_number") : book;
}

bool isClosed(const QJsonObject& row)
{
    // Only these two statuses count as closed. Any other status, a missing one included, leaves
    // return, extension and swap on offer.
    const QString status = row.value(u"status"_s).toString();
    return status == QLatin1String("terminee") || status == QLatin1String("annulee");
}

QHash<QString, QJsonObject> cachedById(SqlStore& store, const QString& path)
{
    QHash<QString, QJsonObject> byId;
    // Reads the list cached under the path's key with no query. A missing entry gives an empty
    // map.
    const auto entry = store.cacheGet(Repo::listKey(path, std::nullopt));
    if (!entry)
        return byId;
    // A cache text that does not parse as a JSON array gives an empty array, and so an empty map.
    const QJsonArray rows = QJsonDocument::fromJson(entry->json.toUtf8()).array();
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        // Rows are keyed by the text of their id; a later row with the same id replaces an earlier
        // one.
        byId.insert(recordText(row.value(u"id"_s)), row);
    }
    return byId;
}

/// The first non-empty text among the values.
QString firstText(std::initializer_list<QJsonValue> values)
{
    for (const QJsonValue& v : values) {
        const QString t = recordText(v);
        if (!t.isEmpty())
            return t;
    }
    // When every value is empty, the result is an empty text.
    return {};
}

const QColor kMuted = AppTheme::faintText;
const QColor kAmberIcon = AppTheme::amberIcon;
const QColor kPhotoIcon = AppTheme::photoIcon;

ContractsScreen::PhotosDialog& photosDialog()
{
    // Function-local statics hold the dialogs set through the static setters and are shared by
    // every ContractsScreen. Callers test a dialog before calling it, since it may never have been
    // set.
    static ContractsScreen::PhotosDialog dialog;
    return dialog;
}

ContractsScreen::NewContractDialog& newContractDialog()
{
    static ContractsScreen::NewContractDialog dialog;
    return dialog;
}

} // namespace

// ---------------------------------------------------------------- rows

int rentalDays(const QDate& start, const QDate& end)
{
    // An invalid date gives 1. So does an end on or before the start, since the count is kept at
    // least 1: from day 10 to day 13 gives 3, and from day 10 to day 10 gives 1.
    if (!start.isValid() || !end.isValid())
        return 1;
    return int(qMax<qint64>(1, start.daysTo(end)));
}

ContractLookups ContractLookups::fromCache(SqlStore& store)
{
    ContractLookups lookups;
    lookups.cars = cachedById(store, u"/agency/cars.php"_s);
    lookups.customers = cachedById(store, u"/agency/customers.php"_s);
    return lookups;
}

QJsonObject pendingContractRow(const OutboxItem& item, const ContractLookups& lookups)
{
    const QJsonObject& b = item.body;
    // An id not in the cache gives an empty object, so the phone, id number and plate then come
    // only from the body or stay empty.
    const QJsonObject car = lookups.cars.value(recordText(b.value(u"car_id"_s)));
    const QJsonObject customer = lookups.customers.value(recordText(b.value(u"customer_id"_s)));
    const QString separator = u" — "_s;

    // The customer is whatever follows the last " — " in the label. The car is what remains before
    // the first " — " once "Contrat " (8 characters) is cut out. For example, "Contrat CAR — NAME"
    // gives the car "CAR" and the customer "NAME".
    const qsizetype lastSep = item.label.lastIndexOf(separator);
    const QString customerName = lastSep >= 0 ? item.label.mid(lastSep + separator.size()) : QString();
    QString carLabel = item.label;
    const qsizetype word = carLabel.indexOf(u"Contrat "_s);
    if (word >= 0)
        carLabel.remove(word, 8);
    const qsizetype firstSep = carLabel.indexOf(separator);
    if (firstSep >= 0)
        carLabel.truncate(firstSep);

    const QString start = textOf(b, "start_date");
    const QString end = textOf(b, "end_date");
    // Only the date part of each value is parsed, as an ISO date.
    const int days = rentalDays(QDate::fromString(start.left(10), Qt::ISODate), QDate::fromString(end.left(10), Qt::ISODate));
    const double price = numberOf(b.value(u"custom_price_per_day"_s));
    const double paid = numberOf(b.value(u"payment_amount"_s));
    // The total is the days times the custom price: 3 days at 300 gives 900, and with 400 paid the
    // rest is 500. A payment above the total gives a rest of 0, never a negative one.
    const double total = days * price;

    // The "pending" status and the _pending flag are what isPending tests, so the totals, the CSV,
    // shownContracts and rowButtons all treat this row as a draft.
    QJsonObject row{
        {u"contract_number"_s, u"BROUILLON"_s},
        {u"book_contract_number"_s, QString()},
        {u"customer_name"_s, customerName},
        {u"customer_phone"_s, firstText({b.value(u"new_phone"_s), customer.value(u"phone"_s)})},
        {u"customer_cin"_s,
         firstText({b.value(u"new_cin"_s), customer.value(u"cin"_s), customer.value(u"passport_number"_s)})},
        {u"car"_s, carLabel},
        {u"registration_number"_s, textOf(car, "registration_number")},
        {u"start_date"_s, start},
        {u"end_date"_s, end},
        {u"start_time"_s, textOf(b, "start_time")},
        {u"end_time"_s, textOf(b, "end_time")},
        {u"effective_end"_s, end},
        {u"days"_s, days},
        {u"price_per_day"_s, price},
        {u"paid"_s, paid},
        {u"total"_s, total},
        {u"rest"_s, total > paid ? total - paid : 0.0},
        {u"deposit"_s, numberOf(b.value(u"deposit_amount"_s))},
        {u"hour"_s, textOf(b, "start_time").replace(QLatin1Char(':'), QLatin1Char('H'))},
        {u"status"_s, u"pending"_s},
        {u"_pending"_s, true},
    };
    // The local reference lets openProvisional find the signature queued for this draft.
    if (item.localRef)
        row.insert(u"_ref"_s, *item.localRef);
    return row;
}

QList<QJsonObject> pendingContractRows(const QList<OutboxItem>& items, SqlStore* store)
{
    QList<QJsonObject> rows;
    std::optional<ContractLookups> lookups;
    for (const OutboxItem& item : items) {
        // Only queued quick contracts become rows, and items waiting for resolution are skipped.
        if (item.kind != QLatin1String("contract.quick") || item.status == OutboxStatus::needsResolution)
            continue;
        // The cache is read at most once, and only once an item needs it; without a store the
        // lookups stay empty.
        if (!lookups)
            lookups = store ? ContractLookups::fromCache(*store) : ContractLookups{};
        rows.append(pendingContractRow(item, *lookups));
    }
    return rows;
}

namespace {

/// Contract ids as the queued items and the rows write them, compared as
/// texts: canonical integers ("12") by value, anything else by its text.
struct ContractKey {
    std::optional<qint64> number;
    QString text;

    // "12" gives the number 12. Texts such as "012" or "+12" do not print back the same, so they
    // stay text and only match that exact text.
    static ContractKey ofText(const QString& t)
    {
        bool ok = false;
        const qint64 n = t.toLongLong(&ok);
        if (ok && QString::number(n) == t)
            return {n, {}};
        return {std::nullopt, t};
    }
    static ContractKey ofValue(const QJsonValue& v)
    {
        // A whole double such as 12.0 becomes 12 and so matches the text "12" taken from a path. A
        // value like 12.5, or one of 9.0e15 or more in size, falls back to its text.
        if (v.isDouble()) {
            const double d = v.toDouble();
            if (d == std::trunc(d) && std::fabs(d) < 9.0e15)
                return {qint64(d), {}};
        }
        return ofText(recordText(v));
    }
};

} // namespace

QList<QJsonObject> applyQueued(const QList<QJsonObject>& rows, const QList<OutboxItem>& items)
{
    // The items that move money or close a contract, by the contract they concern.
    QHash<qint64, QList<const OutboxItem*>> byNumber;
    QHash<QString, QList<const OutboxItem*>> byText;
    for (const OutboxItem& item : items) {
        // Items waiting for resolution are not counted.
        if (item.status == OutboxStatus::needsResolution)
            continue;
        QString target;
        // A payment names its contract in the body's contract_id. A return or an extension names
        // it in the id query of its path, read through pathQueryId.
        if (item.kind == QLatin1String("payment.create"))
            target = recordText(item.body.value(QLatin1String("contract_id")));
        else if (item.kind == QLatin1String("contract.return") || item.kind == QLatin1String("contract.extend"))
            target = pathQueryId(item.path);
        else
            continue;
        if (target.isEmpty())
            continue;
        const ContractKey key = ContractKey::ofText(target);
        if (key.number)
            byNumber[*key.number].append(&item);
        else
            byText[key.text].append(&item);
    }
    // With nothing to apply, the input rows are returned unchanged.
    if (byNumber.isEmpty() && byText.isEmpty())
        return rows;

    const QLatin1String kPaid("paid"), kRest("rest"), kQueued("_queued");
    QList<QJsonObject> out;
    out.reserve(rows.size());
    for (const QJsonObject& server : rows) {
        const ContractKey key = ContractKey::ofValue(server.value(QLatin1String("id")));
        const QList<const OutboxItem*>* found = nullptr;
        if (key.number) {
            const auto it = byNumber.constFind(*key.number);
            found = it == byNumber.cend() ? nullptr : &*it;
        } else {
            const auto it = byText.constFind(key.text);
            found = it == byText.cend() ? nullptr : &*it;
        }
        if (!found) {
            out.append(server);
            continue;
        }
        QJsonObject row = server;
        for (const OutboxItem* item : *found) {
            double amount = 0;
            if (item->kind == QLatin1String("payment.create")) {
                amount = numberOf(item->body.value(QLatin1String("amount")));
                // A payment or an extension sets the badge only if none is set yet, while a return
                // always overwrites it. So a queued return's badge wins whatever the order of the
                // items.
                if (!row.contains(kQueued))
                    row.insert(kQueued, u"Paiement en attente"_s);
            } else if (item->kind == QLatin1String("contract.return")) {
                amount = numberOf(item->body.value(QLatin1String("payment_now")));
                row.insert(QLatin1String("_returning"), true);
                row.insert(kQueued, u"Retour en attente"_s);
            } else {
                amount = numberOf(item->body.value(QLatin1String("payment_amount")));
                row.insert(QLatin1String("_extending"), true);
                if (!row.contains(kQueued))
                    row.insert(kQueued, u"Prolongation en attente"_s);
            }
            // Each item adds its amount to paid and takes it off rest, stopping at 0. For example,
            // a rest of 500 with two queued payments of 300 gives paid +600 and a rest of 200,
            // then 0.
            const double rest = numberOf(row.value(kRest));
            row.insert(kPaid, numberOf(row.value(kPaid)) + amount);
            row.insert(kRest, rest > amount ? rest - amount : 0.0);
        }
        out.append(row);
    }
    return out;
}

bool ContractPeriod::accepts(const QJsonObject& row) const
{
    // With no year and no month set, every row passes.
    if (!year && !month)
        return true;
    const QDate start = QDate::fromString(textOf(row, "start_date").left(10), Qt::ISODate);
    // A row without a readable start date is kept whatever the period.
    if (!start.isValid())
        return true;
    return (!year || start.year() == *year) && (!month || start.month() == *month);
}

ContractTotals ContractTotals::of(const QList<QJsonObject>& rows)
{
    ContractTotals t;
    for (const QJsonObject& row : rows) {
        // Drafts are left out of the totals. Amounts that applyQueued merged into server rows do
        // count.
        if (isPending(row))
            continue;
        t.total += numberOf(totalValue(row));
        t.paid += numberOf(row.value(QLatin1String("paid")));
        t.rest += numberOf(row.value(QLatin1String("rest")));
    }
    return t;
}

namespace {

/// The CSV lines of `rows[from, to)`, provisional rows left out, as UTF-8.
QByteArray contractsCsvLines(const QList<QJsonObject>& rows, qsizetype from, qsizetype to)
{
    QString out;
    // Room is reserved for about 200 characters per row.
    out.reserve((to - from) * 200);
    // Empty dates stay empty rather than going through frDate.
    auto date = [](const QString& text) { return text.isEmpty() ? QString() : frDate(text); };
    for (qsizetype i = from; i < to; ++i) {
        const QJsonObject& row = rows[i];
        if (isPending(row))
            continue;
        // Fifteen fields, in the order of the header line written by contractsCsv.
        const QString fields[] = {
            shownNumber(row),
            textOf(row, "car"),
            textOf(row, "registration_number"),
            textOf(row, "customer_name"),
            textOf(row, "agent_name"),
            textOf(row, "customer_phone"),
            textOf(row, "days"),
            date(textOf(row, "start_date")),
            date(shownEnd(row)),
            textOf(row, "price_per_day"),
            textOf(row, "paid"),
            textOf(row, "rest"),
            recordText(totalValue(row)),
            textOf(row, "hour"),
            textOf(row, "status"),
        };
        bool firstField = true;
        for (const QString& f : fields) {
            if (!firstField)
                out += QLatin1Char(';');
            firstField = false;
            appendCsvField(out, f);
        }
        out += QLatin1Char('\n');
    }
    return out.toUtf8();
}

} // namespace

QByteArray contractsCsv(const QList<QJsonObject>& rows)
{
    // The text starts with the character U+FEFF, the Unicode byte order mark, followed by the
    // header line.
    QByteArray out = (QString(QChar(0xFEFF))
                      + u"N° contrat;Marque;Immatriculation;Locataire;Observation;Téléphone;Durée;Départ;Retour;"
                        "Prix/jour;Avance;Reste;Total;Heure;Statut\n"_s)
                         .toUtf8();
    // Thousands of rows are written in parts on the processor's cores (the
    // rows are only read), then joined in their order.
    constexpr qsizetype kRowsPerPart = 1500;
    // The part count is the row count divided by 1500, kept between 1 and the ideal thread count.
    // For example, 5000 rows on 8 threads give 3 parts with a step of 1667: 0–1667, 1667–3334 and
    // 3334–5000. Fewer than 3000 rows make a single part, written on this thread. An empty list
    // gives the header alone.
    const qsizetype parts =
        std::clamp<qsizetype>(rows.size() / kRowsPerPart, 1, qsizetype(qMax(1, QThread::idealThreadCount())));
    const qsizetype step = (rows.size() + parts - 1) / parts;
    std::vector<std::future<QByteArray>> others;
    // Parts 1 and later run on their own threads and read rows by reference. This thread writes
    // part 0 meanwhile, and get() waits for each part in order, so rows outlives every reader.
    for (qsizetype p = 1; p < parts; ++p)
        others.push_back(std::async(std::launch::async, contractsCsvLines, std::cref(rows), p * step,
                                    qMin(rows.size(), (p + 1) * step)));
    QByteArray first = contractsCsvLines(rows, 0, qMin(rows.size(), step));
    // Room is reserved using part 0's size as the estimate for each part.
    out.reserve(out.size() + first.size() * parts + 64);
    out += first;
    for (auto& part : others)
        out += part.get();
    return out;
}

QString contractsExportName(const QDateTime& local)
{
    // A local time of the form "YYYY-MM-DDThh:mm:ss" becomes "YYYY-MM-DD-hh-mm-ss", so the file
    // name holds no ':' and names sort by time.
    QString stamp = local.toString(Qt::ISODate).left(19);
    stamp.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('T'), QLatin1Char('-'));
    return u"contrats-quillmar-"_s + stamp + u".csv"_s;
}

// ---------------------------------------------------------------- screen

void ContractsScreen::setPhotosDialog(PhotosDialog dialog)
{
    // Replaces the dialog shared by every ContractsScreen, including screens already built.
    photosDialog() = std::move(dialog);
}

void ContractsScreen::setNewContractDialog(NewContractDialog dialog)
{
    newContractDialog() = std::move(dialog);
}

QList<int> ContractsScreen::yearChoices(int currentYear)
{
    QList<int> years;
    // Six years, newest first: for year Y, from Y+1 down to Y−4.
    for (int y = currentYear + 1; y >= currentYear - 4; --y)
        years.append(y);
    return years;
}

ContractsScreen::ContractsScreen(Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(u"contractsScreen"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The list is built from config(), whose lambdas capture this and read m_period each time they
    // are called.
    m_list = new DataListScreen(config(), &m_services, this);
    layout->addWidget(m_list);
}

DataListConfig ContractsScreen::config()
{
    DataListConfig c;
    c.id = u"contracts"_s;
    c.path = u"/agency/contracts.php"_s;
    c.query = contractsQuery(m_period);
    c.emptyText = u"Aucun contrat"_s;
    c.emptyIcon = u"file-text"_s;
    c.countNoun = u"contrats"_s;
    // Joins the eight fields with spaces; strings are used as they are, other values go through
    // recordText.
    c.searchText = [](const QJsonObject& row) {
        QString text;
        text.reserve(128);
        bool first = true;
        for (const char* key : {"contract_number", "book_contract_number", "customer_name", "customer_phone", "car",
                                "registration_number", "agent_name", "status"}) {
            if (!first)
                text += QLatin1Char(' ');
            first = false;
            const QJsonValue v = row.value(QLatin1String(key));
            text += v.isString() ? v.toString() : recordText(v);
        }
        return text;
    };
    c.rowFilter = [this](const QJsonObject& row) { return m_period.accepts(row); };
    c.filters = [this](QWidget* parent) { return filters(parent); };
    c.actions = [this](QWidget* parent) {
        auto* box = new QWidget(parent);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* exportButton = new Button(u"Exporter"_s, u"table"_s, box);
        exportButton->setObjectName(u"exportButton"_s);
        exportButton->setSecondary(true);
        connect(exportButton, &QPushButton::clicked, this, &ContractsScreen::exportCsv);
        row->addWidget(exportButton);
        auto* create = new Button(u"Nouveau contrat"_s, u"plus"_s, box);
        create->setObjectName(u"newContractButton"_s);
        // The dialog is tested on each click because it may be set or replaced after the button is
        // built.
        connect(create, &QPushButton::clicked, this, [this] {
            if (newContractDialog())
                newContractDialog()(this);
        });
        row->addWidget(create);
        return box;
    };
    c.pendingRows = [this](const QList<OutboxItem>& items) { return pendingContractRows(items, &m_services.store()); };
    c.mergePending = [](const QList<QJsonObject>& rows, const QList<OutboxItem>& items) { return applyQueued(rows, items); };
    // The bar is built first so that showTotals has its three labels to fill; updateFooter later
    // refills the same labels.
    c.footer = [this](QWidget* parent, const QList<QJsonObject>& rows) {
        QWidget* bar = summaryBar(parent);
        showTotals(rows);
        return bar;
    };
    c.updateFooter = [this](QWidget*, const QList<QJsonObject>& rows) { showTotals(rows); };

    const auto demiBold = [](Cell& cell, const QJsonObject&) { cell.main.font.setWeight(QFont::DemiBold); };
    const auto redWhenOverdue = [](Cell& cell, const QJsonObject& row) {
        if (row.value(QLatin1String("overdue")).toBool()) {
            cell.main.color = AppTheme::error;
            cell.main.font.setWeight(QFont::Bold);
        }
    };
    const auto redWhileOwed = [](Cell& cell, const QJsonObject& row) {
        // Red while any amount is still owed, muted once the rest is 0 or less.
        cell.main.color = numberOf(row.value(QLatin1String("rest"))) > 0 ? AppTheme::error : kMuted;
    };
    // Under the paper book's number, the program's own.
    const auto numberUnderBook = [](const QJsonObject& row) {
        // The second line appears only when the paper book's number is shown first, so the
        // program's number is never shown twice.
        return textOf(row, "book_contract_number").isEmpty() ? QString() : textOf(row, "contract_number");
    };
    c.columns = {
        {u"Actions"_s, 4, [this](const QJsonObject& row) { return buttonsCell(rowButtons(row)); }},
        strongCol(u"N° contrat"_s, 4, shownNumber, numberUnderBook),
        strongCol(u"Locataire"_s, 4, "customer_name", "customer_phone"),
        strongCol(u"Voiture"_s, 3, "car", "registration_number", demiBold),
        dateCol(u"Départ"_s, 3, "start_date"),
        dateCol(u"Retour"_s, 3, shownEnd, redWhenOverdue),
        moneyCol(u"Total"_s, 3, totalValue, Emphasis::strong),
        moneyCol(u"Reste"_s, 3, "rest", Emphasis::strong, redWhileOwed),
        {u"Statut"_s, 3,
         [](const QJsonObject& row) {
             // Order of precedence: draft first, then a queued operation's badge, then overdue,
             // then the server status.
             if (isPending(row))
                 return pillCell(u"En attente"_s, Tone::warning);
             const QString queued = row.value(u"_queued"_s).toString();
             if (!queued.isEmpty())
                 return pillCell(queued, Tone::warning, u"clock"_s);
             if (row.value(u"overdue"_s).toBool())
                 return pillCell(u"En retard"_s, Tone::danger);
             return statusPill(row.value(u"status"_s).toString());
         }},
        noteCol(u"Observation"_s, 3, "agent_name"),
        textCol(u"Durée"_s, 2, "days"),
        moneyCol(u"Prix/jour"_s, 3, "price_per_day"),
        moneyCol(u"Avance"_s, 3, "paid"),
        textCol(u"Heure"_s, 2, "hour"),
    };
    return c;
}

QWidget* ContractsScreen::filters(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto* yearLabel = new Text(u"Année"_s, box);
    yearLabel->setPixelSize(13, QFont::DemiBold);
    row->addWidget(yearLabel);
    m_year = new QComboBox(box);
    m_year->setObjectName(u"yearFilter"_s);
    m_year->setFixedWidth(128);
    m_year->setAccessibleName(quillmar::tr(u"Année"_s));
    m_year->addItem(quillmar::tr(u"Toutes"_s), -1);
    for (int y : yearChoices(QDate::currentDate().year()))
        m_year->addItem(QString::number(y), y);
    row->addWidget(m_year);

    auto* monthLabel = new Text(u"Mois"_s, box);
    monthLabel->setPixelSize(13, QFont::DemiBold);
    row->addSpacing(6);
    row->addWidget(monthLabel);
    m_month = new QComboBox(box);
    m_month->setObjectName(u"monthFilter"_s);
    m_month->setFixedWidth(156);
    m_month->setAccessibleName(quillmar::tr(u"Mois"_s));
    m_month->addItem(quillmar::tr(u"Tous"_s), -1);
    for (int m = 1; m <= 12; ++m)
        m_month->addItem(monthName(m), m);
    row->addWidget(m_month);

    // The entries for all years and all months carry -1, so any value not above 0 means no filter.
    auto chosen = [](QComboBox* combo) -> std::optional<int> {
        const int v = combo->currentData().toInt();
        return v > 0 ? std::optional<int>(v) : std::nullopt;
    };
    connect(m_year, &QComboBox::currentIndexChanged, this, [this, chosen] {
        m_period.year = chosen(m_year);
        periodChanged();
    });
    connect(m_month, &QComboBox::currentIndexChanged, this, [this, chosen] {
        m_period.month = chosen(m_month);
        periodChanged();
    });
    return box;
}

void ContractsScreen::setPeriod(std::optional<int> year, std::optional<int> month)
{
    // Signals are blocked while both combos move, so periodChanged runs once rather than once per
    // combo.
    const QSignalBlocker blockYear(m_year);
    const QSignalBlocker blockMonth(m_month);
    m_period = {year, month};
    // A value that is not offered falls back to index 0, the entry for all, while m_period keeps
    // the value asked for.
    m_year->setCurrentIndex(qMax(0, m_year->findData(year.value_or(-1))));
    m_month->setCurrentIndex(qMax(0, m_month->findData(month.value_or(-1))));
    periodChanged();
}

void ContractsScreen::periodChanged()
{
    // The rows shown, filtered here at once; then the period's own copy and
    // the server's answer replace them.
    m_list->rebuild();
    m_list->setQuery(contractsQuery(m_period));
}

QMap<QString, QString> contractsQuery(const ContractPeriod& period)
{
    // The list is always sorted by start; year and month are added only when they are set.
    QMap<QString, QString> query{{u"sort"_s, u"start"_s}};
    if (period.year)
        query.insert(u"year"_s, QString::number(*period.year));
    if (period.month)
        query.insert(u"month"_s, QString::number(*period.month));
    return query;
}

QWidget* ContractsScreen::summaryBar(QWidget* parent)
{
    auto* card = new Card(parent);
    card->setObjectName(u"contractsSummary"_s);
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(20, 12, 20, 12);
    line->setSpacing(24);
    auto figure = [&](const char* name, const QString& label) {
        auto* cell = new QWidget(card);
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* caption = new Text(label, cell);
        caption->setPixelSize(12.5, QFont::DemiBold);
        caption->setColor(AppTheme::secondaryText);
        column->addWidget(caption);
        auto* amount = new Text(QString(), cell);
        amount->setObjectName(QLatin1String(name));
        amount->setPixelSize(18, QFont::Bold);
        column->addWidget(amount);
        line->addWidget(cell, 1);
        return amount;
    };
    // Each figure returns its amount label, which showTotals fills in later.
    m_summaryTotal = figure("summaryTotal", u"Total de la période"_s);
    m_summaryTotal->setColor(AppTheme::text);
    m_summaryPaid = figure("summaryPaid", u"Encaissé (avances)"_s);
    m_summaryPaid->setColor(toneColors(Tone::success).foreground);
    m_summaryRest = figure("summaryRest", u"Reste à encaisser"_s);
    return card;
}

void ContractsScreen::showTotals(const QList<QJsonObject>& rows)
{
    const ContractTotals totals = ContractTotals::of(rows);
    m_summaryTotal->setVerbatim(dh(totals.total));
    m_summaryPaid->setVerbatim(dh(totals.paid));
    m_summaryRest->setVerbatim(dh(totals.rest));
    // The rest shows red while anything is owed and muted otherwise.
    m_summaryRest->setColor(totals.rest > 0 ? AppTheme::error : kMuted);
}

QList<ContractButton> ContractsScreen::rowButtons(const QJsonObject& row)
{
    QList<ContractButton> buttons;
    // Drafts and rows without an id get only a provisional PDF and a clock button with no action,
    // since every other action needs the server's id.
    if (isPending(row) || !row.contains(u"id"_s)) {
        buttons.append({u"file-text"_s, u"PDF provisoire (en attente de synchronisation)"_s, kAmberIcon,
                        [this, row] { openProvisional(row); }});
        buttons.append({u"clock"_s, u"Les actions seront disponibles après la synchronisation"_s, kMuted, {}});
        return buttons;
    }
    buttons.append({u"file-text"_s, u"Ouvrir le contrat en PDF"_s, AppTheme::primary, [this, row] { openPdf(row); }});
    // The dialog is checked when the row is built and again on click, because it may be replaced
    // or cleared in between.
    if (photosDialog())
        buttons.append({u"camera"_s, u"Photos du véhicule (avant / après)"_s, kPhotoIcon, [this, row] {
                            if (photosDialog())
                                photosDialog()(this, row, u"depart"_s);
                        }});
    buttons.append({u"ellipsis-vertical"_s, u"Actions"_s, AppTheme::text, {}, [this, row] { return menuActions(row); }});
    return buttons;
}

QList<MenuAction> ContractsScreen::menuActions(const QJsonObject& row)
{
    const bool open = !isClosed(row);
    // The flags come from applyQueued. A queued return hides return and swap, and a queued
    // extension also hides Prolonger; payment, deposit refund and notes are offered in every case.
    const bool returning = row.value(u"_returning"_s).toBool();
    const bool extending = row.value(u"_extending"_s).toBool();
    QPointer<ContractsScreen> self(this);
    // Wraps an action so that a click launches it, with this row's copy, only while the screen
    // still exists.
    auto run = [self, row](QCoro::Task<bool> (*action)(QWidget*, QJsonObject)) {
        return [self, row, action] {
            if (self)
                launch(self, action(self, row));
        };
    };
    QList<MenuAction> actions;
    if (open && !returning)
        actions.append({u"Retour du véhicule"_s, u"car"_s, [this, row] { runReturn(row); }});
    if (open && !returning && !extending)
        actions.append({u"Prolonger"_s, u"calendar-plus"_s, run(&contractExtend)});
    actions.append({u"Enregistrer un paiement"_s, u"banknote"_s, run(&contractPayment)});
    actions.append({u"Restituer la caution"_s, u"hand-coins"_s, run(&depositRefund)});
    actions.append({u"Notes du contrat"_s, u"sticky-note"_s, run(&contractNotes)});
    if (open && !returning)
        actions.append({u"Changer de voiture"_s, u"repeat"_s, run(&swapContractCar)});
    return actions;
}

void ContractsScreen::runReturn(const QJsonObject& row)
{
    // The coroutine holds the screen as a QPointer and the row by value. After a queued return,
    // and only while the screen and a photos dialog both exist, it asks about return photos. Each
    // await is followed by a new check because the screen may close meanwhile.
    launch(this, [](QPointer<ContractsScreen> self, QJsonObject r) -> QCoro::Task<> {
        auto task = contractReturn(self, r);
        const bool queued = co_await std::move(task);
        if (!queued || !self || !photosDialog())
            co_return;
        auto ask = confirm(self, u"Photos au retour"_s, u"Ajouter les photos du véhicule au retour ?"_s,
                           u"Ajouter les photos"_s);
        const bool yes = co_await std::move(ask);
        if (yes && self && photosDialog())
            photosDialog()(self, r, u"retour"_s);
    }(QPointer<ContractsScreen>(this), row));
}

namespace {

/// Waits for a PDF being fetched or drawn and opens it, if the screen is
/// still there (run through `launch`, which shows a failure).
QCoro::Task<> openWhenReady(QPointer<ContractsScreen> self, PdfService& pdfs, QCoro::Task<QString> file)
{
    // A failure of the file task reaches launch. A failed open shows a message only if the screen
    // still exists.
    const QString path = co_await std::move(file);
    if (self && !pdfs.open(path))
        snack(self, QString::fromUtf8("Le fichier n'a pas pu être ouvert."), false);
}

} // namespace

void ContractsScreen::openPdf(const QJsonObject& row)
{
    snack(this, u"Préparation du PDF…"_s);
    auto file = m_services.pdfService().contract(textOf(row, "id"));
    launch(this, openWhenReady(QPointer<ContractsScreen>(this), m_services.pdfService(), std::move(file)));
}

void ContractsScreen::openProvisional(const QJsonObject& source)
{
    Services& services = m_services;
    QJsonObject row = source;
    // A signature queued for this draft, found by its _ref in the sync snapshot, is added for the
    // provisional PDF.
    if (const QString signature = queuedSignature(services.syncService().snapshot(), textOf(row, "_ref"));
        !signature.isEmpty())
        row.insert(u"_signature_file"_s, signature);
    auto file = services.pdfService().provisional(row, services.session().agencyName());
    launch(this, openWhenReady(QPointer<ContractsScreen>(this), m_services.pdfService(), std::move(file)));
}

QList<QJsonObject> ContractsScreen::shownContracts() const
{
    QList<QJsonObject> rows;
    // The list model's rows, with drafts left out.
    for (const QJsonObject& row : m_list->model()->rows())
        if (!isPending(row))
            rows.append(row);
    return rows;
}

void ContractsScreen::exportCsv()
{
    const QList<QJsonObject> rows = shownContracts();
    if (rows.isEmpty()) {
        snack(this, u"Aucun contrat à exporter."_s, false);
        return;
    }
    try {
        // When set, m_exportFolder replaces the documents folder.
        const QString folder = m_exportFolder.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
            : m_exportFolder;
        if (folder.isEmpty() || !QDir().mkpath(folder))
            throw Failure(u"Dossier Documents introuvable."_s);
        const QString path =
            QDir::toNativeSeparators(QDir(folder).absoluteFilePath(contractsExportName(QDateTime::currentDateTime())));
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves no partial CSV at the path.
        QSaveFile file(path);
        const QByteArray csv = contractsCsv(rows);
        if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit())
            throw Failure(file.errorString());
        if (!Platform::current().openWithSystem(path))
            throw Failure(u"Le fichier n'a pas pu être ouvert."_s);
        snack(this, trf(u"Export enregistré : {0}"_s, {bidi(path)}));
    } catch (const Failure& failure) {
        // Every failing step throws Failure and ends in this single message.
        snack(this, trf(u"Export impossible : {0}"_s, {quillmar::tr(failure.message())}), false);
    }
}

} // namespace quillmar
