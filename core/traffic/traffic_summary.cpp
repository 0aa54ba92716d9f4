/*
 * Turns a captured Modbus frame or event into text for people: a summary, separate column texts
 * and a full log line. frameFields first strips the transport's framing to find the PDU; summarize
 * then passes it to describeSent or describeReceived, which look up the function code and choose a
 * wording from the start address, the word count and the words. A read reply carries no address,
 * so its description takes the start from the record, which holds the request as asked. A refused
 * request has no frame and is described from those same request fields. A frame too short for its
 * layout gets a fallback text.
 */
#include "core/traffic/traffic_summary.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "core/input/manual_norm_input.h"
#include "modbus/exception_code.h"
#include "modbus/frame_codec.h"
#include "station/register_map.h"

namespace nivo {
namespace {

constexpr size_t kRtuHeader = 1;  // unit id
// In an MBAP header the transaction, protocol and length fields, two bytes each, come before the
// unit id.
constexpr size_t kMbapUnitAt = 6;
constexpr size_t kReadRequestPdu = 5;  // function, start, count
// 1 + 2 + 2 + 1 bytes, so this is also the offset of the first data word in a write request.
constexpr size_t kWriteHeaderPdu = 6;  // function, start, count, byte count
constexpr size_t kWriteReplyPdu = 5;   // function, start, count
constexpr unsigned kByteBits = 8;
constexpr int64_t kUsPerSecond = 1000000;
constexpr int64_t kUsPerMs = 1000;
constexpr const char* kDash = "\u2013";
constexpr const char* kArrow = " \u2192 ";

// Modbus sends the high byte first: 01 2C gives 1 * 256 + 44 = 300. The caller must have checked
// that at + 1 is inside the span.
uint16_t wordAt(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>((b[at] << kByteBits) | b[at + 1]);
}

// The count comes from the frame itself and may claim more than arrived, so the loop also stops at
// the last complete word. With at = 2, count = 3 and 6 bytes, it returns two words, from offsets 2
// and 4.
std::vector<uint16_t> wordsFrom(std::span<const uint8_t> b, size_t at, size_t count) {
    std::vector<uint16_t> out;
    for (size_t i = 0; i < count && at + 2 * i + 1 < b.size(); ++i)
        out.push_back(wordAt(b, at + 2 * i));
    return out;
}

// The last register is start + count - 1: start 0 and count 11 give 0–10. A count of 0 prints the
// start alone, which also keeps count - 1 from wrapping around.
std::string rangeText(uint16_t start, size_t count) {
    if (count <= 1) return std::to_string(start);
    return std::to_string(start) + kDash + std::to_string(start + count - 1);
}

std::string joined(const std::vector<std::string>& parts, const char* sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += sep;
        out += parts[i];
    }
    return out;
}

// A word written to the command register or a command block, named where it is a code.
std::string wordText(uint16_t w) {
    // The register isn't looked at here, so callers decide where a word may be a code; words that
    // must stay numeric are formatted without this function.
    switch (w) {
        case station::kModeApplyCode:
        case station::kConfigApplyCode:
        case station::kManualNormCode:
            return "apply";
        case station::kAutoNormCode:
            return "start";
        default:
            return std::to_string(w);
    }
}

std::string frameName(uint16_t code) {
    if (code == station::kFrameCode8N1) return std::string(station::kFrame8N1);
    if (code == station::kFrameCode8E1) return std::string(station::kFrame8E1);
    return "frame code " + std::to_string(code);
}

std::string autoNormReason(uint16_t code) {
    switch (code) {
        case station::kAutoNormSuccess:
            return "success";
        case station::kAutoNormFailedFinalTest:
            return "did not pass final test";
        case station::kAutoNormFailedSunlight:
            return "not enough sunlight";
        case station::kAutoNormNotRequired:
            return "not required";
        default:
            return "unknown error";
    }
}

// The station's registers are holding registers: they have names only for the function that
// reads those.
std::string describeRead(const modbus::ModbusFunction& f, uint16_t start, uint16_t count) {
    if (f.code != modbus::kFnReadHoldingRegisters)
        return std::string(f.name) + " " + rangeText(start, count);
    // The block is named only when both start and count match; a read of part of it falls through
    // to the plain register wording.
    if (start == station::kMeasBlockStart && count == station::kMeasBlockCount)
        return "Read measurement block " + rangeText(start, count);
    // The 46 and 51 in these texts are typed in, not derived from the constants, so a changed
    // register address means changing the text too.
    if (start == station::kRegAutoNormResult && count == 1)
        return "Read auto-normalization result (46)";
    if (start == station::kRegFirmwareVersion && count == 1) return "Read firmware version (51)";
    return (count == 1 ? "Read register " : "Read registers ") + rangeText(start, count);
}

std::string describeReadReply(const modbus::ModbusFunction& f, uint16_t start,
                              const std::vector<uint16_t>& words) {
    const bool holding = f.code == modbus::kFnReadHoldingRegisters;
    // The size is tested before words[0] is read, since a reply cut short can leave the list
    // empty.
    if (holding && start == station::kRegAutoNormResult && words.size() == 1) {
        return "Auto-normalization result " + std::to_string(words[0]) + ": " +
               autoNormReason(words[0]);
    }
    if (holding && start == station::kRegFirmwareVersion && words.size() == 1)
        return "Firmware version " + std::to_string(words[0]);
    std::vector<std::string> values;
    for (uint16_t w : words)
        values.push_back(std::to_string(w));
    // This counts the words received, not those requested, so a shortened block reply is shown as
    // plain registers with the range that arrived.
    const bool block =
        holding && start == station::kMeasBlockStart && words.size() == station::kMeasBlockCount;
    const std::string what =
        block ? "Measurement block " : (words.size() == 1 ? "Register " : "Registers ");
    return what + rangeText(start, words.size()) + ": " + joined(values, " ");
}

// The monitor writes a write's target as " → 48"; a record read away from it spells it out.
std::string targetText(uint16_t start, size_t count, bool spelledOut) {
    if (!spelledOut) return kArrow + rangeText(start, count);
    return (count <= 1 ? ", to register " : ", to registers ") + rangeText(start, count);
}

std::string describeWrite(uint16_t start, const std::vector<uint16_t>& words, bool spelledOut) {
    const std::string target = targetText(start, words.size(), spelledOut);
    // Commands with fixed words are looked up first; the branches after the loop take writes whose
    // words vary. The word counts must match before std::equal runs, because it reads as many
    // words from the row as the frame has.
    for (const station::CommandRow& row : station::mbWrites) {
        if (row.start != start || row.wordCount != words.size()) continue;
        if (!std::equal(words.begin(), words.end(), row.words.begin())) continue;
        std::vector<std::string> values;
        for (uint16_t w : words)
            values.push_back(wordText(w));
        return "Write " + std::string(row.name) + ": " + joined(values, ", ") + target;
    }
    constexpr size_t kConfigWords = 5;
    // The settings vary, so this write is recognised by its start, its five words and the apply
    // code in the last one. The length is tested before words[4] is read.
    if (start == station::kRegSlaveAddress && words.size() == kConfigWords &&
        words[kConfigWords - 1] == station::kConfigApplyCode) {
        return std::string(station::kCmdModbusConfig) + ": " + std::to_string(words[0]) + ", " +
               std::to_string(words[1]) + ", " + frameName(words[2]) + ", " +
               std::to_string(words[3]) + ", apply" + target;
    }
    if (start == station::kRegCommand && words.size() == 1 &&
        words[0] == station::kManualNormCode) {
        return "Manual normalization: apply" + target;
    }
    // Register words are unsigned but this value is shown signed: 65531 (FF FB) becomes -5.
    const bool normCell = start == station::kRegNormClean || start == station::kRegNormSoiled;
    if (normCell && words.size() == 1) {
        return "Manual normalization " + cellLabel(start).toStdString() + ": " +
               std::to_string(static_cast<int16_t>(words[0])) + target;
    }
    std::vector<std::string> values;
    for (uint16_t w : words)
        values.push_back(wordText(w));
    return "Write " + joined(values, ", ") + target;
}

std::string unreadable(size_t size) {
    return "Unreadable frame (" + std::to_string(size) + " bytes)";
}

// The function's access kind decides which PDU layout applies, and the length test for that layout
// has to pass before a word is read; otherwise just the function number is given. 03 00 00 00 0B
// is a read with start 0 and count 11, so its range is 0–10.
std::string describeSent(std::span<const uint8_t> pdu, bool spelledOut = false) {
    if (pdu.empty()) return unreadable(0);
    const modbus::ModbusFunction* f = modbus::modbusFunction(pdu[0]);
    if (f != nullptr && f->access == modbus::RegisterAccess::Read && pdu.size() >= kReadRequestPdu)
        return describeRead(*f, wordAt(pdu, 1), wordAt(pdu, 3));
    if (f != nullptr && f->access == modbus::RegisterAccess::Write &&
        pdu.size() >= kWriteHeaderPdu) {
        return describeWrite(wordAt(pdu, 1), wordsFrom(pdu, kWriteHeaderPdu, wordAt(pdu, 3)),
                             spelledOut);
    }
    return "Function " + std::to_string(pdu[0]);
}

std::string describeReceived(const TrafficRecord& r, std::span<const uint8_t> pdu) {
    // The size given is that of the whole frame, header and checksum included, since the PDU is
    // empty here.
    if (pdu.empty()) return unreadable(r.bytes.size());
    const uint8_t fn = pdu[0];
    // An exception reply carries the request's function code with the top bit set, 83 for 03 in
    // hex, so this is tested before the table look-up. The byte after it is the exception code.
    if ((fn & modbus::kExceptionBit) != 0 && pdu.size() >= 2) {
        std::string t = modbus::exceptionText(modbus::ExceptionCode{pdu[1]});
        t[0] = 'E';
        return t;
    }
    const modbus::ModbusFunction* f = modbus::modbusFunction(fn);
    if (f != nullptr && f->access == modbus::RegisterAccess::Read && pdu.size() >= 2)
        return describeReadReply(*f, r.start, wordsFrom(pdu, 2, pdu[1] / 2));
    // A write reply echoes start and count, so the range comes from the frame and not from the
    // record.
    if (f != nullptr && f->access == modbus::RegisterAccess::Write && pdu.size() >= kWriteReplyPdu)
        return "Write acknowledged" + std::string(kArrow) +
               rangeText(wordAt(pdu, 1), wordAt(pdu, 3));
    return unreadable(r.bytes.size());
}

// A write's words aren't among the request fields, so this can give its register range but not the
// command's name.
std::string describeRequest(const TrafficRecord& r) {
    const modbus::ModbusFunction* f = modbus::modbusFunction(r.function);
    if (f == nullptr) return "Request";
    switch (f->access) {
        case modbus::RegisterAccess::Read:
            return describeRead(*f, r.start, r.count);
        case modbus::RegisterAccess::Write:
            return "Write registers " + rangeText(r.start, r.count);
    }
    return "Request";
}

}  // namespace

