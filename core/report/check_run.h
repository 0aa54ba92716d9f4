#pragma once
// A commissioning check run against the connected station: the firmware read, then N
// measurement reads through the same reader as the window's, started one interval apart. The run
// is a list of steps, each one request, so its owner decides how to wait between them: the
// report window on a timer, keeping the GUI thread free between reads; nivo-cli and tests in a
// loop on an injected clock. Every frame of the run is tagged "report" in the traffic capture;
// the run keeps its own frames as they arrive, so a Clear in the traffic monitor loses none.
// Thread: the thread that owns the reader (the GUI thread in the program).
#include <QDateTime>
#include <functional>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/report/report_data.h"
#include "core/report/run_plan.h"
#include "core/traffic/traffic_buffer.h"

namespace nivo {
class DeviceReader;
struct ReadOutcome;
}  // namespace nivo

namespace nivo::report {

// What a run gathered, before any judgement.
struct RunRecord {
    RunPlan plan;
    QDateTime startedAt;
    FirmwareResult firmware;
    std::vector<ReadSample> reads;
    std::vector<TrafficRecordPtr> traffic;  // the run's own frames, oldest first
    // Some request of the run got the station's answer, data or an exception: it was there.
    bool stationAnswered = false;
};

class CheckRun {
public:
    // `traffic` may be null: the run then has no communication figures.
    CheckRun(DeviceReader& reader, const Clock& clock, std::shared_ptr<const TrafficBuffer> traffic,
             RunPlan plan);

    [[nodiscard]] bool finished() const { return stepsDone_ >= stepCount(); }
    // The firmware read and the measurement reads.
    [[nodiscard]] int stepCount() const { return 1 + record_.plan.reads; }
    [[nodiscard]] int stepsDone() const { return stepsDone_; }
    // How long until the next step is due; zero or less when it is due now.
    [[nodiscard]] Seconds untilNextStep() const;
    // Does the next step: one request. Nothing once finished.
    void step();
    // What the run has gathered so far.
    [[nodiscard]] const RunRecord& record() const { return record_; }

private:
    void firmwareStep();
    void measurementStep();
    void noteAnswer(const ReadOutcome& read);
    void takeTraffic();

    DeviceReader& reader_;
    const Clock& clock_;
    std::shared_ptr<const TrafficBuffer> traffic_;
    uint64_t trafficSeen_ = 0;  // the newest record looked at
    Seconds start_{};           // the first measurement read's start
    int stepsDone_ = 0;
    RunRecord record_;
};

// Runs every step, first calling `wait` with the time until it is due (zero when it is due now);
// `wait` returns true to stop the run early (Ctrl+C). True when every step ran.
[[nodiscard]] bool runToEnd(CheckRun& run, const std::function<bool(Seconds)>& wait);

}  // namespace nivo::report
