// The RTU and TCP clients' receive loops driven through a scripted byte stream: the input picks
// the requests and scripts what the "station" sends, in chunks of any size, with silences and an
// end of stream among them. Whatever arrives, each request must end as words of the right count,
// an error response or a raised error; never a crash, a hang or a read past a buffer. A request
// after a lost connection reopens the stream, as the device link does.
//
// Input layout: byte 0 picks the transport and the retry count; then, for each request, one byte
// picks its kind, followed by script operations until an end-of-request operation:
//   op & 0x03 == 0: a chunk of (next byte) bytes taken from the input
//   op & 0x03 == 1: a silence
//   op & 0x03 == 2: the end of the stream (the peer closes)
//   op & 0x03 == 3: end of this request's script; the request is made
// Every request is made against everything scripted so far that is still unread.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/fuzz_requests.h"
#include "modbus/client.h"
#include "tests/support/scripted_byte_link.h"

using namespace nivo;
using modbus::Bytes;

namespace {

constexpr uint8_t kOpMask = 0x03;
constexpr uint8_t kOpChunk = 0;
constexpr uint8_t kOpSilence = 1;
constexpr uint8_t kOpEnd = 2;
constexpr uint8_t kTcpBit = 0x01;
constexpr unsigned kRetryShift = 1;
constexpr uint8_t kRetryMask = 0x03;
constexpr uint8_t kKeepOpenBit = 0x80;
constexpr size_t kMaxRequests = 64;
constexpr int kUnit = 42;

// Reads the input front to back; past the end it yields zeros.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    [[nodiscard]] bool done() const { return at_ >= size_; }
    uint8_t next() { return done() ? 0 : data_[at_++]; }
    Bytes take(size_t n) {
        Bytes out;
        while (n-- > 0 && !done())
            out.push_back(data_[at_++]);
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void checkShape(const modbus::Request& request, const modbus::RequestResult& r) {
    if (!r.answered()) return;
    if (r.response().registers.size() != fuzz::wordsAnswered(request)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const uint8_t setup = in.next();
    const bool tcp = (setup & kTcpBit) != 0;
    const int retries = (setup >> kRetryShift) & kRetryMask;

    auto owned = std::make_unique<test::ScriptedByteLink>();
    test::ScriptedByteLink& link = *owned;
    std::unique_ptr<modbus::ModbusClient> client;
    if (tcp) {
        modbus::TcpSettings s;
        s.host = "127.0.0.1";
        s.keepOpenAfterFailure = (setup & kKeepOpenBit) != 0;
        s.retries = retries;
        client = modbus::makeTcpClient(s, std::move(owned));
    } else {
        modbus::SerialSettings s;
        s.port = "scripted";
        s.retries = retries;
        client = modbus::makeSerialClient(s, std::move(owned));
    }

    for (size_t made = 0; made < kMaxRequests && !in.done(); ++made) {
        const uint8_t kind = in.next();
        while (!in.done()) {
            const uint8_t op = in.next();
            if ((op & kOpMask) == kOpMask) break;
            switch (op & kOpMask) {
                case kOpChunk:
                    link.pushBytes(in.take(in.next()));
                    break;
                case kOpSilence:
                    link.pushSilence();
                    break;
                case kOpEnd:
                    link.pushEnd();
                    break;
                default:
                    break;
            }
        }
        if (!client->isOpen()) (void)client->open();
        const modbus::Request request = fuzz::requestFor(kind);
        checkShape(request, client->request(request, kUnit));
    }
    return 0;
}
