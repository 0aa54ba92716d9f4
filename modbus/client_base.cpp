/*
 * Runs one Modbus request from checks to final result, leaving the wire work to the transport's
 * attempt(). request() encodes and refuses bad input or a closed connection before anything is
 * sent; tries() then sends, reconnects and retries. An observer hears each outcome.
 */
#include "modbus/client_base.h"

namespace nivo::modbus {

void ClientBase::beginExchange(const std::variant<EncodedRequest, Error>& built, int unit) {
    exchange_ =
        Exchange{nextExchangeId(), transport_, peerName(), static_cast<uint8_t>(unit), 0, 0, 0,
                 timeoutS_,        0};
    if (const auto* req = std::get_if<EncodedRequest>(&built)) {
        exchange_.function = req->function;
        exchange_.start = req->start;
        exchange_.count = req->count;
    }
}

RequestResult ClientBase::request(const Request& request, int unit) {
    const std::variant<EncodedRequest, Error> built = encodeRequest(request);
    // Comes before the checks, so that a refusal is also reported under its own exchange.
    if (observer_) [[unlikely]]
        beginExchange(built, unit);
    std::optional<Error> refused = checkUnitId(unit);
    if (!refused) {
        if (const auto* e = std::get_if<Error>(&built)) refused = *e;
    }
    if (!refused && !isOpen())
        refused = Error{ErrorKind::Connection, "not connected to " + peerName()};
    if (refused) {
        RequestResult r = std::move(*refused);
        noteOutcome(r, true);
        return r;
    }
    return tries(std::get<EncodedRequest>(built), static_cast<uint8_t>(unit));
}

RequestResult ClientBase::tries(const EncodedRequest& req, uint8_t unit) {
    exchange_.attempt = 1;
    Attempt last = attempt(req, unit);
    // With retries_ at 2, attempt() runs at most three times; a result with retry false ends the
    // loop early.
    for (int retry = 0; retry < retries_ && last.retry; ++retry) {
        noteOutcome(last.result, false);
        ++exchange_.attempt;
        // A failure that closed the connection gets one reconnect per retry.
        if (!isOpen()) {
            const bool reopened = open();
            if (observer_) [[unlikely]]
                observer_->reconnect({exchange_, Stamp::now(), openError_});
            if (!reopened) {
                // Marked as retryable so that the loop goes on; the failed reconnect has used up
                // this retry without a send.
                last = Attempt{lastOpenError().value_or(Error{ErrorKind::Connection,
                                                              "cannot reconnect to " + peerName()}),
                               true};
                continue;
            }
        }
        last = attempt(req, unit);
    }
    noteOutcome(last.result, true);
    return std::move(last.result);
}

}  // namespace nivo::modbus
