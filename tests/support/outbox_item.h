#pragma once

// Queued operations as tests and the screenshot tool write them.

#include <QDateTime>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QString>
#include <optional>

#include "core/outbox.h"
#include "core/sync.h"

namespace quillmar::test {

/// A label filled in French as the application's actions write it ("Paiement
/// 620 DH — CT-2025-00056"), given back with its template and arguments so
/// that it reads in the language shown, as a label queued by those actions
/// does. A label no template matches stays plain, as one stored by an older
/// version.
inline OpLabel asQueued(const QString& filled)
{
    // The templates of the actions' labels, the most specific first.
    static const QStringList templates{
        QStringLiteral("Suppression dépense {0} DH"), QStringLiteral("Facture fournisseur {0} DH"),
        QStringLiteral("{0} — réservation de {1}"),    QStringLiteral("Demande acceptée — {0}"),
        QStringLiteral("Demande refusée — {0}"),       QStringLiteral("Salaire {0} DH — {1}"),
        QStringLiteral("Paiement {0} DH — {1}"),       QStringLiteral("Prolongation — {0}"),
        QStringLiteral("Liste noire — {0}"),           QStringLiteral("Avis refusé — {0}"),
        QStringLiteral("Dépense {0} DH"),              QStringLiteral("Employé — {0}"),
        QStringLiteral("Stock {0} — {1}"),             QStringLiteral("Contrat {0} — {1}"),
        QStringLiteral("Compte — {0}"),                QStringLiteral("Saison — {0}"),
        QStringLiteral("Retour — {0}"),                QStringLiteral("Suppression {0}"),
        QStringLiteral("Article {0}"),                 QStringLiteral("Voiture {0}"),
        QStringLiteral("Facture {0}"),                 QStringLiteral("Client {0}"),
        QStringLiteral("Devis — {0}"),                 QStringLiteral("{0} → {1}"),
    };
    for (const QString& tmpl : templates) {
        QString pattern = QRegularExpression::escape(tmpl);
        pattern.replace(QRegularExpression(QStringLiteral("\\\\\\{\\d\\\\\\}")), QStringLiteral("(.+?)"));
        const QRegularExpressionMatch m = QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$')).match(filled);
        if (m.hasMatch())
            return OpLabel(tmpl, m.capturedTexts().mid(1));
    }
    return OpLabel(filled);
}

/// An `OutboxItem` built in one expression:
///   test::outboxItem("payment.create", "/agency/payments.php", body).label("Paiement").status(...)
/// Defaults: method "POST", pending, no attempt, no key, no time (set them
/// with `key` and `createdAt`, or `stored()` for a fresh key and now, as
/// `SyncService::enqueue` would).
class OutboxItemBuilder {
public:
    OutboxItemBuilder(QString kind, QString path, QJsonObject body)
    {
        m_item.kind = std::move(kind);
        m_item.method = QStringLiteral("POST");
        m_item.path = std::move(path);
        m_item.body = std::move(body);
    }

    OutboxItemBuilder& method(QString method) { return set(m_item.method, std::move(method)); }
    OutboxItemBuilder& label(QString label) { return set(m_item.label, std::move(label)); }
    /// A label as an action writes it: its French template and arguments, and the same filled.
    OutboxItemBuilder& labelled(const OpLabel& label)
    {
        m_item.label = label.text;
        m_item.labelTemplate = label.tmpl;
        m_item.labelArgs = label.args;
        return *this;
    }
    OutboxItemBuilder& status(OutboxStatus status) { return set(m_item.status, status); }
    OutboxItemBuilder& attempts(int attempts) { return set(m_item.attempts, attempts); }
    OutboxItemBuilder& error(std::optional<QString> error) { return set(m_item.error, std::move(error)); }
    OutboxItemBuilder& localRef(std::optional<QString> ref) { return set(m_item.localRef, std::move(ref)); }
    OutboxItemBuilder& form(bool form = true) { return set(m_item.form, form); }
    OutboxItemBuilder& key(QString opKey) { return set(m_item.opKey, std::move(opKey)); }
    OutboxItemBuilder& createdAt(QDateTime time) { return set(m_item.createdAt, std::move(time)); }
    /// A new random idempotency key and the current time: ready for `SqlStore::outboxAdd`.
    OutboxItemBuilder& stored()
    {
        m_item.opKey = SyncService::newKey();
        m_item.createdAt = QDateTime::currentDateTimeUtc();
        return *this;
    }

    OutboxItem build() const { return m_item; }
    operator OutboxItem() const { return m_item; } // NOLINT: used where an item is expected

private:
    template <typename T, typename V>
    OutboxItemBuilder& set(T& field, V&& value)
    {
        field = std::forward<V>(value);
        return *this;
    }

    OutboxItem m_item;
};

inline OutboxItemBuilder outboxItem(QString kind, QString path, QJsonObject body = {})
{
    return OutboxItemBuilder(std::move(kind), std::move(path), std::move(body));
}

} // namespace quillmar::test

