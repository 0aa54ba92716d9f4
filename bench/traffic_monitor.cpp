// The traffic monitor's costs: the memory a full buffer of 100 000 frames takes, and the GUI
// thread's time to take one batch of 100 new rows into the shown table: the append itself (model
// insertion, filter, scroll to the end) and, separately, with the repaint of the table that
// follows. Measured with the table filling up and then full, where each batch also pushes the
// oldest rows out. For scale, the bare repaint of the window without new rows.
//   bench_traffic_monitor [batches]
#include <malloc.h>

#include <QApplication>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/traffic/traffic_buffer.h"
#include "modbus/frame_codec.h"
#include "monitor/traffic_model.h"
#include "monitor/traffic_monitor_window.h"
#include "station/register_map.h"
#include "ui/popups.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDefaultBatches = 300;
constexpr size_t kBatchRows = 100;
constexpr uint8_t kUnit = 42;
constexpr double kBytesPerMiB = 1024.0 * 1024.0;

// A read of the measurement block and its answer, as a poll makes them: the common pair.
std::vector<nivo::TrafficRecord> pollPair(uint64_t exchange) {
    using namespace nivo;
    const auto req = std::get<modbus::EncodedRequest>(modbus::encodeRequest(
        modbus::readHoldingRegisters(station::kMeasBlockStart, station::kMeasBlockCount)));
    modbus::Bytes replyPdu{modbus::kFnReadHoldingRegisters, station::kMeasBlockCount * 2};
    replyPdu.resize(replyPdu.size() + station::kMeasBlockCount * 2, 0x12);
    std::vector<TrafficRecord> out(2);
    for (TrafficRecord& r : out) {
        r.exchange = exchange;
        r.attempt = 1;
        r.monoNs = Clock::now().time_since_epoch().count();
        r.wallUs = r.monoNs / 1000;
        r.transport = modbus::Transport::Tcp;
        r.unit = kUnit;
        r.function = req.function;
        r.count = req.count;
        r.origin = "read";
        r.peer = "127.0.0.1:1502";
        r.outcome = "answer";
    }
    out[0].kind = TrafficKind::Sent;
    out[0].bytes = modbus::tcpFrame(static_cast<uint16_t>(exchange), kUnit, req.pdu);
    out[1].kind = TrafficKind::Received;
    out[1].bytes = modbus::tcpFrame(static_cast<uint16_t>(exchange), kUnit, replyPdu);
    return out;
}

void fill(nivo::TrafficBuffer& buffer, size_t records, uint64_t& exchange) {
    std::vector<nivo::TrafficRecord> batch;
    while (batch.size() < records) {
        for (auto& r : pollPair(++exchange))
            batch.push_back(std::move(r));
    }
    buffer.append(std::move(batch));
}

class NoPopups final : public nivo::Popups {
public:
    void showPopup(QWidget*, const QString&, const QString&) override {}
    void showWarning(QWidget*, const QString&, const QString&) override {}
};

struct Stats {
    double medianMs;
    double p99Ms;
};

Stats stats(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

struct BatchStats {
    Stats append;   // pullBatch: model, filter, scroll
    Stats painted;  // the same and the repaint that follows
};

BatchStats batchTimes(nivo::TrafficMonitorWindow& w, nivo::TrafficBuffer& buffer, int batches,
                      uint64_t& exchange) {
    std::vector<double> append;
    std::vector<double> painted;
    for (int i = 0; i < batches; ++i) {
        fill(buffer, kBatchRows, exchange);  // the capture's work, on another thread in use
        const auto t0 = Clock::now();
        w.pullBatch();
        append.push_back(msSince(t0));
        QApplication::processEvents();  // layout and paint of the new rows
        painted.push_back(msSince(t0));
    }
    return {stats(std::move(append)), stats(std::move(painted))};
}

void print(const char* what, const BatchStats& s) {
    std::printf(
        "%s: append median %.2f ms p99 %.2f ms (goal p99 <= 2 ms); with repaint median "
        "%.2f ms p99 %.2f ms\n",
        what, s.append.medianMs, s.append.p99Ms, s.painted.medianMs, s.painted.p99Ms);
}

}  // namespace

int main(int argc, char** argv) {
    const int batches = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultBatches;
    uint64_t exchange = 0;

    // Memory: heap in use before and after filling a buffer to its capacity.
    {
        const size_t before = mallinfo2().uordblks;
        nivo::TrafficBuffer full;
        fill(full, nivo::kTrafficCapacity, exchange);
        const size_t after = mallinfo2().uordblks;
        const double mib = static_cast<double>(after - before) / kBytesPerMiB;
        std::printf(
            "full buffer: %zu records (poll reads and answers over TCP), %.1f MiB heap, "
            "%.0f bytes a record\n",
            full.size(), mib, static_cast<double>(after - before) / full.size());
    }

    QApplication app(argc, argv);
    auto buffer = std::make_shared<nivo::TrafficBuffer>();
    NoPopups popups;
    nivo::TrafficMonitorWindow w(buffer, popups);
    w.show();
    QApplication::processEvents();

    std::printf("batches of %zu rows, %d each\n", kBatchRows, batches);
    print("table filling up", batchTimes(w, *buffer, batches, exchange));
    fill(*buffer, nivo::kTrafficCapacity, exchange);
    w.pullBatch();
    QApplication::processEvents();
    print("table full      ", batchTimes(w, *buffer, batches, exchange));

    std::vector<double> repaint;
    for (int i = 0; i < batches; ++i) {
        const auto t0 = Clock::now();
        w.repaint();
        repaint.push_back(msSince(t0));
    }
    const Stats bare = stats(std::move(repaint));
    std::printf("bare repaint of the window: median %.2f ms p99 %.2f ms\n", bare.medianMs,
                bare.p99Ms);
    return 0;
}
