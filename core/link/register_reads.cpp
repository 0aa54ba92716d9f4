/*
 * Runs one register read per call and turns its result into counters, a lamp colour, log lines and
 * callbacks. readRegisters tags the traffic, opens the link if needed, sends the request and
 * leaves by one of three exits: raised error, error response or normal answer. Counters and lamp
 * change through setCounters and setLamp, which call their listeners directly, so listeners run in
 * the middle of a read, on the reading thread.
 */
#include "core/link/register_reads.h"

#include "core/link/device_link.h"
#include "core/log.h"
#include "station/register_map.h"

namespace nivo {

QString lampColorName(Lamp lamp) {
    switch (lamp) {
        case Lamp::Red:
            return QStringLiteral("red");
        case Lamp::Green:
            return QStringLiteral("green");
        case Lamp::Gray:
            break;
    }
    return QStringLiteral("gray");
}

DeviceReader::DeviceReader(std::shared_ptr<DeviceLink> link, std::shared_ptr<Log> log)
    : link_(std::move(link)), log_(std::move(log)) {}

ReadOutcome DeviceReader::readRegisters(ReadType type, const char* origin) {
    const TrafficOriginScope scope(origin);
    link_->openIfClosed();

    const bool measurement = type == ReadType::UpdateValues;
    std::optional<modbus::RequestResult> result;
    if (measurement) {
        // Counted before the request goes out, so the outcome is logged and reported under this
        // read's own number.
        setCounters({counters_.tries + 1, counters_.failures, counters_.success});
        result = link_->request(
            modbus::readHoldingRegisters(station::kMeasBlockStart, station::kMeasBlockCount));
    } else {
        result = link_->request(modbus::readHoldingRegisters(station::kRegFirmwareVersion, 1));
    }

    if (result->raised()) {
        const modbus::Error& e = result->error();
        log_->write(QStringLiteral("Failed - Modbus exception: %1: %2")
                        .arg(QString::fromUtf8(modbus::kindName(e.kind)),
                             QString::fromStdString(e.message)));
        // A failed firmware read lands here too without having added a try: from zero it leaves
        // tries 0 and failures 1.
        setCounters({counters_.tries, counters_.failures + 1, counters_.success});
        setLamp(Lamp::Red);
        // Closing makes the next read's openIfClosed() start on a fresh connection.
        link_->close();
        if (measurement) tellMeasurement(false, {});
        return {false, std::nullopt, e, std::nullopt};
    }
    // The station did answer, so the link stays open, unlike after a raised error.
    if (result->errorResponse()) {
        setCounters({counters_.tries, counters_.failures + 1, counters_.success});
        setLamp(Lamp::Red);
        if (measurement) tellMeasurement(false, {});
        return {false, std::nullopt, std::nullopt, result->response().exceptionCode};
    }
    // A good firmware read skips this block and leaves counters and lamp as they were.
    if (measurement) {
        setCounters({counters_.tries, counters_.failures, counters_.success + 1});
        setLamp(Lamp::Green);
        log_->write(QStringLiteral("Values updated successfully (try #%1)").arg(counters_.tries));
        tellMeasurement(true, result->response().registers);
        if (valuesDisplay_) {
            const auto& words = result->response().registers;
            // The span points into `result`, so a display must copy words it wants to keep after
            // the callback.
            valuesDisplay_(words.empty() ? std::nullopt
                                         : std::optional<std::span<const uint16_t>>(words));
        }
    }
    return {true, result->response(), std::nullopt, std::nullopt};
}

void DeviceReader::tellMeasurement(bool ok, const std::vector<uint16_t>& words) {
    if (measurementListener_) measurementListener_({ok, counters_.tries, words});
}

QString firmwareVersionText(int version) {
    return QStringLiteral("Current firmware version: %1").arg(version);
}

void DeviceReader::clearCounters() {
    setCounters({});
}

void DeviceReader::setLamp(Lamp lamp) {
    if (lamp == lamp_) return;  // a run of good reads leaves the drawn lamp alone
    lamp_ = lamp;
    if (lampListener_) lampListener_(lamp);
}

void DeviceReader::setCounters(const Counters& counters) {
    // Stored before telling, so a listener that calls counters() sees the new values.
    counters_ = counters;
    if (countersListener_) countersListener_(counters_);
}

}  // namespace nivo
