/*
 * Runs the fines page and the dialog that ties a fine to the contract that held its car.
 * FinesScreen configures a DataListScreen: queued notices become provisional rows, queued updates
 * and deletions reshape the server's rows, and combo filters and a per-row menu queue status
 * changes or deletions. The row menu opens showFineMatch, which awaits loadMatch (contracts,
 * customers, agency settings, the match and the GPS trip of that minute). It hands the result to
 * FineMatchView, whose buttons draw designation letters or queue the designation and charge-back
 * operations. contractFineTooltip lets contract lists show charged-back amounts kept in one static
 * ChargedBack.
 */
#include "ui/screens/fines/fines_screen.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "app_scope.h"
#include "core/failure.h"
#include "core/map_tiles.h"
#include "core/platform/platform.h"
#include "core/repo.h"
#include "core/sync.h"
#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/queued_write.h"
#include "ui/read_only_list.h"
#include "ui/screens/fines/fine_actions.h"
#include "ui/screens/fines/fine_letter.h"
#include "ui/screens/fines/fine_rows.h"
#include "ui/screens/list/row_tooltips.h"
#include "ui/widgets/card.h"
#include "ui/widgets/pill.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace fines {

namespace {

/// "12/03/2026 11:20" of "2026-03-12 11:20".
QString shownMinute(const QString& at)
{
    // Strings shorter than 16 characters show only the date part, without a time.
    return at.size() >= 16 ? frDate(at) + u' ' + at.mid(11, 5) : frDate(at);
}

QString carLine(const QJsonObject& fine)
{
    // An empty plate or car name still leaves its separator in the line.
    return QStringList{textOf(fine, "plate"), textOf(fine, "car")}.join(u" · "_s);
}

/// The agency's clock now, in minutes.
qint64 nowMinute()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Formatting the local clock and reading it back puts now on the same minute scale as the
    // contracts. The fixed format gives a string minuteOf reads, so the optional is dereferenced
    // directly.
    return *minuteOf(now.toString(u"yyyy-MM-dd HH:mm"_s));
}

ApiQuery contractsQuery()
{
    return ApiQuery{{u"sort"_s, u"start"_s}};
}

/// Rows of a list read, or none when it cannot be read (offline without a copy, refused).
QCoro::Task<QList<QJsonObject>> rowsOrNone(Services& services, QString path, std::optional<ApiQuery> query)
{
    // SessionEnded is rethrown so an ended session still reaches the caller. Any other Failure
    // yields an empty list, so callers cannot tell an unreadable list from an empty one.
    try {
        auto loaded = co_await services.repo().list(std::move(path), std::move(query));
        co_return std::move(loaded.data);
    } catch (const SessionEnded&) {
        throw;
    } catch (const Failure&) {
        co_return QList<QJsonObject>{};
    }
}

Text* label(const QString& fr, QWidget* parent, qreal px = 13, int weight = QFont::Normal)
{
    auto* t = new Text(fr, parent);
    t->setPixelSize(px, weight);
    t->setWordWrap(true);
    return t;
}

Text* verbatim(const QString& text, QWidget* parent, qreal px = 13, int weight = QFont::Normal)
{
    // The label starts empty, and the text is set through setVerbatim rather than passed as the fr
    // string that label takes.
    auto* t = label(QString(), parent, px, weight);
    t->setVerbatim(text);
    return t;
}

/// "du 12/03/2026 09:00 au 15/03/2026 18:00", with a right-to-left mark in Arabic.
QString periodLine(const ContractSpan& span)
{
    return bidi(trf(u"du {0} au {1}"_s, {shownMinute(minuteText(span.start)), shownMinute(minuteText(span.end))}));
}

/// The web map at a point (`Settings::webMap` + "?q=lat,lng").
std::optional<QUrl> mapLink(const QString& base, const QJsonObject& trip)
{
    const double lat = numberOf(trip.value(u"end_lat"_s)), lng = numberOf(trip.value(u"end_lng"_s));
    // The trip's end point is used. A trip without "end_lat", or a point that mercator::placeable
    // refuses, gives no link and so no map button.
    if (!trip.contains(u"end_lat"_s) || !mercator::placeable(lat, lng))
        return std::nullopt;
    QUrl url(base);
    // Six decimals, with the comma percent-encoded: lat 12.5 and lng -3.25 give
    // "q=12.500000%2C-3.250000".
    url.setQuery(u"q="_s
                     + QString::fromLatin1(
                         QUrl::toPercentEncoding(QString::number(lat, 'f', 6) + u',' + QString::number(lng, 'f', 6))),
                 QUrl::StrictMode);
    return url;
}

