#pragma once

#include <QColor>
#include <QString>

#include "quillmar_export.h"

class QApplication;

namespace quillmar {

/// The program's light theme, built again for each language: fonts (Inter and
/// Plus Jakarta Sans in French, Cairo in Arabic), colours and control shapes.
class QUILLMAR_EXPORT AppTheme {
public:
    static inline const QColor primary{0x4F, 0x46, 0xE5};    // #4F46E5
    static inline const QColor error{0xDC, 0x26, 0x26};      // #DC2626
    static inline const QColor background{0xF3, 0xF5, 0xFA}; // #F3F5FA
    static inline const QColor text{0x0B, 0x10, 0x20};       // #0B1020
    static inline const QColor outline{0xD5, 0xDA, 0xE3};
    // Tones, texts, lines and fills used by the screens: every colour lives here.
    static inline const QColor success{0x04, 0x78, 0x57};                   // #047857
    static inline const QColor successFill{0xE3, 0xF6, 0xEE};               // #E3F6EE
    static inline const QColor warning{0x92, 0x60, 0x0A};                   // #92600A
    static inline const QColor warningFill{0xFF, 0xF3, 0xD6};               // #FFF3D6
    static inline const QColor danger{0xB4, 0x23, 0x23};                    // #B42323
    static inline const QColor dangerFill{0xFD, 0xE8, 0xE8};                // #FDE8E8
    static inline const QColor dangerHover{0xB9, 0x1C, 0x1C};               // #B91C1C
    static inline const QColor infoFill{0xEE, 0xF2, 0xFF};                  // #EEF2FF
    static inline const QColor neutralFill{0xEE, 0xF1, 0xF7};               // #EEF1F7
    static inline const QColor secondaryText{0x47, 0x55, 0x69};             // #475569
    static inline const QColor mutedText{0x64, 0x74, 0x8B};                 // #64748B
    static inline const QColor faintText{0x94, 0xA3, 0xB8};                 // #94A3B8
    static inline const QColor idleIcon{0xB8, 0xC0, 0xCC};                  // #B8C0CC
    static inline const QColor divider{0xE3, 0xE7, 0xEF};                   // #E3E7EF
    static inline const QColor headerFill{0xF6, 0xF7, 0xFB};                // #F6F7FB
    static inline const QColor scrollHandle{0xA8, 0xB1, 0xC4};              // #A8B1C4
    static inline const QColor sidebar{0x0F, 0x17, 0x2A};                   // #0F172A
    static inline const QColor sidebarHover{0x1E, 0x29, 0x3B};              // #1E293B
    static inline const QColor sidebarText{0xA5, 0xB4, 0xCC};               // #A5B4CC
    static inline const QColor focusRing{0xA5, 0xB4, 0xFC};                 // #A5B4FC
    static inline const QColor badge{0xF5, 0x9E, 0x0B};                     // #F59E0B
    static inline const QColor amberIcon{0xD9, 0x77, 0x06};                 // #D97706
    static inline const QColor photoIcon{0x0F, 0x76, 0x6E};                 // #0F766E
    static inline const QColor violet{0x7C, 0x3A, 0xED};                    // #7C3AED
    static inline const QColor menuButtonFill{0xE8, 0xEA, 0xF3};            // #E8EAF3
    static inline const QColor gradientMiddle{0x1E, 0x1B, 0x4B};            // #1E1B4B
    static inline const QColor gradientEnd{0x37, 0x30, 0xA3};               // #3730A3
    static inline const QColor errorBoxFill{0xFE, 0xF2, 0xF2};              // #FEF2F2
    static inline const QColor errorBoxBorder{0xFE, 0xCA, 0xCA};            // #FECACA
    static inline const QColor mapMoving{0x05, 0x96, 0x69};                 // #059669
    static inline const QColor mapBackground{0xE0, 0xE0, 0xE0};             // #E0E0E0

    /// Registers the embedded font files once per process.
    static void loadFonts();
    /// Family for body text and for headings in the current language.
    static QString bodyFamily();
    static QString headingFamily();
    /// Applies the theme for the current language to the whole application.
    static void apply(QApplication& app);
    /// `css` with every "@name" of a theme colour ("@divider", "@dangerFill"…)
    /// replaced by the colour, so that screens' style sheets name no colour of their own.
    static QString sheet(QString css);
    /// The style sheet applied by `apply` (exposed for tests and screenshots).
    static QString styleSheet();
};

} // namespace quillmar
