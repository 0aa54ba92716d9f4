// Arbitrary bytes as replies to every kind of request the program sends, through the RTU and
// the TCP reply checks. Whatever arrives must come out as words of the right count, an error
// response, or a raised error: never a crash, never a read past the input, never data of the
// wrong shape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/fuzz_requests.h"
#include "modbus/frame_codec.h"

using namespace nivo::modbus;

namespace {

void checkShape(const EncodedRequest& req, const RequestResult& r) {
    if (!r.answered()) return;
    const size_t want = isWriteFunction(req.function) ? 0 : req.count;
    if (r.response().registers.size() != want) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const EncodedRequest req =
        std::get<EncodedRequest>(encodeRequest(nivo::fuzz::requestFor(data[0])));
    const uint8_t unit = data[1];
    const std::span<const uint8_t> reply(data + 2, size - 2);

    // RTU: the length rule must agree with the whole-frame check.
    const auto len = rtuReplyLength(reply);
    const RequestResult rtu = parseRtuReply(req, unit, reply);
    checkShape(req, rtu);
    if (rtu.answered() && len && *len != reply.size()) std::abort();

    // TCP: header, then the PDU the header frames.
    if (reply.size() >= kMbapSize) {
        const Mbap h = parseMbap(reply.first<kMbapSize>());
        if (mbapLengthPlausible(h) && reply.size() == kMbapSize - 1 + h.length) {
            checkShape(req, parseReplyPdu(req, reply.subspan(kMbapSize)));
        }
    }
    checkShape(req, parseReplyPdu(req, reply));
    return 0;
}
