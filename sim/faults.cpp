/*
 * Picks the fault for a request and builds the matching reply. FaultSchedule::next tries the
 * injected queue, then the periodic fault, then the random rate, and shapeReply turns the chosen
 * fault and the PDU into a Transmission. Faults in the PDU are applied before framing, so the CRC
 * or the MBAP length still agrees with the content; faults in the frame are applied after it. A
 * frame fault that the transport can't express leaves the reply intact.
 */
#include "sim/faults.h"
#include "modbus/words.h"

#include <array>

namespace nivo::sim {
namespace {

constexpr int kForever = -1;

// Random faults for soak runs: every fault that shows on the transport.
constexpr std::array kTcpMix{Fault::Silent,         Fault::Exception,        Fault::Garbage,
                             Fault::Truncated,      Fault::WrongUnit,        Fault::WrongFunction,
                             Fault::WrongByteCount, Fault::WrongTransaction, Fault::WrongProtocol,
                             Fault::BadMbapLength,  Fault::TrailingBytes,    Fault::SplitBytes,
                             Fault::Late,           Fault::DropConnection};
// RTU has no MBAP header to spoil and no connection to drop, so those faults are absent and BadCrc
// is added.
constexpr std::array kRtuMix{
    Fault::Silent,        Fault::Exception,  Fault::Garbage,       Fault::Truncated,
    Fault::BadCrc,        Fault::WrongUnit,  Fault::WrongFunction, Fault::WrongByteCount,
    Fault::TrailingBytes, Fault::SplitBytes, Fault::Late};

// Byte offsets of the three 16-bit words that open a Modbus TCP header.
constexpr size_t kMbapTransactionAt = 0;
constexpr size_t kMbapProtocolAt = 2;
constexpr size_t kMbapLengthAt = 4;
constexpr uint16_t kWrongProtocolId = 1;
constexpr uint16_t kImplausibleMbapLength = 0x0FFF;  // far beyond any Modbus ADU
constexpr uint8_t kFunctionMask = 0x7F;
constexpr uint8_t kReplacementFunction = 0x04;  // Read Input Registers: plausible, but not asked
constexpr size_t kGarbageMinSize = 4;
constexpr size_t kGarbageMaxSize = 16;
constexpr std::array<uint8_t, 3> kTrailing{0x00, 0x55, 0xAA};

using modbus::putWordAt;
using modbus::wordAt;

// The unit is passed apart from `to` so that WrongUnit can put a different one on the wire. RTU
// ignores the transaction.
Bytes frame(const ReplyAddress& to, uint8_t unit, std::span<const uint8_t> pdu) {
    if (to.transport == Transport::Rtu) return modbus::rtuFrame(unit, pdu);
    return modbus::tcpFrame(to.transaction, unit, pdu);
}

// Another function code with the exception bit kept, so the reply still looks like one.
void replaceFunction(Bytes& pdu) {
    // The PDU must not be empty. 0x03 becomes 0x04, 0x04 becomes 0x03, and an exception 0x83
    // becomes 0x84.
    const uint8_t fn = pdu[0] & kFunctionMask;
    const uint8_t other =
        fn == kReplacementFunction ? modbus::kFnReadHoldingRegisters : kReplacementFunction;
    pdu[0] = static_cast<uint8_t>((pdu[0] & modbus::kExceptionBit) | other);
}

// A self-consistent reply whose size disagrees with the request: a read answers one register
// more than asked, a write echoes one register more than written.
void growCount(Bytes& pdu) {
    const modbus::ModbusFunction* f = modbus::modbusFunction(pdu[0]);
    if (f == nullptr) return;  // an exception: nothing to count
    switch (f->access) {
        case modbus::RegisterAccess::Read:
            // A read reply is function, byte count, data. One register more is two bytes: a count
            // of 2 becomes 4, with two zero bytes appended to match.
            pdu[1] = static_cast<uint8_t>(pdu[1] + 2);
            pdu.insert(pdu.end(), {0, 0});
            return;
        case modbus::RegisterAccess::Write: {
            // The count follows the function byte and the two address bytes. Only its value
            // changes, so the echo keeps its length.
            constexpr size_t kCountAt = 3;
            putWordAt(pdu, kCountAt, static_cast<uint16_t>(wordAt(pdu, kCountAt) + 1));
            return;
        }
    }
}

Bytes garbage(std::mt19937& rng) {
    std::uniform_int_distribution<size_t> size(kGarbageMinSize, kGarbageMaxSize);
    // Drawn as int, since the standard doesn't allow uniform_int_distribution over a byte type.
    std::uniform_int_distribution<int> byte(0, 0xFF);
    Bytes out(size(rng));
    for (uint8_t& b : out)
        b = static_cast<uint8_t>(byte(rng));
    return out;
}

}  // namespace

const char* transportName(Transport t) {
    return t == Transport::Rtu ? kTransportRtu : kTransportTcp;
}

void FaultSchedule::inject(Fault fault, int times) {
    // An entry with 0 left would be decremented to -1 in next(), which means forever.
    if (times == 0) return;
    // Every negative count is stored as kForever, the one value next() tests for. Such an entry
    // holds back those queued behind it until clear().
    pending_.push_back({fault, times < 0 ? kForever : times});
}

void FaultSchedule::setPeriodic(Fault fault, int every) {
    if (every <= 0) {
        periodic_.reset();
        return;
    }
    // Setting it again starts the count from zero.
    periodic_ = Periodic{fault, every, 0};
}

// The same seed repeats the same random choices. A probability of 0 or less turns random faults
// off; bernoulli_distribution requires it to be at most 1.
void FaultSchedule::setRate(double probability, uint32_t seed) {
    rate_ = probability;
    rng_.seed(seed);
}

std::optional<Fault> FaultSchedule::next(Transport transport) {
    if (!pending_.empty()) {
        Pending& front = pending_.front();
        // Copied first, because pop_front destroys the entry that `front` refers to.
        const Fault fault = front.fault;
        if (front.remaining != kForever && --front.remaining == 0) pending_.pop_front();
        return fault;
    }
    // Requests served by an injected fault returned above and aren't counted. With every = 3, two
    // requests pass on to the random stage and the third gets the fault.
    if (periodic_ && ++periodic_->seen == periodic_->every) {
        periodic_->seen = 0;
        return periodic_->fault;
    }
    // Returns before drawing, so requests made with the rate off don't advance the generator.
    if (rate_ <= 0) return std::nullopt;
    if (std::bernoulli_distribution(rate_)(rng_) == false) return std::nullopt;
    if (transport == Transport::Rtu) {
        return kRtuMix[std::uniform_int_distribution<size_t>(0, kRtuMix.size() - 1)(rng_)];
    }
    return kTcpMix[std::uniform_int_distribution<size_t>(0, kTcpMix.size() - 1)(rng_)];
}

// The PDU is taken by value because replaceFunction and growCount alter it in place.
Transmission shapeReply(std::optional<Fault> fault, const ReplyAddress& to, Bytes pdu,
                        const ReplyTiming& timing, std::mt19937& rng) {
    Transmission t;
    t.delay = timing.replyDelay;
    if (!fault) {
        t.bytes = frame(to, to.unit, pdu);
        return t;
    }
    const bool tcp = to.transport == Transport::Tcp;
    switch (*fault) {
        case Fault::Silent:
            return t;
        case Fault::DropConnection:
            // On RTU the flag stays false and the bytes stay empty, which amounts to Silent.
            t.dropConnection = tcp;
            return t;
        case Fault::Exception:
            // The caller already put the exception PDU in place.
            t.bytes = frame(to, to.unit, pdu);
            return t;
        case Fault::Garbage:
            t.bytes = garbage(rng);
            return t;
        case Fault::Truncated:
            t.bytes = frame(to, to.unit, pdu);
            // Integer division: a 7-byte frame is cut to 3 bytes.
            t.bytes.resize(t.bytes.size() / 2);
            return t;
        case Fault::BadCrc:
            t.bytes = frame(to, to.unit, pdu);
            // An RTU frame ends with its CRC, so flipping the last byte breaks only the check. On
            // TCP that byte is data and is left alone.
            if (!tcp) t.bytes.back() ^= 0xFF;
            return t;
        case Fault::WrongUnit:
            // Unit 5 answers as 6, and the highest unit wraps round to 1, so a valid unit never
            // gets its own number back.
            t.bytes = frame(to, static_cast<uint8_t>(to.unit % modbus::kMaxUnitId + 1), pdu);
            return t;
        case Fault::WrongFunction:
            replaceFunction(pdu);
            t.bytes = frame(to, to.unit, pdu);
            return t;
        case Fault::WrongByteCount:
            growCount(pdu);
            t.bytes = frame(to, to.unit, pdu);
            return t;
        case Fault::WrongTransaction:
            t.bytes = frame(to, to.unit, pdu);
            // The cast lets transaction 0xFFFF wrap to 0, which is still a mismatch.
            if (tcp)
                putWordAt(t.bytes, kMbapTransactionAt, static_cast<uint16_t>(to.transaction + 1));
            return t;
        case Fault::WrongProtocol:
            t.bytes = frame(to, to.unit, pdu);
            if (tcp) putWordAt(t.bytes, kMbapProtocolAt, kWrongProtocolId);
            return t;
        case Fault::BadMbapLength:
            t.bytes = frame(to, to.unit, pdu);
            // The header now announces 4095 bytes, far more than follow it.
            if (tcp) putWordAt(t.bytes, kMbapLengthAt, kImplausibleMbapLength);
            return t;
        case Fault::TrailingBytes:
            t.bytes = frame(to, to.unit, pdu);
            // Added after framing, so neither the MBAP length nor the CRC covers these bytes.
            t.bytes.insert(t.bytes.end(), kTrailing.begin(), kTrailing.end());
            return t;
        case Fault::SplitBytes:
            t.bytes = frame(to, to.unit, pdu);
            t.byteByByte = true;
            return t;
        case Fault::Late:
            t.bytes = frame(to, to.unit, pdu);
            // Comes on top of the normal delay: 20 ms and a late delay of 1000 ms make 1020 ms.
            t.delay += timing.lateDelay;
            return t;
    }
    return t;
}

}  // namespace nivo::sim
