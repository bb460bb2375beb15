/*
 * Platform::current gives the platform that setCurrent installed, else the running system's
 * implementation.
 */
#include "platform.h"

namespace quillmar {

Platform* makeSystemPlatform(); // platform_linux.cpp or platform_win.cpp

namespace {
Platform* g_override = nullptr;
}

Platform& Platform::current()
{
    if (g_override)
        return *g_override;
    // Made on the first call without an override, then kept for the program's life.
    static Platform* system = makeSystemPlatform();
    return *system;
}

void Platform::setCurrent(Platform* platform)
{
    g_override = platform;
}

} // namespace quillmar
