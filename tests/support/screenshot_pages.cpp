// The root's own pages and the fatal screen.
#include "core/session.h"
#include "core/store.h"
#include "screenshots.h"
#include "services.h"
#include "ui/reconnect_dialog.h"
#include "ui/root.h"

#include <QVBoxLayout>

#include "app_scope.h"

namespace {

// Seed for the login page: it clears the stored access value and notifies the session.
void signOut(quillmar::Services& s)
{
    s.store().kvSet(QStringLiteral("session.access"), std::nullopt);
    s.session().notify();
}

// Seed for the shell: it stores the same access value the other seeds write, then notifies.
void signIn(quillmar::Services& s)
{
    s.store().kvSet(QStringLiteral("session.access"), QStringLiteral("screenshot"));
    s.session().notify();
}

} // namespace

QUILLMAR_SCREENSHOT("login", nullptr, signOut);
QUILLMAR_SCREENSHOT("shell", nullptr, signIn);
QUILLMAR_SCREENSHOT(
    "fatal", [](QWidget* parent) -> QWidget* {
        return new quillmar::FatalScreen(QStringLiteral("Chiffrement de la base locale indisponible"), parent);
    },
    nullptr, true);

// The reconnect dialog, drawn inside the window over a dimmed page.
QUILLMAR_SCREENSHOT("reconnect", [](QWidget* parent) -> QWidget* {
    // The style rule targets this widget's object name, so only the backdrop gets the grey and the
    // dialog inside does not inherit it.
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("reconnectBackdrop"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("QWidget#reconnectBackdrop { background: #5C6275; }"));
    auto* layout = new QVBoxLayout(page);
    auto* dialog = new quillmar::ReconnectDialog(quillmar::AppScope::of(parent).session(), page);
    // Qt::Widget makes the dialog a child in the layout rather than its own window; autofill
    // paints its background over the grey.
    dialog->setWindowFlags(Qt::Widget);
    dialog->setAttribute(Qt::WA_StyledBackground);
    dialog->setAutoFillBackground(true);
    layout->addWidget(dialog, 0, Qt::AlignCenter);
    return page;
});
