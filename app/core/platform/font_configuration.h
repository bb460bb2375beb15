#pragma once

#include "quillmar_export.h"

namespace quillmar {

/// Starts reading the system's font configuration on a thread of its own, so
/// that the program's first use of fonts (the theme registering its embedded
/// fonts, before the first frame) finds it read instead of reading it then.
/// Linux: fontconfig's configuration files and font cache, which Qt reads
/// through the same library. Windows: nothing to read ahead (fonts come from
/// the system's own service).
QUILLMAR_EXPORT void startReadingFontConfiguration();

} // namespace quillmar