FrameFields frameFields(modbus::Transport transport, std::span<const uint8_t> bytes) {
    FrameFields f;
    // RTU puts the unit id before the PDU and a CRC after it; on TCP the PDU runs from the MBAP
    // header to the end. The RTU frame 2A 03 00 00 00 0B C3 D6 has head 1 and tail 2, so its PDU
    // is the 8 - 1 - 2 = 5 bytes from 03 to 0B.
    const size_t head = transport == modbus::Transport::Rtu ? kRtuHeader : modbus::kMbapSize;
    const size_t tail = transport == modbus::Transport::Rtu ? modbus::kRtuCrcSize : 0;
    const size_t unitAt = transport == modbus::Transport::Rtu ? 0 : kMbapUnitAt;
    // Each field has its own length test, so a cut frame can give a unit or function while the PDU
    // stays empty. The PDU's test also keeps the unsigned subtraction from wrapping. The PDU
    // points into the caller's bytes, which must outlive it.
    if (bytes.size() > unitAt) f.unit = bytes[unitAt];
    if (bytes.size() > head) f.function = bytes[head];
    if (bytes.size() > head + tail) f.pdu = bytes.subspan(head, bytes.size() - head - tail);
    return f;
}

std::string summarize(const TrafficRecord& r) {
    // Events are settled before any parsing. One that is neither a reconnect nor a count of
    // dropped frames is worded as a request that was not sent.
    if (r.kind == TrafficKind::Event) {
        if (r.event == TrafficEvent::Reconnect) return "Reconnect to " + r.peer;
        if (r.event == TrafficEvent::FramesNotKept)
            return std::to_string(r.framesNotKept) + " more frames received, not kept";
        return describeRequest(r) + ": not sent";
    }
    // This has to come before frameFields, so that discarded bytes are reported by size and not
    // read as a reply.
    if (r.kind == TrafficKind::Received && r.note == modbus::FrameNote::Discarded)
        return "Discarded " + std::to_string(r.bytes.size()) + " bytes";
    const FrameFields f = frameFields(r.transport, r.bytes);
    if (r.kind == TrafficKind::Sent) return describeSent(f.pdu);
    const std::string text = describeReceived(r, f.pdu);
    return r.note == modbus::FrameNote::LateReplySkipped ? "Late reply: " + text : text;
}

