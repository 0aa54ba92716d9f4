#pragma once
// A recording that could not be analysed at all: it could not be read, it is not a recording,
// or the reading was cancelled. Carries the file and, where it has one, the line.
// Plain data.
#include <cstdint>
#include <string>

namespace nivo::soiling {

enum class ReadFault : uint8_t { Unreadable, NotRecording, Cancelled };

struct ReadError {
    ReadFault fault = ReadFault::Unreadable;
    std::string file;  // as it was given
    int64_t line = 0;  // 0: the file as a whole
    std::string reason;

    // "FILE: reason" or "FILE:LINE: reason".
    [[nodiscard]] std::string text() const {
        if (file.empty()) return reason;
        return file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + reason;
    }
};

}  // namespace nivo::soiling
