#pragma once
// The station commands sent since start-up, one entry per command run with all its tries, kept
// apart from the frame buffer: the traffic monitor's Clear and the buffer's limit drop frames,
// never these, so a commissioning record still lists a configuration written hours earlier. The
// capture feeds it with the outcome of every try of a command origin (traffic_origin.h).
// Thread: any; every member is thread-safe.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace nivo {

// One write of a command run with its retries: consecutive tries at the same register are one
// write tried again; a manual normalization is two writes (the apply code, then the value).
struct CommandWrite {
    uint16_t start = 0;       // the first register written
    int64_t startWallUs = 0;  // its first try
    int tries = 0;            // sends of it, retries included
    std::string request;      // with its target spelled out: "…: 5, to register 6"
    std::string lastOutcome;  // what became of its latest try
    bool acknowledged = false;
};

struct CommandRunRecord {
    uint64_t run = 0;           // the origin scope's number
    std::string command;        // the origin: "Night Sleep ON", "Manual normalization"
    int64_t startWallUs = 0;    // the run's first try, microseconds since the epoch
    int64_t endWallUs = 0;      // its latest try's outcome
    int writeTries = 0;         // writes sent, retries included
    std::string lastWrite;      // the latest write as the monitor summarizes it
    std::string lastOutcome;    // what became of it: "answer", "time-out after 3 s", ...
    bool acknowledged = false;  // the latest write was answered
    std::optional<uint16_t> autoNormResult;  // register 46 as the station answered it
    std::vector<CommandWrite> writes;        // oldest first
};

// One try of a command run, as the capture saw it.
struct CommandTry {
    uint64_t run = 0;
    std::string command;
    int64_t startWallUs = 0;  // the try's first frame (or its outcome, when nothing was sent)
    int64_t endWallUs = 0;
    bool write = false;   // a write (else a read, as the auto-normalization's wait for 46)
    uint16_t start = 0;   // the first register asked
    std::string summary;  // the request as sent, summarized; "" when nothing went out
    std::string request;  // the same with a write's target spelled out (requestText())
    std::string outcome;  // the try's outcome text
    bool answered = false;
    std::vector<uint16_t> words;  // a read's answer
};

inline constexpr size_t kCommandHistoryCapacity = 1000;

class CommandHistory {
public:
    explicit CommandHistory(size_t capacity = kCommandHistoryCapacity);

    void note(const CommandTry& t);
    // Oldest first.
    [[nodiscard]] std::vector<CommandRunRecord> runs() const;
    // Runs pushed out by the limit since start-up.
    [[nodiscard]] size_t dropped() const;

private:
    const size_t capacity_;
    mutable std::mutex mutex_;  // guards runs_ and dropped_
    std::deque<CommandRunRecord> runs_;
    size_t dropped_ = 0;
};

}  // namespace nivo