std::string requestText(const TrafficRecord& sent) {
    if (sent.kind != TrafficKind::Sent) return summarize(sent);
    return describeSent(frameFields(sent.transport, sent.bytes).pdu, true);
}

std::string hexText(std::span<const uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    constexpr unsigned kNibble = 4;
    constexpr unsigned kLowNibble = 0x0F;
    std::string out;
    out.reserve(bytes.size() * 3);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += ' ';
        out += kDigits[bytes[i] >> kNibble];
        out += kDigits[bytes[i] & kLowNibble];
    }
    return out;
}

std::string timeText(int64_t wallUs, bool withDate) {
    // Whole seconds go to the calendar and the remainder gives the milliseconds, cut off and not
    // rounded: 1234567890 gives 1234 s and 567 ms.
    const std::time_t secs = static_cast<std::time_t>(wallUs / kUsPerSecond);
    const int ms = static_cast<int>((wallUs % kUsPerSecond) / kUsPerMs);
    std::tm tm{};
    localtime_r(&secs, &tm);
    char buf[40];
    const size_t n =
        std::strftime(buf, sizeof buf, withDate ? "%Y-%m-%d %H:%M:%S" : "%H:%M:%S", &tm);
    char msBuf[8];
    std::snprintf(msBuf, sizeof msBuf, ".%03d", ms);
    return std::string(buf, n) + msBuf;
}