// The fines charged back per contract, as the last read and the queue say:
// what the contracts' rows show as their tooltip.
struct ChargedBack {
    QList<QJsonObject> rows; ///< the fines as last read
    QHash<QString, double> byContract;

    void recompute(const QList<OutboxItem>& queue)
    {
        // Queued notices and queued updates count too, so a queued change to "refacture" adds its
        // amount before it is sent. pendingFineRows gets an empty car map because only status,
        // contract and amount matter here.
        byContract = chargedBackByContract(pendingFineRows(queue, {}) + applyQueuedUpdates(rows, queue));
    }
};

ChargedBack& chargedBack()
{
    // A single function-local static, so every contract list that attaches the tooltip reads and
    // recomputes the same sums.
    static ChargedBack state;
    return state;
}

QCoro::Task<> readChargedBack(QPointer<QWidget> owner, Services* services)
{
    // A server without fines, or no copy yet: nothing to show.
    QList<QJsonObject> rows = co_await rowsOrNone(*services, QString(kFinesPath), std::nullopt);
    // The list may have been destroyed while the read was awaited; then the shared state is left
    // as it was.
    if (!owner)
        co_return;
    chargedBack().rows = std::move(rows);
    chargedBack().recompute(services->syncService().snapshot());
}

/// A note goes to a contract the server knows: one still queued has no id to write to yet.
bool writableContract(QWidget* context, const QJsonObject& contract)
{
    // Contracts the server already knows are writable. A queued one, with a "local:" id, is
    // refused with a notice and nothing is queued.
    if (!textOf(contract, "id").startsWith(u"local:"_s))
        return true;
    snack(context, u"Ce contrat attend encore d'être envoyé : réessayez après la synchronisation."_s, false);
    return false;
}

} // namespace

QCoro::Task<MatchContext> loadMatch(Services& services, QJsonObject fine)
{
    MatchContext context;
    context.fine = fine;
    // Arguments named, then moved: GCC 12 frees a temporary made inside co_await twice.
    QString contractsPath = u"/agency/contracts.php"_s;
    std::optional<ApiQuery> byStart = contractsQuery();
    const QList<QJsonObject> contracts = co_await rowsOrNone(services, std::move(contractsPath), std::move(byStart));
    QString customersPath = u"/agency/customers.php"_s;
    std::optional<ApiQuery> noQuery;
    const QList<QJsonObject> customers = co_await rowsOrNone(services, std::move(customersPath), std::move(noQuery));
    // Customers keyed by id, used by drawLetter to fill the letter; an unreadable list leaves the
    // map empty.
    for (const QJsonObject& c : customers)
        context.customers.insert(textOf(c, "id"), c);
    // The agency settings are optional: any failure other than an ended session leaves them empty.
    try {
        QString settingsPath = u"/agency/settings.php"_s;
        QStringList withheld;
        auto agency = co_await services.repo().object(std::move(settingsPath), std::move(withheld));
        context.agency = agency.data.value(u"data"_s).toObject();
    } catch (const SessionEnded&) {
        throw;
    } catch (const Failure&) {
    }
    // Without a name from the settings, the session's agency name is used, so the letter always
    // has one.
    if (textOf(context.agency, "name").isEmpty())
        context.agency.insert(u"name"_s, services.session().agencyName());

    // The matcher sees the cached contracts plus what the queue will do to them, with running
    // contracts stretched to now.
    const FineMatcher matcher(contractSpans(contracts, services.syncService().snapshot(), nowMinute()));
    const QString car = textOf(fine, "car_id");
    const auto minute = minuteOf(textOf(fine, "occurred_at"));
    // An unreadable fine time leaves the match at its default, kind none, and the trip lookup
    // below is skipped.
    if (minute)
        context.match = matcher.match(car, *minute);

    // The trip of that minute, when the car has a tracker.
    if (!minute || car.startsWith(u"local:"_s)) {
        context.tripNote = u"Pas de trajet GPS pour cette voiture."_s;
        co_return context;
    }
    // The trips are asked for the fine's calendar day only: the first ten characters of
    // occurred_at serve as both from and to.
    const QString day = textOf(fine, "occurred_at").left(10);
    try {
        QString tripsPath = u"/agency/gps_trips.php"_s;
        std::optional<ApiQuery> ofTheDay = ApiQuery{{u"car_id"_s, car}, {u"from"_s, day}, {u"to"_s, day}};
        auto trips = co_await services.repo().list(std::move(tripsPath), std::move(ofTheDay));
        context.trip = tripAt(trips.data, *minute);
        // Trips that day exist but none holds the minute, so the car is taken to have stood.
        if (!context.trip)
            context.tripNote = u"La voiture ne roulait pas à cette minute d'après son boîtier GPS."_s;
    } catch (const SessionEnded&) {
        throw;
    } catch (const OfflineFailure&) {
        context.tripNote = u"Trajets GPS non disponibles hors ligne."_s;
    } catch (const ApiFailure& f) {
        // A 404 is read as the car having no tracker; any other API failure shows its own message.
        context.tripNote = f.status() == 404 ? u"Pas de boîtier GPS sur cette voiture."_s : f.message();
    } catch (const Failure& f) {
        context.tripNote = f.message();
    }
    co_return context;
}

