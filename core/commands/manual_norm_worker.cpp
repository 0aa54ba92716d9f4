/*
 * Sends a manual normalization in two steps. Each attempt writes the apply code to the command
 * register; a failure asks the retry loop for another attempt, while an acknowledgement leads
 * straight to the value write. The texts go into the result record first, and finishRun() marks it
 * done afterwards.
 */
#include "core/commands/manual_norm_worker.h"

#include <array>

#include "core/commands/command_result.h"
#include "core/commands/retry_loop.h"
#include "core/input/manual_norm_input.h"
#include "core/link/device_link.h"
#include "core/log.h"
#include "core/traffic/traffic_origin.h"
#include "station/register_map.h"

namespace nivo {
namespace {

constexpr Seconds kStepOneSpacing{0.5};
constexpr Seconds kStepOneFirstBackdate{1.0};
constexpr uint16_t kWordMask = 0xFFFF;

// Call only after raised() was true: error() is read here without a test.
QString errorMessage(const modbus::RequestResult& r) {
    return QString::fromStdString(r.error().message);
}

// Step 2: the value, once. Its error response leaves the link open: the station took the
// apply code and answered, so the link itself is fine.
void writeValue(const WorkerEnv& env, const ManualNormJob& job, CommandResult& result) {
    // A negative value travels as 16-bit two's complement: -5 & 0xFFFF gives 65531.
    const std::array<uint16_t, 1> word{static_cast<uint16_t>(job.value & kWordMask)};
    const modbus::RequestResult write =
        env.link->request(modbus::writeMultipleRegisters(job.targetRegister, word));
    if (write.raised()) {
        env.log->write(QStringLiteral("Norm step 2 error: %1").arg(errorMessage(write)));
        result.setPopup(
            QStringLiteral("Error"),
            QStringLiteral("Apply code sent but value write failed: %1").arg(errorMessage(write)));
        return;
    }
    if (write.errorResponse()) {
        result.setPopup(QStringLiteral("Error"),
                        QStringLiteral("Apply code sent but device returned an error on value "
                                       "write."));
        return;
    }
    // Reached only when the value write was acknowledged; both failure paths return earlier, as
    // the apply code alone sets no value.
    result.markAcknowledged();
    result.setPopup(QStringLiteral("Success"), QStringLiteral("%1 normalisation value set to %2.")
                                                   .arg(cellLabel(job.targetRegister))
                                                   .arg(job.value));
}

}  // namespace

void manualNormWorker(const WorkerEnv& env, const ManualNormJob& job, CommandResult& result,
                      const CancelSignal& cancel) {
    const TrafficOriginScope origin(kOriginManualNorm);
    const auto attempt = [&]() -> AttemptOutcome {
        env.link->openIfClosed();
        const std::array<uint16_t, 1> code{station::kManualNormCode};
        const modbus::RequestResult apply =
            env.link->request(modbus::writeMultipleRegisters(station::kRegCommand, code));
        if (apply.raised()) {
            env.log->write(QStringLiteral("Norm step 1 error: %1").arg(errorMessage(apply)));
            return AttemptOutcome::Retry;
        }
        if (apply.errorResponse()) {
            // Closing makes openIfClosed() open the link afresh on the next attempt.
            env.link->close();
            return AttemptOutcome::Retry;
        }
        // The station now expects the value: it follows at once, whatever the cancel signal says.
        writeValue(env, job, result);
        // Finished even when the value write failed, so neither the apply code nor the value is
        // sent again.
        return AttemptOutcome::Finished;
    };

    // The backdate of 1.0 s exceeds the 0.5 s spacing, so the first attempt is due at once.
    // Spacing counts from start to start: an attempt begun at 0 s that fails at 0.2 s is followed
    // by the next at 0.5 s.
    const RetryTiming retry{job.window, kStepOneSpacing, kStepOneFirstBackdate};
    finishRun(result, runRetryLoop(*env.clock, cancel, retry, attempt));
}

}  // namespace nivo
