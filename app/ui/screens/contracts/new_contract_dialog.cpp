/*
 * Builds and runs the quick new-contract dialog, then queues its result for the sync service.
 * loadNewContractLists reads the cars, customers and reservations and adds queued creations and
 * contracts as local entries. In the dialog the user chooses a car and either an existing customer
 * or a new one (fields can be filled by an ID scan), then dates, price, photos, damage marks and a
 * signature; refresh redraws the notices and the estimate after each change. create validates,
 * finish writes a NewContract into the shared outcome, and showNewContractDialog queues it as one
 * or two operations, deleting the photo files whenever nothing gets queued.
 */
#include "ui/screens/contracts/new_contract_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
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
#include "theme.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/login_screen.h"
#include "ui/pickers.h"
#include "ui/cash_movement.h"
#include "ui/screens/contracts/contract_actions.h"
#include "ui/screens/contracts/contracts_screen.h"
#include "ui/screens/contracts/handover_data.h"
#include "ui/widgets/damage_diagram.h"
#include "ui/widgets/photo_slots.h"
#include "ui/widgets/signature_pad.h"
#include "ui/customer_rows.h"
#include "ui/widgets/segmented.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

// Prefix of the ids given to records still in the outbox; queued contracts and departure reports
// refer to them by this prefix plus the item's local reference.
const QString kLocal = u"local:"_s;
// Shown instead of the dialog when a list could not be read or no car is known.
const QString kListsMissing = u"Voitures, clients et réservations ne sont pas encore enregistrés sur cet ordinateur. "
                              "Connectez-vous à Internet une fois, puis réessayez."_s;
const QString kScanHint = u"Choisissez une photo ou un scan du document (JPG, PNG, WEBP) : les champs se remplissent."_s;

/// The input of a new customer's field a scan key fills.
const QHash<QString, QString>& scanTargets()
{
    // Each scan key names the new-customer input it fills; all eight pairs use the same text on
    // both sides.
    static const QHash<QString, QString> targets{
        {u"first_name"_s, u"first_name"_s},         {u"last_name"_s, u"last_name"_s},
        {u"cin"_s, u"cin"_s},                       {u"passport"_s, u"passport"_s},
        {u"license_number"_s, u"license_number"_s}, {u"license_date"_s, u"license_date"_s},
        {u"birth_date"_s, u"birth_date"_s},         {u"address"_s, u"address"_s},
    };
    return targets;
}

/// A record's id as a request sends it: a number as an integer, anything else unchanged.
QJsonValue sentId(const QJsonValue& id)
{
    // A JSON number is always a double, so 12.0 is sent as the integer 12 and a fractional value
    // is truncated; a text id such as a "local:" one stays a string.
    if (id.isDouble())
        return QJsonValue(qint64(id.toDouble()));
    return id;
}

QString joined(const QString& a, const QString& b)
{
    // Trimming leaves no stray space when a half is empty: ("Ana", "") gives "Ana".
    return (a + u" "_s + b).trimmed();
}

QString carText(const QJsonObject& car)
{
    // Brand and model, plate, and daily price as "…/j"; partsLine builds the line from these three
    // parts.
    return partsLine({joined(textOf(car, "brand"), textOf(car, "model")), textOf(car, "registration_number"),
                      trf(u"{0}/j"_s, {dh(numberOf(car.value(u"price_per_day"_s)))})});
}

QString customerText(const QJsonObject& c)
{
    QStringList parts{joined(textOf(c, "first_name"), textOf(c, "last_name")), textOf(c, "phone")};
    const QString cin = textOf(c, "cin");
    // The CIN is shown when present, else the passport number; when both are empty there is no id
    // part.
    const QString id = cin.isEmpty() ? textOf(c, "passport_number") : cin;
    if (!id.isEmpty())
        parts << id;
    return partsLine(parts);
}

bool isBlacklisted(const QJsonObject& customer)
{
    const QJsonValue v = customer.value(u"is_blacklisted"_s);
    // The flag may arrive as a JSON bool or as a number; any nonzero number counts as listed.
    return v.isBool() ? v.toBool() : numberOf(v) != 0;
}

/// A customer's date as written in its field (day/month/year, or ISO as a
/// scan may give it) as the YYYY-MM-DD sent; "" when it is not a real day.
QString sentDay(const QString& text)
{
    // Any text whose ISO form is not a valid calendar day gives an empty string, which callers
    // treat as "no date".
    const QString iso = isoFromShown(text);
    return QDate::fromString(iso, Qt::ISODate).isValid() ? iso : QString();
}

/// A date as its field shows it: day/month/year; any other text unchanged.
QString shownDay(const QString& text)
{
    const QString iso = sentDay(text);
    // Text that is not a real day is kept as it was written, so the user still sees it and can
    // correct it.
    return iso.isEmpty() ? text : frDate(iso);
}

bool isDateKey(const QString& key)
{
    return key == u"birth_date"_s || key == u"license_date"_s;
}

/// An editable choice list that filters its entries by the typed text.
QComboBox* searchableChoice(const QStringList& entries, const QString& hint, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    // NoInsert keeps typed text from becoming a new entry, so entry indices keep matching the list
    // the entries were built from.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(entries);
    // Starts with no entry chosen, so chosenIndex gives -1 until the user picks one.
    combo->setCurrentIndex(-1);
    combo->lineEdit()->setPlaceholderText(quillmar::tr(hint));
    combo->completer()->setCompletionMode(QCompleter::PopupCompletion);
    // Contains-matching lets a plate, phone number or CIN typed anywhere in the line find its
    // entry.
    combo->completer()->setFilterMode(Qt::MatchContains);
    combo->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    combo->setAccessibleName(quillmar::tr(hint));
    return combo;
}

/// The chosen entry of a searchable choice: none while the typed text is not an entry.
int chosenIndex(const QComboBox* combo)
{
    const int i = combo->currentIndex();
    // Editing the text leaves currentIndex on the last entry, so the texts are compared too: entry
    // 2 with its text cut to the first three letters gives -1, a half-typed search counting as no
    // choice.
    return i >= 0 && combo->currentText() == combo->itemText(i) ? i : -1;
}

QLabel* notice(const QString& name, const char* css, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    // Plain text keeps translated messages and server texts from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(AppTheme::sheet(QString::fromLatin1(css)));
    // Each notice starts hidden; refresh shows it only while its condition holds.
    label->hide();
    return label;
}

/// Opens the pickers of read-only inputs with a click, F4, Alt+Down or Space.
class PickOnClick : public QObject {
public:
    // Parented to the edit, so the filter is deleted with it; the edit is made read-only, so a
    // value only comes in through the picker or from code.
    PickOnClick(QLineEdit* edit, std::function<void()> pick) : QObject(edit), m_pick(std::move(pick))
    {
        edit->setReadOnly(true);
        edit->setCursor(Qt::PointingHandCursor);
        edit->installEventFilter(this);
    }

protected:
    // A mouse release and the listed keys are consumed so the edit does not handle them as well;
    // every other event passes through.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_pick();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F4 || key->key() == Qt::Key_Space
                || (key->key() == Qt::Key_Down && key->modifiers().testFlag(Qt::AltModifier))) {
                m_pick();
                return true;
            }
        }
        return false;
    }

