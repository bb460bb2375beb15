// The root's own pages and the fatal screen.
#include "core/session.h"
#include "core/store.h"
#include "screenshots.h"
#include "services.h"
#include "ui/root.h"

namespace {

void signOut(quillmar::Services& s)
{
    s.store().kvSet(QStringLiteral("session.access"), std::nullopt);
    s.session().notify();
}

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
