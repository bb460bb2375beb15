/*
 * Resolves a widget's Services by climbing its parent chain to the first QuillmarApp ancestor;
 * find returns null when there is none, while of treats that as a fatal error.
 */
#include "app_scope.h"

#include <QWidget>

#include "ui/root.h"

namespace quillmar {

Services* AppScope::find(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* root = qobject_cast<const QuillmarApp*>(w))
            return &root->services();
    }
    return nullptr;
}

Services& AppScope::of(const QWidget* widget)
{
    Services* services = find(widget);
    if (!services)
        qFatal("AppScope::of: widget %s is not inside the application root",
               widget ? qPrintable(widget->objectName()) : "(null)");
    return *services;
}

} // namespace quillmar
