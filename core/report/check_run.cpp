/*
 * Carries out a check run one request at a time and gathers the results in record_. The first step
 * reads the firmware version and each later one the measurement block; a failed read is recorded
 * with its reason and the run goes on. After each request the new traffic records are scanned for
 * the run's own. The owner waits for untilNextStep() before calling step(), which doesn't wait for
 * the due time itself.
 */
#include "core/report/check_run.h"

#include <algorithm>

#include "core/link/register_reads.h"
#include "core/traffic/traffic_origin.h"
#include "modbus/result.h"

namespace nivo::report {
namespace {

// Also reached by an ok firmware read without registers, which gets the last text.
std::string failureText(const ReadOutcome& read) {
    if (read.raised) return modbus::errorText(*read.raised);
    if (read.exceptionCode)
        return "exception " + std::to_string(modbus::codeNumber(*read.exceptionCode));
    return "no value in the answer";
}

}  // namespace

CheckRun::CheckRun(DeviceReader& reader, const Clock& clock,
                   std::shared_ptr<const TrafficBuffer> traffic, RunPlan plan)
    : reader_(reader), clock_(clock), traffic_(std::move(traffic)) {
    record_.plan = plan;
    // stepCount() uses this clamped number, so the run's length stays within the limits.
    record_.plan.reads = std::clamp(plan.reads, kMinReads, kMaxReads);
    record_.startedAt = QDateTime::currentDateTime();
    // Records already in the buffer are skipped.
    if (traffic_) trafficSeen_ = traffic_->lastSeq();
}

Seconds CheckRun::untilNextStep() const {
    if (stepsDone_ <= 1) return Seconds::zero();  // the first read follows the firmware read
    // Counted from the first read, so a slow answer doesn't shift later reads: with a 10 s
    // interval and 3 steps done, the next is due at start_ + 20 s.
    const Seconds due = start_ + record_.plan.interval * (stepsDone_ - 1);
    return due - clock_.now();
}

void CheckRun::step() {
    if (finished()) return;
    if (stepsDone_ == 0) {
        firmwareStep();
    } else {
        if (stepsDone_ == 1) start_ = clock_.now();  // the reads keep time from the first one
        measurementStep();
    }
    ++stepsDone_;
    takeTraffic();
}

void CheckRun::firmwareStep() {
    const ReadOutcome read = reader_.readRegisters(ReadType::GetFwVersion, kOriginReport);
    noteAnswer(read);
    FirmwareResult& fw = record_.firmware;
    if (read.ok && !read.response->registers.empty()) {
        fw.version = read.response->registers.front();
        fw.text = firmwareVersionText(*fw.version).toStdString();
        return;
    }
    fw.text = kOldFirmwareText.toStdString();
    fw.error = failureText(read);
}

void CheckRun::measurementStep() {
    ReadSample sample;
    sample.elapsedS = (clock_.now() - start_).count();
    sample.time = QDateTime::currentDateTime();
    const ReadOutcome read = reader_.readRegisters(ReadType::UpdateValues, kOriginReport);
    noteAnswer(read);
    // Taken after the read, so it includes that read's own tries.
    sample.tryNumber = reader_.tries();
    const bool whole = read.ok && read.response->registers.size() >= station::kMeasBlockCount;
    sample.ok = whole;
    if (whole) {
        sample.words = read.response->registers;
        // Extra words are dropped, so every ok sample has exactly the block's length.
        sample.words.resize(station::kMeasBlockCount);
    } else {
        sample.error = read.ok ? "a short answer" : failureText(read);
    }
    record_.reads.push_back(std::move(sample));
}

void CheckRun::noteAnswer(const ReadOutcome& read) {
    if (read.ok || read.exceptionCode) record_.stationAnswered = true;
}

void CheckRun::takeTraffic() {
    if (!traffic_) return;
    for (TrafficRecordPtr& r : traffic_->after(trafficSeen_)) {
        // Moves past records of other origins too, so none is looked at twice.
        trafficSeen_ = r->seq;
        if (r->origin == kOriginReport) record_.traffic.push_back(std::move(r));
    }
}

bool runToEnd(CheckRun& run, const std::function<bool(Seconds)>& wait) {
    while (!run.finished()) {
        // An overdue step gives a negative time; wait gets zero instead.
        if (wait(std::max(run.untilNextStep(), Seconds::zero()))) return false;
        run.step();
    }
    return true;
}

}  // namespace nivo::report
