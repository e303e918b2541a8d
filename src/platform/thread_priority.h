// Thread priority: the playback thread asks to run ahead of ordinary work.
#pragma once

#include <thread>

// Asks for real-time scheduling at the highest priority for the thread. False
// when the system does not grant it (an unprivileged process on Linux); the
// thread then goes on at its normal priority.
bool requestTimeCriticalPriority(std::thread& thread);
