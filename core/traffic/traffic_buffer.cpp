/*
 * Keeps shared pointers to records in a bounded deque and numbers them under the lock. Readers
 * receive copies of the pointers, so a record dropped or cleared meanwhile stays alive for them.
 */
#include "core/traffic/traffic_buffer.h"

#include <algorithm>

namespace nivo {

TrafficBuffer::TrafficBuffer(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

void TrafficBuffer::append(std::span<TrafficRecord> records) {
    std::vector<TrafficRecordPtr> dropped;  // released after the lock
    std::lock_guard lock(mutex_);
    for (TrafficRecord& r : records) {
        // Numbers start at 1, which leaves 0 free to mean "from the beginning" in after().
        r.seq = ++lastSeq_;
        records_.push_back(std::make_shared<const TrafficRecord>(std::move(r)));
        if (records_.size() > capacity_) {
            dropped.push_back(std::move(records_.front()));
            records_.pop_front();
        }
    }
}

std::vector<TrafficRecordPtr> TrafficBuffer::after(uint64_t seq) const {
    std::lock_guard lock(mutex_);
    if (records_.empty()) return {};
    // Sequence numbers are consecutive, so the first newer record is found by arithmetic.
    const uint64_t first = records_.front()->seq;
    // With 101 as the oldest number, asking after 103 skips three records and starts at 104.
    const size_t skip = seq < first ? 0 : static_cast<size_t>(seq - first + 1);
    if (skip >= records_.size()) return {};
    return {records_.begin() + static_cast<std::ptrdiff_t>(skip), records_.end()};
}

void TrafficBuffer::clear() {
    // Declared before the lock, so the records are released after it. lastSeq_ carries on, keeping
    // readers' positions valid.
    std::deque<TrafficRecordPtr> old;
    std::lock_guard lock(mutex_);
    old.swap(records_);
}

uint64_t TrafficBuffer::lastSeq() const {
    std::lock_guard lock(mutex_);
    return lastSeq_;
}

size_t TrafficBuffer::size() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

}  // namespace nivo
