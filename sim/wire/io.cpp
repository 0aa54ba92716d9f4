#include "sim/wire/io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace nivo::sim {
namespace {

// A peer that takes no byte for this long is not reading; the reply is dropped.
constexpr std::chrono::milliseconds kWriteStallLimit{200};

ssize_t writeSome(int fd, std::span<const uint8_t> bytes) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE in a process we don't own the
    // signal handling of; a tty is not a socket and takes write().
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n >= 0 || errno != ENOTSOCK) return n;
    return ::write(fd, bytes.data(), bytes.size());
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
}

int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void StopSignal::raise() const {
    const uint64_t one = 1;
    // The only possible failure is a counter overflow, which leaves the fd readable anyway.
    [[maybe_unused]] const ssize_t n = ::write(fd_.get(), &one, sizeof one);
}

bool StopSignal::raised() const {
    pollfd p{fd_.get(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

bool StopSignal::sleepFor(std::chrono::milliseconds d) const {
    if (d <= std::chrono::milliseconds::zero()) return !raised();
    pollfd p{fd_.get(), POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + d;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero()) return true;
        const int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n > 0) return false;
        if (n < 0 && errno != EINTR) return false;
    }
}

WaitResult waitFor(int fd, short events, const StopSignal& stop,
                   std::optional<std::chrono::milliseconds> timeout) {
    pollfd fds[2] = {{fd, events, 0}, {stop.fd(), POLLIN, 0}};
    const auto deadline =
        std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds::zero());
    for (;;) {
        int waitMs = -1;
        if (timeout) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            waitMs = static_cast<int>(std::max<int64_t>(left.count(), 0));
        }
        const int n = ::poll(fds, 2, waitMs);
        if (n < 0) {
            if (errno == EINTR) continue;
            return WaitResult::Failed;
        }
        if (fds[1].revents) return WaitResult::Stopped;
        if (n == 0) return WaitResult::Timeout;
        // An error or hang-up also counts as ready: the read or write that follows reports it.
        return WaitResult::Ready;
    }
}

bool writeAll(int fd, std::span<const uint8_t> bytes, const StopSignal& stop) {
    while (!bytes.empty()) {
        const ssize_t n = writeSome(fd, bytes);
        if (n > 0) {
            bytes = bytes.subspan(static_cast<size_t>(n));
            continue;
        }
        const int err = errno;
        if (n < 0 && err == EINTR) continue;
        if (n < 0 && err != EAGAIN && err != EWOULDBLOCK) return false;
        if (waitFor(fd, POLLOUT, stop, kWriteStallLimit) != WaitResult::Ready) return false;
    }
    return true;
}

bool transmit(int fd, const Transmission& t, const StopSignal& stop) {
    if (t.bytes.empty()) return true;
    if (!stop.sleepFor(t.delay)) return false;
    if (!t.byteByByte) return writeAll(fd, t.bytes, stop);
    for (size_t i = 0; i < t.bytes.size(); ++i) {
        if (i > 0 && !stop.sleepFor(kSplitByteGap)) return false;
        if (!writeAll(fd, std::span(t.bytes).subspan(i, 1), stop)) return false;
    }
    return true;
}

void setCloseOnExec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

bool setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    return ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

}  // namespace nivo::sim
