#pragma once
// Win32 and Winsock error codes in the terms the portable code speaks: errno values. Windows
// only.
#include <windows.h>

#include <string>

#include "modbus/result.h"

namespace nivo::modbus {

// The errno nearest to a Win32 or Winsock error code (ERROR_FILE_NOT_FOUND: ENOENT,
// WSAECONNREFUSED: ECONNREFUSED, a device that went away: EIO), so that the clients decide and
// word errors alike on every platform. Codes without a nearer one are EIO.
[[nodiscard]] int errnoFromWindows(DWORD code);

// The system's own description of a Win32 or Winsock code, without its closing full stop and
// line break: "The system cannot find the file specified".
[[nodiscard]] std::string windowsErrorText(DWORD code);

// Why CreateFile would not open a COM port, in the words of the POSIX serial line: "cannot open
// COM5: port is in use" (ERROR_ACCESS_DENIED: what Windows says of a port another program holds;
// EBUSY), "cannot open COM9: no such port" (ENOENT), else the system's own words.
[[nodiscard]] Error comPortOpenError(const std::string& port, DWORD code);

}  // namespace nivo::modbus
