#pragma once
// The rows of a made-up recording, as the program's own CSV record writes them: the format stays
// the recording's (core/readings) whatever this generator does.
// Thread: any.
#include <QString>
#include <functional>
#include <optional>

#include "core/readings/reading_csv.h"
#include "synth/synth_plan.h"

namespace nivo::synth {

// Hands `out` every record of the plan in time order: one per interval, day and night.
void forEachRecord(const SynthPlan& plan, const std::function<void(const ReadingRecord&)>& out);

// The plan's recording written to `path` (whole, or not at all); the reason when it can't be.
[[nodiscard]] std::optional<QString> writeSynthRecording(const QString& path,
                                                         const SynthPlan& plan);

}  // namespace nivo::synth
