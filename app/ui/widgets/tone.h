#pragma once

#include <QColor>

#include "quillmar_export.h"

namespace quillmar {

/// The colour tone of a status: what it means decides the tone, never the
/// other way round.
enum class Tone {
    neutral, ///< no particular state (finished, no status)
    success, ///< good or up to date (online, confirmed, paid)
    warning, ///< needs attention soon (offline, pending, partial, maintenance)
    danger,  ///< a problem or a loss (cancelled, unpaid, blocked, incomplete list)
    info,    ///< information that stands out (rented, an available update)
};

/// A tone's pair of colours: the background, and the text, dot and icon.
struct ToneColors {
    QColor background;
    QColor foreground;
};

QUILLMAR_EXPORT ToneColors toneColors(Tone tone);

} // namespace quillmar