std::string directionText(TrafficKind kind) {
    switch (kind) {
        case TrafficKind::Sent:
            return "sent";
        case TrafficKind::Received:
            return "received";
        case TrafficKind::Event:
            return "";
    }
    return "";
}

// A frame shows the unit id in its own bytes, which in a stray reply may differ from the unit
// asked for; an event shows the request's.
std::string unitText(const TrafficRecord& r) {
    if (r.kind == TrafficKind::Event) return std::to_string(r.unit);
    const FrameFields f = frameFields(r.transport, r.bytes);
    return f.unit ? std::to_string(*f.unit) : std::string();
}

// The code is shown as it stands in the frame, so an exception reply to function 03 reads 83.
std::string functionText(const TrafficRecord& r) {
    const FrameFields f = frameFields(r.transport, r.bytes);
    const std::optional<uint8_t> fn =
        r.kind == TrafficKind::Event ? std::optional(r.function) : f.function;
    if (!fn) return {};
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", *fn);
    return buf;
}

// joined keeps empty parts, so a line has its eight columns in the same order even when the unit,
// the function or the bytes are absent.
std::string lineText(const TrafficRecord& r) {
    const std::string origin = r.origin.empty() ? "-" : r.origin;
    const std::string direction = r.kind == TrafficKind::Event ? "-" : directionText(r.kind);
    return joined({timeText(r.wallUs, true), origin, direction, unitText(r), functionText(r),
                   summarize(r), hexText(r.bytes), r.outcome},
                  " | ");
}

}  // namespace nivo
