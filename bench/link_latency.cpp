// Time of one 11-register read over TCP loopback: through the device link, and through a minimal
// raw-socket client sending the same request. Both against the same in-process simulator. The
// device link is measured twice in the same run, without and with the program's traffic capture
// installed on its client, in alternating rounds so that drift of the machine hits both alike.
//   bench_link_latency [reads]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "core/link/device_link.h"
#include "core/traffic/traffic_buffer.h"
#include "core/traffic/traffic_capture.h"
#include "modbus/client.h"
#include "modbus/frame_codec.h"
#include "sim/station.h"
#include "station/register_map.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDefaultReads = 2000;
constexpr int kWarmup = 50;
constexpr int kRounds = 5;  // alternating rounds of the plain and the observed link

struct Stats {
    double medianUs;
    double p99Us;
};

void sample(int reads, const std::function<bool()>& read, std::vector<double>& us) {
    for (int i = 0; i < reads; ++i) {
        const auto t0 = Clock::now();
        if (!read()) {
            std::fprintf(stderr, "read %d failed\n", i);
            std::exit(1);
        }
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
}

Stats stats(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

Stats measure(int reads, const std::function<bool()>& read) {
    for (int i = 0; i < kWarmup; ++i)
        read();
    std::vector<double> us;
    us.reserve(reads);
    sample(reads, read, us);
    return stats(std::move(us));
}

// The least a client can do: one send, one blocking receive of the known reply length.
class RawClient {
public:
    explicit RawClient(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::exit(1);
    }
    ~RawClient() { ::close(fd_); }

    bool read() {
        const auto req = std::get<nivo::modbus::EncodedRequest>(
            nivo::modbus::encodeRequest(nivo::modbus::readHoldingRegisters(
                nivo::station::kMeasBlockStart, nivo::station::kMeasBlockCount)));
        const auto frame = nivo::modbus::tcpFrame(++tid_, 42, req.pdu);
        if (::send(fd_, frame.data(), frame.size(), 0) != static_cast<ssize_t>(frame.size())) {
            return false;
        }
        constexpr size_t kReplySize = nivo::modbus::kMbapSize + 2 + 2 * 11;
        uint8_t buf[kReplySize];
        size_t got = 0;
        while (got < kReplySize) {
            const ssize_t n = ::recv(fd_, buf + got, kReplySize - got, 0);
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }

private:
    int fd_ = -1;
    uint16_t tid_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const int reads = argc > 1 ? std::atoi(argv[1]) : kDefaultReads;
    nivo::sim::Station station;
    const uint16_t port = station.listenTcp();
    if (port == 0) return 1;

    nivo::modbus::TcpSettings s;
    s.host = "127.0.0.1";
    s.port = port;
    s.keepOpenAfterFailure = true;
    s.retries = 3;
    std::shared_ptr<nivo::modbus::ModbusClient> client = nivo::modbus::makeTcpClient(s);
    if (!client->open()) return 1;
    nivo::DeviceLink link;
    link.replace(client, "42");

    RawClient raw(port);
    const auto readViaLink = [&] {
        return link
            .request(nivo::modbus::readHoldingRegisters(nivo::station::kMeasBlockStart,
                                                        nivo::station::kMeasBlockCount))
            .answered();
    };
    // The capture the program installs, with its buffer: records are built and kept as in use.
    auto buffer = std::make_shared<nivo::TrafficBuffer>();
    auto capture = std::make_shared<nivo::TrafficCapture>(buffer);
    client->setTrafficObserver(nullptr);
    const Stats viaLink = measure(reads, readViaLink);
    const Stats viaRaw = measure(reads, [&] { return raw.read(); });

    std::vector<double> plainUs;
    std::vector<double> observedUs;
    const int perRound = std::max(1, reads / kRounds);
    for (int round = 0; round < kRounds; ++round) {
        client->setTrafficObserver(nullptr);
        sample(perRound, readViaLink, plainUs);
        client->setTrafficObserver(capture);
        sample(perRound, readViaLink, observedUs);
    }
    const Stats plain = stats(std::move(plainUs));
    const Stats observed = stats(std::move(observedUs));

    std::printf("reads: %d each\n", reads);
    std::printf("device link: median %.1f us  p99 %.1f us\n", viaLink.medianUs, viaLink.p99Us);
    std::printf("raw socket:  median %.1f us  p99 %.1f us\n", viaRaw.medianUs, viaRaw.p99Us);
    std::printf("ratio link/raw at the median: %.2f (goal <= 1.2)\n",
                viaLink.medianUs / viaRaw.medianUs);
    std::printf("device link, no observer:      median %.1f us  p99 %.1f us\n", plain.medianUs,
                plain.p99Us);
    std::printf("device link, traffic captured: median %.1f us  p99 %.1f us  (%zu records)\n",
                observed.medianUs, observed.p99Us, buffer->size());
    std::printf("ratio captured/no observer at the median: %.3f (goal <= 1.1)\n",
                observed.medianUs / plain.medianUs);
    return 0;
}
