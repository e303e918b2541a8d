// Time-critical priority through POSIX real-time scheduling. Round-robin
// rather than first-in-first-out, so that even a thread that never slept
// would share the processor with its peers.
#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>

bool requestTimeCriticalPriority(std::thread& thread) {
    if (!thread.joinable()) return false;
    sched_param parameters{};
    parameters.sched_priority = sched_get_priority_max(SCHED_RR);
    return pthread_setschedparam(thread.native_handle(), SCHED_RR, &parameters) == 0;
}
