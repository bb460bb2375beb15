#include "ui/widgets/tone.h"

namespace quillmar {

ToneColors toneColors(Tone tone)
{
    switch (tone) {
    case Tone::success:
        return {QColor(0xE3, 0xF6, 0xEE), QColor(0x04, 0x78, 0x57)};
    case Tone::warning:
        return {QColor(0xFF, 0xF3, 0xD6), QColor(0x92, 0x60, 0x0A)};
    case Tone::danger:
        return {QColor(0xFD, 0xE8, 0xE8), QColor(0xB4, 0x23, 0x23)};
    case Tone::info:
        return {QColor(0xEE, 0xF2, 0xFF), QColor(0x4F, 0x46, 0xE5)};
    case Tone::neutral:
        break;
    }
    return {QColor(0xEE, 0xF1, 0xF7), QColor(0x47, 0x55, 0x69)};
}

} // namespace quillmar
