#pragma once

#include "quillmar_export.h"

namespace quillmar {

// What assistive technology sees of the program's own tabs: the sidebar's
// entries and the segments of a segmented selector.

/// Every checkable button of the class named `className` (its meta-object's
/// name, such as "quillmar::NavTile") is seen as a page tab: selected while
/// it is checked, named by its accessible name, with a press action that
/// clicks it. Registering a class again changes nothing.
QUILLMAR_EXPORT void registerPageTab(const char* className);
/// Every widget of the class named `className` is seen as a page tab list.
QUILLMAR_EXPORT void registerPageTabList(const char* className);

} // namespace quillmar
