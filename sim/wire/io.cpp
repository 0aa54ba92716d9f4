/*
 * Sends one reply: an empty one counts as sent, any other waits out its delay first, then goes
 * whole or byte by byte.
 */
#include "sim/wire/io.h"

namespace nivo::sim {

bool transmit(const WriteBytes& write, const Transmission& t, const modbus::WakeSignal& stop) {
    if (t.bytes.empty()) return true;
    if (stop.raisedWithin(t.delay)) return false;
    if (!t.byteByByte) return write(t.bytes);
    for (size_t i = 0; i < t.bytes.size(); ++i) {
        if (i > 0 && stop.raisedWithin(kSplitByteGap)) return false;
        if (!write(std::span(t.bytes).subspan(i, 1))) return false;
    }
    return true;
}

}  // namespace nivo::sim
