/*
 * Builds two list screens on DataListScreen, one for the agency's reservations and one for online
 * booking requests, and turns their row menus into confirmed decisions that are queued as outbox
 * operations instead of being sent at once. Each operation's kind is "reservation." or "booking."
 * plus a verb, and its path carries the record id in an "id" query item. The mergePending hooks
 * read those two fields back from the outbox so that a row with a decision queued shows that
 * decision with "En attente d'envoi" and loses its menu. Changing the kind prefix, the verbs or
 * the path format on one side without the other would leave queued decisions invisible in the
 * lists.
 */
#include "ui/screens/reservations/reservations_screen.h"

#include <QHash>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "core/values.h"
#include "i18n.h"
#include "services.h"
#include "ui/form_dialog.h"
#include "ui/launch.h"
#include "ui/screens/list/data_list.h"

using namespace Qt::StringLiterals;

namespace quillmar {

namespace {

// Shared by the status pills and by applyQueuedBookings, which stores it as the "_queued" value of
// a booking row.
const QString kWaiting = u"En attente d'envoi"_s;

/// The "id" of an operation's path query.
QString operationTarget(const OutboxItem& item)
{
    // For "/agency/reservation_action.php?id=42&action=approve" this yields "42"; a path without
    // an "id" item yields an empty string, which matches no row.
    return QUrlQuery(QUrl(item.path).query()).queryItemValue(u"id"_s, QUrl::FullyDecoded);
}

/// The decisions queued on the records of `prefix` ("reservation.",
/// "booking."), by record id: the verb of the latest one.
QHash<QString, QString> queuedDecisions(const QList<OutboxItem>& items, QLatin1StringView prefix)
{
    // Later items overwrite earlier ones for the same id, so the verb kept is the last one in list
    // order.
    QHash<QString, QString> out;
    // Items set aside as needsResolution are skipped, so a blocked operation never marks its row
    // as decided; the verb is the kind minus the prefix, e.g. "reservation.approve" gives
    // "approve".
    for (const OutboxItem& item : items)
        if (item.status != OutboxStatus::needsResolution && item.kind.startsWith(prefix))
            out.insert(operationTarget(item), item.kind.mid(prefix.size()));
    return out;
}

QString idOf(const QJsonObject& row)
{
    return recordText(row.value(u"id"_s));
}

/// "Acceptée · En attente d'envoi" in the decision's tone.
ListCell waitingPill(const QString& decision, Tone tone)
{
    return pillCell(decision + u" · "_s + kWaiting, tone, u"clock"_s);
}

// One reservation verb with the French dialog title and button text shown by reservationAction;
// `danger` is passed to confirm as its danger flag.
struct ReservationDecision {
    const char* action;
    const char* title;
    const char* button;
    bool danger;
};

// Searched linearly by reservationAction; an action missing from this table is refused without any
// dialog.
const ReservationDecision kReservationDecisions[] = {
    {"approve", "Accepter la réservation", "Accepter", false},
    {"reject", "Refuser la réservation", "Refuser", true},
    {"complete", "Terminer la réservation", "Terminer", false},
};

} // namespace

// ---------------------------------------------------------------- rows

QList<QJsonObject> markQueuedReservations(const QList<QJsonObject>& rows, const QList<OutboxItem>& items)
{
    // The rows are copied only when something is queued; otherwise the input list is returned as
    // it is.
    const QHash<QString, QString> decisions = queuedDecisions(items, "reservation."_L1);
    if (decisions.isEmpty())
        return rows;
    QList<QJsonObject> out = rows;
    for (QJsonObject& row : out)
        if (const auto it = decisions.constFind(idOf(row)); it != decisions.constEnd()) {
            // The marker is a bool here, while booking rows store a text under the same key; both
            // status cells and menus only test that the key is present.
            row.insert(u"_queued"_s, true);
            row.insert(u"_decision"_s, *it);
        }
    return out;
}

QList<QJsonObject> applyQueuedBookings(const QList<QJsonObject>& rows, const QList<OutboxItem>& items)
{
    const QHash<QString, QString> decisions = queuedDecisions(items, "booking."_L1);
    if (decisions.isEmpty())
        return rows;
    QList<QJsonObject> out = rows;
    for (QJsonObject& row : out)
        if (const auto it = decisions.constFind(idOf(row)); it != decisions.constEnd()) {
            // Any verb other than "accept" is shown as "rejected", so the row already looks
            // decided before the server confirms.
            row.insert(u"status"_s, *it == QLatin1String("accept") ? u"accepted"_s : u"rejected"_s);
            row.insert(u"_queued"_s, kWaiting);
        }
    return out;
}

ListCell reservationStatusCell(const QJsonObject& row)
{
    // Only the key's presence is tested, not its value.
    if (!row.contains(u"_queued"_s))
        return statusPill(textOf(row, "status"));
    // The decision waiting, not the pill of a reservation still undecided.
    const QString decision = textOf(row, "_decision");
    if (decision == QLatin1String("approve"))
        return waitingPill(u"Acceptée"_s, Tone::success);
    if (decision == QLatin1String("reject"))
        return waitingPill(u"Refusée"_s, Tone::danger);
    if (decision == QLatin1String("complete"))
        return waitingPill(u"Terminée"_s, Tone::neutral);
    // Fallback for a queued row whose decision is missing or not one of the three verbs.
    return pillCell(u"En attente"_s, Tone::warning, u"clock"_s);
}

ListCell bookingStatusCell(const QJsonObject& row)
{
    const QString status = textOf(row, "status");
    // "Nouvelle" in the warning tone covers "pending" and every status other than "accepted" and
    // "rejected".
    QString text = u"Nouvelle"_s;
    Tone tone = Tone::warning;
    if (status == QLatin1String("accepted")) {
        text = u"Acceptée"_s;
        tone = Tone::success;
    } else if (status == QLatin1String("rejected")) {
        text = u"Refusée"_s;
        tone = Tone::danger;
    }
    // The status has already been rewritten by applyQueuedBookings, so the text is the queued
    // decision followed by the waiting notice.
    if (row.contains(u"_queued"_s))
        return waitingPill(text, tone);
    return pillCell(text, tone);
}

QList<MenuAction> reservationMenu(QWidget* context, const QJsonObject& row)
{
    // No actions while a decision is queued, so a second decision cannot be queued on the same
    // record.
    if (row.contains(u"_queued"_s))
        return {};
    // The menu actions run later; a QPointer lets them see null if the widget has been destroyed
    // in the meantime.
    QPointer<QWidget> guard(context);
    // `row` is copied and the action converted to a QString inside each closure, so the reference
    // capture only matters while the menu is being built.
    const auto entry = [&](const char* label, const char* icon, const char* action, bool danger) {
        return MenuAction{QString::fromUtf8(label), QString::fromUtf8(icon),
                          [guard, row, action = QString::fromLatin1(action)] {
                              launch(guard, reservationAction(guard, row, action));
                          },
                          danger};
    };
    const QString status = textOf(row, "status");
    // "en_attente" offers approve and reject, "validee" offers complete, and any other status
    // gives no menu.
    if (status == QLatin1String("en_attente"))
        return {entry("Accepter", "check", "approve", false), entry("Refuser", "x", "reject", true)};
    if (status == QLatin1String("validee"))
        return {entry("Terminer", "circle-check", "complete", false)};
    return {};
}

QList<MenuAction> bookingMenu(QWidget* context, const QJsonObject& row)
{
    // Only "pending" requests get a menu; decided ones stay in the list with an empty action cell.
    if (row.contains(u"_queued"_s) || textOf(row, "status") != QLatin1String("pending"))
        return {};
    QPointer<QWidget> guard(context);
    return {
        {u"Accepter"_s, u"check"_s, [guard, row] { launch(guard, bookingDecision(guard, row, u"accept"_s)); }},
        {u"Refuser"_s, u"x"_s, [guard, row] { launch(guard, bookingDecision(guard, row, u"reject"_s)); }, true},
    };
}

// ---------------------------------------------------------------- actions

QCoro::Task<bool> reservationAction(QWidget* context, QJsonObject row, QString action)
{
    // Taken before the first co_await because the widget may be destroyed while the dialog is
    // open.
    QPointer<QWidget> guard(context);
    const ReservationDecision* decision = nullptr;
    for (const ReservationDecision& d : kReservationDecisions)
        if (action == QLatin1String(d.action))
            decision = &d;
    if (!decision)
        co_return false;
    // The dialog text reads the nested customer and car objects, e.g. "Nom — Marque Modèle".
    const QJsonObject customer = row.value(u"customer"_s).toObject();
    const QJsonObject car = row.value(u"car"_s).toObject();
    const QString name = textOf(customer, "name");
    const QString button = QString::fromUtf8(decision->button);
    auto asked = confirm(context, QString::fromUtf8(decision->title),
                         name + u" — "_s + textOf(car, "brand") + u" "_s + textOf(car, "model"), button,
                         decision->danger);
    // Nothing is queued if the user declines or if the context widget disappeared while waiting.
    if (!co_await std::move(asked) || !guard)
        co_return false;
    Operation op;
    // For "approve" this gives "reservation.approve", the form markQueuedReservations strips back
    // to "approve".
    op.kind = u"reservation."_s + action;
    op.label = fillFr(u"{0} — réservation de {1}"_s, {button, name});
    op.method = u"POST"_s;
    // For id 42 and "approve" this gives "/agency/reservation_action.php?id=42&action=approve",
    // from which operationTarget recovers "42".
    op.path = u"/agency/reservation_action.php?id="_s + idOf(row) + u"&action="_s + action;
    co_return queueOp(guard, std::move(op));
}

QCoro::Task<bool> bookingDecision(QWidget* context, QJsonObject row, QString decision)
{
    QPointer<QWidget> guard(context);
    // Any decision other than "accept" gets the reject wording and the danger flag.
    const bool accept = decision == QLatin1String("accept");
    const QString name = textOf(row, "customer_name");
    auto asked = confirm(context, accept ? u"Accepter la demande ?"_s : u"Refuser la demande ?"_s,
                         name + u" — "_s + textOf(row, "car"), accept ? u"Accepter"_s : u"Refuser"_s, !accept);
    if (!co_await std::move(asked) || !guard)
        co_return false;
    Operation op;
    // Gives "booking.accept" or "booking.reject", the suffix applyQueuedBookings maps to
    // "accepted" or "rejected".
    op.kind = u"booking."_s + decision;
    op.label = fillFr(accept ? u"Demande acceptée — {0}"_s : u"Demande refusée — {0}"_s, {name});
    op.method = u"POST"_s;
    // Unlike reservations, the verb travels in the JSON body; the path keeps only the id that
    // operationTarget needs.
    op.path = u"/agency/booking_requests.php?id="_s + idOf(row);
    op.body = {{u"action"_s, decision}};
    co_return queueOp(guard, std::move(op));
}

// ---------------------------------------------------------------- screens

namespace {

// Fills `screen` with a margin-free layout holding the list, which is parented to the screen.
DataListScreen* placeList(QWidget* screen, DataListConfig config, Services& services)
{
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new DataListScreen(std::move(config), &services, screen);
    layout->addWidget(list);
    return list;
}

/// A text, or "—" when empty.
QString orDash(const QString& text)
{
    return text.isEmpty() ? u"—"_s : text;
}

} // namespace

ReservationsScreen::ReservationsScreen(Services& services, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"reservationsScreen"_s);
    DataListConfig c;
    c.id = u"reservations"_s;
    c.path = u"/agency/reservations.php"_s;
    c.emptyText = u"Aucune réservation"_s;
    c.emptyIcon = u"calendar-check"_s;
    c.countNoun = u"réservations"_s;
    // Reads `key` from the nested object `object` of a row, e.g. customer.name; a missing object
    // gives an empty object.
    const auto sub = [](const QJsonObject& row, const char* object, const char* key) {
        return textOf(row.value(QString::fromLatin1(object)).toObject(), key);
    };
    c.searchText = [sub](const QJsonObject& row) {
        return QStringList{sub(row, "car", "brand"),      sub(row, "car", "model"),
                           sub(row, "car", "registration"), sub(row, "customer", "name"),
                           sub(row, "customer", "phone"), textOf(row, "status")}
            .join(QLatin1Char(' '));
    };
    // Lets the list overlay queued outbox decisions on the rows it fetched.
    c.mergePending = markQueuedReservations;
    c.columns = {
        strongCol(u"Client"_s, 3, [sub](const QJsonObject& row) { return orDash(sub(row, "customer", "name")); },
                  [sub](const QJsonObject& row) { return sub(row, "customer", "phone"); }),
        strongCol(u"Voiture"_s, 3,
                  [sub](const QJsonObject& row) {
                      // Trimmed so a missing brand or model leaves no stray space.
                      return (sub(row, "car", "brand") + QLatin1Char(' ') + sub(row, "car", "model")).trimmed();
                  },
                  [sub](const QJsonObject& row) { return sub(row, "car", "registration"); }),
        dateCol(u"Du"_s, 2, "start_date"),
        dateCol(u"Au"_s, 2, "end_date"),
        moneyCol(u"Total"_s, 2, "total_price"),
        {u"Statut"_s, 4, reservationStatusCell}, // wide enough for a decision waiting to be sent
        {QString(), 1,
         [this](const QJsonObject& row) {
             // An empty menu gives an empty cell, so rows without actions show no menu button.
             QList<MenuAction> menu = reservationMenu(this, row);
             return menu.isEmpty() ? ListCell() : rowMenu(std::move(menu));
         }},
    };
    m_list = placeList(this, std::move(c), services);
}

