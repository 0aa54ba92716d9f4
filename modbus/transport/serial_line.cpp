/*
 * Opens a tty for one user at a time, sets it raw and moves bytes over it against deadlines.
 * Opening takes the descriptor through the lock, the exclusive mode, the line settings and a check
 * of the rate really set, and stores it in fd_ once all have passed. Writing and reading share
 * that descriptor, which is non-blocking, so they block in wait() alone, where the deadline and
 * the wake signal apply. A successful open must therefore come before any transfer.
 */
#include "modbus/transport/serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "modbus/error_text.h"
#include "modbus/transport/line_settings.h"

namespace nivo::modbus {
namespace {

// A driver may round the rate it was given; beyond this the frames would not be understood.
constexpr double kBaudTolerance = 0.02;

Error connectionError(const std::string& path, const std::string& what, int systemError) {
    return Error{ErrorKind::Connection, "cannot open " + path + ": " + what, systemError};
}

// The difference is taken in double because unsigned values would wrap when the actual rate is the
// lower one. For 9600 wanted the margin is 192: 9700 passes, 9300 is refused.
bool closeEnough(unsigned actual, unsigned wanted) {
    const double diff = static_cast<double>(actual) - static_cast<double>(wanted);
    return diff <= wanted * kBaudTolerance && -diff <= wanted * kBaudTolerance;
}

}  // namespace

SerialLine::~SerialLine() {
    close();
}

std::optional<Error> SerialLine::open(Clock::time_point /*deadline*/) {
    close();
    const std::string& path = path_;
    const unsigned baud = baud_;
    const Parity parity = parity_;
    // O_NONBLOCK keeps the open from waiting for a carrier and makes later transfers return EAGAIN
    // instead of blocking. O_CLOEXEC keeps the descriptor, and the flock tied to it, out of
    // programs this process starts.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        return connectionError(path, errnoText(err), err);
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is copied before the descriptor is closed, since close may overwrite it.
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) return connectionError(path, "port is in use", err);
        return connectionError(path, errnoText(err), err);
    }
    // This also tells a tty from any other file: the ioctl fails on a path that is not a terminal.
    if (ioctl(fd, TIOCEXCL) != 0) {
        const int err = errno;
        ::close(fd);
        return connectionError(path, "not a serial port (" + errnoText(err) + ")", err);
    }
    if (const int err = applyRawLine(fd, baud, parity); err != 0) {
        ::close(fd);
        return connectionError(path, "cannot set line (" + errnoText(err) + ")", err);
    }
    int err = 0;
    const auto set = readLineSettings(fd, err);
    if (!set) {
        ::close(fd);
        return connectionError(path, "cannot read line settings (" + errnoText(err) + ")", err);
    }
    if (!closeEnough(set->outputBaud, baud)) {
        ::close(fd);
        return connectionError(path, "port cannot run at " + std::to_string(baud) + " baud", 0);
    }
    // Stored last, so that every failure above leaves the object closed.
    fd_ = fd;
    return std::nullopt;
}

void SerialLine::close() {
    if (fd_ < 0) return;
    // Leave the tty as others may open it again; the flock goes with the descriptor.
    (void)ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
}

// A raised wake outweighs readiness: even when poll found the port ready the result is Woken with
// ECANCELED, which the transfers below hand on as Failed.
WaitOutcome SerialLine::wait(short events, Clock::time_point deadline) const {
    if (!wake_) return waitFor(fd_, events, deadline);
    WaitOutcome w = waitFor(fd_, events, deadline, wake_->fd());
    // Without an eventfd the wait ran to its deadline; the flag still tells of the cancel.
    if (w.result == WaitResult::Woken || wake_->raised()) return {WaitResult::Woken, ECANCELED, 0};
    return w;
}

IoOutcome SerialLine::writeAll(std::span<const uint8_t> bytes, Clock::time_point deadline) {
    size_t done = 0;
    while (done < bytes.size()) {
        // A tty may take part of the bytes. If 5 of 8 are accepted and the deadline then passes,
        // the outcome is TimedOut with bytes at 5.
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        const int err = errno;
        if (n < 0 && err != EAGAIN && err != EINTR) return IoOutcome{IoStatus::Failed, done, err};
        const WaitOutcome w = wait(POLLOUT, deadline);
        if (w.result == WaitResult::TimedOut) return IoOutcome{IoStatus::TimedOut, done, 0};
        if (w.result != WaitResult::Ready) return IoOutcome{IoStatus::Failed, done, w.error};
    }
    return IoOutcome{IoStatus::Ok, done, 0};
}

IoOutcome SerialLine::readSome(std::vector<uint8_t>& out, size_t max, Clock::time_point deadline) {
    for (;;) {
        const WaitOutcome w = wait(POLLIN, deadline);
        if (w.result == WaitResult::TimedOut) return IoOutcome{IoStatus::TimedOut, 0, 0};
        if (w.result != WaitResult::Ready) return IoOutcome{IoStatus::Failed, 0, w.error};
        const size_t old = out.size();
        // Room for max bytes is added behind what the caller already has, then cut back to what
        // came: with 3 bytes held, max 256 and 5 read, the size goes 3, 259, 8.
        out.resize(old + max);
        const ssize_t n = ::read(fd_, out.data() + old, max);
        const int err = errno;
        out.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
        if (n > 0) return IoOutcome{IoStatus::Ok, static_cast<size_t>(n), 0};
        const bool hungUp = (w.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        // A hang-up must not loop here: poll would report it again at once, and the loop would
        // spin without waiting.
        if (n < 0 && (err == EAGAIN || err == EINTR) && !hungUp) continue;
        // A tty that reads 0 bytes after poll said readable has hung up (adapter unplugged).
        return IoOutcome{IoStatus::Failed, 0, n < 0 && !hungUp ? err : EIO};
    }
}

}  // namespace nivo::modbus
