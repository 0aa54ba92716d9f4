#pragma once
// What listeners of the measurement reads are told of each one: its try number and, when it was
// answered, the words; a read that failed (no believable answer, or an error response) carries
// none. Plain data.
#include <cstdint>
#include <vector>

namespace nivo {

struct MeasurementRead {
    bool ok = false;
    long long tryNumber = 0;      // the "tries" counter as the read counted itself
    std::vector<uint16_t> words;  // the measurement block as answered; empty when !ok
};

}  // namespace nivo
