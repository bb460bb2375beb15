#pragma once

#include <QJsonObject>
#include <QString>
#include <QTime>
#include <QWidget>

#include "quillmar_export.h"

namespace quillmar {

class CachedObjectView;
class Kpi;
class Services;

/// The greeting of the hour (French): "Bonjour" until 11:59, "Bon après-midi"
/// from 12:00 to 17:59, "Bonsoir" from 18:00.
QUILLMAR_EXPORT QString greetingFor(const QTime& time);
/// Columns of the key figures for the width they have: 4 above 880 pixels, else 2.
QUILLMAR_EXPORT int dashboardColumns(int width);
/// The French label of a car document kind; an unknown code comes back as it is.
QUILLMAR_EXPORT QString documentKindLabel(const QString& code);

/// The first page: greeting, quick creations, eight key figures of the day from
/// "/agency/dashboard.php" (read through the cached reader, again on every rise
/// of `Services::revision`, the figures shown staying until the answer) and the
/// car documents to renew. The cash balance counts what the cash register
/// counts: the server's balance and the queued movements.
class QUILLMAR_EXPORT DashboardScreen : public QWidget {
    Q_OBJECT
public:
    DashboardScreen(Services& services, QWidget* parent = nullptr);

    CachedObjectView* view() const { return m_view; }

private:
    QWidget* build(const QJsonObject& data, bool fromCache, QWidget* parent);

    Services* m_services;
    CachedObjectView* m_view = nullptr;
};

/// The cash balance tile: the server's balance plus the queued cash movements,
/// kept up to date as the queue changes.
class QUILLMAR_EXPORT BalanceTile : public QObject {
    Q_OBJECT
public:
    BalanceTile(Kpi* tile, double serverBalance, Services& services);
    void refresh();

private:
    Kpi* m_tile;
    double m_serverBalance;
    Services* m_services;
};

} // namespace quillmar
