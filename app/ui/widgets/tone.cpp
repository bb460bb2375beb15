/*
 * Maps each tone to a theme background fill and a foreground colour; info takes the primary
 * colour, and neutral, like any unmatched value, reaches the final return.
 */
#include "ui/widgets/tone.h"

#include "theme.h"

namespace quillmar {

ToneColors toneColors(Tone tone)
{
    switch (tone) {
    case Tone::success:
        return {AppTheme::successFill, AppTheme::success};
    case Tone::warning:
        return {AppTheme::warningFill, AppTheme::warning};
    case Tone::danger:
        return {AppTheme::dangerFill, AppTheme::danger};
    case Tone::info:
        return {AppTheme::infoFill, AppTheme::primary};
    case Tone::neutral:
        break;
    }
    return {AppTheme::neutralFill, AppTheme::secondaryText};
}

} // namespace quillmar
