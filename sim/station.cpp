/*
 * Forwards each call to the part that does the work: the TCP and RTU servers carry the
 * connections, and the shared core holds registers, faults and the request log. Both servers get a
 * reference to the same core, so requests from either line act on the same registers.
 */
#include "sim/station.h"

#include "sim/station_core.h"
#include "sim/wire/rtu_server.h"
#include "sim/wire/tcp_server.h"

namespace nivo::sim {

// core_ is declared before the servers, so it exists when they are given *core_; reordering the
// members would break this.
Station::Station(StationConfig cfg)
    : core_(std::make_unique<StationCore>(cfg)),
      tcp_(std::make_unique<TcpServer>(*core_)),
      rtu_(std::make_unique<RtuServer>(*core_)) {}

Station::~Station() {
    // The servers' threads use the core: stop them before it goes.
    tcp_.reset();
    rtu_.reset();
}

uint16_t Station::listenTcp(const std::string& host, uint16_t port) {
    return tcp_->listen(host, port);
}
void Station::stopTcp() {
    tcp_->stop();
}

std::string Station::openPty(std::optional<int> baud) {
    // Refused before the cast, which would turn -1 into 4294967295. The RTU server isn't called,
    // so a line already open stays as it was.
    if (baud && *baud <= 0) return {};
    return rtu_->openPty(baud ? std::optional(static_cast<unsigned>(*baud)) : std::nullopt);
}
bool Station::openRtu(const std::string& path, LineSettings line, std::string* why) {
    const std::optional<modbus::Error> failed = rtu_->openDevice(path, line);
    // why is written only on failure and may be null.
    if (failed && why != nullptr) *why = failed->message;
    return !failed;
}
void Station::stopRtu() {
    rtu_->stop();
}

void Station::injectFault(Fault f, int times) {
    core_->injectFault(f, times);
}
void Station::clearFaults() {
    core_->clearFaults();
}
void Station::setFaultRate(double probability, uint32_t seed) {
    core_->setFaultRate(probability, seed);
}
void Station::setSilentFor(std::chrono::milliseconds d) {
    core_->setSilentFor(d);
}
void Station::setReplyDelay(std::chrono::milliseconds d) {
    core_->setReplyDelay(d);
}
void Station::setLateDelay(std::chrono::milliseconds d) {
    core_->setLateDelay(d);
}
void Station::answerLate(std::chrono::milliseconds by, int every) {
    core_->answerLate(by, every);
}
void Station::setExceptionFor(uint16_t reg, std::optional<modbus::ExceptionCode> code) {
    core_->setExceptionFor(reg, code);
}

uint16_t Station::reg(uint16_t address) const {
    return core_->reg(address);
}
void Station::setReg(uint16_t address, uint16_t value) {
    core_->setReg(address, value);
}
StationConfig Station::config() const {
    return core_->config();
}
void Station::setConfig(const StationConfig& cfg) {
    core_->setConfig(cfg);
}

// The log has its own lock, so this and the calls below, waiting included, don't hold the core's
// mutex.
std::vector<RequestRecord> Station::requests() const {
    return core_->log().records();
}
void Station::clearRequests() {
    core_->log().clear();
}
bool Station::waitForRequests(size_t n, std::chrono::milliseconds timeout) const {
    return core_->log().waitFor(n, timeout);
}
bool Station::setLogFile(const std::string& path) {
    return core_->log().setFile(path);
}

}  // namespace nivo::sim
