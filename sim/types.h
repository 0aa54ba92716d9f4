#pragma once
// Plain data shared by the simulator's parts and its users: the station's settings, the faults it
// can be told to commit, and the record of one received request.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "station/register_map.h"

namespace nivo::sim {

struct StationConfig {
    int unit = station::kDefaultSlaveId;  // answers only this unit id, silent for others
    // The serial settings registers 41 and 42 report. Which line settings the station answers
    // on is the line's business (a serial device is set to them; see Station::openPty for a pty).
    int baud = station::kDefaultBaud;
    std::string frame{station::kDefaultFrame};
    std::optional<uint16_t> firmware = 40;  // nullopt: old firmware, register 51 gives exception 2
    uint16_t autoNormCode = station::kAutoNormSuccess;  // register 46 once a normalization ended
    std::chrono::milliseconds autoNormDelay{0};  // until then reads of 46 give exception 6 (busy)
    // Register 0 counts the answered read requests, so every answer differs from the one before
    // and a stale answer shown by a client can be told apart from a fresh one.
    bool sequenceMode = false;
};

// What the station does wrong to one request. A fault shapes what goes back on the wire; the
// request itself is carried out, except under Silent, DropConnection and Exception, where the
// station never got to it. Faults that only make sense on one transport (BadCrc on RTU;
// WrongTransaction, WrongProtocol, BadMbapLength on TCP) leave the other transport's reply intact.
enum class Fault {
    Silent,            // no answer
    Exception,         // exception 4 (server device failure) instead of the answer
    Garbage,           // random bytes instead of the answer
    Truncated,         // the answer cut short
    BadCrc,            // RTU: the answer with a broken CRC
    WrongUnit,         // the answer carries another unit id
    WrongFunction,     // the answer carries another function code
    WrongByteCount,    // read: one register too many; write: the count echoed one too high
    WrongTransaction,  // TCP: another transaction id
    WrongProtocol,     // TCP: protocol id 1
    BadMbapLength,     // TCP: an MBAP length no Modbus frame can have
    TrailingBytes,     // extra bytes after a valid answer
    SplitBytes,        // the valid answer one byte at a time, ~2 ms apart
    Late,              // the valid answer after the late delay
    DropConnection,    // TCP: the connection is closed; RTU: as Silent
};

inline constexpr const char* kTransportTcp = "tcp";
inline constexpr const char* kTransportRtu = "rtu";
inline constexpr const char* kOutcomeAnswered = "answered";
inline constexpr const char* kOutcomeIgnored = "ignored";
inline constexpr const char* kOutcomeException = "exception";

// One request as received. Fields the request did not carry (a frame too short to hold them) are
// -1; `words` holds the values of a write.
struct RequestRecord {
    double timeS = 0;  // seconds since the station was created
    std::string transport;
    std::optional<uint16_t> transaction;  // TCP: the MBAP transaction id the request carried
    int unit = -1;
    int function = -1;
    int address = -1;
    int count = -1;
    std::vector<uint16_t> words;
    std::string outcome;
};

}  // namespace nivo::sim
