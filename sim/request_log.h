#pragma once
// Every request the station received, kept in memory for tests and appended as JSON lines to a
// file for people. Thread-safe.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/log_file.h"
#include "sim/types.h"

namespace nivo::sim {

class RequestLog {
public:
    void append(RequestRecord record);
    [[nodiscard]] std::vector<RequestRecord> records() const;
    void clear();
    // True once at least n requests were appended since the last clear().
    [[nodiscard]] bool waitFor(size_t n, std::chrono::milliseconds timeout) const;
    // Appends to `path` from now on ("-": standard output, "": no file); false when it can't be
    // opened, and then no file is written.
    [[nodiscard]] bool setFile(const std::string& path);

private:
    // Days of polling must not exhaust memory; the file keeps everything.
    static constexpr size_t kMaxKeptRecords = 100000;

    mutable std::mutex mu_;
    mutable std::condition_variable appended_;
    std::deque<RequestRecord> records_;
    size_t appendedSinceClear_ = 0;
    std::shared_ptr<const LogFile> file_;
};

// One JSON object on one line, newline included.
[[nodiscard]] std::string toJsonLine(const RequestRecord& r);

}  // namespace nivo::sim