private:
    std::function<void()> m_pick;
};

} // namespace

// ---------------------------------------------------------------- lists and rules

void NewContractLists::addQueued(const QList<OutboxItem>& items)
{
    // Queued new customers are collected apart and put before the server's customers at the end.
    QList<QJsonObject> localCustomers;
    for (const OutboxItem& item : items) {
        // Items set aside for resolution are treated as if they were not queued.
        if (item.status == OutboxStatus::needsResolution)
            continue;
        const QJsonObject& b = item.body;
        // A queued car gets a "local:" id and status "available", so it is offered, and a contract
        // queued for it sends that same id as its car_id.
        if (item.kind == QLatin1String("car.create") && item.localRef) {
            cars.append({{u"id"_s, kLocal + *item.localRef},
                         {u"brand"_s, b.value(u"brand"_s)},
                         {u"model"_s, b.value(u"model"_s)},
                         {u"registration_number"_s, b.value(u"registration_number"_s)},
                         {u"price_per_day"_s, numberValue(b.value(u"price_per_day"_s))},
                         {u"status"_s, u"available"_s}});
        } else if (item.kind == QLatin1String("customer.create") && item.localRef) {
            // A queued customer keeps only the fields customerText and the blacklist check read,
            // under a "local:" id.
            localCustomers.append({{u"id"_s, kLocal + *item.localRef},
                                   {u"first_name"_s, b.value(u"first_name"_s)},
                                   {u"last_name"_s, b.value(u"last_name"_s)},
                                   {u"phone"_s, b.value(u"phone"_s)},
                                   {u"cin"_s, b.value(u"cin"_s)},
                                   {u"passport_number"_s, b.value(u"passport_number"_s)}});
        } else if (item.kind == QLatin1String("contract.quick")) {
            // A queued contract blocks its car's dates like a validated reservation, so overlaps
            // warns about double bookings made offline; only the fields overlaps reads are kept.
            reservations.append({{u"car"_s, QJsonObject{{u"id"_s, b.value(u"car_id"_s)}}},
                                 {u"status"_s, u"validee"_s},
                                 {u"start_date"_s, b.value(u"start_date"_s)},
                                 {u"end_date"_s, b.value(u"end_date"_s)}});
        }
    }
    // The server's customers as the queue will leave them: a customer put on
    // the blacklist offline is warned about like the others.
    customers = localCustomers + applyQueuedCustomers(customers, items);
}

QCoro::Task<NewContractLists> loadNewContractLists(Services& services)
{
    NewContractLists lists;
    // The two arrays pair each target list with its path by index.
    QList<QJsonObject>* targets[] = {&lists.cars, &lists.customers, &lists.reservations};
    const QString paths[] = {u"/agency/cars.php"_s, u"/agency/customers.php"_s, u"/agency/reservations.php"_s};
    // Each list is read on its own: a failure marks `failed` and leaves that list empty, and the
    // remaining lists are still read.
    for (int i = 0; i < 3; ++i) {
        try {
            auto reading = services.repo().list(paths[i]);
            *targets[i] = (co_await std::move(reading)).data;
        } catch (const SessionEnded&) {
            // An ended session is rethrown and not counted as a failed list, so the caller's
            // coroutine stops there.
            throw;
        } catch (const Failure&) {
            lists.failed = true;
        }
    }
    // The outbox snapshot is merged after the reads, into the server lists it extends.
    lists.addQueued(services.syncService().snapshot());
    co_return lists;
}

bool overlaps(const QList<QJsonObject>& reservations, const QJsonValue& carId, const QDate& start, const QDate& end)
{
    // Without both dates there is nothing to compare, so no conflict.
    if (!start.isValid() || !end.isValid())
        return false;
    // Both the chosen car id and each reservation's car id go through recordText, so they are
    // compared as text.
    const QString car = recordText(carId);
    for (const QJsonObject& r : reservations) {
        const QJsonValue rc = r.value(u"car"_s);
        if (!rc.isObject() || recordText(rc.toObject().value(u"id"_s)) != car)
            continue;
        const QString status = textOf(r, "status");
        // Only validated ("validee") and waiting ("en_attente") reservations block the car; any
        // other status is skipped.
        if (status != QLatin1String("validee") && status != QLatin1String("en_attente"))
            continue;
        // left(10) keeps the date part of a value that also carries a time.
        const QDate from = QDate::fromString(textOf(r, "start_date").left(10), Qt::ISODate);
        const QDate to = QDate::fromString(textOf(r, "end_date").left(10), Qt::ISODate);
        // Ranges overlap when each starts before the other ends, so a reservation ending on the
        // new start day does not conflict: 10–12 against a new 12–15 gives to (12) > start (12)
        // false.
        if (from.isValid() && to.isValid() && from < end && to > start)
            return true;
    }
    return false;
}

std::optional<QJsonObject> quickContractCashMovement(const OutboxItem& item)
{
    const QJsonObject& b = item.body;
    // Only a quick contract that carries a payment gives a cash movement: an incoming customer
    // payment with the body's amount and method and the item's label.
    if (!b.contains(u"payment_amount"_s))
        return std::nullopt;
    return cashMovement(u"entree"_s, u"paiement_client"_s, b.value(u"payment_amount"_s), textOf(b, "payment_method"),
                        QJsonValue(), item.label);
}

QList<OutboxItem> queueNewContract(SyncService& sync, const NewContract& contract)
{
    // One fresh key ties the two operations: it is the contract's localRef and, with the "local:"
    // prefix, the photo report's contract_id.
    const QString ref = SyncService::newKey();
    QList<Operation> ops;
    ops.append({.kind = u"contract.quick"_s,
                .label = fillFr(u"Contrat {0} — {1}"_s, {contract.carLabel, contract.customerLabel}),
                .method = u"POST"_s,
                .path = u"/agency/quick_contract.php"_s,
                .body = contract.body,
                .form = false,
                .localRef = ref});
    // The departure report is queued only when there is something to send, that is photos or
    // damage marks.
    if (!contract.photos.isEmpty() || !contract.damages.isEmpty()) {
        // partial "1" and report_type "depart" mark a departure report; the fuel level goes here
        // as well as in the contract body.
        QJsonObject body{{u"contract_id"_s, kLocal + ref},
                         {u"partial"_s, u"1"_s},
                         {u"report_type"_s, u"depart"_s},
                         {u"fuel_level"_s, contract.fuel}};
        // The mileage is sent only when the body has km_depart, which body() adds only for a
        // filled km field.
        if (contract.body.contains(u"km_depart"_s))
            body.insert(u"mileage"_s, contract.body.value(u"km_depart"_s));
        if (!contract.damages.isEmpty())
            body.insert(u"damages"_s, marksToJson(contract.damages));
        ops.append({.kind = u"contract.photos"_s,
                    .label = fillFr(u"Photos départ — {0}"_s, {contract.carLabel}),
                    .method = u"POST"_s,
                    .path = u"/agency/contract_damage.php"_s,
                    .body = body,
                    .files = contract.photos});
    }
    // Both operations go to enqueueAll in one call, the contract first and the report that refers
    // to it second.
    return sync.enqueueAll(std::move(ops));
}

