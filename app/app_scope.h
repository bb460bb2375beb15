#pragma once

#include "quillmar_export.h"

class QWidget;

namespace quillmar {

class Services;

/// How screens reach the services: the `Services` of the nearest enclosing
/// root (`QuillmarApp`), found through the widget's parents. A widget outside
/// the root is a programming error and aborts.
class QUILLMAR_EXPORT AppScope {
public:
    static Services& of(const QWidget* widget);
    /// The same, or nullptr when the widget is not (yet) inside the root.
    static Services* find(const QWidget* widget);
};

} // namespace quillmar
