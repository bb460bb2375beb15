/*
 * Hosts one home page at a time, switching between the shell and the sign-in screen as the
 * session's signed-in state changes and rebuilding it outright on a language change; chooseHome
 * does both, comparing the current kind unless forced. FatalScreen is a separate fixed page
 * showing the store error in French and Arabic.
 */
#include "ui/root.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/session.h"
#include "i18n.h"
#include "services.h"
#include "theme.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/text.h"
#include "ui/login_screen.h"
#include "ui/shell.h"

namespace quillmar {

namespace {

// Function-local static shared by every QuillmarApp; while it is empty, defaultHome is used.
QuillmarApp::HomeFactory& homeFactory()
{
    static QuillmarApp::HomeFactory factory;
    return factory;
}

/// The shell while signed in, the sign-in screen otherwise.
QWidget* defaultHome(bool signedIn, QWidget* parent)
{
    if (signedIn)
        return new Shell(parent);
    return makeLoginScreen(parent);
}

} // namespace

QuillmarApp::QuillmarApp(Services& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("quillmarRoot"));
    setAttribute(Qt::WA_StyledBackground);
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(&AppLang::instance(), &AppLang::changed, this, &QuillmarApp::rebuild);
    // Session changes do not force: the page is replaced only when the signed-in state flips, so
    // any other session change keeps the current page.
    connect(&services.session(), &Session::changed, this, [this] { chooseHome(false); });
    // m_homeKind starts at -1, and forcing builds the first page regardless.
    chooseHome(true);
}

void QuillmarApp::setHomeFactory(HomeFactory factory)
{
    homeFactory() = std::move(factory);
}

void QuillmarApp::rebuild()
{
    chooseHome(true);
}

void QuillmarApp::chooseHome(bool force)
{
    const bool signedIn = m_services.session().isSignedIn();
    const int kind = signedIn ? 1 : 0;
    // m_home is a QPointer, so a page deleted elsewhere reads as null here and is rebuilt even
    // when the kind is unchanged.
    if (!force && kind == m_homeKind && m_home)
        return;
    m_homeKind = kind;
    QWidget* next = homeFactory() ? homeFactory()(signedIn, this) : defaultHome(signedIn, this);
    if (m_home) {
        m_layout->removeWidget(m_home);
        m_home->hide();
        // deleteLater rather than delete: the old page may be the one whose handler changed the
        // session, and it must not be destroyed while that code is still running.
        m_home->deleteLater();
    }
    m_home = next;
    m_layout->addWidget(next);
    next->show();
}

QString FatalScreen::text(const QString& error)
{
    return QStringLiteral("Impossible d'ouvrir la base de données locale chiffrée.\n") + error;
}

FatalScreen::FatalScreen(const QString& error, QWidget* parent) : QWidget(parent)
{
    // The look of the empty states: a large light icon, a title, the error in
    // small type. In French and in Arabic: the language chosen is stored in the
    // database that could not be opened.
    setObjectName(QStringLiteral("fatalScreen"));
    // Fixed English/US locale and left-to-right direction; only the Arabic labels switch to
    // right-to-left.
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setLayoutDirection(Qt::LeftToRight);
    // The accessible name is the French title and the error on two lines, as text() builds them.
    setAccessibleName(text(error));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(10);
    column->addStretch();

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("fatalIcon"));
    icon->setPixmap(iconPixmap(QStringLiteral("database"), AppTheme::idleIcon, 56, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    const QString title = QStringLiteral("Impossible d'ouvrir la base de données locale chiffrée.");
    const auto line = [this, column](const QString& shown, const char* name, int px, int weight,
                                     const QColor& colour, bool arabic) {
        auto* label = new QLabel(shown, this);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::PlainText);
        QFont f = fontPx(font(), px, weight);
        if (arabic) {
            f.setFamilies({QStringLiteral("Cairo"), QStringLiteral("Inter")});
            label->setLayoutDirection(Qt::RightToLeft);
        }
        label->setFont(f);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(label);
        return label;
    };
    line(title, "fatalTitle", 16, QFont::DemiBold, AppTheme::text, false);
    line(arabicOf(title), "fatalTitleAr", 16, QFont::DemiBold, AppTheme::text, true);
    line(error, "fatalMessage", 13, QFont::Normal, AppTheme::mutedText, false);
    // The Arabic error line is added only when arabicOf gives something other than the error
    // itself, so the same text is never shown twice.
    if (arabicOf(error) != error)
        line(arabicOf(error), "fatalMessageAr", 13, QFont::Normal, AppTheme::mutedText, true);
    column->addStretch();
}

} // namespace quillmar
