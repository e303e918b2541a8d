// Time-critical priority on Windows. winpthreads refuses real-time scheduling
// policies, so the thread's own handle gets the Windows priority directly.
#include <pthread.h>
#include <windows.h>

#include "platform/thread_priority.h"

bool requestTimeCriticalPriority(std::thread& thread) {
    if (!thread.joinable()) return false;
    const HANDLE handle = pthread_gethandle(thread.native_handle());
    return handle != nullptr && SetThreadPriority(handle, THREAD_PRIORITY_TIME_CRITICAL) != 0;
}
