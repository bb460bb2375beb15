#pragma once

#include "quillmar_export.h"

class QLineEdit;

namespace quillmar {

/// A line of input starts where the window reads from: its contents sit at
/// the right edge in Arabic and at the left in French, whatever script they
/// are written in ("Bennani" or a phone number in an Arabic form, an Arabic
/// name in a French one), as the labels above them do. A field given another
/// alignment by its page (amounts, centred codes) keeps it; those inside a
/// spin box are left to it. Applied to every line edit as it is polished and
/// when the direction changes.
QUILLMAR_EXPORT void keepAtStartEdge(QLineEdit* edit);

} // namespace quillmar
