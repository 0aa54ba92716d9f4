#include <windows.h>
// After <windows.h>: the thread snapshot.
#include <tlhelp32.h>

#include "modbus/transport/serial_line.h"
#include "tests/sim/peers.h"

namespace nivo::sim::test {
namespace {

// Any rate will do: the COM pair under the tests carries bytes, not a line's timing.
constexpr unsigned kClientBaud = 19200;

}  // namespace

std::unique_ptr<modbus::ByteLink> openClientEnd(const std::string& path) {
    auto line = std::make_unique<modbus::SerialLine>(path, kClientBaud, modbus::Parity::None);
    if (line->open(modbus::Clock::now())) return nullptr;
    return line;
}

size_t openFdCount() {
    DWORD handles = 0;
    if (!::GetProcessHandleCount(::GetCurrentProcess(), &handles)) return 0;
    return handles;
}

size_t threadCount() {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    const DWORD self = ::GetCurrentProcessId();
    size_t n = 0;
    THREADENTRY32 t{};
    t.dwSize = sizeof t;
    for (BOOL more = ::Thread32First(snapshot, &t); more; more = ::Thread32Next(snapshot, &t)) {
        if (t.th32OwnerProcessID == self) ++n;
    }
    ::CloseHandle(snapshot);
    return n;
}

unsigned long currentThreadId() {
    return ::GetCurrentThreadId();
}
bool threadLeft(unsigned long) {
    return true;
}

}  // namespace nivo::sim::test