// ---------------------------------------------------------------- the match view

FineMatchView::FineMatchView(Services& services, QWidget* parent) : QWidget(parent), m_services(services)
{
    setObjectName(u"fineMatchView"_s);
    // The notice, the contracts and the trip scroll when the dialog is short;
    // the actions stay under them, always in view.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"fineMatchScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keeps the scroll area and its inner widget from painting a background of their own.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto* body = new QWidget(scroll);
    m_layout = new QVBoxLayout(body);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(12);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    m_actions = new QVBoxLayout;
    m_actions->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(m_actions);
}

void FineMatchView::showContext(MatchContext context)
{
    m_context = std::move(context);
    // Both layouts are emptied before rebuilding, so showContext can be called again. Widgets are
    // deleted later rather than at once, and each layout item is deleted immediately.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    while (QLayoutItem* item = m_actions->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // The old button group belonged to the old candidate box, which is going away. candidateBlock
    // sets a new group, or none when nothing matched.
    m_choice = nullptr;
    const QJsonObject& fine = m_context.fine;

    auto* head = new Card(this);
    auto* headLayout = new QVBoxLayout(head);
    headLayout->setContentsMargins(14, 10, 14, 10);
    headLayout->setSpacing(2);
    // Minute, translated kind and amount on one line, passed through bidi like every composed line
    // here.
    auto* title =
        verbatim(bidi(QStringList{shownMinute(textOf(fine, "occurred_at")),
                                  quillmar::tr(kindLabel(textOf(fine, "kind"))), dh(numberOf(fine.value(u"amount"_s)))}
                          .join(u" · "_s)),
                 head, 15, QFont::Bold);
    title->setObjectName(u"fineSummary"_s);
    headLayout->addWidget(title);
    headLayout->addWidget(verbatim(bidi(QStringList{carLine(fine), textOf(fine, "place")}.join(u" · "_s)), head, 13));
    m_layout->addWidget(head);
    // candidateBlock must run before actionRow: it sets m_choice, which the action buttons read
    // through chosenContract.
    m_layout->addWidget(candidateBlock(this));
    m_layout->addWidget(tripBlock(this));
    m_layout->addStretch(1);
    m_actions->addWidget(actionRow(this));
}

