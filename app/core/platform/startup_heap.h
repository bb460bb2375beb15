#pragma once

#include <cstddef>

#include "quillmar_export.h"

namespace quillmar {

/// Readies the memory the program's start-up is about to allocate (Qt's and
/// the theme's structures, the widgets: about 4 MB),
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

/// The same for `bytes` more, about to be allocated at once (a window's
/// image, once its size is known): the free memory readied before stays for
/// the other allocations. From the UI thread only.
QUILLMAR_EXPORT void prepareHeap(std::size_t bytes);

/// Has the pages of memory just allocated (`bytes` from `data`: a window's
/// image) faulted in by a thread of its own, ahead of their first writing.
/// Changes no byte. Linux: the whole pages in it, in one system call; elsewhere
/// nothing.
QUILLMAR_EXPORT void faultInAhead(const void* data, std::size_t bytes);

} // namespace quillmar
