#pragma once

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>
#include <optional>

#include <QCoro/QCoroTask>

#include "core/outbox.h"
#include "ui/customer_rows.h"
#include "quillmar_export.h"
#include "ui/form_dialog.h"
#include "ui/widgets/menu.h"

namespace quillmar {

class DataListScreen;
struct IdScan;
class Services;

// ---------------------------------------------------------------- rows

/// A temporary identity number: "TMP-" and the first 8 digits of a new key.
QUILLMAR_EXPORT QString temporaryCin();

/// The body of a new customer: the answers that are not empty and, when it has
/// neither `cin` nor `passport_number`, a temporary `cin` (`temporaryCin`).
QUILLMAR_EXPORT QJsonObject newCustomerBody(const FormValues& values);

/// One provisional row per queued "customer.create" (not set aside), in
/// outbox order, with the names, phone, e-mail, identity numbers and licence
/// of its body.
QUILLMAR_EXPORT QList<QJsonObject> pendingCustomerRows(const QList<OutboxItem>& items);

/// The customers as every check must see them: the queued creations
/// (`pendingCustomerRows`), then the server's with their queued changes.
QUILLMAR_EXPORT QList<QJsonObject> customersWithQueued(const QList<QJsonObject>& rows, const QList<OutboxItem>& items);

/// The customer among `customers` that already holds `cin` (trimmed, case
/// ignored), as "first last"; none for an empty or temporary ("TMP-") number.
QUILLMAR_EXPORT std::optional<QString> cinHolder(const QString& cin, const QList<QJsonObject>& customers);

/// The prefill of a new customer from what a scan read: each field under its
/// own key, the passport number under `passport_number`.
QUILLMAR_EXPORT QMap<QString, QString> scanPrefill(const IdScan& scan);

/// "first last", trimmed.
QUILLMAR_EXPORT QString customerName(const QJsonObject& customer);

// ---------------------------------------------------------------- actions

/// Asks to change a customer; queues only the changed fields ("customer.update").
/// No change: nothing is queued. Both CIN and passport cannot be emptied.
QUILLMAR_EXPORT QCoro::Task<bool> editCustomer(QWidget* context, QJsonObject customer);
/// Puts the customer on the blacklist with a reason, or asks to take it off.
QUILLMAR_EXPORT QCoro::Task<bool> blacklistCustomer(QWidget* context, QJsonObject customer);
/// The customer's rentals in a dialog, from the last copy when offline.
QUILLMAR_EXPORT QCoro::Task<> showCustomerHistory(QWidget* context, QJsonObject customer);

/// The row menu of a customer: edit, history, blacklist (danger) or its removal.
QUILLMAR_EXPORT QList<MenuAction> customerMenu(QWidget* context, const QJsonObject& customer);

/// The customers page: the agency's customers with the ones created here and
/// not sent yet, and the actions on each.
class QUILLMAR_EXPORT CustomersScreen : public QWidget {
    Q_OBJECT
public:
    CustomersScreen(Services& services, QWidget* parent = nullptr);
    DataListScreen* list() const { return m_list; }

    /// The new-customer form, its fields started from `prefill`; queued as
    /// "customer.create" with a local reference. A CIN already held by one of
    /// `known` (or, when none is given, of the customers list as read now) is
    /// refused in the form: the server would refuse the duplicate, setting aside
    /// the customer and everything queued for it.
    static QCoro::Task<bool> add(QWidget* context, QMap<QString, QString> prefill = {},
                                 std::optional<QList<QJsonObject>> known = std::nullopt);
    /// Reads an identity document chosen by the user (`scanIdDocument`: shrunk,
    /// then read by the server), then opens `add` with what it read, even when
    /// nothing was. Needs a connection; a refusal shows the server's message,
    /// an unreadable picture the photo store's, a server out of reach "Scan
    /// impossible…", and the form does not open.
    static QCoro::Task<bool> scan(QWidget* context, std::optional<QList<QJsonObject>> known = std::nullopt);

private:
    DataListScreen* m_list = nullptr;
};

} // namespace quillmar
