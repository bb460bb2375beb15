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

    /// Registers the embedded font files once per process.
    static void loadFonts();
    /// Family for body text and for headings in the current language.
    static QString bodyFamily();
    static QString headingFamily();
    /// Applies the theme for the current language to the whole application.
    static void apply(QApplication& app);
    /// The style sheet applied by `apply` (exposed for tests and screenshots).
    static QString styleSheet();
};

} // namespace quillmar
