#include "theme.h"

#include <QApplication>
#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QList>
#include <QPair>
#include <QPalette>
#include <QPointer>
#include <QResource>
#include <QSet>
#include <QStyle>

#include "i18n.h"

namespace quillmar {

namespace {

/// Registers the embedded font files whose name starts with one of `prefixes`
/// ("" for all), each once per process, in one reading of the folder.
void registerFonts(const QStringList& prefixes)
{
    static QSet<QString> loaded;
    QStringList filters;
    for (const QString& prefix : prefixes)
        filters.append(prefix + QStringLiteral("*.ttf"));
    QDirIterator it(QStringLiteral(":/fonts"), filters);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!loaded.contains(file)) {
            loaded.insert(file);
            // Stored uncompressed: the font is read where it lies in the library.
            const QResource resource(file);
            if (resource.compressionAlgorithm() == QResource::NoCompression && resource.data())
                QFontDatabase::addApplicationFontFromData(
                    QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), int(resource.size())));
            else
                QFontDatabase::addApplicationFont(file);
        }
    }
}

/// The files of the body family and the heading's bold face in the current
/// language: what a first frame needs. The others (the Arabic fallback in
/// French, the Latin families in Arabic) follow with `AppTheme::loadFonts`
/// once it is drawn.
void loadFontsInUse()
{
    // File names begin with the family without spaces and the weight:
    // "Cairo_700Bold.ttf". Headings are bold (700, or 800 drawn with it).
    const auto prefix = [](const QString& family) {
        return QString(family).remove(QLatin1Char(' ')) + QLatin1Char('_');
    };
    QStringList prefixes{prefix(AppTheme::bodyFamily()), prefix(AppTheme::headingFamily()) + QStringLiteral("700")};
    // The language switch writes "عربية" in Cairo, bold and medium, in French
    // too: without them the first frame would search the system's fonts for
    // Arabic letters, and draw the word in another font than the next frames.
    if (!isAr())
        prefixes << QStringLiteral("Cairo_500") << QStringLiteral("Cairo_700");
    registerFonts(prefixes);
}

} // namespace

void AppTheme::loadFonts()
{
    registerFonts({QString()});
}

QString AppTheme::bodyFamily()
{
    return isAr() ? QStringLiteral("Cairo") : QStringLiteral("Inter");
}

QString AppTheme::headingFamily()
{
    return isAr() ? QStringLiteral("Cairo") : QStringLiteral("Plus Jakarta Sans");
}

QString AppTheme::sheet(QString css)
{
    // Longest names first, so that "@textX" is never read as "@text" + "X".
    static const QList<QPair<QString, QColor>> table = {
        {QStringLiteral("@menuButtonFill"), AppTheme::menuButtonFill},
        {QStringLiteral("@gradientMiddle"), AppTheme::gradientMiddle},
        {QStringLiteral("@errorBoxBorder"), AppTheme::errorBoxBorder},
        {QStringLiteral("@secondaryText"), AppTheme::secondaryText},
        {QStringLiteral("@scrollHandle"), AppTheme::scrollHandle},
        {QStringLiteral("@sidebarHover"), AppTheme::sidebarHover},
        {QStringLiteral("@errorBoxFill"), AppTheme::errorBoxFill},
        {QStringLiteral("@successFill"), AppTheme::successFill},
        {QStringLiteral("@warningFill"), AppTheme::warningFill},
        {QStringLiteral("@dangerHover"), AppTheme::dangerHover},
        {QStringLiteral("@neutralFill"), AppTheme::neutralFill},
        {QStringLiteral("@sidebarText"), AppTheme::sidebarText},
        {QStringLiteral("@gradientEnd"), AppTheme::gradientEnd},
        {QStringLiteral("@background"), AppTheme::background},
        {QStringLiteral("@dangerFill"), AppTheme::dangerFill},
        {QStringLiteral("@headerFill"), AppTheme::headerFill},
        {QStringLiteral("@mutedText"), AppTheme::mutedText},
        {QStringLiteral("@faintText"), AppTheme::faintText},
        {QStringLiteral("@focusRing"), AppTheme::focusRing},
        {QStringLiteral("@amberIcon"), AppTheme::amberIcon},
        {QStringLiteral("@photoIcon"), AppTheme::photoIcon},
        {QStringLiteral("@infoFill"), AppTheme::infoFill},
        {QStringLiteral("@idleIcon"), AppTheme::idleIcon},
        {QStringLiteral("@primary"), AppTheme::primary},
        {QStringLiteral("@outline"), AppTheme::outline},
        {QStringLiteral("@success"), AppTheme::success},
        {QStringLiteral("@warning"), AppTheme::warning},
        {QStringLiteral("@divider"), AppTheme::divider},
        {QStringLiteral("@sidebar"), AppTheme::sidebar},
        {QStringLiteral("@danger"), AppTheme::danger},
        {QStringLiteral("@error"), AppTheme::error},
        {QStringLiteral("@badge"), AppTheme::badge},
        {QStringLiteral("@text"), AppTheme::text},
    };
    for (const auto& [name, colour] : table)
        css.replace(name, colour.name(QColor::HexRgb).toUpper());
    return css;
}

QString AppTheme::styleSheet()
{
    const QString p = primary.name(), e = error.name(), bg = background.name(), t = text.name(), o = outline.name();
    return QStringLiteral(R"(
QWidget#quillmarRoot, QWidget#quillmarPage { background: %3; }
QLabel { color: %4; }
QLabel[role="heading"] { font-family: "%6"; font-weight: 700; }
QLabel[role="error"] { color: %2; }
QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit {
  background: white; border: 1px solid %5; border-radius: 10px; padding: 6px 10px; color: %4;
}
QComboBox { padding-right: 30px; }
QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 26px; border: none; }
QComboBox::down-arrow { image: url(:/icons/chevron-down.svg); width: 16px; height: 16px; }
QComboBox QAbstractItemView { background: white; border: 1px solid %5; selection-background-color: #E8EAF3;
  selection-color: %4; outline: none; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QDateEdit:focus, QTimeEdit:focus {
  border: 2px solid %1;
}
QPushButton {
  background: %1; color: white; border: none; border-radius: 12px; padding: 8px 16px; font-weight: 600;
}
QPushButton:hover { background: #4338CA; }
QPushButton:disabled { background: #A5A1F0; }
QPushButton[flat="true"], QPushButton[role="secondary"] {
  background: white; color: %1; border: 1px solid %5;
}
QPushButton[edge="start"] { text-align: left; padding: 8px 12px; }
QToolButton { border: none; border-radius: 12px; padding: 6px; }
QToolButton:hover { background: #E8EAF3; }
)")
        .arg(p, e, bg, t, o, headingFamily());
}

void AppTheme::apply(QApplication& app)
{
    // The theme of this language is already in place on this application.
    static QPointer<QApplication> appliedTo;
    static QString appliedLanguage;
    if (appliedTo == &app && appliedLanguage == AppLang::current())
        return;
    appliedTo = &app;
    appliedLanguage = AppLang::current();
    loadFontsInUse();
    QFont font(bodyFamily());
    font.setFamilies({bodyFamily(), QStringLiteral("Cairo"), QStringLiteral("Segoe UI")});
    font.setPointSizeF(10);
    font.setStyleStrategy(QFont::PreferAntialias);
    app.setFont(font);

    QPalette pal = app.style()->standardPalette();
    pal.setColor(QPalette::Window, background);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::Highlight, primary);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Link, primary);
    app.setPalette(pal);
    app.setStyleSheet(styleSheet());
}

} // namespace quillmar
