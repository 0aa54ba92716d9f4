/*
 * Formats each request as JSON, keeps recent ones in a bounded queue and passes the line to the
 * current file. One mutex guards the queue, the counter and the file pointer, while formatting,
 * opening and writing happen outside it, so slow output doesn't block readers.
 */
#include "sim/request_log.h"

#include <cstdio>

#include "station/json_string.h"

namespace nivo::sim {

std::string toJsonLine(const RequestRecord& r) {
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", r.timeS);
    std::string words = "[";
    for (size_t i = 0; i < r.words.size(); ++i) {
        if (i > 0) words += ',';
        words += std::to_string(r.words[i]);
    }
    words += ']';
    return std::string("{\"time\":") + time + ",\"transport\":" + jsonString(r.transport) +
           ",\"unit\":" + std::to_string(r.unit) + ",\"function\":" + std::to_string(r.function) +
           ",\"address\":" + std::to_string(r.address) + ",\"count\":" + std::to_string(r.count) +
           ",\"words\":" + words + ",\"outcome\":" + jsonString(r.outcome) + "}\n";
}

void RequestLog::append(RequestRecord record) {
    const std::string line = toJsonLine(record);
    std::shared_ptr<const LogFile> file;
    {
        std::lock_guard lock(mu_);
        records_.push_back(std::move(record));
        if (records_.size() > kMaxKeptRecords) records_.pop_front();
        // Counts records already dropped from the queue too, so waitFor also works for n above
        // kMaxKeptRecords.
        ++appendedSinceClear_;
        // The copied pointer keeps the file alive if setFile replaces it before the write below.
        file = file_;
    }
    appended_.notify_all();
    if (!file) return;
    file->write(line);
}

std::vector<RequestRecord> RequestLog::records() const {
    std::lock_guard lock(mu_);
    return {records_.begin(), records_.end()};
}

void RequestLog::clear() {
    std::lock_guard lock(mu_);
    records_.clear();
    appendedSinceClear_ = 0;
}

bool RequestLog::waitFor(size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    // The predicate is tested first, so a count already reached returns at once.
    return appended_.wait_for(lock, timeout, [&] { return appendedSinceClear_ >= n; });
}

bool RequestLog::setFile(const std::string& path) {
    std::shared_ptr<const LogFile> file;
    bool ok = true;
    if (!path.empty()) {
        file = LogFile::open(path);
        ok = file != nullptr;
    }
    // After a failed open, file is null here, so the previous file is dropped as well.
    std::lock_guard lock(mu_);
    file_ = std::move(file);
    return ok;
}

}  // namespace nivo::sim
