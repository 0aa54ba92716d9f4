// A COM port through the Win32 communications functions. Reads and writes are overlapped, so
// that each waits beside the wake signal and ends at its deadline (CancelIoEx). Waiting for a
// byte is a pending one-byte read rather than WaitCommEvent: Wine fails WaitCommEvent on a port
// whose modem lines it cannot read (a pseudo-terminal), and the read works on every port. What
// has arrived by then is taken as it stands: the read timeouts are all zero ("until the bytes
// asked for are there"), and a read never asks for more than the driver holds.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "modbus/transport/handle_wait.h"
#include "modbus/transport/serial_line.h"
#include "modbus/transport/serial_port.h"
#include "modbus/transport/windows_error.h"

namespace nivo::modbus {
namespace {

constexpr BYTE kDataBits = 8;
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;
// Our own handles on a port refuse each other by this name (see open()).
constexpr const wchar_t* kClaimPrefix = L"Local\\nivo-serial-port-COM";
// Bytes the driver holds come in microseconds; a read of them is given this long even when the
// caller's deadline has passed (a deadline in the past still takes what is there).
constexpr std::chrono::milliseconds kQueuedRead{100};

HANDLE newEvent() {
    return ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// The line as a Modbus RTU line needs it: 8 data bits, the parity, 1 stop bit, binary, no flow
// control of any kind, nothing replaced or dropped, errors not stopping the I/O (the CRC catches
// a bad byte); DTR and RTS on, as adapters that power themselves from them need.
DCB rawLine(const DCB& found, unsigned baud, Parity parity) {
    DCB d = found;
    d.DCBlength = sizeof d;
    d.BaudRate = baud;
    d.ByteSize = kDataBits;
    d.Parity = parity == Parity::Even ? EVENPARITY : NOPARITY;
    d.StopBits = ONESTOPBIT;
    d.fBinary = TRUE;
    d.fParity = parity == Parity::Even ? TRUE : FALSE;
    d.fOutxCtsFlow = FALSE;
    d.fOutxDsrFlow = FALSE;
    d.fDtrControl = DTR_CONTROL_ENABLE;
    d.fDsrSensitivity = FALSE;
    d.fTXContinueOnXoff = TRUE;
    d.fOutX = FALSE;
    d.fInX = FALSE;
    d.fErrorChar = FALSE;
    d.fNull = FALSE;
    d.fRtsControl = RTS_CONTROL_ENABLE;
    d.fAbortOnError = FALSE;
    d.XonChar = kXon;
    d.XoffChar = kXoff;
    return d;
}

}  // namespace

struct SerialLine::Port {
    Port() = default;
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    // Leaves the port as others may open it again: its settings as they were.
    ~Port() {
        if (file != INVALID_HANDLE_VALUE) {
            if (settingsTaken) {
                (void)::SetCommTimeouts(file, &foundTimeouts);
                (void)::SetCommState(file, &found);
            }
            ::CloseHandle(file);
        }
        for (HANDLE h : {claim, readDone, writeDone}) {
            if (h != nullptr) ::CloseHandle(h);
        }
    }

    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE claim = nullptr;  // the named object that marks the port ours
    HANDLE readDone = nullptr;
    HANDLE writeDone = nullptr;
    bool settingsTaken = false;  // found and foundTimeouts hold what to put back
    DCB found{};
    COMMTIMEOUTS foundTimeouts{};
};

void SerialLine::Closer::operator()(Port* port) const {
    delete port;
}

std::optional<Error> SerialLine::open(Clock::time_point /*deadline*/) {
    close();
    // Only a COM port name reaches CreateFile: never a path, a file or another device.
    const std::optional<int> number = comPortNumber(name_);
    if (!number) {
        return Error{ErrorKind::InvalidArgument,
                     "not a serial port name: \"" + name_ + "\" (a COM port from COM1 to COM255)"};
    }
    auto port = std::make_unique<Port>();

    // COM ports open exclusively, but Wine lets a second handle open one, and so would a
    // driver that does not bar it: our own handles also refuse each other by a name of the
    // session's.
    const std::wstring claimName = kClaimPrefix + std::to_wstring(*number);
    port->claim = ::CreateEventW(nullptr, TRUE, FALSE, claimName.c_str());
    const DWORD claimErr = ::GetLastError();
    if (port->claim == nullptr) {
        return openError(name_, windowsErrorText(claimErr), errnoFromWindows(claimErr));
    }
    if (claimErr == ERROR_ALREADY_EXISTS) return openError(name_, "port is in use", EBUSY);

    const std::wstring device = L"\\\\.\\COM" + std::to_wstring(*number);
    port->file = ::CreateFileW(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port->file == INVALID_HANDLE_VALUE) return comPortOpenError(name_, ::GetLastError());
    port->found.DCBlength = sizeof port->found;
    if (!::GetCommState(port->file, &port->found) ||
        !::GetCommTimeouts(port->file, &port->foundTimeouts)) {
        const DWORD err = ::GetLastError();
        return openError(name_, "not a serial port (" + windowsErrorText(err) + ")", ENOTTY);
    }
    port->settingsTaken = true;

    // From here on a failure puts the port back as it was found (Port's destructor).
    DCB want = rawLine(port->found, baud_, parity_);
    const bool set = ::SetCommState(port->file, &want) != FALSE;
    const DWORD setErr = ::GetLastError();
    DCB now{};
    now.DCBlength = sizeof now;
    if (!::GetCommState(port->file, &now)) {
        const DWORD err = ::GetLastError();
        return openError(name_, "cannot read line settings (" + windowsErrorText(err) + ")",
                         errnoFromWindows(err));
    }
    // A port that cannot carry a parity bit (a pseudo-terminal behind Wine) refuses it and
    // takes the rest; it is used as it is, as on Linux, where a pseudo-terminal drops the bit.
    const bool onlyParityRefused = parity_ == Parity::Even && now.Parity == NOPARITY &&
                                   now.ByteSize == kDataBits && now.StopBits == ONESTOPBIT;
    if (!set && !onlyParityRefused) {
        return openError(name_, "cannot set line (" + windowsErrorText(setErr) + ")",
                         errnoFromWindows(setErr));
    }
    if (!baudCloseEnough(now.BaudRate, baud_)) {
        return openError(name_, "port cannot run at " + std::to_string(baud_) + " baud", 0);
    }
    COMMTIMEOUTS untilAllAsked{};
    if (!::SetCommTimeouts(port->file, &untilAllAsked)) {
        const DWORD err = ::GetLastError();
        return openError(name_, "cannot set line (" + windowsErrorText(err) + ")",
                         errnoFromWindows(err));
    }
    port->readDone = newEvent();
    port->writeDone = newEvent();
    if (port->readDone == nullptr || port->writeDone == nullptr) {
        const DWORD err = ::GetLastError();
        return openError(name_, windowsErrorText(err), errnoFromWindows(err));
    }
    port_.reset(port.release());
    return std::nullopt;
}

namespace {

// An overlapped transfer on `file`, waited for beside the wake until the deadline, cancelled if
// it has not ended by then. Its outcome holds the bytes moved either way.
IoOutcome transfer(HANDLE file, HANDLE done, bool reading, uint8_t* data, DWORD size,
                   Clock::time_point deadline, const WakeSignal* wake) {
    OVERLAPPED ov{};
    ov.hEvent = done;
    (void)::ResetEvent(done);
    DWORD moved = 0;
    const BOOL started = reading ? ::ReadFile(file, data, size, &moved, &ov)
                                 : ::WriteFile(file, data, size, &moved, &ov);
    WaitResult waited = WaitResult::Ready;
    if (!started) {
        const DWORD err = ::GetLastError();
        if (err != ERROR_IO_PENDING) return IoOutcome{IoStatus::Failed, 0, errnoFromWindows(err)};
        waited = waitForHandles(done, wake != nullptr ? wake->handle() : nullptr, deadline);
        if (waited != WaitResult::Ready) (void)::CancelIoEx(file, &ov);
    }
    // The transfer's end, whether it completed or was cancelled.
    if (!::GetOverlappedResult(file, &ov, &moved, TRUE)) {
        const DWORD err = ::GetLastError();
        if (err != ERROR_OPERATION_ABORTED || waited == WaitResult::Ready) {
            return IoOutcome{IoStatus::Failed, moved, errnoFromWindows(err)};
        }
    }
    if (moved == size) return IoOutcome{IoStatus::Ok, moved, 0};
    switch (waited) {
        case WaitResult::TimedOut:
            return IoOutcome{IoStatus::TimedOut, moved, 0};
        case WaitResult::Woken:
            return IoOutcome{IoStatus::Failed, moved, ECANCELED};
        default:
            return IoOutcome{IoStatus::Failed, moved, EIO};
    }
}

}  // namespace

IoOutcome SerialLine::writeAll(std::span<const uint8_t> bytes, Clock::time_point deadline) {
    size_t done = 0;
    while (done < bytes.size()) {
        const auto chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, INT_MAX));
        IoOutcome r =
            transfer(port_->file, port_->writeDone, false,
                     const_cast<uint8_t*>(bytes.data() + done), chunk, deadline, wake_.get());
        done += r.bytes;
        if (r.status != IoStatus::Ok) return IoOutcome{r.status, done, r.error};
    }
    return IoOutcome{IoStatus::Ok, done, 0};
}