QWidget* FineMatchView::candidateBlock(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(label(u"Contrat en vigueur"_s, box, 14, QFont::DemiBold));
    const FineMatch& match = m_context.match;
    // With no candidate no button group is made, m_choice stays null, and actionRow disables every
    // action.
    if (match.kind == MatchKind::none) {
        auto* none = label(u"Véhicule à l'agence"_s, box, 15, QFont::Bold);
        none->setObjectName(u"noContract"_s);
        column->addWidget(none);
        column->addWidget(
            label(u"Aucun contrat ne tenait cette voiture à cette minute : l'amende reste à la charge de l'agence."_s,
                  box, 13));
        return box;
    }
    if (match.kind == MatchKind::several)
        column->addWidget(
            label(u"Retour et départ le même jour : choisissez le contrat d'après les heures."_s, box, 13));
    // Button ids are candidate indexes; chosenContract turns the checked id back into a candidate.
    m_choice = new QButtonGroup(box);
    // An unreadable fine time gives 0, which no span holds, so the fallback after the loop picks
    // the first candidate.
    const qint64 minute = minuteOf(textOf(m_context.fine, "occurred_at")).value_or(0);
    for (int i = 0; i < match.candidates.size(); ++i) {
        const ContractSpan& span = match.candidates.at(i);
        auto* card = new Card(box);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(10);
        auto* pick = new QRadioButton(card);
        pick->setObjectName(u"candidate%1"_s.arg(i));
        const QString customer = textOf(span.contract, "customer_name");
        pick->setAccessibleName(customer);
        m_choice->addButton(pick, i);
        // The one holding the minute is chosen first; else the first of the day.
        if (span.start <= minute && minute <= span.end && !m_choice->checkedButton())
            pick->setChecked(true);
        row->addWidget(pick, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = verbatim(customer, card, 14, QFont::Bold);
        name->setObjectName(u"candidateName%1"_s.arg(i));
        texts->addWidget(name);
        // A contract created in the queue has no number yet, so a waiting text stands in its
        // place.
        const QString number = textOf(span.contract, "contract_number");
        texts->addWidget(
            verbatim(bidi(QStringList{number.isEmpty() ? quillmar::tr(u"Contrat en attente d'envoi"_s) : number,
                                      periodLine(span)}
                              .join(u" · "_s)),
                     card, 12.5));
        row->addLayout(texts, 1);
        // The queued flag covers contracts created in the queue and those a queued return,
        // extension or swap changed.
        if (span.queued)
            row->addWidget(new Pill(u"En attente"_s, Tone::warning, u"clock"_s, false, card), 0, Qt::AlignTop);
        column->addWidget(card);
    }
    // When no candidate holds the exact minute, as on a handover day, the earliest of the day is
    // checked.
    if (!m_choice->checkedButton() && !m_choice->buttons().isEmpty())
        m_choice->buttons().first()->setChecked(true);
    return box;
}

QWidget* FineMatchView::tripBlock(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(label(u"Trajet GPS à cette minute"_s, box, 14, QFont::DemiBold));
    // Without a trip, the note set by loadMatch says why: no minute, no tracker, offline, car
    // standing, or a failure's message.
    if (!m_context.trip) {
        auto* note = label(m_context.tripNote, box, 13);
        note->setObjectName(u"tripNote"_s);
        column->addWidget(note);
        return box;
    }
    const QJsonObject& trip = *m_context.trip;
    auto* card = new Card(box);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    auto* line =
        verbatim(bidi(trf(u"Départ {0} · arrivée {1} · {2} km · {3} km/h au plus"_s,
                          {textOf(trip, "start"), textOf(trip, "end"),
                           plainAmount(numberOf(trip.value(u"distance_km"_s))), textOf(trip, "max_speed_kmh")})),
                 card, 13);
    line->setObjectName(u"tripLine"_s);
    row->addWidget(line, 1);
    // The map button appears only when mapLink can build a link from the settings' web map and the
    // trip's end point.
    if (const auto url = mapLink(m_services.settings().webMap, trip)) {
        auto* map = new Button(u"Voir sur la carte"_s, u"map-pin"_s, card);
        map->setObjectName(u"tripMapButton"_s);
        map->setSecondary(true);
        // The URL is captured by value, so the slot does not refer to the trip object, which
        // showContext may replace.
        connect(map, &QPushButton::clicked, this, [url = *url] { Platform::current().openWithSystem(url.toString()); });
        row->addWidget(map);
    }
    column->addWidget(card);
    return box;
}

QWidget* FineMatchView::actionRow(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // All four actions need a contract; with kind none they are shown but disabled.
    const bool matched = m_context.match.kind != MatchKind::none;
    const auto add = [&](const QString& fr, const QString& icon, const QString& name, std::function<void()> action,
                         bool secondary) {
        auto* b = new Button(fr, icon, box);
        b->setObjectName(name);
        b->setSecondary(secondary);
        // A button that is not auto-default does not become the dialog's default when focused, so
        // Enter cannot draw a letter or queue an operation by accident.
        b->setAutoDefault(false);
        b->setEnabled(matched);
        connect(b, &QPushButton::clicked, this, [this, action] { guarded(this, action); });
        row->addWidget(b);
    };
    add(
        u"Lettre en français"_s, u"file-text"_s, u"letterFrButton"_s, [this] { drawLetter(false); }, true);
    add(
        u"Lettre en arabe"_s, u"file-text"_s, u"letterArButton"_s, [this] { drawLetter(true); }, true);
    row->addStretch(1);
    add(
        u"Marquer désigné"_s, u"user-check"_s, u"designateButton"_s, [this] { designate(); }, false);
    add(
        u"Refacturer au client"_s, u"receipt"_s, u"chargeBackButton"_s, [this] { chargeBack(); }, false);
    return box;
}

QJsonObject FineMatchView::chosenContract() const
{
    const QList<ContractSpan>& candidates = m_context.match.candidates;
    if (candidates.isEmpty())
        return {};
    // No group (no match) means index 0, and a group with nothing checked gives -1, also read as
    // 0. An index past the list gives an empty contract through value().
    const int chosen = m_choice ? m_choice->checkedId() : 0;
    return candidates.value(chosen < 0 ? 0 : chosen).contract;
}

QString FineMatchView::drawLetter(bool arabic, bool open)
{
    const QJsonObject contract = chosenContract();
    // Nothing is drawn without a contract; the empty path tells the caller so.
    if (contract.isEmpty())
        return {};
    // The customer is looked up by the contract's customer_id among the customers loadMatch read;
    // an unknown id gives an empty object.
    LetterData data{m_context.agency, m_context.fine, contract,
                    m_context.customers.value(textOf(contract, "customer_id"))};
    PdfService& pdfs = m_services.pdfService();
    const QString file = pdfs.fileFor(letterFileName(m_context.fine, arabic));
    // drawDesignationLetter raises Failure when the file cannot be written, which leaves this
    // method before any open is tried.
    drawDesignationLetter(data, arabic, file);
    // A failed open is reported, but the path is still returned.
    if (open && !pdfs.open(file))
        snack(this, u"Impossible d'ouvrir le PDF."_s, false);
    return file;
}

QWidget* FineMatchView::noticeHost()
{
    // The dialog closes once the write is queued: its notice goes to the window under it.
    QWidget* below = window()->parentWidget();
    // A dialog without a parent widget keeps the notice on this view.
    return below ? below : this;
}

bool FineMatchView::designate()
{
    const QJsonObject contract = chosenContract();
    // A contract must be chosen and known to the server; otherwise nothing is queued and false is
    // returned.
    if (contract.isEmpty() || !writableContract(this, contract))
        return false;
    const bool done =
        queueTogether(noticeHost(), designateOperations(m_context.fine, contract, m_services.syncService().snapshot()),
                      u"Conducteur désigné."_s);
    // queued is emitted only when the operations were queued. showFineMatch connects it to the
    // dialog's accept, so the dialog stays open after a refusal.
    if (done)
        emit queued();
    return done;
}

bool FineMatchView::chargeBack()
{
    const QJsonObject contract = chosenContract();
    if (contract.isEmpty() || !writableContract(this, contract))
        return false;
    // Built from the same fine, chosen contract and current queue snapshot as a designation, but
    // with its own operations and notice text.
    const bool done =
        queueTogether(noticeHost(), chargeBackOperations(m_context.fine, contract, m_services.syncService().snapshot()),
                      u"Demande de paiement ajoutée au contrat."_s);
    if (done)
        emit queued();
    return done;
}

QCoro::Task<> showFineMatch(QWidget* context, QJsonObject fine)
{
    // The guard is taken before awaiting, because loading can take network round trips during
    // which the calling widget may close.
    QPointer<QWidget> guard(context);
    Services& services = AppScope::of(context);
    MatchContext match = co_await loadMatch(services, std::move(fine));
    if (!guard)
        co_return;
    // The dialog is parented to the calling widget and deletes itself on close.
    auto* dialog = new ListDialog(guard, u"Contrat et conducteur"_s, QSize(700, 500));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* view = new FineMatchView(services, dialog);
    view->showContext(std::move(match));
    dialog->setContent(view);
    // Queuing a designation or charge-back accepts, and so closes, the dialog.
    QObject::connect(view, &FineMatchView::queued, dialog, &QDialog::accept);
    co_await runDialog(dialog);
}

RowTooltip contractFineTooltip()
{
    RowTooltip tooltip;
    // Runs per list: one read now, a recompute of the shared sums whenever the sync service
    // changes, and a new read when the revision changes. With the list as context object, both
    // connections end when the list is destroyed.
    tooltip.attach = [](Services& services, QWidget* list) {
        launch(list, readChargedBack(list, &services));
        SyncService* sync = &services.syncService();
        QObject::connect(sync, &SyncService::changed, list, [sync] { chargedBack().recompute(sync->snapshot()); });
        // Read again once the server has what was sent (the lists read again then too).
        Services* s = &services;
        // The guard makes a revision change that arrives while the list is being torn down start
        // no read.
        QPointer<QWidget> guard(list);
        QObject::connect(s, &Services::revisionChanged, list, [guard, s] {
            if (guard)
                launch(guard, readChargedBack(guard, s));
        });
    };
    tooltip.text = [](const QJsonObject& row) {
        const double amount = chargedBack().byContract.value(textOf(row, "id"));
        // Contracts without a charged-back fine get an empty text.
        return amount > 0 ? trf(u"Amende refacturée : {0}"_s, {dh(amount)}) : QString();
    };
    return tooltip;
}

} // namespace fines

