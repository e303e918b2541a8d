// Thread priority on the web: the page starts no threads (any static host
// must serve it, so there is no shared memory), so there is nothing to raise.
#include "platform/thread_priority.h"

bool requestTimeCriticalPriority(std::thread& thread) {
    (void)thread;
    return false;
}
