#pragma once
// One measurement read as a JSON object on one line, beside its CSV record: what `nivo-cli read
// --format json` writes and what the MQTT gateway publishes. The values go by their recording
// names, as numbers (null where the values panel shows "-"), then the block's raw words. A
// station of many carries its name as "host". Pure: strings in, strings out.
#include <optional>
#include <string>

#include "core/readings/reading_csv.h"

namespace nivo {

// The "host" member and its comma when `host` is set; nothing otherwise: every object a fleet
// writes starts with it.
[[nodiscard]] std::string jsonHostMember(const std::optional<std::string>& host);

// Without a line end.
[[nodiscard]] std::string readingJsonObject(const std::optional<std::string>& host,
                                            const ReadingRecord& record);

}  // namespace nivo
