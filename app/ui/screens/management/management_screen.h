#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include "quillmar_export.h"
#include "ui/queued_write.h"
#include "ui/screens/list/list_tab.h"
#include "ui/widgets/tabbed_page.h"

namespace quillmar {

class Services;

/// The day-to-day management page: "Salaires", "Stock", "Avis clients",
/// "Notifications", the first shown at start.
class QUILLMAR_EXPORT ManagementScreen : public TabbedPage {
    Q_OBJECT
public:
    explicit ManagementScreen(Services& services, QWidget* parent = nullptr);
};

class QUILLMAR_EXPORT SalariesView : public ListTab {
    Q_OBJECT
public:
    explicit SalariesView(Services& services, QWidget* parent = nullptr);
};

class QUILLMAR_EXPORT StockView : public ListTab {
    Q_OBJECT
public:
    explicit StockView(Services& services, QWidget* parent = nullptr);
    QList<MenuAction> menuActions(const QJsonObject& row);
};

class QUILLMAR_EXPORT ReviewsView : public ListTab {
    Q_OBJECT
public:
    explicit ReviewsView(Services& services, QWidget* parent = nullptr);
    QList<MenuAction> menuActions(const QJsonObject& row);
};

class QUILLMAR_EXPORT NotificationsView : public ListTab {
    Q_OBJECT
public:
    explicit NotificationsView(Services& services, QWidget* parent = nullptr);
};

/// The salary payment ("salary.pay") as data, with its provisional cash-out.
QUILLMAR_EXPORT const WriteOp& salaryPaymentOp();
QUILLMAR_EXPORT QCoro::Task<bool> paySalary(QWidget* context, QJsonObject row);
QUILLMAR_EXPORT QCoro::Task<bool> newStockItem(QWidget* context);
QUILLMAR_EXPORT QCoro::Task<bool> deleteStockItem(QWidget* context, QJsonObject row);
QUILLMAR_EXPORT QCoro::Task<bool> stockMovement(QWidget* context, QJsonObject row);
/// `decision` is "approve" or "reject".
QUILLMAR_EXPORT bool reviewDecision(QWidget* context, const QJsonObject& row, const QString& decision);
/// Marks read every notification up to the newest of `rows` (all those read, whatever the search).
QUILLMAR_EXPORT bool markAllNotificationsRead(QWidget* context, const QList<QJsonObject>& rows);
QUILLMAR_EXPORT bool markNotificationRead(QWidget* context, const QJsonObject& row);

/// The label of a stock category code (the code itself when unlisted).
QUILLMAR_EXPORT QString stockCategoryLabel(const QString& code);

} // namespace quillmar
