#pragma once
// A time's local form and its offset are worked out by the C library's time-zone code, whose
// state is shared by the whole process. nivo-cli's threads (a fleet's readers, the gateway's
// reads and its MQTT thread) work out local times at once.
// The system's side of settleLocalTimeZone is local_time_posix.cpp or local_time_win32.cpp.
#include <mutex>

namespace nivo::cli {

// Settles the local time zone once, at the start of main before any thread works out a local
// time. On Linux, with TZ unset, the C library loads the zone again on every call Qt makes and
// rewrites its shared state each time, from every thread; TZ naming the system's own zone file
// (":/etc/localtime", which is what an unset TZ means) lets each later call find it unchanged.
// A TZ the user set stays as it is. Windows: nothing to do.
void settleLocalTimeZone();

// Taken around the local-time work of reads that run side by side, one at a time. Any thread;
// never held while taking it again.
[[nodiscard]] std::mutex& localTimeMutex();

}  // namespace nivo::cli