BookingRequestsScreen::BookingRequestsScreen(Services& services, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"bookingRequestsScreen"_s);
    DataListConfig c;
    c.id = u"bookingRequests"_s;
    c.path = u"/agency/booking_requests.php"_s;
    // Every status, so that decided requests stay in the list.
    c.query = QMap<QString, QString>{{u"status"_s, u"all"_s}};
    c.emptyText = u"Aucune demande de réservation en ligne"_s;
    c.emptyIcon = u"mail"_s;
    c.countNoun = u"demandes"_s;
    c.searchText = [](const QJsonObject& row) {
        return QStringList{textOf(row, "customer_name"), textOf(row, "customer_phone"), textOf(row, "car"),
                           textOf(row, "status")}
            .join(QLatin1Char(' '));
    };
    // Bookings get their status rewritten rather than a separate decision field, so
    // bookingStatusCell and the search text see the queued outcome.
    c.mergePending = applyQueuedBookings;
    c.columns = {
        strongCol(u"Client"_s, 3, "customer_name", "customer_phone"),
        strongCol(u"Voiture"_s, 3, "car", "registration_number"),
        textCol(u"Période"_s, 3,
                [](const QJsonObject& row) {
                    // One left-to-right run in either language (the cell isolates it).
                    return rangeText(frDate(textOf(row, "start_date")), frDate(textOf(row, "end_date")));
                }),
        {u"Statut"_s, 3, bookingStatusCell},
        {QString(), 1,
         [this](const QJsonObject& row) {
             // Same empty-cell rule as the reservations screen.
             QList<MenuAction> menu = bookingMenu(this, row);
             return menu.isEmpty() ? ListCell() : rowMenu(std::move(menu));
         }},
    };
    m_list = placeList(this, std::move(c), services);
}

} // namespace quillmar
