// Pseudo-terminals need <termios.h> and <pty.h>, whose struct termios clashes with the kernel's
// termios2 that line_settings_posix.cpp uses; only modbus/transport/line_settings.h, free of
// both, is included beside them.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "modbus/transport/fd_wait.h"
#include "modbus/transport/line_settings.h"
#include "sim/wire/serial_line.h"

namespace nivo::sim {
namespace {

constexpr size_t kPathSize = 128;

void setCloseOnExec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

bool setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    return ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The station's end of a pty: the master, read and written non-blocking, every wait woken by the
// stop signal. The slave is held open too, so that the master never sees a hang-up while no
// client has the slave open, and so that the speed the client set can be read off it.
class PtyLink final : public modbus::ByteLink {
public:
    PtyLink(int master, int slave, std::shared_ptr<const modbus::WakeSignal> stop)
        : master_(master), slave_(slave), stop_(std::move(stop)) {}
    ~PtyLink() override { close(); }

    [[nodiscard]] std::optional<modbus::Error> open(modbus::Clock::time_point) override {
        if (isOpen()) return std::nullopt;
        return modbus::Error{modbus::ErrorKind::Connection, "the pseudo-terminal was closed"};
    }
    void close() override {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        master_ = slave_ = -1;
    }
    [[nodiscard]] bool isOpen() const override { return master_ >= 0; }

    [[nodiscard]] modbus::IoOutcome writeAll(std::span<const uint8_t> bytes,
                                             modbus::Clock::time_point deadline) override {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            const int err = errno;
            if (n < 0 && err != EINTR && err != EAGAIN && err != EWOULDBLOCK) {
                return {modbus::IoStatus::Failed, done, err};
            }
            const modbus::WaitOutcome w = wait(POLLOUT, deadline);
            if (w.result != modbus::WaitResult::Ready) {
                return {w.result == modbus::WaitResult::TimedOut ? modbus::IoStatus::TimedOut
                                                                 : modbus::IoStatus::Failed,
                        done, w.error};
            }
        }
        return {modbus::IoStatus::Ok, done, 0};
    }

    [[nodiscard]] modbus::IoOutcome readSome(std::vector<uint8_t>& out, size_t max,
                                             modbus::Clock::time_point deadline) override {
        for (;;) {
            // An error or hang-up also counts as ready: the read that follows reports it.
            const modbus::WaitOutcome w = wait(POLLIN, deadline);
            if (w.result == modbus::WaitResult::TimedOut) return {modbus::IoStatus::TimedOut, 0, 0};
            if (w.result != modbus::WaitResult::Ready)
                return {modbus::IoStatus::Failed, 0, w.error};
            const size_t old = out.size();
            out.resize(old + max);
            const ssize_t n = ::read(master_, out.data() + old, max);
            const int err = errno;
            out.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
            if (n > 0) return {modbus::IoStatus::Ok, static_cast<size_t>(n), 0};
            if (n < 0 && (err == EAGAIN || err == EINTR)) continue;
            return {modbus::IoStatus::Failed, 0, n < 0 ? err : EIO};
        }
    }

    [[nodiscard]] int slave() const { return slave_; }

private:
    [[nodiscard]] modbus::WaitOutcome wait(short events, modbus::Clock::time_point deadline) const {
        return modbus::waitFor(master_, events, deadline, stop_.get());
    }

    int master_;
    int slave_;
    std::shared_ptr<const modbus::WakeSignal> stop_;
};

}  // namespace

std::optional<RtuLine> openPtyLine(std::optional<unsigned> baud,
                                   std::shared_ptr<const modbus::WakeSignal> stop) {
    termios raw{};
    ::cfmakeraw(&raw);
    int master = -1;
    int slave = -1;
    std::array<char, kPathSize> name{};
    if (::openpty(&master, &slave, name.data(), &raw, nullptr) != 0) return std::nullopt;
    auto link = std::make_unique<PtyLink>(master, slave, std::move(stop));
    setCloseOnExec(master);
    setCloseOnExec(slave);
    if (!setNonBlocking(master)) return std::nullopt;
    std::function<bool()> atSpeed;
    if (baud) {
        atSpeed = [slave = link->slave(), want = *baud] {
            int err = 0;
            const auto set = modbus::readLineSettings(slave, err);
            return set && set->inputBaud == want && set->outputBaud == want;
        };
    }
    return RtuLine{std::move(link), std::move(atSpeed), name.data()};
}

std::optional<std::string> pseudoTerminalRefusal() {
    return std::nullopt;
}

}  // namespace nivo::sim
