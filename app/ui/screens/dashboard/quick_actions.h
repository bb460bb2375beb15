#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "quillmar_export.h"

class QWidget;

namespace quillmar {

/// The creations the dashboard offers as quick actions, in the order shown.
enum class Creation {
    contract,
    car,
    customer
};

/// Starts a creation (opens its dialog) from `context`.
using CreationRun = std::function<void(QWidget* context)>;

/// One quick action: what it creates, its French label, its icon and whether
/// it is the filled (main) button.
struct QUILLMAR_EXPORT QuickAction {
    Creation creation;
    QString label;
    QString icon;
    bool primary = false;
};

/// The registry of creation dialogs. A feature whose dialog exists registers
/// it (at start-up, through `setCreation`); the dashboard offers only the
/// creations registered, so a button never leads nowhere.
namespace creations {

/// Registers the dialog of `creation`; an empty `run` removes it.
QUILLMAR_EXPORT void setCreation(Creation creation, CreationRun run);
/// The registered dialog of `creation`; empty when none.
QUILLMAR_EXPORT CreationRun creationRun(Creation creation);
/// Every quick action, registered or not, in order.
QUILLMAR_EXPORT const QList<QuickAction>& allQuickActions();
/// The quick actions whose creation is registered, in order.
QUILLMAR_EXPORT QList<QuickAction> availableQuickActions();

} // namespace creations

} // namespace quillmar