// ---------------------------------------------------------------- the page

FinesScreen::FinesScreen(Services& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_cars(std::make_shared<QHash<QString, QJsonObject>>())
{
    using namespace fines;
    setObjectName(u"finesScreen"_s);
    DataListConfig c;
    c.id = u"fines"_s;
    c.path = QString(kFinesPath);
    c.emptyText = u"Aucune amende enregistrée"_s;
    c.emptyIcon = u"siren"_s;
    c.countNoun = u"amendes"_s;
    c.notOfferedText = u"Le serveur de l'agence ne gère pas encore les amendes. Rien ne peut être enregistré ici "
                       "tant qu'il ne les propose pas."_s;
    // The server's support for fines drives the add button. The flag is kept because the button
    // may not exist yet when this first runs, and it is enabled from the flag when created.
    c.offered = [this](bool offered) {
        m_offered = offered;
        if (m_add)
            m_add->setEnabled(offered);
    };
    c.searchText = [](const QJsonObject& row) {
        return QStringList{textOf(row, "plate"),
                           textOf(row, "car"),
                           textOf(row, "place"),
                           textOf(row, "reference"),
                           textOf(row, "customer_name"),
                           textOf(row, "contract_number"),
                           quillmar::tr(kindLabel(textOf(row, "kind")))}
            .join(u' ');
    };
    const auto cars = m_cars;
    // The lambda copies the shared pointer, not the map, so provisional rows pick up cars that
    // loadCars inserts later.
    c.pendingRows = [cars](const QList<OutboxItem>& items) { return pendingFineRows(items, *cars); };
    c.mergePending = [](const QList<QJsonObject>& rows, const QList<OutboxItem>& items) {
        // Deletions are matched by the id in their path, the "?id=" form the delete action builds.
        // Updates are applied first, then the deleted rows are removed.
        QSet<QString> deleted;
        for (const OutboxItem& item : items)
            if (item.kind == QLatin1String("fine.delete"))
                deleted.insert(pathQueryId(item.path));
        QList<QJsonObject> kept = applyQueuedUpdates(rows, items);
        if (!deleted.isEmpty())
            kept.removeIf([&](const QJsonObject& row) { return deleted.contains(textOf(row, "id")); });
        return kept;
    };
    c.rowFilter = [this](const QJsonObject& row) { return accepts(row); };
    c.filters = [this](QWidget* parent) { return filters(parent); };
    c.actions = [this](QWidget* parent) {
        auto* add = new Button(u"Nouvelle amende"_s, u"plus"_s, parent);
        add->setObjectName(u"newFineButton"_s);
        add->setEnabled(m_offered);
        m_add = add;
        connect(add, &QPushButton::clicked, this, [this] {
            QList<QJsonObject> cars = m_cars->values();
            // The new-fine form is offered the cars already loaded, sorted by registration number.
            std::sort(cars.begin(), cars.end(), [](const QJsonObject& a, const QJsonObject& b) {
                return textOf(a, "registration_number") < textOf(b, "registration_number");
            });
            launch(this, runWrite(this, recordFineOp(cars)));
        });
        return add;
    };
    c.columns = {
        textCol(u"Date"_s, 3, [](const QJsonObject& row) { return shownMinute(textOf(row, "occurred_at")); }),
        strongCol(u"Voiture"_s, 3, "plate", "car"),
        strongCol(
            u"Infraction"_s, 4, [](const QJsonObject& row) { return quillmar::tr(kindLabel(textOf(row, "kind"))); },
            "place"),
        moneyCol(u"Montant"_s, 2, "amount", Emphasis::strong),
        strongCol(u"Contrat"_s, 4, "customer_name", "contract_number"),
        {u"Statut"_s, 3,
         [](const QJsonObject& row) {
             // A row with queued changes shows the status it will send, always in the warning tone
             // with a clock, whatever that status's own tone.
             if (row.contains(u"_queued"_s)) {
                 const auto [text, tone] = statusOf(textOf(row, "_queued"));
                 return pillCell(text, Tone::warning, u"clock"_s);
             }
             const auto [text, tone] = statusOf(textOf(row, "status"));
             return pillCell(text, tone, QString(), true);
         }},
        {QString(), 1, [this](const QJsonObject& row) { return rowMenu(menuActions(row)); }},
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new DataListScreen(std::move(c), &services, this);
    layout->addWidget(m_list);
    launch(this, loadCars());
}

QCoro::Task<> FinesScreen::loadCars()
{
    // self guards against the screen closing while the cars are read.
    QPointer<FinesScreen> self(this);
    Services& services = m_services;
    QString path = u"/agency/cars.php"_s;
    std::optional<ApiQuery> noQuery;
    const QList<QJsonObject> cars = co_await fines::rowsOrNone(services, std::move(path), std::move(noQuery));
    if (!self)
        co_return;
    // Cars keyed by id feed both the provisional rows and the new-fine form; an unreadable list
    // leaves them empty.
    for (const QJsonObject& car : cars)
        m_cars->insert(textOf(car, "id"), car);
    // The car filter exists only once the list has built its filters.
    if (m_car) {
        QList<QJsonObject> sorted = cars;
        std::sort(sorted.begin(), sorted.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return textOf(a, "registration_number") < textOf(b, "registration_number");
        });
        for (const QJsonObject& car : sorted)
            m_car->addItem(textOf(car, "registration_number"), textOf(car, "id"));
    }
    // Rebuilding lets provisional rows made before the cars arrived pick up their plates and
    // names.
    m_list->rebuild();
}

QWidget* FinesScreen::filters(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Each filter as wide as its longest choice (the toolbar goes on two lines when narrow).
    const auto combo = [&](const QString& fr, const char* name) {
        auto* c = new QComboBox(box);
        c->setObjectName(QString::fromLatin1(name));
        c->setAccessibleName(quillmar::tr(fr));
        c->setToolTip(quillmar::tr(fr));
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        row->addWidget(c);
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            if (m_list) // not yet while the list makes its filters
                m_list->rebuild();
        });
        return c;
    };
    m_status = combo(u"Statut"_s, "statusFilter");
    m_status->addItem(quillmar::tr(u"Tous les statuts"_s), QString());
    for (const auto& [code, fr] : fines::fineStatuses())
        m_status->addItem(quillmar::tr(fr), code);
    m_period = combo(u"Période"_s, "periodFilter");
    // The data is a day count, 0 for no limit; 92 and 366 days stand for three and twelve months.
    m_period->addItem(quillmar::tr(u"Toutes les dates"_s), 0);
    m_period->addItem(quillmar::tr(u"30 derniers jours"_s), 30);
    m_period->addItem(quillmar::tr(u"3 derniers mois"_s), 92);
    m_period->addItem(quillmar::tr(u"12 derniers mois"_s), 366);
    m_car = combo(u"Voiture"_s, "carFilter");
    m_car->addItem(quillmar::tr(u"Toutes les voitures"_s), QString());
    return box;
}

