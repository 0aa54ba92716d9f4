#pragma once
// How long a probe of a station search takes, from the wire rather than a fixed constant: the
// request and the reply on the line at the probe's baud rate, the silence that ends the request,
// and the station's allowance to begin its answer. Pure.
#include <span>

#include "core/clock.h"
#include "core/discovery/probe_order.h"

namespace nivo::discovery {

// Modbus RTU counts 11 bits a character whatever the frame: start, 8 data, parity or a second
// stop bit, stop.
inline constexpr int kBitsPerChar = 11;
// A station knows a request has ended after 3.5 characters of silence.
inline constexpr double kSilenceChars = 3.5;
// Time a station may take between that silence and its first byte (settable: a slow station or
// a USB adapter's latency may want more).
inline constexpr Seconds kDefaultAllowance{0.1};

struct ProbeTiming {
    Seconds request;    // the read of register 0 on the wire
    Seconds reply;      // its answer on the wire
    Seconds silence;    // 3.5 characters
    Seconds allowance;  // the station's turnaround

    // One probe's share of a search: the request, the silence, the allowance and the reply. The
    // time left of a search is the sum of its probes' floors.
    [[nodiscard]] Seconds floor() const { return request + silence + allowance + reply; }
    // How long the probe's client waits for the first byte of the answer once the request has
    // left: the silence that tells the station the request ended, then its allowance. The
    // client gives the answer its time on the wire on top of that, once it has begun.
    [[nodiscard]] Seconds responseTimeout() const { return silence + allowance; }
};

[[nodiscard]] ProbeTiming probeTiming(int baud, Seconds allowance);

// The sum of the probes' floors.
[[nodiscard]] Seconds floorOf(std::span<const Probe> probes, Seconds allowance);

}  // namespace nivo::discovery
