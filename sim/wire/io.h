#pragma once
// Small POSIX helpers the servers share: an owning file descriptor, a stop signal every waiting
// thread can poll next to its own descriptor, and waits and writes that give way to it.
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "sim/faults.h"

namespace nivo::sim {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
    UniqueFd& operator=(UniqueFd&& o) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Raised once, stays raised: an eventfd that turns readable, so a thread blocked in poll() on
// its socket or pty wakes at once when the server stops.
class StopSignal {
public:
    StopSignal();
    [[nodiscard]] bool valid() const { return fd_.valid(); }
    void raise() const;
    [[nodiscard]] bool raised() const;
    [[nodiscard]] int fd() const { return fd_.get(); }
    // Sleeps for `d`; false when the signal was raised meanwhile.
    [[nodiscard]] bool sleepFor(std::chrono::milliseconds d) const;

private:
    UniqueFd fd_;
};

enum class WaitResult { Ready, Timeout, Stopped, Failed };

// Waits until `fd` has one of `events`, the stop signal is raised, or `timeout` (none: forever)
// has passed.
[[nodiscard]] WaitResult waitFor(int fd, short events, const StopSignal& stop,
                                 std::optional<std::chrono::milliseconds> timeout);

// Writes all of `bytes` to a non-blocking socket or tty; false when the peer is gone, the stop
// signal was raised, or the peer took nothing for a while (nobody reads the pty).
[[nodiscard]] bool writeAll(int fd, std::span<const uint8_t> bytes, const StopSignal& stop);

// Sends a reply as the transmission says (delay, byte by byte); false as writeAll.
[[nodiscard]] bool transmit(int fd, const Transmission& t, const StopSignal& stop);

void setCloseOnExec(int fd);
[[nodiscard]] bool setNonBlocking(int fd);

}  // namespace nivo::sim