// ---------------------------------------------------------------- dialog

NewContractDialog::NewContractDialog(Services& services, NewContractLists lists, QWidget* parent)
    : QDialog(parent), m_services(services), m_lists(std::move(lists))
{
    QVBoxLayout* outer = dialogFrame(this, u"newContractDialog"_s, u"Nouveau contrat"_s,
                                     quillmar::tr(u"Location rapide : voiture, client, dates et paiement en une seule étape."_s));
    setMinimumWidth(720);
    resize(800, 860);
    // Cars in maintenance are left out; m_offeredCars is the list the car chooser's indices point
    // into.
    for (const QJsonObject& car : std::as_const(m_lists.cars))
        if (textOf(car, "status") != QLatin1String("maintenance"))
            m_offeredCars.append(car);

    QVBoxLayout* column = scrollingColumn(outer, this);
    QWidget* content = column->parentWidget();
    column->addWidget(carGroup(content));
    column->addSpacing(6);
    column->addWidget(customerGroup(content));
    column->addSpacing(6);
    column->addWidget(periodGroup(content));
    column->addSpacing(6);
    column->addWidget(priceGroup(content));
    column->addSpacing(6);
    column->addWidget(photoGroup(content));
    column->addSpacing(6);
    column->addWidget(handoverGroup(content));
    column->addStretch(1);

    m_conflict = notice(u"conflictNotice"_s,
                        "background: @warningFill; color: @warning; border-radius: 8px; padding: 8px 10px;", this);
    // A warning only: create does not block on it.
    m_conflict->setText(quillmar::tr(u"Cette voiture semble déjà réservée sur ces dates. Le serveur vérifiera à la synchronisation."_s));
    outer->addWidget(m_conflict);
    // refresh replaces this text while a listed customer is chosen.
    m_blacklisted = notice(u"blacklistNotice"_s,
                           "background: @warningFill; color: @warning; border-radius: 8px; padding: 8px 10px;", this);
    m_blacklisted->setText(quillmar::tr(u"Ce client est sur la liste noire : le serveur refusera le contrat."_s));
    outer->addWidget(m_blacklisted);
    m_errorLabel = notice(u"errorNotice"_s,
                          "background: @errorBoxFill; color: @error; border: 1px solid @errorBoxBorder; border-radius: 8px; "
                          "padding: 8px 10px;",
                          this);
    outer->addWidget(m_errorLabel);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    m_estimateDays = new QLabel(this);
    m_estimateDays->setObjectName(u"estimateDays"_s);
    m_estimateTotal = new QLabel(this);
    m_estimateTotal->setObjectName(u"estimateTotal"_s);
    m_estimateTotal->setStyleSheet(u"font-size: 20px; font-weight: 700;"_s);
    m_estimateNote = new QLabel(quillmar::tr(u"   (estimation, le serveur confirme)"_s), this);
    m_estimateNote->setStyleSheet(AppTheme::sheet(u"color: @faintText; font-size: 11px;"_s));
    bottom->addWidget(m_estimateDays);
    bottom->addWidget(m_estimateTotal);
    bottom->addWidget(m_estimateNote);
    bottom->addStretch(1);
    auto* cancel = new Button(u"Annuler"_s, this);
    cancel->setObjectName(u"cancelButton"_s);
    cancel->setSecondary(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(cancel);
    auto* create = new Button(u"Créer le contrat"_s, this);
    create->setObjectName(u"createButton"_s);
    // create validates first and only then calls finish, which closes the dialog.
    connect(create, &QPushButton::clicked, this, &NewContractDialog::create);
    bottom->addWidget(create);
    outer->addLayout(bottom);
    // The first refresh sets the button texts and hides the notices and the estimate before the
    // dialog is shown.
    refresh();
}

NewContractDialog::~NewContractDialog()
{
    // Photos of a cancelled dialog are discarded; after finish, handOver has passed them to the
    // outcome and m_created keeps them from being discarded here.
    if (!m_created)
        m_photos.discard();
}

QLineEdit* NewContractDialog::input(const QString& key) const
{
    // Gives null for a key that was never added.
    return m_inputs.value(key);
}

QLineEdit* NewContractDialog::addInput(const QString& key, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(key);
    // The key is also the object name; registering it lets input() and body() find the field.
    m_inputs.insert(key, edit);
    return edit;
}

namespace {

/// The panels of `stack` take the room of the one shown only: the hidden
/// ones (the new customer's fields while "Existant" is chosen) leave no gap.
void showCurrentPanelOnly(QStackedWidget* stack)
{
    // An Ignored size policy on every hidden page makes the stack take the size of the shown page
    // only; it is applied again on each mode change.
    for (int i = 0; i < stack->count(); ++i) {
        const bool shown = i == stack->currentIndex();
        stack->widget(i)->setSizePolicy(QSizePolicy::Preferred, shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    stack->updateGeometry();
}

/// A group's box: the heading, then a grid of labelled inputs two per line.
struct Group {
    QWidget* box;
    QGridLayout* grid;
    int cell = 0;

    // The heading is the first item of the box's layout; the new-customer part of customerGroup
    // relies on that to hide it.
    Group(const QString& heading, QWidget* parent) : box(new QWidget(parent)), grid(new QGridLayout)
    {
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        column->addWidget(groupHeading(heading, box));
        grid->setHorizontalSpacing(14);
        grid->setVerticalSpacing(4);
        column->addLayout(grid);
    }
    /// A labelled input; `wide` takes the whole line.
    void add(const QString& label, QWidget* input, bool wide = false)
    {
        // A wide input starts on a fresh line, so an odd cell is skipped first.
        if (wide && cell % 2 != 0)
            ++cell;
        // Each logical line uses two grid rows, label above input: cell 3 gives row 2, column 1;
        // cell 4 gives row 4, column 0.
        const int row = (cell / 2) * 2;
        const int col = cell % 2;
        auto* l = new QLabel(quillmar::tr(label), box);
        // The buddy lets the label's mnemonic move the focus to the input.
        l->setBuddy(input);
        input->setAccessibleName(quillmar::tr(label));
        grid->addWidget(l, row, col, 1, wide ? 2 : 1);
        grid->addWidget(input, row + 1, col, 1, wide ? 2 : 1);
        // A wide input uses both cells of its line.
        cell += wide ? 2 : 1;
    }
};

} // namespace

QWidget* NewContractDialog::carGroup(QWidget* parent)
{
    Group g(u"Voiture"_s, parent);
    QStringList entries;
    // Entries follow m_offeredCars in order, so a chooser index is an index into that list.
    for (const QJsonObject& car : std::as_const(m_offeredCars))
        entries << carText(car);
    m_car = searchableChoice(entries, u"Rechercher une voiture…"_s, g.box);
    m_car->setObjectName(u"carChoice"_s);
    // A chosen car fills the price with its daily price and starts reading its known damage only
    // when it is not the car already read for.
    connect(m_car, &QComboBox::currentIndexChanged, this, [this] {
        if (const auto car = chosenCar()) {
            m_inputs.value(u"price"_s)->setText(plainAmount(numberOf(car->value(u"price_per_day"_s))));
            if (const QString id = textOf(*car, "id"); id != m_knownFor)
                launch(this, loadKnownDamage(id));
        }
        refresh();
    });
    // Typing also redraws, since a half-typed search clears the choice.
    connect(m_car, &QComboBox::editTextChanged, this, [this] { refresh(); });
    // Placed directly at row 0 across both columns, without a label.
    g.grid->addWidget(m_car, 0, 0, 1, 2);
    return g.box;
}

QWidget* NewContractDialog::customerGroup(QWidget* parent)
{
    Group g(u"Client"_s, parent);
    m_mode = new SegmentedSelector({u"Existant"_s, u"Nouveau"_s}, 0, g.box);
    m_mode->setObjectName(u"customerMode"_s);
    // Index 1 is "Nouveau".
    connect(m_mode, &SegmentedSelector::changed, this, [this](int index) { setNewCustomer(index == 1); });
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(m_mode);
    modeRow->addStretch(1);
    g.grid->addLayout(modeRow, 0, 0, 1, 2);

    m_customerPanels = new QStackedWidget(g.box);
    m_customerPanels->setObjectName(u"customerPanels"_s);
    // Existing customer.
    auto* existing = new QWidget(m_customerPanels);
    auto* existingLayout = new QVBoxLayout(existing);
    existingLayout->setContentsMargins(0, 4, 0, 0);
    QStringList entries;
    // Entries follow m_lists.customers in order, so chosenCustomer indexes that list; listed
    // customers are included and warned about.
    for (const QJsonObject& c : std::as_const(m_lists.customers))
        entries << customerText(c);
    // With no customers at all the placeholder points to the "Nouveau" mode.
    m_customer = searchableChoice(entries,
                                  entries.isEmpty() ? u"Aucun client enregistré : choisissez « Nouveau »"_s
                                                    : u"Rechercher un client (nom, téléphone, CIN)…"_s,
                                  existing);
    m_customer->setObjectName(u"customerChoice"_s);
    connect(m_customer, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(m_customer, &QComboBox::editTextChanged, this, [this] { refresh(); });
    existingLayout->addWidget(m_customer);
    existingLayout->addStretch(1);
    m_customerPanels->addWidget(existing);

    // New customer.
    auto* fresh = new QWidget(m_customerPanels);
    // An inner Group with an empty heading gives the two-column grid of the new customer's fields.
    Group n(QString(), fresh);
    n.box->layout()->itemAt(0)->widget()->hide(); // no heading of its own
    auto* scanRow = new QHBoxLayout;
    m_scanButton = new Button(u"Scanner CIN / passeport / permis (fichier)"_s, u"scan-text"_s, n.box);
    m_scanButton->setObjectName(u"scanButton"_s);
    m_scanButton->setSecondary(true);
    connect(m_scanButton, &QPushButton::clicked, this, &NewContractDialog::scan);
    scanRow->addWidget(m_scanButton);
    m_scanSpinner = new Spinner(n.box, AppTheme::primary);
    m_scanSpinner->hide();
    scanRow->addWidget(m_scanSpinner);
    scanRow->addStretch(1);
    n.grid->addLayout(scanRow, 0, 0, 1, 2);
    m_scanLine = new QLabel(n.box);
    m_scanLine->setObjectName(u"scanMessage"_s);
    m_scanLine->setWordWrap(true);
    m_scanLine->setTextFormat(Qt::PlainText);
    n.grid->addWidget(m_scanLine, 1, 0, 1, 2);
    // The scan row and message use grid rows 0 and 1; starting at cell 4 places the first field's
    // label at grid row 4, below them.
    n.cell = 4;
    n.add(u"Prénom *"_s, addInput(u"first_name"_s, n.box));
    n.add(u"Nom *"_s, addInput(u"last_name"_s, n.box));
    n.add(u"Téléphone *"_s, addInput(u"phone"_s, n.box));
    m_inputs.value(u"phone"_s)->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    n.add(u"CIN"_s, addInput(u"cin"_s, n.box));
    n.add(u"Passeport"_s, addInput(u"passport"_s, n.box));
    n.add(u"Date de naissance"_s, addInput(u"birth_date"_s, n.box));
    n.add(u"N° permis"_s, addInput(u"license_number"_s, n.box));
    n.add(u"Date du permis"_s, addInput(u"license_date"_s, n.box));
    n.add(u"Adresse"_s, addInput(u"address"_s, n.box), true);
    // The two customer dates open a date picker instead of taking typed text; a scan may still
    // write them.
    for (const char* key : {"birth_date", "license_date"}) {
        const QString k = QString::fromLatin1(key);
        new PickOnClick(m_inputs.value(k), [this, k] { pickCustomerDate(k); });
    }
    auto* freshLayout = new QVBoxLayout(fresh);
    freshLayout->setContentsMargins(0, 4, 0, 0);
    freshLayout->addWidget(n.box);
    m_customerPanels->addWidget(fresh);
    g.grid->addWidget(m_customerPanels, 1, 0, 1, 2);
    // Applied once here so the hidden new-customer panel takes no room from the start.
    showCurrentPanelOnly(m_customerPanels);
    return g.box;
}

QWidget* NewContractDialog::periodGroup(QWidget* parent)
{
    Group g(u"Période"_s, parent);
    m_startButton = new Button(u"Choisir"_s, u"calendar"_s, g.box);
    m_startButton->setObjectName(u"startDate"_s);
    m_startButton->setProperty("edge", u"start"_s); // the date where the line reads from, as in a field
    static_cast<Button*>(m_startButton)->setSecondary(true);
    // The start button picks the start date; the end button passes false to pick the end.
    connect(m_startButton, &QPushButton::clicked, this, [this] { pickDay(true); });
    m_endButton = new Button(u"Choisir"_s, u"calendar"_s, g.box);
    m_endButton->setObjectName(u"endDate"_s);
    m_endButton->setProperty("edge", u"start"_s); // the date where the line reads from, as in a field
    static_cast<Button*>(m_endButton)->setSecondary(true);
    connect(m_endButton, &QPushButton::clicked, this, [this] { pickDay(false); });
    g.add(u"Départ"_s, m_startButton);
    g.add(u"Retour"_s, m_endButton);
    g.add(u"Heure départ"_s, addInput(u"start_time"_s, g.box));
    g.add(u"Heure retour"_s, addInput(u"end_time"_s, g.box));
    // Default hours, the same values body falls back to when a field is emptied.
    m_inputs.value(u"start_time"_s)->setText(u"09:00"_s);
    m_inputs.value(u"end_time"_s)->setText(u"18:00"_s);
    for (const char* key : {"start_time", "end_time"}) {
        const QString k = QString::fromLatin1(key);
        new PickOnClick(m_inputs.value(k), [this, k] { pickClock(k); });
    }
    g.add(u"Lieu de départ"_s, addInput(u"pickup_location"_s, g.box));
    g.add(u"Lieu de retour"_s, addInput(u"dropoff_location"_s, g.box));
    return g.box;
}

QWidget* NewContractDialog::priceGroup(QWidget* parent)
{
    Group g(u"Prix et paiement"_s, parent);
    // Price, deposit and payment take decimals through DecimalInput; only the price redraws the
    // estimate as it changes.
    for (const auto& [key, label] : {std::pair{"price", "Prix par jour (DH) *"}, std::pair{"deposit", "Caution (DH)"},
                                     std::pair{"payment", "Paiement reçu maintenant (DH)"}}) {
        QLineEdit* edit = addInput(QString::fromLatin1(key), g.box);
        edit->setValidator(new DecimalInput(false, edit));
        g.add(QString::fromUtf8(label), edit);
    }
    connect(m_inputs.value(u"price"_s), &QLineEdit::textChanged, this, [this] { refresh(); });
    QLineEdit* km = addInput(u"km"_s, g.box);
    // Up to nine digits with no sign or decimals, so the mileage is a whole number; an empty field
    // is accepted and sends nothing.
    km->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]{0,9}"_s), km));
    g.add(u"Km au départ"_s, km);
    m_method = choiceCombo(paymentMethods(), g.box, kPaymentMethodSense);
    m_method->setObjectName(u"paymentMethod"_s);
    g.add(u"Mode de paiement"_s, m_method);
    g.add(u"Remarques"_s, addInput(u"notes"_s, g.box), true);
    return g.box;
}

QWidget* NewContractDialog::photoGroup(QWidget* parent)
{
    Group g(u"Photos du véhicule au départ (facultatif)"_s, parent);
    // The picker fills m_photos, whose files finish hands to the result.
    m_picker = new PhotoSlotsPicker(m_photos, m_services.photoStore(), g.box);
    g.grid->addWidget(m_picker, 0, 0, 1, 2);
    // The picker fills cells 0 and 1 on grid row 0, so the fuel chooser starts at cell 2, grid
    // rows 2 and 3.
    g.cell = 2;
    m_fuel = choiceCombo(fuelLevels(), g.box);
    m_fuel->setObjectName(u"fuelLevel"_s);
    g.add(u"Carburant au départ"_s, m_fuel);
    auto* note = new QLabel(quillmar::tr(u"Les photos de retour s'ajoutent depuis la liste des contrats."_s), g.box);
    note->setWordWrap(true);
    note->setStyleSheet(AppTheme::sheet(u"color: @mutedText; font-size: 12px;"_s));
    // Row 8 is past every row add has used in this group, so the note comes last.
    g.grid->addWidget(note, 8, 0, 1, 2);
    return g.box;
}

QWidget* NewContractDialog::handoverGroup(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(groupHeading(u"État du véhicule au départ"_s, box));
    // Known marks are set by loadKnownDamage; the new marks are read by finish for the departure
    // report.
    m_damage = new DamageDiagram(box);
    m_damage->setMinimumHeight(330);
    m_damage->setPhotoChoices(photoAngles());
    column->addWidget(m_damage);
    m_knownNote = new QLabel(box);
    m_knownNote->setObjectName(u"knownDamageNote"_s);
    m_knownNote->setWordWrap(true);
    m_knownNote->setStyleSheet(AppTheme::sheet(u"color: @mutedText; font-size: 12px;"_s));
    m_knownNote->setText(quillmar::tr(u"Choisissez la voiture : ses dégâts existants s'affichent en gris."_s));
    column->addWidget(m_knownNote);
    column->addSpacing(6);
    column->addWidget(groupHeading(u"Signature du client"_s, box));
    m_signature = new SignatureField(box);
    column->addWidget(m_signature);
    return box;
}

QCoro::Task<> NewContractDialog::loadKnownDamage(QString carId)
{
    QPointer<NewContractDialog> self(this);
    // m_knownFor records the car being read; a later choice replaces it, so an older read that
    // finishes last is dropped below.
    m_knownFor = carId;
    m_knownLoaded = false;
    // The previous car's marks are cleared at once so they never show on the new car while its
    // read runs.
    m_damage->setKnownMarks({});
    // An empty exceptContract keeps every report of the car, since a new contract has none of its
    // own.
    auto reading = carKnownDamage(m_services, carId, QString());
    const KnownDamage known = co_await std::move(reading);
    // Stops when the dialog was destroyed during the read or another car was chosen meanwhile.
    if (!self || m_knownFor != carId)
        co_return;
    m_damage->setKnownMarks(known.marks);
    m_knownLoaded = true;
    // A message from carKnownDamage takes precedence; otherwise the note says whether any marks
    // were found.
    m_knownNote->setText(quillmar::tr(
        !known.message.isEmpty() ? known.message
                                 : (known.marks.isEmpty() ? u"Aucun dégât connu sur cette voiture."_s
                                                          : u"En gris : les dégâts constatés au dernier retour."_s)));
}

// ---------------------------------------------------------------- state

std::optional<QJsonObject> NewContractDialog::chosenCar() const
{
    const int i = chosenIndex(m_car);
    // Valid only while the chooser's entries follow m_offeredCars.
    return i >= 0 ? std::optional<QJsonObject>(m_offeredCars.at(i)) : std::nullopt;
}

std::optional<QJsonObject> NewContractDialog::chosenCustomer() const
{
    const int i = chosenIndex(m_customer);
    // Valid only while the chooser's entries follow m_lists.customers.
    return i >= 0 ? std::optional<QJsonObject>(m_lists.customers.at(i)) : std::nullopt;
}

bool NewContractDialog::chooseCar(const QString& id)
{
    // Selects by id as recordText; false when the car is not offered, a car in maintenance
    // included. Setting the index runs the same handler as a user's choice.
    for (qsizetype i = 0; i < m_offeredCars.size(); ++i) {
        if (recordText(m_offeredCars.at(i).value(u"id"_s)) == id) {
            m_car->setCurrentIndex(int(i));
            return true;
        }
    }
    return false;
}

bool NewContractDialog::chooseCustomer(const QString& id)
{
    // Selects by id as recordText; false when no customer has that id.
    for (qsizetype i = 0; i < m_lists.customers.size(); ++i) {
        if (recordText(m_lists.customers.at(i).value(u"id"_s)) == id) {
            m_customer->setCurrentIndex(int(i));
            return true;
        }
    }
    return false;
}

void NewContractDialog::setNewCustomer(bool isNew)
{
    m_newCustomer = isNew;
    // Sets the selector too, so a call from code keeps the segmented control, the shown panel and
    // the checks in step.
    m_mode->setCurrent(isNew ? 1 : 0);
    m_customerPanels->setCurrentIndex(isNew ? 1 : 0);
    showCurrentPanelOnly(m_customerPanels);
    refresh();
}

void NewContractDialog::setStartDate(const QDate& date)
{
    m_start = date;
    // An end on or before the new start moves to the day after it: end 10th with start set to the
    // 12th becomes the 13th. An end not chosen yet stays unset.
    if (m_end.isValid() && m_start >= m_end)
        m_end = m_start.addDays(1);
    refresh();
}

void NewContractDialog::setEndDate(const QDate& date)
{
    // No check here: an end before the start is kept, and create rejects it.
    m_end = date;
    refresh();
}

bool NewContractDialog::conflict() const
{
    const auto car = chosenCar();
    return car && overlaps(m_lists.reservations, car->value(u"id"_s), m_start, m_end);
}

QString NewContractDialog::estimateText() const
{
    // Empty without both dates; otherwise the days line and the total as refresh last drew them.
    if (!m_start.isValid() || !m_end.isValid())
        return {};
    return m_estimateDays->text() + m_estimateTotal->text();
}

void NewContractDialog::refresh()
{
    m_startButton->setText(m_start.isValid() ? m_start.toString(u"dd/MM/yyyy"_s) : quillmar::tr(u"Choisir"_s));
    m_endButton->setText(m_end.isValid() ? m_end.toString(u"dd/MM/yyyy"_s) : quillmar::tr(u"Choisir"_s));
    m_conflict->setVisible(conflict());
    const auto customer = chosenCustomer();
    // Only an existing chosen customer is checked; the "Nouveau" mode has no record to check.
    const bool listed = !m_newCustomer && customer && isBlacklisted(*customer);
    if (listed)
        // Put on the blacklist here and not sent yet: said so, as its row says it.
        m_blacklisted->setText(quillmar::tr(
            customer->value(u"_queued"_s).toBool()
                ? u"Ce client est sur la liste noire (en attente d'envoi) : le serveur refusera le contrat."_s
                : u"Ce client est sur la liste noire : le serveur refusera le contrat."_s));
    m_blacklisted->setVisible(listed);
    m_errorLabel->setText(quillmar::tr(m_error));
    m_errorLabel->setVisible(!m_error.isEmpty());

    // rentalDays counts calendar days, at least 1; 3 days at 250 gives the line "3 jours × 250 = "
    // and the total 750.
    const bool dated = m_start.isValid() && m_end.isValid();
    const int days = dated ? rentalDays(m_start, m_end) : 0;
    const double price = numberOf(m_inputs.value(u"price"_s)->text());
    m_estimateDays->setText(dated ? bidi(trn(u"%n jour"_s, u"%n jours"_s, days) + u" × "_s + dh(price) + u"  =  "_s) : QString());
    m_estimateTotal->setText(dated ? bidi(dh(days * price)) : QString());
    for (QLabel* l : {m_estimateDays, m_estimateTotal, m_estimateNote})
        l->setVisible(dated);

    // The button is disabled while a scan runs, and scan() also returns early then, so only one
    // scan runs at a time.
    m_scanButton->setEnabled(!m_scanning);
    m_scanButton->setFr(m_scanning ? u"Lecture en cours…"_s : u"Scanner CIN / passeport / permis (fichier)"_s);
    m_scanSpinner->setVisible(m_scanning);
    // Before any scan the hint shows in the muted colour; after one, its message shows in the
    // success colour or in the error colour.
    const bool told = !m_scanMessage.isEmpty();
    m_scanLine->setText(quillmar::tr(told ? m_scanMessage : kScanHint));
    m_scanLine->setStyleSheet(AppTheme::sheet(!told ? u"color: @mutedText; font-size: 12px;"_s
                                              : m_scanOk ? u"color: @success; font-size: 12px;"_s
                                                         : u"color: @error; font-size: 12px;"_s));
}

// ---------------------------------------------------------------- pickers

void NewContractDialog::pickDay(bool start)
{
    const QDate today = QDate::currentDate();
    // The picker opens on the current value; for an unset end, on the day after the start, else
    // tomorrow.
    const QDate initial = start ? (m_start.isValid() ? m_start : today)
                                : (m_end.isValid() ? m_end : m_start.isValid() ? m_start.addDays(1) : today.addDays(1));
    // Dates range from 1 January of last year to 1 January three years ahead.
    const QDate min(today.year() - 1, 1, 1);
    const QDate max(today.year() + 3, 1, 1);
    // pickDate is called now and its task handed to a coroutine that holds the dialog as a
    // QPointer, so a dialog closed while the picker is open is not touched.
    launch(this, [](QPointer<NewContractDialog> self, bool start, QCoro::Task<std::optional<QDate>> picking) -> QCoro::Task<> {
        const std::optional<QDate> day = co_await std::move(picking);
        if (!self || !day)
            co_return;
        if (start)
            self->setStartDate(*day);
        else
            self->setEndDate(*day);
    }(this, start, pickDate(this, initial, min, max, start ? u"Départ"_s : u"Retour"_s)));
}

void NewContractDialog::pickClock(const QString& key)
{
    // An unreadable time opens the picker at 09:00.
    QTime initial = timeAtStart(m_inputs.value(key)->text());
    if (!initial.isValid())
        initial = QTime(9, 0);
    launch(this, [](QPointer<NewContractDialog> self, QString key, QCoro::Task<std::optional<QTime>> picking) -> QCoro::Task<> {
        const std::optional<QTime> time = co_await std::move(picking);
        if (self && time)
            self->input(key)->setText(time->toString(u"HH:mm"_s));
    }(this, key, pickTime(this, initial)));
}

void NewContractDialog::pickCustomerDate(const QString& key)
{
    const QDate today = QDate::currentDate();
    // The field's day/month/year text is read back as a date; an empty or bad one opens the picker
    // on 1 January thirty years back.
    QDate initial = QDate::fromString(sentDay(m_inputs.value(key)->text().trimmed()), Qt::ISODate);
    if (!initial.isValid())
        initial = QDate(today.year() - 30, 1, 1);
    // Dates range from 1 January ninety years back to 1 January fifteen years ahead.
    const QDate min(today.year() - 90, 1, 1);
    const QDate max(today.year() + 15, 1, 1);
    launch(this, [](QPointer<NewContractDialog> self, QString key, QCoro::Task<std::optional<QDate>> picking) -> QCoro::Task<> {
        const std::optional<QDate> day = co_await std::move(picking);
        // The chosen day is written as day/month/year, the same form a scan leaves in the field.
        if (self && day)
            self->input(key)->setText(frDate(day->toString(Qt::ISODate)));
    }(this, key, pickDate(this, initial, min, max)));
}

// ---------------------------------------------------------------- scan

void NewContractDialog::scan()
{
    // A click during a running scan is ignored.
    if (m_scanning)
        return;
    launch(this, [](QPointer<NewContractDialog> self) -> QCoro::Task<> {
        // The file is chosen first; runScan starts only when a path comes back and the dialog
        // still exists.
        auto asking = pickPhoto(self);
        const std::optional<QString> path = co_await std::move(asking);
        if (self && path)
            co_await self->runScan(*path);
    }(this));
}

QCoro::Task<> NewContractDialog::runScan(QString imagePath)
{
    QPointer<NewContractDialog> self(this);
    // The scanning state is drawn before the awaited request, which disables the button and shows
    // the spinner.
    m_scanning = true;
    m_scanMessage.clear();
    m_scanOk = true;
    refresh();
    QString message;
    bool ok = false;
    std::optional<IdScan> result;
    // Offline gets its own message and any other Failure shows its own; in both cases `result`
    // stays empty and `ok` false.
    try {
        auto scanning = scanIdDocument(m_services.api(), m_services.photoStore(), std::move(imagePath));
        result = co_await std::move(scanning);
    } catch (const OfflineFailure&) {
        message = u"Le scan a besoin d'Internet. Saisissez les informations à la main."_s;
    } catch (const Failure& failure) {
        message = failure.message();
    }
    // After the await the dialog may be gone; nothing is touched then.
    if (!self)
        co_return;
    if (result) {
        // fillEmptyFields reads each target input through the first lambda and writes it through
        // the second; its count of filled fields decides the message.
        const int filled = fillEmptyFields(
            *result, [this](const QString& key) { return m_inputs.value(scanTargets().value(key))->text(); },
            [this](const QString& key, const QString& value) {
                const QString target = scanTargets().value(key);
                // Dates go through shownDay, so an ISO "1990-05-21" from the scan shows as
                // day/month/year; unreadable text is written as it came.
                m_inputs.value(target)->setText(isDateKey(target) ? shownDay(value) : value);
            });
        // The stored document path is kept for the body: a permit scan sets m_permitDocument, any
        // other m_idDocument, and a later scan of the same kind replaces it.
        if (result->documentPath)
            (result->isPermit() ? m_permitDocument : m_idDocument) = *result->documentPath;
        // Zero filled fields counts as a failed read even when the request succeeded.
        ok = filled > 0;
        message = ok ? trn(u"%n champ rempli. Vérifiez avant de créer le contrat."_s,
                           u"%n champs remplis. Vérifiez avant de créer le contrat."_s, filled)
                     : u"Aucune information lue. Essayez une image plus nette et bien éclairée."_s;
    }
    m_scanning = false;
    m_scanMessage = message;
    m_scanOk = ok;
    refresh();
}

// ---------------------------------------------------------------- creation

QJsonObject NewContractDialog::body() const
{
    // Called only after create's checks, so chosenCar, and chosenCustomer for an existing
    // customer, hold values here.
    const auto text = [this](const char* key) { return m_inputs.value(QString::fromLatin1(key))->text().trimmed(); };
    QJsonObject b;
    b.insert(u"car_id"_s, sentId(chosenCar()->value(u"id"_s)));
    b.insert(u"customer_mode"_s, m_newCustomer ? u"new"_s : u"existing"_s);
    b.insert(u"start_date"_s, m_start.toString(Qt::ISODate));
    b.insert(u"end_date"_s, m_end.toString(Qt::ISODate));
    // Emptied hour fields fall back to the same defaults the dialog starts with.
    b.insert(u"start_time"_s, text("start_time").isEmpty() ? u"09:00"_s : text("start_time"));
    b.insert(u"end_time"_s, text("end_time").isEmpty() ? u"18:00"_s : text("end_time"));
    // The typed daily price is always sent, even when it equals the car's own.
    b.insert(u"custom_price_per_day"_s, numberValue(text("price")));
    b.insert(u"rental_type"_s, u"daily"_s);
    // Optional fields are sent only when not empty.
    const auto optional = [&b](const char* key, const QString& value) {
        if (!value.isEmpty())
            b.insert(QString::fromLatin1(key), value);
    };
    optional("pickup_location", text("pickup_location"));
    optional("dropoff_location", text("dropoff_location"));
    optional("km_depart", text("km"));
    // The departure fuel level belongs to the contract, with or without photos.
    b.insert(u"fuel_level"_s, m_fuel->currentData().toString());
    // A deposit is sent whenever the field is written, "0" included.
    if (!text("deposit").isEmpty())
        b.insert(u"deposit_amount"_s, numberValue(text("deposit")));
    // The payment and its method go only with an amount above 0; quickContractCashMovement keys on
    // payment_amount being present.
    if (numberOf(text("payment")) > 0) {
        b.insert(u"payment_amount"_s, numberValue(text("payment")));
        b.insert(u"payment_method"_s, m_method->currentData().toString());
    }
    optional("notes", text("notes"));
    if (m_newCustomer) {
        b.insert(u"new_first_name"_s, text("first_name"));
        b.insert(u"new_last_name"_s, text("last_name"));
        b.insert(u"new_phone"_s, text("phone"));
        optional("new_cin", text("cin"));
        optional("new_passport", text("passport"));
        optional("new_license_number", text("license_number"));
        // Customer dates go as YYYY-MM-DD; create has already rejected text that is not a real
        // day.
        optional("new_license_date", sentDay(text("license_date")));
        optional("new_birth_date", sentDay(text("birth_date")));
        optional("new_address", text("address"));
        // Scanned document paths go only for a new customer and only when a scan stored one.
        optional("new_cin_document", m_idDocument.value_or(QString()));
        optional("new_license_document", m_permitDocument.value_or(QString()));
    } else {
        b.insert(u"customer_id"_s, sentId(chosenCustomer()->value(u"id"_s)));
    }
    return b;
}

void NewContractDialog::create()
{
    // Ignored while a scan or a photo pick runs, so the body never misses their results.
    if (m_scanning || m_picker->isPicking())
        return;
    m_error.clear();
    const auto text = [this](const char* key) { return m_inputs.value(QString::fromLatin1(key))->text().trimmed(); };
    // A customer date passes when it is empty or a real day.
    const auto customerDatesWritten = [&] {
        for (const char* key : {"birth_date", "license_date"})
            if (!text(key).isEmpty() && sentDay(text(key)).isEmpty())
                return false;
        return true;
    };
    // The checks run in order and only the first failing one sets m_error.
    if (!chosenCar())
        m_error = u"Choisissez une voiture."_s;
    else if (!m_start.isValid() || !m_end.isValid())
        m_error = u"Choisissez les dates de départ et de retour."_s;
    else if (m_end <= m_start)
        m_error = u"La date de retour doit être après le départ."_s;
    else if (m_newCustomer && (text("first_name").isEmpty() || text("last_name").isEmpty() || text("phone").isEmpty()))
        m_error = u"Prénom, nom et téléphone du client sont obligatoires."_s;
    else if (!m_newCustomer && !chosenCustomer())
        m_error = u"Choisissez un client ou créez-en un nouveau."_s;
    else if (!(numberOf(text("price")) > 0))
        m_error = u"Indiquez le prix par jour."_s;
    else if (m_newCustomer && !customerDatesWritten())
        m_error = u"Les dates du client s'écrivent JJ/MM/AAAA (ex. 21/05/1990)."_s;
    // Shows the new error, or hides a previous one when all checks passed.
    refresh();
    if (!m_error.isEmpty())
        return;

    const auto customer = chosenCustomer();
    if (!m_newCustomer && customer && isBlacklisted(*customer)) {
        // The server refuses a blacklisted customer: the user decides before it is queued.
        launch(this, [](QPointer<NewContractDialog> self, QCoro::Task<bool> asking) -> QCoro::Task<> {
            const bool yes = co_await std::move(asking);
            // The dialog may be closed while the question is open; finish runs only when it still
            // exists and the user agreed.
            if (self && yes)
                self->finish();
        }(this, confirm(this, u"Client sur liste noire"_s,
                        u"Ce client est sur la liste noire : le serveur refusera le contrat. Le mettre quand même en attente d'envoi ?"_s,
                        u"Créer quand même"_s, true)));
        // Returns at once; finish runs later from the answer.
        return;
    }
    finish();
}

void NewContractDialog::finish()
{
    // create has checked that a car is chosen.
    const QJsonObject car = *chosenCar();
    NewContract result;
    result.body = body();
    result.carLabel = joined(textOf(car, "brand"), textOf(car, "model"));
    if (m_newCustomer) {
        result.customerLabel = joined(m_inputs.value(u"first_name"_s)->text().trimmed(),
                                      m_inputs.value(u"last_name"_s)->text().trimmed());
    } else {
        const QJsonObject c = *chosenCustomer();
        result.customerLabel = joined(textOf(c, "first_name"), textOf(c, "last_name"));
    }
    result.photos = m_photos.toFiles();
    // An accepted signature is stored as a file in the photo store's folder and added to the files
    // under "signature".
    if (m_signature->isAccepted()) {
        try {
            result.photos.append(
                {u"signature"_s, storeSignature(m_services.photoStore().folder(), m_signature->png())});
        } catch (const Failure& failure) {
            m_error = failure.message();
            refresh();
            return;
        }
    }
    // reportDamages gets the known marks, the new marks and whether there are files; its result
    // and the files decide whether a departure report is queued.
    result.damages = reportDamages(m_damage->knownMarks(), m_damage->marks(), !result.photos.isEmpty());
    result.fuel = m_fuel->currentData().toString();
    *m_outcome = std::move(result);
    m_photos.handOver(); // the result owns them now
    // Keeps the destructor from discarding the photos now owned by the outcome.
    m_created = true;
    accept();
}

// ---------------------------------------------------------------- opening

namespace {

bool& opening()
{
    // One flag for the whole process: a second call while the lists load or the dialog is open
    // returns at once.
    static bool flag = false;
    return flag;
}

void deleteFiles(const FileParts& files)
{
    for (const auto& [key, path] : files)
        deleteQuietly(path);
}

} // namespace

QCoro::Task<> showNewContractDialog(QWidget* context)
{
    if (opening())
        co_return;
    opening() = true;
    // Reset's destructor runs on every exit, an exception from loading included, so the busy
    // cursor is restored once and the flag cleared.
    struct Reset {
        bool busyCursor = true;
        // exchange clears busyCursor first, so the cursor is restored at most once.
        void ready()
        {
            if (std::exchange(busyCursor, false))
                QApplication::restoreOverrideCursor();
        }
        ~Reset()
        {
            ready();
            opening() = false;
        }
    } reset;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QPointer<QWidget> ctx(context);
    Services& services = AppScope::of(context);
    // The session epoch is noted before the awaits, to tell afterwards whether the same sign-in is
    // still current.
    const quint64 epoch = services.session().epoch();
    snack(context, u"Chargement des voitures, des clients et des réservations…"_s);

    auto loading = loadNewContractLists(services);
    NewContractLists lists = co_await std::move(loading);
    // The cursor goes back to normal once the lists are in, before the dialog is shown.
    reset.ready();
    // The context widget may have been destroyed during loading.
    if (!ctx)
        co_return;
    // No dialog when a list failed or no car is known.
    if (lists.failed || lists.cars.isEmpty()) {
        snack(ctx, kListsMissing, false);
        co_return;
    }
    auto* dialog = new NewContractDialog(services, std::move(lists), ctx);
    // The outcome is shared with the dialog and read after the dialog is gone; only finish fills
    // it.
    const auto outcome = dialog->outcome();
    // The dialog may be deleted with its parent while it runs; the guard keeps it from being
    // deleted a second time.
    QPointer<NewContractDialog> guard(dialog);
    auto finished = runDialog(dialog);
    co_await std::move(finished);
    if (guard)
        guard->deleteLater();
    // An empty outcome means the dialog was cancelled: nothing to queue.
    if (!outcome->has_value())
        co_return;
    const NewContract contract = **outcome;
    // Queued even when the screen is gone meanwhile, as long as the same user is signed in:
    // otherwise the photos taken would be left without an owner.
    if (!services.session().isSignedIn() || !services.session().isCurrent(epoch)) {
        deleteFiles(contract.photos);
        co_return;
    }
    // On any error from queueing, the photo files are deleted, as no queued item refers to them,
    // and the error is reported only if the context still exists.
    try {
        queueNewContract(services.syncService(), contract);
    } catch (...) {
        deleteFiles(contract.photos);
        if (ctx)
            reportFailure(ctx, std::current_exception());
        co_return;
    }
    // The message depends on the online state at the moment of queueing.
    if (ctx)
        snack(ctx, services.session().online()
                       ? u"Contrat enregistré, envoi en cours."_s
                       : u"Contrat enregistré sur cet ordinateur. Il sera créé sur le serveur au retour de la connexion."_s);
}

} // namespace quillmar
