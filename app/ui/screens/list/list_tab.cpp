/*
 * Wraps one list screen in a tab with no margins. Also holds two helpers the list pages share: a
 * row's actions cell, and a toolbar button wired to a callback.
 */
#include "ui/screens/list/list_tab.h"

#include <QVBoxLayout>

#include "theme.h"
#include "ui/widgets/text.h"

using namespace Qt::StringLiterals;

namespace quillmar {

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
    // A provisional row, or one without an id, gets an empty text cell, since there is no record
    // yet to act on.
    if (!row.contains(u"id"_s) || row.value(u"_pending"_s).toBool())
        return {};
    if (isQueued(row))
        return buttonsCell(
            {{u"clock"_s, u"Les actions seront disponibles après la synchronisation"_s, AppTheme::faintText, {}, {}}});
    // The entries are built only here, so a menu is made only for rows that can act.
    return rowMenu(entries());
}

QWidget* toolbarButton(QWidget* parent, const QString& objectName, const QString& fr, const QString& iconName,
                       std::function<void()> onClick, bool outlined)
{
    auto* button = new Button(fr, iconName, parent);
    button->setObjectName(objectName);
    button->setSecondary(outlined);
    QObject::connect(button, &QPushButton::clicked, button, std::move(onClick));
    return button;
}

} // namespace quillmar
