#pragma once

#include <QList>
#include <QMenu>
#include <QString>
#include <functional>

#include "quillmar_export.h"

namespace quillmar {

/// One entry of an action menu.
struct QUILLMAR_EXPORT MenuAction {
    QString label; ///< French
    QString icon;  ///< embedded icon name
    std::function<void()> onTap;
    bool danger = false;
};

/// The program's pop-up menu of actions: tall entries with a tinted icon;
/// entries marked danger draw their icon and their text in the error colour.
class QUILLMAR_EXPORT ActionMenu : public QMenu {
    Q_OBJECT
public:
    /// A menu of `actions`, deleted when it closes. Each entry runs its `onTap`.
    ActionMenu(const QList<MenuAction>& actions, QWidget* parent);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

} // namespace quillmar
