#pragma once

#include <QString>

namespace quillmar {

/// The running program's version: sent with a sign-in, shown on the sign-in
/// screen, compared by the update service.
inline QString appVersion()
{
    return QStringLiteral("0.5.10");
}

} // namespace quillmar
