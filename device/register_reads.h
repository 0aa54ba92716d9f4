#pragma once
// Reads over the device link with their bookkeeping: the tries, failures and successes counters,
// the status lamp and the log lines. The values panel registers itself as the decoder of the
// measurement block.
// Thread: GUI thread only (each read blocks it for the request, by design).
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "device/modbus/result.h"

namespace nivo {

class DeviceLink;
class DisplayFields;
class LogSink;

enum class ReadType {
    UpdateValues,  // "update values": registers 0..10
    GetFwVersion,  // "get fw version": register 51
};

struct ReadOutcome {
    bool ok = false;
    std::optional<modbus::Response> response;  // set when ok
};

enum class Lamp { Gray, Red, Green };
[[nodiscard]] QString lampColorName(Lamp lamp);  // "gray", "red", "green"

class DeviceReader : public QObject {
    Q_OBJECT
public:
    // Called with the words of every successful measurement read; nullopt when the answer
    // carried no words.
    using Decoder = std::function<void(std::optional<std::span<const uint16_t>>)>;

    DeviceReader(std::shared_ptr<DeviceLink> link, DisplayFields& sv,
                 std::shared_ptr<LogSink> log, QObject* parent = nullptr);

    ReadOutcome read_registers(ReadType type);

    void setDecoder(Decoder decoder) { decoder_ = std::move(decoder); }

    [[nodiscard]] long long tries() const { return tries_; }
    [[nodiscard]] long long failures() const { return failures_; }
    [[nodiscard]] long long success() const { return success_; }
    // "Clear": all three back to 0.
    void clearCounters();

    [[nodiscard]] Lamp lamp() const { return lamp_; }
    void setLamp(Lamp lamp);

signals:
    void lampChanged(nivo::Lamp lamp);

private:
    void setTries(long long v);
    void setFailures(long long v);
    void setSuccess(long long v);

    std::shared_ptr<DeviceLink> link_;
    DisplayFields& sv_;
    std::shared_ptr<LogSink> log_;
    Decoder decoder_;
    long long tries_ = 0;
    long long failures_ = 0;
    long long success_ = 0;
    Lamp lamp_ = Lamp::Gray;
};

}  // namespace nivo
