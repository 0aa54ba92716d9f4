/*
 * Finds the other frame of a request and reply by searching the nearby rows, and measures the time
 * between the two.
 */
#include "monitor/traffic_pair.h"

#include "monitor/traffic_model.h"

namespace nivo {
namespace {

// A try's frames are recorded together, so its partner is never far away.
constexpr int kSearchRows = 64;
constexpr double kNsPerMs = 1e6;

bool isReply(const TrafficRecord& r) {
    return r.kind == TrafficKind::Received && r.note == modbus::FrameNote::Reply;
}

}  // namespace

// A request looks down the table and a reply looks up, so a request at row 10 searches rows 11 to
// 74 at most. Any other kind of frame has no partner.
std::optional<int> partnerRow(const TrafficModel& model, int row) {
    if (row < 0 || row >= model.rowCount()) return std::nullopt;
    const TrafficRecord& me = model.record(row);
    const bool sent = me.kind == TrafficKind::Sent;
    if (!sent && !isReply(me)) return std::nullopt;
    const int step = sent ? 1 : -1;
    for (int i = row + step; i >= 0 && i < model.rowCount() && std::abs(i - row) <= kSearchRows;
         i += step) {
        const TrafficRecord& other = model.record(i);
        if (other.exchange != me.exchange || other.attempt != me.attempt) continue;
        if (sent ? isReply(other) : other.kind == TrafficKind::Sent) return i;
    }
    return std::nullopt;
}

// A difference of 12,500,000 ns gives 12.5 ms.
double roundTripMs(const TrafficRecord& sent, const TrafficRecord& reply) {
    return static_cast<double>(reply.monoNs - sent.monoNs) / kNsPerMs;
}

}  // namespace nivo
