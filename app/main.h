#pragma once

#include <QStringList>

#include "quillmar_export.h"

class QWidget;

namespace quillmar {

/// Entry of the application library. Prepares `window` (size, title, centring),
/// then, asynchronously: loads the machine identity, opens the encrypted store
/// (on failure: `FatalScreen` and nothing else), restores the language, builds
/// the session and the `Services`, and puts the root in the window.
///
/// Returns -1 when the application is starting, or an exit code for the
/// process when it must not start (0 after --help, 2 on a bad option).
QUILLMAR_EXPORT int main(QWidget* window, const QStringList& arguments);

} // namespace quillmar
