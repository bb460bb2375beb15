#include "font_configuration.h"

#include <QtGlobal>

#ifndef Q_OS_WIN
#include <fontconfig/fontconfig.h>

#include <thread>
#endif

namespace quillmar {

void startReadingFontConfiguration()
{
#ifndef Q_OS_WIN
    // The library sets its current configuration once, atomically: should Qt
    // ask for it before this thread is done, it reads it itself and one of the
    // two copies is dropped.
    std::thread([] { FcInit(); }).detach();
#endif
}

} // namespace quillmar
