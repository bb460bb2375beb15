#pragma once

#include "quillmar_export.h"

namespace quillmar {

/// Readies the memory the program's start-up is about to allocate (Qt's and
/// the theme's structures, the widgets, the window's first image: about 4 MB),
/// so that the UI thread does not stop on each new page it first writes to.
/// Called first in `main`, before the application object exists.
///
/// Linux (glibc): the heap is grown by that much at once, left free for the
/// next allocations, and its pages are faulted in by a thread of its own while
/// the application starts. A page fault costs the UI thread far more than the
/// same page populated in one system call, and the pages are the ones the
/// start-up uses anyway: the resident memory at the first frame stays the same.
/// Elsewhere (Windows): nothing; its heap commits memory in its own way.
QUILLMAR_EXPORT void prepareStartupHeap();

} // namespace quillmar
