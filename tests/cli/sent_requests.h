#pragma once
// What a simulated station received, reduced to what a command is made of: function, first
// register, register count and the words written. Compared between the tool, the window and a
// table.
#include <cstdint>
#include <ostream>
#include <vector>

#include "sim/station.h"

namespace nivo::test {

struct Sent {
    int function;
    int address;
    int count;
    std::vector<uint16_t> words;
    bool operator==(const Sent&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Sent& s) {
    os << "fc" << s.function << " @" << s.address << " x" << s.count << " [";
    for (uint16_t w : s.words)
        os << w << " ";
    return os << "]";
}

inline std::vector<Sent> sent(const sim::Station& station) {
    std::vector<Sent> out;
    for (const sim::RequestRecord& r : station.requests())
        out.push_back({r.function, r.address, r.count, r.words});
    return out;
}

}  // namespace nivo::test
