/*
 * Runs a tty as an exclusive raw serial line and gives it back with the settings it was found
 * with. Opening locks the port, saves its settings, applies the raw ones and reads them back to
 * check the rate; the result is kept as a Port, whose destruction undoes it all. Writing and
 * reading try the descriptor without blocking and wait in waitFor, which gets the deadline and the
 * wake signal. Both use port_ unchecked, so they need a successful open first.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "modbus/error_text.h"
#include "modbus/transport/fd_wait.h"
#include "modbus/transport/line_settings.h"
#include "modbus/transport/serial_line.h"
#include "modbus/transport/serial_port.h"

namespace nivo::modbus {

// Owns an open descriptor together with the settings to restore. The destructor uses both without
// a check, so a Port is created once the two are in hand. Copying is barred because two owners
// would restore and close the same descriptor twice.
struct SerialLine::Port {
    Port() = default;
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    int fd = -1;
    SavedLine found;  // the line's settings before we set it, put back when we let go

    // Leaves the tty as others may open it again: its settings as they were, the exclusive
    // mode off; the flock goes with the descriptor.
    ~Port() {
        (void)restoreLine(fd, found);
        (void)ioctl(fd, TIOCNXCL);
        ::close(fd);
    }
};

// Defined here because delete needs the complete Port, which the header merely declares.
void SerialLine::Closer::operator()(Port* port) const {
    delete port;
}

std::optional<Error> SerialLine::open(Clock::time_point /*deadline*/) {
    close();
    const std::string& path = name_;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        return openError(path, errnoText(err), err);
    }
    // The lock comes before anything that changes the port, so a port held by another user of
    // flock is left untouched.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return openError(path, "port is in use", err);
        return openError(path, errnoText(err), err);
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        const int err = errno;
        ::close(fd);
        return openError(path, "not a serial port (" + errnoText(err) + ")", err);
    }
    int err = 0;
    // Must come before applyRawLine, or the raw settings would be saved as the ones to restore.
    // Until a Port exists, each failure path closes the descriptor by hand.
    std::optional<SavedLine> found = saveLine(fd, err);
    if (!found) {
        (void)ioctl(fd, TIOCNXCL);
        ::close(fd);
        return openError(path, "cannot set line (" + errnoText(err) + ")", err);
    }
    // From here on a failure puts the line back as it was found.
    auto port = std::make_unique<Port>();
    // Both members are filled before the next step that can fail, as an early return from there on
    // runs the destructor.
    port->fd = fd;
    port->found = std::move(*found);
    if (const int setErr = applyRawLine(fd, baud_, parity_); setErr != 0) {
        return openError(path, "cannot set line (" + errnoText(setErr) + ")", setErr);
    }
    const auto set = readLineSettings(fd, err);
    if (!set) {
        return openError(path, "cannot read line settings (" + errnoText(err) + ")", err);
    }
    // The driver may accept a rate and set another, so the check goes by what was read back. No
    // system call failed here, hence the error number 0.
    if (!baudCloseEnough(set->outputBaud, baud_)) {
        return openError(path, "port cannot run at " + std::to_string(baud_) + " baud", 0);
    }
    // The local pointer has the default deleter and port_ has Closer, so ownership passes through
    // release. Until this point port_ stays empty and isOpen() is false.
    port_.reset(port.release());
    return std::nullopt;
}

IoOutcome SerialLine::writeAll(std::span<const uint8_t> bytes, Clock::time_point deadline) {
    const int fd = port_->fd;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        const int err = errno;
        // EAGAIN means the output queue is full and EINTR that a signal came first; both go on to
        // the wait, and any other error ends the write with the count so far.
        if (n < 0 && err != EAGAIN && err != EINTR) return IoOutcome{IoStatus::Failed, done, err};
        const WaitOutcome w = waitFor(fd, POLLOUT, deadline, wake_.get());
        if (w.result == WaitResult::TimedOut) return IoOutcome{IoStatus::TimedOut, done, 0};
        if (w.result != WaitResult::Ready) return IoOutcome{IoStatus::Failed, done, w.error};
    }
    return IoOutcome{IoStatus::Ok, done, 0};
}

// Appends to out and returns after the first read that brings bytes, so a frame may take several
// calls. max must be at least 1, as a read of 0 bytes counts as a hang-up.
IoOutcome SerialLine::readSome(std::vector<uint8_t>& out, size_t max, Clock::time_point deadline) {
    const int fd = port_->fd;
    for (;;) {
        const WaitOutcome w = waitFor(fd, POLLIN, deadline, wake_.get());
        if (w.result == WaitResult::TimedOut) return IoOutcome{IoStatus::TimedOut, 0, 0};
        if (w.result != WaitResult::Ready) return IoOutcome{IoStatus::Failed, 0, w.error};
        const size_t old = out.size();
        out.resize(old + max);
        const ssize_t n = ::read(fd, out.data() + old, max);
        // Copied before the resize below, which could change errno.
        const int err = errno;
        out.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
        if (n > 0) return IoOutcome{IoStatus::Ok, static_cast<size_t>(n), 0};
        const bool hungUp = (w.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        // Readiness may be gone by the time of the read; then the loop waits again against the
        // same deadline, so retries do not extend it.
        if (n < 0 && (err == EAGAIN || err == EINTR) && !hungUp) continue;
        // A tty that reads 0 bytes after poll said readable has hung up (adapter unplugged).
        return IoOutcome{IoStatus::Failed, 0, n < 0 && !hungUp ? err : EIO};
    }
}

std::string_view exampleSerialPort() {
    return "/dev/ttyUSB0";
}

std::string_view serialPortNameRule() {
    return "a device path";
}

bool isSerialPortName(std::string_view name) {
    return !name.empty();
}

}  // namespace nivo::modbus
