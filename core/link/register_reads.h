#pragma once
// Reads over the device link with their bookkeeping: the tries, failures and successes counters,
// the status lamp and the log lines. Whoever shows them listens: the counters, the lamp and the
// words of each measurement read are reported as they change.
// Thread: one thread at a time: the window's GUI thread (each read blocks it for the request, by
// design), or the nivo-cli thread that reads its station.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/link/measurement_read.h"
#include "core/traffic/traffic_origin.h"
#include "modbus/result.h"

namespace nivo {

class DeviceLink;
class Log;

enum class ReadType {
    UpdateValues,  // "update values": the measurement block
    GetFwVersion,  // "get fw version": the firmware version register
};

struct ReadOutcome {
    bool ok = false;
    std::optional<modbus::Response> response;  // set when ok
    // Why a read failed, for callers that tell "no answer" from "the station said no": the
    // raised error of a request that got no believable answer, or the station's exception code.
    std::optional<modbus::Error> raised;
    std::optional<modbus::ExceptionCode> exceptionCode;
};

// The firmware read's outcome in words, wherever it is shown.
inline const QString kOldFirmwareText = QStringLiteral("Old FW version (<v37) or TIMEOUT");
[[nodiscard]] QString firmwareVersionText(int version);  // "Current firmware version: {}"

enum class Lamp { Gray, Red, Green };
[[nodiscard]] QString lampColorName(Lamp lamp);  // "gray", "red", "green"

struct Counters {
    long long tries = 0;
    long long failures = 0;
    long long success = 0;
};

class DeviceReader {
public:
    // Shows the words of every successful measurement read (the values panel decodes and shows
    // them); nullopt when the answer carried no words.
    using ValuesDisplay = std::function<void(std::optional<std::span<const uint16_t>>)>;
    using CountersListener = std::function<void(const Counters&)>;
    using LampListener = std::function<void(Lamp)>;
    using MeasurementListener = std::function<void(const MeasurementRead&)>;

    DeviceReader(std::shared_ptr<DeviceLink> link, std::shared_ptr<Log> log);

    // `origin` tags the read's frames in the traffic capture: the window's reads are "read", a
    // commissioning check run's are "report".
    ReadOutcome readRegisters(ReadType type, const char* origin = kOriginRead);

    void setValuesDisplay(ValuesDisplay display) { valuesDisplay_ = std::move(display); }
    // Told of every change of a counter.
    void setCountersListener(CountersListener listener) { countersListener_ = std::move(listener); }
    // Told when the lamp changes colour; a run of good reads tells it nothing.
    void setLampListener(LampListener listener) { lampListener_ = std::move(listener); }
    // Told of every measurement read's outcome, a success before the values display shows its
    // words.
    void setMeasurementListener(MeasurementListener listener) {
        measurementListener_ = std::move(listener);
    }

    [[nodiscard]] long long tries() const { return counters_.tries; }
    [[nodiscard]] long long failures() const { return counters_.failures; }
    [[nodiscard]] long long success() const { return counters_.success; }
    [[nodiscard]] const Counters& counters() const { return counters_; }
    // "Clear": all three back to 0.
    void clearCounters();

    [[nodiscard]] Lamp lamp() const { return lamp_; }
    void setLamp(Lamp lamp);

private:
    void setCounters(const Counters& counters);
    void tellMeasurement(bool ok, const std::vector<uint16_t>& words);

    std::shared_ptr<DeviceLink> link_;
    std::shared_ptr<Log> log_;
    ValuesDisplay valuesDisplay_;
    CountersListener countersListener_;
    LampListener lampListener_;
    MeasurementListener measurementListener_;
    Counters counters_;
    Lamp lamp_ = Lamp::Gray;
};

}  // namespace nivo
