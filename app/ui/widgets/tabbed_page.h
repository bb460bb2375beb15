#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QMargins>
#include <QWidget>
#include <functional>

#include "quillmar_export.h"

class QHBoxLayout;
class QVBoxLayout;

namespace quillmar {

class SegmentedSelector;
class Services;

/// A page of tabs: a segmented selector above the selected tab, which is made
/// afresh each time it is chosen (the administration, the management, the
/// invoices, the GPS page).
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
    /// The margins around the selector's row (the pages' grid by default).
    void setSelectorMargins(int left, int top, int right, int bottom);
    /// Margins around a view that is not a list (a list keeps its own), now and for the next tabs.
    void setViewMargins(const QMargins& margins);

private:
    void applyViewMargins();

    Services& m_services;
    QList<TabFactory> m_tabs;
    int m_index = 0;
    SegmentedSelector* m_selector = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QHBoxLayout* m_row = nullptr;
    QWidget* m_tab = nullptr;
    QMargins m_viewMargins;
};

} // namespace quillmar
