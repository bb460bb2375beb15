/*
 * Holds a segmented selector row above one live tab widget that a factory builds for the chosen
 * index. Choosing a segment, or calling `selectTab`, throws the old tab away and builds a new one,
 * so a tab keeps no state across switches. View margins are stored so that each new tab gets them
 * as it is made.
 */
#include "ui/widgets/tabbed_page.h"

#include <QVBoxLayout>

#include "ui/widgets/segmented.h"

using namespace Qt::StringLiterals;

namespace quillmar {

TabbedPage::TabbedPage(Services& services, QStringList labels, QList<TabFactory> tabs, QWidget* parent)
    : QWidget(parent), m_services(services), m_tabs(std::move(tabs))
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(14);
    m_row = new QHBoxLayout;
    m_row->setContentsMargins(24, 16, 24, 0); // the tabs on the pages' grid (GPS, reports)
    m_selector = new SegmentedSelector(labels, 0, this);
    m_selector->setObjectName(u"tabs"_s);
    m_row->addWidget(m_selector);
    m_row->addStretch(1);
    m_layout->addLayout(m_row);
    connect(m_selector, &SegmentedSelector::changed, this, &TabbedPage::selectTab);
    // The selector already shows segment 0; this builds the first tab.
    selectTab(0);
}

void TabbedPage::selectTab(int index)
{
    // An out-of-range index is ignored; with no factories no tab is ever made.
    if (index < 0 || index >= m_tabs.size())
        return;
    m_index = index;
    // `setCurrent` does not emit `changed`, so calling it from the slot connected to that signal
    // does not loop.
    m_selector->setCurrent(index);
    if (m_tab) {
        m_layout->removeWidget(m_tab);
        // The old tab is deleted after the current event is handled, not at once.
        m_tab->deleteLater();
    }
    m_tab = m_tabs.at(index)(m_services, this);
    applyViewMargins();
    m_layout->addWidget(m_tab, 1);
}

void TabbedPage::setViewMargins(const QMargins& margins)
{
    m_viewMargins = margins;
    applyViewMargins();
}

void TabbedPage::applyViewMargins()
{
    // A list keeps its own margins; any other view gets the page's.
    if (m_tab && !m_viewMargins.isNull() && !m_tab->inherits("quillmar::ListTab"))
        m_tab->setContentsMargins(m_viewMargins);
}

void TabbedPage::setSelectorMargins(int left, int top, int right, int bottom)
{
    m_row->setContentsMargins(left, top, right, bottom);
}

} // namespace quillmar
