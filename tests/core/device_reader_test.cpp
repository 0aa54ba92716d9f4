// The read operation of the station core on its own, with no window: what it tells its
// listeners (counters, lamp, the words of a measurement read) and its log lines, against the
// simulated station over TCP.
#include <gtest/gtest.h>

#include <QStringList>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "core/link/device_link.h"
#include "core/link/register_reads.h"
#include "core/log.h"
#include "sim/station.h"
#include "station/register_map.h"

namespace nivo {
namespace {

using namespace std::chrono_literals;

// Wide enough for a loaded machine (0.3 s was once too short under Wine with a dozen tests at
// once); an answer costs nothing of it, and only the silent station's read waits it out.
constexpr modbus::Seconds kReplyLimit{2.0};

class RecordingLog final : public Log {
public:
    void write(const QString& line) override {
        std::lock_guard lock(mutex_);
        lines_.push_back(line);
    }
    [[nodiscard]] QStringList lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    QStringList lines_;
};

class DeviceReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const uint16_t port = station_.listenTcp();
        ASSERT_NE(port, 0);
        modbus::TcpSettings s;
        s.host = "127.0.0.1";
        s.port = port;
        s.timeout = kReplyLimit;
        s.keepOpenAfterFailure = true;
        link_->replace(modbus::makeTcpClient(s), "42");
        reader_.setCountersListener([this](const Counters& c) { counters_.push_back(c); });
        reader_.setLampListener([this](Lamp l) { lamps_.push_back(l); });
        reader_.setValuesDisplay([this](std::optional<std::span<const uint16_t>> words) {
            words_.emplace_back(words ? std::vector<uint16_t>(words->begin(), words->end())
                                      : std::vector<uint16_t>{});
        });
    }

    sim::Station station_;
    std::shared_ptr<DeviceLink> link_ = std::make_shared<DeviceLink>();
    std::shared_ptr<RecordingLog> log_ = std::make_shared<RecordingLog>();
    DeviceReader reader_{link_, log_};
    std::vector<Counters> counters_;
    std::vector<Lamp> lamps_;
    std::vector<std::vector<uint16_t>> words_;
};

std::vector<long long> asTriples(const std::vector<Counters>& seen) {
    std::vector<long long> out;
    for (const Counters& c : seen) {
        out.insert(out.end(), {c.tries, c.failures, c.success});
    }
    return out;
}

TEST_F(DeviceReaderTest, ListenersHearEachChangeAndTheLampOnlyWhenItsColourChanges) {
    station_.setReg(0, 812);
    ASSERT_TRUE(reader_.readRegisters(ReadType::UpdateValues).ok);
    ASSERT_TRUE(reader_.readRegisters(ReadType::UpdateValues).ok);
    // A try is counted before the request, a success after it.
    EXPECT_EQ(asTriples(counters_), (std::vector<long long>{1, 0, 0, 1, 0, 1, 2, 0, 1, 2, 0, 2}));
    EXPECT_EQ(lamps_, std::vector<Lamp>{Lamp::Green});
    ASSERT_EQ(words_.size(), 2u);
    EXPECT_EQ(words_[0].size(), station::kMeasBlockCount);
    EXPECT_EQ(words_[0][0], 812);
    EXPECT_EQ(log_->lines(), (QStringList{"Values updated successfully (try #1)",
                                          "Values updated successfully (try #2)"}));

    station_.setSilentFor(10s);
    EXPECT_FALSE(reader_.readRegisters(ReadType::UpdateValues).ok);
    EXPECT_EQ(lamps_, (std::vector<Lamp>{Lamp::Green, Lamp::Red}));
    EXPECT_EQ(reader_.counters().failures, 1);
    EXPECT_EQ(words_.size(), 2u) << "a failed read hands no words on";
    EXPECT_TRUE(log_->lines().last().startsWith("Failed - Modbus exception: TimeoutError: "))
        << log_->lines().last().toStdString();

    reader_.clearCounters();
    EXPECT_EQ(asTriples({counters_.back()}), (std::vector<long long>{0, 0, 0}));
}

TEST_F(DeviceReaderTest, AFirmwareReadCountsNothingAndHandsNoWordsOn) {
    ASSERT_TRUE(reader_.readRegisters(ReadType::GetFwVersion).ok);
    EXPECT_TRUE(counters_.empty());
    EXPECT_TRUE(words_.empty());
    EXPECT_TRUE(log_->lines().isEmpty());
}

}  // namespace
}  // namespace nivo
