#pragma once

#include <QStringList>

#include "quillmar_export.h"

class QWidget;

namespace quillmar {

/// Exit codes of a start that finds its data folder owned by a running program:
/// its window was brought to the front / it did not answer (a message said so).
inline constexpr int kExitAlreadyRunning = 3;
inline constexpr int kExitNotAnswering = 4;

/// Entry of the application library. First claims the data folder (see
/// `SingleInstance`): when another program owns it, asks it to bring its window
/// forward and returns at once, without opening the store or showing `window`.
/// Otherwise prepares `window` (size, title, centring), then, asynchronously:
/// loads the machine identity, opens the encrypted store
/// (on failure: `FatalScreen` and nothing else), restores the language, builds
/// the session and the `Services`, and puts the root in the window.
///
/// Returns -1 when the application is starting, or an exit code for the
/// process when it must not start (0 after --help, 2 on a bad option, or one
/// of the two above).
QUILLMAR_EXPORT int main(QWidget* window, const QStringList& arguments);

} // namespace quillmar
