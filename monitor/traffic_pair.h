#pragma once
// Request and reply belong together when they are the same try of the same request.
// Pure functions over the table's rows.
#include <optional>

#include "core/traffic/traffic_record.h"

namespace nivo {

class TrafficModel;

// The row holding the other frame of `row`'s try: the reply of a request, the request of a reply.
[[nodiscard]] std::optional<int> partnerRow(const TrafficModel& model, int row);

// Milliseconds from the request leaving to its reply's last byte.
[[nodiscard]] double roundTripMs(const TrafficRecord& sent, const TrafficRecord& reply);

}  // namespace nivo
