#pragma once
// Win32 and Winsock error codes in the terms the portable code speaks: errno values. Windows
// only.
#include <windows.h>

#include <string>

namespace nivo::modbus {

// The errno nearest to a Win32 or Winsock error code (ERROR_FILE_NOT_FOUND: ENOENT,
// WSAECONNREFUSED: ECONNREFUSED, a device that went away: EIO), so that the clients decide and
// word errors alike on every platform. Codes without a nearer one are EIO.
[[nodiscard]] int errnoFromWindows(DWORD code);

// The system's own description of a Win32 or Winsock code, without its closing full stop and
// line break: "The system cannot find the file specified".
[[nodiscard]] std::string windowsErrorText(DWORD code);

}  // namespace nivo::modbus
