#include "ui/root.h"

#include <QLabel>
#include <QVBoxLayout>

#include "core/session.h"
#include "i18n.h"
#include "services.h"
#include "ui/login_screen.h"
#include "ui/shell.h"

namespace quillmar {

namespace {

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
    connect(&services.session(), &Session::changed, this, [this] { chooseHome(false); });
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
    if (!force && kind == m_homeKind && m_home)
        return;
    m_homeKind = kind;
    QWidget* next = homeFactory() ? homeFactory()(signedIn, this) : defaultHome(signedIn, this);
    if (m_home) {
        m_layout->removeWidget(m_home);
        m_home->hide();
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
    setObjectName(QStringLiteral("fatalScreen"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setLayoutDirection(Qt::LeftToRight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    auto* label = new QLabel(text(error), this);
    label->setObjectName(QStringLiteral("fatalMessage"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(label);
}

} // namespace quillmar
