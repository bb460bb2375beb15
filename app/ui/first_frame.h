#pragma once

#include <QObject>
#include <functional>

#include "quillmar_export.h"

class QWindow;

namespace quillmar {

/// The program's first frame draws only what needs the session and the
/// language: the pages' reads of the store (kept copies, the outbox) wait
/// until it is drawn. The start-up holds them with `hold`; everywhere else
/// (tests, benchmarks, a page shown later) nothing is held and `after` runs
/// its work at once.
namespace FirstFrame {

/// Calls `drawn` once, at the window's next `Expose` or `UpdateRequest`, as
/// the event arrives (the frame is drawn once it is handled).
QUILLMAR_EXPORT void whenDrawn(QWindow* window, std::function<void()> drawn);
/// Holds the work given to `after` until `window` is next drawn (at the
/// latest a second from now).
QUILLMAR_EXPORT void hold(QWindow* window);
/// Whether work is being held.
QUILLMAR_EXPORT bool held();
/// Runs `work` now when nothing is held, else right after the first frame
/// (not at all when `context` is gone by then).
QUILLMAR_EXPORT void after(QObject* context, std::function<void()> work);

} // namespace FirstFrame

} // namespace quillmar
