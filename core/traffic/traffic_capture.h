#pragma once
// The program's traffic observer: turns what the clients report into records, tagged with who
// made the request, and keeps them in the buffer. The frames of a try are held back until the
// try's outcome is known, so every record enters the buffer complete. The tries of station
// commands also go to the command history, when there is one.
// Thread: any; called by whichever thread runs a request.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/traffic/traffic_record.h"
#include "modbus/traffic_observer.h"

namespace nivo {

class CommandHistory;
class TrafficBuffer;

class TrafficCapture final : public modbus::TrafficObserver {
public:
    explicit TrafficCapture(std::shared_ptr<TrafficBuffer> buffer,
                            std::shared_ptr<CommandHistory> history = nullptr);

    void frame(const modbus::FrameEvent& e) override;
    void outcome(const modbus::OutcomeEvent& e) override;
    void reconnect(const modbus::ReconnectEvent& e) override;

private:
    // The frames of one request's current try; entries are reused, so a steady poll allocates
    // nothing here.
    struct Pending {
        uint64_t exchange = 0;  // 0: free
        std::vector<TrafficRecord> records;
        uint64_t notKept = 0;  // frames left out since the list filled
    };
    Pending& pendingFor(uint64_t exchange);  // with mutex_ held
    // A try of a station command, for the history; with mutex_ held.
    void noteCommandTry(const modbus::OutcomeEvent& e, const std::vector<TrafficRecord>& records,
                        const std::string& text);

    std::shared_ptr<TrafficBuffer> buffer_;
    std::shared_ptr<CommandHistory> history_;  // may be null
    std::mutex mutex_;              // guards pending_; taken before the buffer's own lock
    std::vector<Pending> pending_;  // one per request in flight (a handful of threads at most)
};

// What became of a try, in a few words: "answer", "exception 6: server busy",
// "time-out after 0.5 s", "CRC mismatch", "FramingError: reply from unit 7, expected 42".
[[nodiscard]] std::string outcomeText(const modbus::RequestResult& result, double timeoutS);

}  // namespace nivo
