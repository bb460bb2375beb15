#include "thread_priority.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace quillmar {

void lowerThreadPriority()
{
#ifdef Q_OS_WIN
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#else
    // On Linux each thread has its own nice value; "0" names the calling thread.
    setpriority(PRIO_PROCESS, 0, 10);
#endif
}

} // namespace quillmar
