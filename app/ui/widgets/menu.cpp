/*
 * Turns a list of MenuAction values into a pop-up menu whose entries run their callbacks. Each
 * entry's danger flag is stored as a property on its QAction and read back at paint time by
 * initStyleOption to recolour the text.
 */
#include "ui/widgets/menu.h"

#include <QStyleOptionMenuItem>

#include "i18n.h"
#include "theme.h"
#include "ui/widgets/icons.h"

namespace quillmar {

ActionMenu::ActionMenu(const QList<MenuAction>& actions, QWidget* parent) : QMenu(parent)
{
    setObjectName(QStringLiteral("rowMenu"));
    setAttribute(Qt::WA_DeleteOnClose);
    for (const MenuAction& a : actions) {
        QAction* action = addAction(quillmar::icon(a.icon, a.danger ? AppTheme::error : AppTheme::text), quillmar::tr(a.label));
        action->setProperty("danger", a.danger);
        // Copied out so the slot does not refer to the loop's element; an empty function makes the
        // entry do nothing.
        const auto onTap = a.onTap;
        connect(action, &QAction::triggered, this, [onTap] {
            if (onTap)
                onTap();
        });
    }
    setStyleSheet(QStringLiteral("QMenu { padding: 6px 0; } QMenu::item { min-height: 48px; padding: 0 22px 0 14px; } "
                                 "QMenu::icon { padding-left: 14px; }"));
}

void ActionMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    if (action && action->property("danger").toBool()) {
        // All four text roles are set, so a danger entry keeps the error colour whether it is
        // highlighted or not.
        for (const auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText, QPalette::HighlightedText})
            option->palette.setColor(role, AppTheme::error);
    }
}

} // namespace quillmar
