/*
 * Performs one blocking read over the shared link and turns its result into counters, lamp colour,
 * log lines and decoded words. read_registers() leaves by one of three exits: raised error, error
 * response or success. The counters change through their setters, which keep each number and its
 * display field in step.
 */
#include "device/register_reads.h"

#include "app/display_fields.h"
#include "app/log_sink.h"
#include "device/device_link.h"
#include "device/register_map.h"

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

DeviceReader::DeviceReader(std::shared_ptr<DeviceLink> link, DisplayFields& sv,
                           std::shared_ptr<LogSink> log, QObject* parent)
    : QObject(parent), link_(std::move(link)), sv_(sv), log_(std::move(log)) {}

ReadOutcome DeviceReader::read_registers(ReadType type) {
    link_->openIfClosed();

    // Tries and successes count measurement reads only, but a failed read of either type counts as
    // a failure: from zero, one failed version read leaves tries 0, failures 1.
    const bool measurement = type == ReadType::UpdateValues;
    std::optional<modbus::RequestResult> result;
    if (measurement) {
        setTries(tries_ + 1);
        result = link_->readHoldingRegisters(station::kMeasBlockStart, station::kMeasBlockCount);
    } else {
        result = link_->readHoldingRegisters(station::kRegFirmwareVersion, 1);
    }

    if (result->raised()) {
        const modbus::Error& e = result->error();
        log_->write(QStringLiteral("Failed - Modbus exception: %1: %2")
                        .arg(QString::fromStdString(e.kind), QString::fromStdString(e.message)));
        setFailures(failures_ + 1);
        setLamp(Lamp::Red);
        // Closed so that the next read's openIfClosed() starts on a new connection; an error
        // response, below, leaves the link open.
        link_->close();
        return {};
    }
    if (result->errorResponse()) {
        setFailures(failures_ + 1);
        setLamp(Lamp::Red);
        return {};
    }
    if (measurement) {
        setSuccess(success_ + 1);
        setLamp(Lamp::Green);
        log_->write(QStringLiteral("Values updated successfully (try #%1)").arg(tries_));
        // The span views words owned by `result`, so a decoder must copy whatever it keeps beyond
        // the call.
        if (decoder_) {
            const auto& words = result->response().registers;
            decoder_(words.empty() ? std::nullopt
                                   : std::optional<std::span<const uint16_t>>(words));
        }
    }
    return {true, result->response()};
}

// The lamp keeps its colour.
void DeviceReader::clearCounters() {
    setTries(0);
    setSuccess(0);
    setFailures(0);
}

void DeviceReader::setLamp(Lamp lamp) {
    if (lamp == lamp_) return;  // a run of good reads leaves the drawn lamp alone
    lamp_ = lamp;
    emit lampChanged(lamp);
}

void DeviceReader::setTries(long long v) {
    tries_ = v;
    sv_.set(field::tries, QString::number(v));
}

void DeviceReader::setFailures(long long v) {
    failures_ = v;
    sv_.set(field::failures, QString::number(v));
}

void DeviceReader::setSuccess(long long v) {
    success_ = v;
    sv_.set(field::success, QString::number(v));
}

}  // namespace nivo
