/*
 * Supplies the POSIX side of the peers: a byte stream over a pty's slave, and counts taken from
 * /proc. openClientEnd opens the path and hands the descriptor to a PtySlave, which owns it and
 * closes it on destruction. Reads wait in poll until a deadline and append to the caller's buffer.
 * The descriptor and thread counts both come from listing a /proc directory, so they reflect the
 * kernel's view at that moment.
 */
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "modbus/transport/fd_wait.h"
#include "tests/sim/peers.h"

namespace nivo::sim::test {
namespace {

size_t entriesIn(const char* dir) {
    DIR* d = ::opendir(dir);
    if (d == nullptr) return 0;
    size_t n = 0;
    while (const dirent* e = ::readdir(d)) {
        // Leaves out "." and "..", which every listing contains.
        if (e->d_name[0] != '.') ++n;
    }
    ::closedir(d);
    return n;
}

// The slave of a pty as the peer reads and writes it: plain read() and write() on the
// descriptor, after poll says it may.
class PtySlave final : public modbus::ByteLink {
public:
    explicit PtySlave(int fd) : fd_(fd) {}
    ~PtySlave() override { close(); }

    // The descriptor is open from construction, so there is nothing left to do.
    [[nodiscard]] std::optional<modbus::Error> open(modbus::Clock::time_point) override {
        return std::nullopt;
    }
    void close() override {
        if (fd_ >= 0) ::close(fd_);
        // Makes a second close, such as the destructor's, do nothing.
        fd_ = -1;
    }
    [[nodiscard]] bool isOpen() const override { return fd_ >= 0; }

    [[nodiscard]] modbus::IoOutcome writeAll(std::span<const uint8_t> bytes,
                                             modbus::Clock::time_point /*deadline*/) override {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) return {modbus::IoStatus::Failed, 0, errno};
        return {modbus::IoStatus::Ok, static_cast<size_t>(n), 0};
    }

    [[nodiscard]] modbus::IoOutcome readSome(std::vector<uint8_t>& out, size_t max,
                                             modbus::Clock::time_point deadline) override {
        for (;;) {
            const modbus::WaitOutcome w = modbus::waitFor(fd_, POLLIN, deadline);
            if (w.result == modbus::WaitResult::TimedOut) return {modbus::IoStatus::TimedOut, 0, 0};
            if (w.result != modbus::WaitResult::Ready)
                return {modbus::IoStatus::Failed, 0, w.error};
            const size_t old = out.size();
            out.resize(old + max);
            const ssize_t n = ::read(fd_, out.data() + old, max);
            // Saved at once, before resize could disturb errno.
            const int err = errno;
            // The buffer was grown by max for the read; this cuts it back to what arrived, or to
            // its old size on failure.
            out.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
            if (n > 0) return {modbus::IoStatus::Ok, static_cast<size_t>(n), 0};
            // Back to the wait with the same deadline, so retries don't prolong it.
            if (n < 0 && (err == EAGAIN || err == EINTR)) continue;
            // The end, or EIO: the station closed its master.
            return {modbus::IoStatus::Closed, 0, n < 0 ? err : 0};
        }
    }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<modbus::ByteLink> openClientEnd(const std::string& path) {
    // O_NOCTTY keeps the pty from becoming the test's controlling terminal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PtySlave>(fd);
}

size_t openFdCount() {
    // The listing includes the descriptor opendir holds meanwhile, so compare two counts instead
    // of relying on one.
    return entriesIn("/proc/self/fd");
}
size_t threadCount() {
    return entriesIn("/proc/self/task");
}
unsigned long currentThreadId() {
    return static_cast<unsigned long>(::gettid());
}
bool threadLeft(unsigned long id) {
    const std::string entry = "/proc/self/task/" + std::to_string(id);
    return ::access(entry.c_str(), F_OK) != 0;
}

}  // namespace nivo::sim::test
