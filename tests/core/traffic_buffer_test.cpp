// The bounded traffic buffer, without a window.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "core/traffic/traffic_buffer.h"

namespace nivo {
namespace {

// Appends batches of small records to the buffer and reads them back by sequence number. The test
// sets the exchange number, which tells the records apart; the buffer gives out seq on appending,
// and after(n) returns the kept records numbered above n. One test fills it past its capacity, the
// other appends from several threads.
std::vector<TrafficRecord> numbered(int from, int to) {
    std::vector<TrafficRecord> out;
    for (int i = from; i <= to; ++i) {
        TrafficRecord r;
        r.exchange = static_cast<uint64_t>(i);
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<uint64_t> exchanges(const std::vector<TrafficRecordPtr>& rs) {
    std::vector<uint64_t> out;
    for (const auto& r : rs)
        out.push_back(r->exchange);
    return out;
}

TEST(TrafficBufferTest, KeepsTheNewestRecordsInOrderOnceFull) {
    constexpr size_t kCapacity = 5;
    TrafficBuffer buffer(kCapacity);
    buffer.append(numbered(1, 3));
    // These 9 records alone exceed the capacity: of the 12 appended, the last 5 stay.
    buffer.append(numbered(4, 12));
    EXPECT_EQ(buffer.size(), kCapacity);
    const auto all = buffer.after(0);
    EXPECT_EQ(exchanges(all), (std::vector<uint64_t>{8, 9, 10, 11, 12}));
    // Sequence numbers count every record ever appended.
    EXPECT_EQ(all.front()->seq, 8U);
    EXPECT_EQ(all.back()->seq, 12U);
    // After a record still kept: only the newer ones; after one pushed out: all that are kept.
    EXPECT_EQ(exchanges(buffer.after(10)), (std::vector<uint64_t>{11, 12}));
    EXPECT_EQ(exchanges(buffer.after(2)), exchanges(all));
    EXPECT_TRUE(buffer.after(12).empty());
    // Clearing drops the records but not the numbering: the next one gets 13, so a reader that
    // asks for what came after 12 still receives it.
    buffer.clear();
    EXPECT_EQ(buffer.size(), 0U);
    buffer.append(numbered(13, 13));
    EXPECT_EQ(buffer.after(12).size(), 1U);
}

TEST(TrafficBufferTest, WritersOnManyThreadsLoseNothingAndNumberEveryRecordOnce) {
    constexpr int kThreads = 4;
    constexpr int kBatches = 250;
    constexpr int kPerBatch = 4;
    TrafficBuffer buffer;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&buffer] {
            for (int b = 0; b < kBatches; ++b)
                buffer.append(numbered(1, kPerBatch));
        });
    }
    for (auto& w : writers)
        w.join();
    const auto all = buffer.after(0);
    ASSERT_EQ(all.size(), static_cast<size_t>(kThreads * kBatches * kPerBatch));
    // The 4 × 250 × 4 = 4000 records must carry 1 to 4000 in this order, so a lost or doubled
    // number shows.
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i]->seq, i + 1);
}

}  // namespace
}  // namespace nivo
