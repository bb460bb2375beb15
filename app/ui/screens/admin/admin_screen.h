#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include "quillmar_export.h"
#include "ui/screens/list/list_tab.h"
#include "ui/widgets/tabbed_page.h"

namespace quillmar {

class Services;

/// The agency administrator's page: seven tabs ("Équipe", "Comptes",
/// "Succursales", "Saisons", "Paramètres", "Activité", "Rappels"), the first
/// shown at start; each tab is made afresh when chosen.
class QUILLMAR_EXPORT AdminScreen : public TabbedPage {
    Q_OBJECT
public:
    explicit AdminScreen(Services& services, QWidget* parent = nullptr);
};

/// The staff register ("/agency/staff.php").
class QUILLMAR_EXPORT StaffView : public ListTab {
    Q_OBJECT
public:
    explicit StaffView(Services& services, QWidget* parent = nullptr);
    QList<MenuAction> menuActions(const QJsonObject& row);
};

/// The accounts that may sign in ("/agency/agency_users.php"): only employee
/// accounts other than the user's own have actions.
class QUILLMAR_EXPORT AccountsView : public ListTab {
    Q_OBJECT
public:
    explicit AccountsView(Services& services, QWidget* parent = nullptr);
    QList<MenuAction> menuActions(const QJsonObject& row);
};

/// The agency's branches ("/agency/branches.php").
class QUILLMAR_EXPORT BranchesView : public ListTab {
    Q_OBJECT
public:
    explicit BranchesView(Services& services, QWidget* parent = nullptr);
    QList<MenuAction> menuActions(const QJsonObject& row);
};

/// The last 200 actions applied on the server ("/agency/activity_logs.php"), read only.
class QUILLMAR_EXPORT ActivityView : public ListTab {
    Q_OBJECT
public:
    explicit ActivityView(Services& services, QWidget* parent = nullptr);
};

/// The seasonal price adjustments ("/agency/seasonal_pricing.php").
class QUILLMAR_EXPORT SeasonsView : public ListTab {
    Q_OBJECT
public:
    explicit SeasonsView(Services& services, QWidget* parent = nullptr);
    QList<MenuAction> menuActions(const QJsonObject& row);
};

/// An account row's role as shown: "Employé" for "employe_agence", else "Administrateur".
QUILLMAR_EXPORT QString roleLabel(const QJsonObject& account);
/// Whether an account row offers actions: an employee account that is not the user's own.
QUILLMAR_EXPORT bool accountHasActions(const QJsonObject& account);
/// The date part of a "YYYY-MM-DD HH:MM:SS" text in the French format ("—" when shorter than a date).
QUILLMAR_EXPORT QString datePart(const QString& dateTime);

} // namespace quillmar
