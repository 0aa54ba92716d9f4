/*
 * Runs both kinds of register request through one path: build the request, check it, send it, and
 * repeat the try while its failure allows that and retries remain.
 */
#include "device/modbus/client_base.h"

namespace nivo::modbus {

RequestResult ClientBase::readHoldingRegisters(uint16_t start, uint16_t count, int unit) {
    return run(readHoldingRequest(start, count), unit);
}

RequestResult ClientBase::writeMultipleRegisters(uint16_t start, std::span<const uint16_t> words,
                                                 int unit) {
    return run(writeMultipleRequest(start, words), unit);
}

// Errors found before the first try return at once and use up no retry. With retries_ at 2, a
// request gets at most three tries.
RequestResult ClientBase::run(const std::variant<Request, Error>& built, int unit) {
    if (auto bad = checkUnitId(unit)) return *bad;
    if (const auto* e = std::get_if<Error>(&built)) return *e;
    if (!isOpen()) return Error{kind::kConnection, "not connected to " + peerName()};

    const auto& req = std::get<Request>(built);
    const auto id = static_cast<uint8_t>(unit);
    Attempt last = attempt(req, id);
    for (int retry = 0; retry < retries_ && last.retry; ++retry) {
        // A failure that closed the connection gets one reconnect per retry.
        if (!isOpen() && !open()) {
            // Marked as retryable so that the loop goes on; the failed reconnect has used up this
            // retry.
            last = Attempt{lastOpenError().value_or(
                               Error{kind::kConnection, "cannot reconnect to " + peerName()}),
                           true};
            continue;
        }
        last = attempt(req, id);
    }
    return std::move(last.result);
}

}  // namespace nivo::modbus
