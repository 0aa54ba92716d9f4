#include "tests/support/modbus_scripted_peer.h"
#include "modbus/words.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace nivo::test {
namespace {

constexpr size_t kWordsPerAnswer = 256;  // index goes in the high byte, offset in the low byte
constexpr Millis kWriteRetry{1};

// Sockets get MSG_NOSIGNAL so that a client that went away is an error, not a SIGPIPE.
ssize_t writeSome(int fd, const uint8_t* data, size_t size) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n >= 0 || errno != ENOTSOCK) return n;
    return ::write(fd, data, size);
}

using modbus::appendWord;
using modbus::wordAt;

}  // namespace

uint16_t peerWord(size_t index, size_t i) {
    return static_cast<uint16_t>(((index + 1) * kWordsPerAnswer + i) & 0xFFFF);
}

std::vector<uint16_t> peerWords(size_t index, size_t count) {
    std::vector<uint16_t> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(peerWord(index, i));
    return out;
}

Bytes goodReplyPdu(const PeerRequest& r) {
    constexpr size_t kHeader = 5;  // function, start, count
    if (r.pdu.size() < kHeader) return {};
    Bytes out{r.pdu[0]};
    const uint16_t count = wordAt(r.pdu, 3);
    if (r.pdu[0] == modbus::kFnWriteMultipleRegisters) {
        out.insert(out.end(), r.pdu.begin() + 1, r.pdu.begin() + kHeader);
        return out;
    }
    out.push_back(static_cast<uint8_t>(count * 2));
    for (uint16_t w : peerWords(r.index, count))
        appendWord(out, w);
    return out;
}

ScriptedPeer::ScriptedPeer() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ScriptedPeer::~ScriptedPeer() {
    stop();
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void ScriptedPeer::start(std::function<void()> loop) {
    thread_ = std::thread(std::move(loop));
}

void ScriptedPeer::stop() {
    if (!thread_.joinable()) return;
    stopping_.store(true);
    const uint64_t one = 1;
    (void)::write(wakeFd_, &one, sizeof one);
    thread_.join();
}

void ScriptedPeer::setScript(PeerScript script) {
    std::lock_guard lock(mutex_);
    script_ = std::move(script);
}

std::vector<PeerRequest> ScriptedPeer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t ScriptedPeer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool ScriptedPeer::waitHandled(size_t count, Millis limit) const {
    std::unique_lock lock(mutex_);
    return handledChanged_.wait_for(lock, limit, [&] { return handled_ >= count; });
}

PeerReply ScriptedPeer::onRequest(PeerRequest r) {
    PeerScript script;
    {
        std::lock_guard lock(mutex_);
        r.index = requests_.size();
        requests_.push_back(r);
        script = script_;
    }
    // The script runs outside the lock: it may call back into the peer (frame, answer).
    return script ? script(r) : answer(r);
}

void ScriptedPeer::markHandled() {
    {
        std::lock_guard lock(mutex_);
        ++handled_;
    }
    handledChanged_.notify_all();
}

bool ScriptedPeer::waitReadable(int fd) const {
    for (;;) {
        if (stopping()) return false;
        pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int n = poll(p, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || (p[1].revents & POLLIN) != 0) return false;
        if (p[0].revents != 0) return true;
    }
}

bool ScriptedPeer::pause(Millis d) const {
    if (d.count() <= 0) return !stopping();
    pollfd p{wakeFd_, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + d;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return !stopping();
        const int n = poll(&p, 1, static_cast<int>(left.count()));
        if (n > 0 || stopping()) return false;
    }
}

bool ScriptedPeer::perform(int fd, const PeerReply& reply) const {
    if (!pause(reply.delay)) return false;
    for (size_t i = 0; i < reply.writes.size(); ++i) {
        if (i > 0 && !pause(reply.pause)) return false;
        const Bytes& w = reply.writes[i];
        size_t done = 0;
        while (done < w.size()) {
            const ssize_t n = writeSome(fd, w.data() + done, w.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                if (!pause(kWriteRetry)) return false;
                continue;
            }
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
    }
    return true;
}

}  // namespace nivo::test