IoOutcome SerialLine::readSome(std::vector<uint8_t>& out, size_t max, Clock::time_point deadline) {
    if (max == 0) return IoOutcome{IoStatus::Ok, 0, 0};
    // A raised wake outweighs bytes that are there, as on POSIX.
    if (wake_ && wake_->raised()) return IoOutcome{IoStatus::Failed, 0, ECANCELED};
    const size_t old = out.size();
    size_t got = 0;
    DWORD errors = 0;
    COMSTAT stat{};
    if (!::ClearCommError(port_->file, &errors, &stat)) {
        // A port that went away: Wine says ERROR_NOT_READY, Windows a device error.
        return IoOutcome{IoStatus::Failed, 0, errnoFromWindows(::GetLastError())};
    }
    if (stat.cbInQue == 0) {
        // Nothing there yet: one byte, waited for.
        out.resize(old + 1);
        const IoOutcome first = transfer(port_->file, port_->readDone, true, out.data() + old, 1,
                                         deadline, wake_.get());
        out.resize(old + first.bytes);
        if (first.status != IoStatus::Ok) {
            if (first.bytes > 0) return IoOutcome{IoStatus::Ok, first.bytes, 0};
            return first;
        }
        got = first.bytes;
        if (got == max || !::ClearCommError(port_->file, &errors, &stat)) {
            return IoOutcome{IoStatus::Ok, got, 0};
        }
    }
    // What the driver holds comes at once, as far as `max` allows.
    const auto now = static_cast<DWORD>(std::min<size_t>({max - got, stat.cbInQue, INT_MAX}));
    if (now == 0) return IoOutcome{IoStatus::Ok, got, 0};
    out.resize(old + got + now);
    const IoOutcome rest = transfer(port_->file, port_->readDone, true, out.data() + old + got, now,
                                    std::max(deadline, Clock::now() + kQueuedRead), wake_.get());
    out.resize(old + got + rest.bytes);
    got += rest.bytes;
    if (got > 0) return IoOutcome{IoStatus::Ok, got, 0};
    return rest;
}

std::string_view exampleSerialPort() {
    return "COM3";
}

std::string_view serialPortNameRule() {
    return "a COM port from COM1 to COM255";
}

bool isSerialPortName(std::string_view name) {
    return comPortNumber(name).has_value();
}

}  // namespace nivo::modbus
