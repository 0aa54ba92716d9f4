#include "tests/support/modbus_scripted_peer.h"
#include "modbus/words.h"

namespace nivo::test {
namespace {

constexpr size_t kWordsPerAnswer = 256;  // index goes in the high byte, offset in the low byte
// A client that takes no byte for this long is not reading: the peer gives the reply up.
constexpr Millis kWriteLimit{10000};
// Waiting for the next request as long as it takes: stop() ends the wait.
constexpr auto kNoDeadline = modbus::Clock::time_point::max();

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

ScriptedPeer::ScriptedPeer() = default;

ScriptedPeer::~ScriptedPeer() {
    stop();
}

void ScriptedPeer::start(std::function<void()> loop) {
    thread_ = std::thread(std::move(loop));
}

void ScriptedPeer::stop() {
    if (!thread_.joinable()) return;
    stop_->raise();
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

bool ScriptedPeer::readMore(modbus::ByteLink& line, Bytes& frame, size_t total) const {
    while (frame.size() < total) {
        const modbus::IoOutcome r = line.readSome(frame, total - frame.size(), kNoDeadline);
        if (r.status == modbus::IoStatus::TimedOut) continue;
        if (r.status != modbus::IoStatus::Ok) return false;
    }
    return true;
}

bool ScriptedPeer::pause(Millis d) const {
    return !stop_->raisedWithin(d);
}

bool ScriptedPeer::perform(modbus::ByteLink& line, const PeerReply& reply) const {
    if (!pause(reply.delay)) return false;
    for (size_t i = 0; i < reply.writes.size(); ++i) {
        if (i > 0 && !pause(reply.pause)) return false;
        const modbus::IoOutcome r =
            line.writeAll(reply.writes[i], modbus::Clock::now() + kWriteLimit);
        if (r.status != modbus::IoStatus::Ok) return false;
    }
    return true;
}

}  // namespace nivo::test
