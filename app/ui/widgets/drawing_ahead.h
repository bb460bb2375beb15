#pragma once

#include "quillmar_export.h"

class QThreadPool;

namespace quillmar {

/// The one worker that draws and reads pictures ahead of their first use
/// (`prepareBrandLogo`, `prepareIcons`): apart from the application's thread
/// pool, so that the store's opening never waits behind it; waited for when
/// the application quits. Made on first use, from the UI thread.
QUILLMAR_EXPORT QThreadPool& drawingAhead();

} // namespace quillmar
