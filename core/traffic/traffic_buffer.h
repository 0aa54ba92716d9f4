#pragma once
// The newest frames of the session, bounded: once full, each new record pushes out the oldest.
// Capture writes into it from start-up whether anyone looks or not, so a monitor opened after a
// fault shows what led to it.
// Thread: any; every member is thread-safe. Records are shared read-only once appended.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/traffic/traffic_record.h"

namespace nivo {

inline constexpr size_t kTrafficCapacity = 100000;

using TrafficRecordPtr = std::shared_ptr<const TrafficRecord>;

class TrafficBuffer {
public:
    explicit TrafficBuffer(size_t capacity = kTrafficCapacity);

    // Numbers the records in order and keeps them (moved out of `records`).
    void append(std::span<TrafficRecord> records);
    void append(std::vector<TrafficRecord> records) { append(std::span<TrafficRecord>(records)); }
    // The records newer than `seq` still kept, oldest first (0: all of them).
    [[nodiscard]] std::vector<TrafficRecordPtr> after(uint64_t seq) const;
    void clear();
    [[nodiscard]] size_t size() const;
    // The number of the newest record appended so far (0 before the first), kept or not: records
    // after() it are the ones appended from now on.
    [[nodiscard]] uint64_t lastSeq() const;
    [[nodiscard]] size_t capacity() const { return capacity_; }

private:
    const size_t capacity_;
    mutable std::mutex mutex_;  // guards records_ and lastSeq_
    std::deque<TrafficRecordPtr> records_;
    uint64_t lastSeq_ = 0;
};

}  // namespace nivo