bool FinesScreen::accepts(const QJsonObject& row) const
{
    if (m_status && !m_status->currentData().toString().isEmpty()) {
        // A row is filtered on the status it will have once its queued updates are sent.
        const QString status = row.contains(u"_queued"_s) ? textOf(row, "_queued") : textOf(row, "status");
        if (status != m_status->currentData().toString())
            return false;
    }
    if (m_period && m_period->currentData().toInt() > 0) {
        // occurred_at is compared as text with the ISO cutoff date. A time on the cutoff day sorts
        // after the bare date, so that day is kept. An empty occurred_at sorts before it, so the
        // row is hidden.
        const QString since = QDate::currentDate().addDays(-m_period->currentData().toInt()).toString(Qt::ISODate);
        if (textOf(row, "occurred_at") < since)
            return false;
    }
    // An empty car choice means all cars; otherwise car_id must equal the chosen car's id.
    if (m_car && !m_car->currentData().toString().isEmpty() && textOf(row, "car_id") != m_car->currentData().toString())
        return false;
    return true;
}

QList<MenuAction> FinesScreen::menuActions(const QJsonObject& row)
{
    using namespace fines;
    QList<MenuAction> actions;
    // this and row are captured by value, so each menu entry works on the row as it was when the
    // menu was built.
    actions.append({u"Contrat et conducteur"_s, u"search"_s, [this, row] { launch(this, showFineMatch(this, row)); }});
    // The queued status counts when there is one, so the entry for the status the row already has,
    // or will have, is left out.
    const QString status = row.contains(u"_queued"_s) ? textOf(row, "_queued") : textOf(row, "status");
    // Builds the action for one status: a single fineUpdate is queued, labelled with the fine's
    // reference, or its plate when the reference is empty.
    const auto mark = [this, row](const QString& code, const QString& labelFr) {
        return [this, row, code, labelFr] {
            guarded(this, [&] {
                queueTogether(
                    this,
                    {fineUpdate(row, {{u"status"_s, code}},
                                fillFr(labelFr, {textOf(row, "reference").isEmpty() ? textOf(row, "plate")
                                                                                    : textOf(row, "reference")}))},
                    u"Statut enregistré."_s);
            });
        };
    };
    if (status != QLatin1String("paye_client"))
        actions.append({u"Payée par le client"_s, u"circle-check"_s,
                        mark(u"paye_client"_s, u"Amende payée par le client — {0}"_s)});
    if (status != QLatin1String("conteste"))
        actions.append({u"Contester"_s, u"circle-x"_s, mark(u"conteste"_s, u"Amende contestée — {0}"_s)});
    if (status != QLatin1String("a_traiter"))
        actions.append({u"Remettre à traiter"_s, u"rotate-ccw"_s, mark(u"a_traiter"_s, u"Amende à traiter — {0}"_s)});
    // Deletion is offered only for rows the server knows; a queued notice has a "local:" id and no
    // server row to delete.
    if (!textOf(row, "id").startsWith(u"local:"_s))
        actions.append(
            {u"Supprimer"_s, u"trash-2"_s,
             [this, row] {
                 // self and fine are parameters rather than captures. Coroutine parameters are
                 // copied into the coroutine frame, while the temporary lambda that would hold
                 // captures is gone after the first suspension.
                 launch(this, [](QPointer<FinesScreen> self, QJsonObject fine) -> QCoro::Task<> {
                     QString title = u"Supprimer l'amende"_s;
                     QString message = u"Cette amende sera supprimée de la liste de l'agence."_s;
                     QString yes = u"Supprimer"_s;
                     const bool sure =
                         co_await confirm(self, std::move(title), std::move(message), std::move(yes), true);
                     // The screen may close while the confirmation is open; then nothing is
                     // queued.
                     if (!sure || !self)
                         co_return;
                     // The path carries the id as "?id=", which mergePending reads to hide the row
                     // until the deletion is sent.
                     queueOp(self, Operation{.kind = u"fine.delete"_s,
                                             .label = fillFr(u"Suppression d'amende — {0}"_s, {textOf(fine, "plate")}),
                                             .method = u"DELETE"_s,
                                             .path = QString(kFinesPath) + u"?id="_s + textOf(fine, "id")});
                 }(this, row));
             },
             true});
    return actions;
}

} // namespace quillmar
