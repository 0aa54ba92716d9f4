#include <windows.h>

#include "sim/program/platform.h"

namespace nivo::sim {
namespace {

// Set by the console's handler thread, waited on by the main thread.
HANDLE stopRequested = nullptr;

BOOL WINAPI onConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            ::SetEvent(stopRequested);
            // Taken: the process ends from main, after the station has stopped.
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

const PlatformWords& platformWords() {
    static const PlatformWords words{
        "Ctrl+C or Ctrl+Break",
        "On Linux only: Modbus RTU on a new pseudo-terminal. On Windows serve\n"
        "                         one end of a com0com pair with --rtu instead.",
        "--rtu PORT",
        "Modbus RTU on a serial port, COM1 to COM255 (as COM3). Prints \"rtu\n"
        "                         PORT\".",
    };
    return words;
}

void catchStopRequests() {
    stopRequested = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (stopRequested != nullptr) (void)::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

void waitForStopRequest() {
    if (stopRequested == nullptr) {
        // No event to wait on: serve until the process is ended from outside.
        ::Sleep(INFINITE);
    }
    ::WaitForSingleObject(stopRequested, INFINITE);
}

}  // namespace nivo::sim
