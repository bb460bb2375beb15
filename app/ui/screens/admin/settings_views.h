#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"

namespace quillmar {

class CachedObjectView;
class Services;

/// The agency's details ("/agency/settings.php"): the header with the name and
/// "Modifier", and one line per detail. Edits are queued; the view reads again after one.
class QUILLMAR_EXPORT SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(Services& services, QWidget* parent = nullptr);
    CachedObjectView* view() const { return m_view; }
    /// Asks for the details (starting from `current`) and queues the changed ones.
    QCoro::Task<bool> edit(QJsonObject current);
    /// "Tarif des dégâts": the price of a damage per kind and size (the
    /// defaults where the agency has set none), queued as "damage_prices".
    QCoro::Task<bool> editDamagePrices(QJsonObject current);

private:
    CachedObjectView* m_view = nullptr;
};

/// The reminder and alert settings ("/agency/notification_settings.php"), with
/// the tests of the WhatsApp and Telegram channels.
class QUILLMAR_EXPORT NotifySettingsView : public QWidget {
    Q_OBJECT
public:
    explicit NotifySettingsView(Services& services, QWidget* parent = nullptr);
    CachedObjectView* view() const { return m_view; }
    QCoro::Task<bool> edit(QJsonObject current);
    /// Sends a test message through "whatsapp" or "telegram" (online only),
    /// once the queue has been sent, so that the test uses the saved settings.
    QCoro::Task<> test(QString channel);

private:
    Services& m_services;
    CachedObjectView* m_view = nullptr;
};

/// (key, French label) of the agency's details, in display order.
QUILLMAR_EXPORT const QList<QPair<QString, QString>>& agencyDetailFields();
/// The keys of the reminder settings that hold secrets: never read back, sent only when typed.
QUILLMAR_EXPORT const QStringList& notifySecretKeys();
/// The reminder settings' body from the form's answer: every key but the
/// secrets, the "_enabled" ones as JSON booleans; a secret only when typed.
QUILLMAR_EXPORT QJsonObject notifySettingsBody(const QList<QPair<QString, QString>>& values);
/// The five lines of the reminders card (French, filled).
QUILLMAR_EXPORT QStringList notifySummaryLines(const QJsonObject& settings);

} // namespace quillmar
