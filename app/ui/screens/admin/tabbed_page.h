#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "quillmar_export.h"
#include "ui/screens/list/data_list.h"

class QVBoxLayout;

namespace quillmar {

class SegmentedSelector;
class Services;

/// A page of tabs: a segmented selector above the selected tab, which is made
/// afresh each time it is chosen (the administration, the management).
class QUILLMAR_EXPORT TabbedPage : public QWidget {
    Q_OBJECT
public:
    using TabFactory = std::function<QWidget*(Services& services, QWidget* parent)>;
    TabbedPage(Services& services, QStringList labels, QList<TabFactory> tabs, QWidget* parent = nullptr);

    int currentTab() const { return m_index; }
    /// Shows tab `index` (as choosing its segment does).
    void selectTab(int index);
    QWidget* tab() const { return m_tab; }
    SegmentedSelector* selector() const { return m_selector; }

private:
    Services& m_services;
    QList<TabFactory> m_tabs;
    int m_index = 0;
    SegmentedSelector* m_selector = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_tab = nullptr;
};

/// A tab that is one list page.
class QUILLMAR_EXPORT ListTab : public QWidget {
    Q_OBJECT
public:
    ListTab(DataListConfig config, Services& services, QWidget* parent = nullptr);
    DataListScreen* list() const { return m_list; }

private:
    DataListScreen* m_list = nullptr;
};

/// The actions cell of a row: nothing without an id, a clock while one of
/// the row's operations waits in the outbox, otherwise the row menu.
QUILLMAR_EXPORT ListCell actionsCell(const QJsonObject& row, const std::function<QList<MenuAction>()>& entries);
/// The filled toolbar button of a list (French label, icon) running `onClick`.
QUILLMAR_EXPORT QWidget* toolbarButton(QWidget* parent, const QString& objectName, const QString& fr,
                                       const QString& iconName, std::function<void()> onClick, bool outlined = false);

} // namespace quillmar
