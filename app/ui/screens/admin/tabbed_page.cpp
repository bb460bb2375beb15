/*
 * Builds a page of tabs, with a selector row above a single live tab widget, plus two helpers for
 * list rows and list toolbars. The constructor lays out the selector, wires its changed signal to
 * selectTab and shows tab 0. selectTab then discards the previous tab and calls the chosen factory
 * to make a fresh one, so nothing a tab holds survives switching away from it. ListTab wraps one
 * DataListScreen with no margins of its own.
 */
#include "ui/screens/admin/tabbed_page.h"

#include <QVBoxLayout>

#include "theme.h"
#include "ui/screens/admin/admin_rows.h"
#include "ui/widgets/segmented.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {

TabbedPage::TabbedPage(Services& services, QStringList labels, QList<TabFactory> tabs, QWidget* parent)
    : QWidget(parent), m_services(services), m_tabs(std::move(tabs))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(14);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(24, 16, 24, 0); // the tabs on the pages' grid (GPS, reports)
    m_selector = new SegmentedSelector(labels, 0, this);
    m_selector->setObjectName(u"tabs"_s);
    row->addWidget(m_selector);
    row->addStretch(1);
    m_layout->addLayout(row);
    connect(m_selector, &SegmentedSelector::changed, this, &TabbedPage::selectTab);
    selectTab(0);
}

void TabbedPage::selectTab(int index)
{
    // Out-of-range indices, including any index when the tab list is empty, are ignored and the
    // current tab stays.
    if (index < 0 || index >= m_tabs.size())
        return;
    m_index = index;
    m_selector->setCurrent(index);
    if (m_tab) {
        m_layout->removeWidget(m_tab);
        // The old tab is deleted through the event loop once the current event is handled, not at
        // once.
        m_tab->deleteLater();
    }
    m_tab = m_tabs.at(index)(m_services, this);
    // A list keeps its own margins; any other view gets those of the GPS views.
    if (!qobject_cast<ListTab*>(m_tab))
        m_tab->setContentsMargins(24, 8, 24, 24);
    // Stretch 1 gives the tab all the height left below the selector row.
    m_layout->addWidget(m_tab, 1);
}

ListTab::ListTab(DataListConfig config, Services& services, QWidget* parent) : QWidget(parent)
{
    setObjectName(config.id + u"Tab"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_list = new DataListScreen(std::move(config), &services, this);
    layout->addWidget(m_list);
}

ListCell actionsCell(const QJsonObject& row, const std::function<QList<MenuAction>()>& entries)
{
    // Rows without an id, or flagged _pending, get an empty cell.
    if (!row.contains(u"id"_s) || row.value(u"_pending"_s).toBool())
        return {};
    if (isQueued(row))
        return buttonsCell({{u"clock"_s, u"Les actions seront disponibles après la synchronisation"_s,
                             AppTheme::faintText, {}, {}}});
    return rowMenu(entries());
}

QWidget* toolbarButton(QWidget* parent, const QString& objectName, const QString& fr, const QString& iconName,
                       std::function<void()> onClick, bool outlined)
{
    auto* button = new Button(fr, iconName, parent);
    button->setObjectName(objectName);
    button->setSecondary(outlined);
    // The button is the connection's context, so the handler goes away with the button.
    QObject::connect(button, &QPushButton::clicked, button, std::move(onClick));
    return button;
}

} // namespace quillmar
