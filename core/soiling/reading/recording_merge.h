#pragma once
// Many recordings read as one, in any order given: their rows come in time order across the
// files. Each file is opened once to check its header and read its first row, then rests; a
// file is read when the rows reach its first row's time, so files that follow one another (a
// month of daily files) are read one at a time and files that overlap are read side by side.
// Thread: one at a time (the reading thread).
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/soiling/reading/read_error.h"
#include "core/soiling/reading/read_tally.h"
#include "core/soiling/reading/recording_file.h"

namespace nivo::soiling {

class RecordingMerge {
public:
    // Opens every file; the first that cannot be read or is not a recording ends it. `cancel`
    // (may be null) is looked at between files.
    [[nodiscard]] static std::variant<std::unique_ptr<RecordingMerge>, ReadError> open(
        const std::vector<QString>& paths, ReadTally& tally, const std::atomic<bool>* cancel);

    // The next row: the earliest head among the files being read. false at the end or on a read
    // error (then error() says which).
    [[nodiscard]] bool next(RecordingRow& row, ReadTally& tally);
    [[nodiscard]] const std::optional<ReadError>& error() const { return error_; }

    // Bytes read so far and the files' sizes when opened, for progress.
    [[nodiscard]] int64_t consumedBytes() const;
    [[nodiscard]] int64_t totalBytes() const { return totalBytes_; }
    // The files' names as given, by their index in the rows.
    [[nodiscard]] const std::vector<std::string>& names() const { return names_; }

private:
    RecordingMerge() = default;
    [[nodiscard]] bool earlier(std::size_t a, std::size_t b) const;
    void pushActive(std::size_t index);
    std::size_t popActive();

    std::vector<std::unique_ptr<RecordingFile>> files_;  // null once read to the end
    std::vector<std::string> names_;
    std::vector<int64_t> doneBytes_;    // a file's bytes, once it is read to the end
    std::vector<std::size_t> waiting_;  // not yet read, latest first head first
    std::vector<std::size_t> active_;   // a heap: the earliest head on top
    std::optional<ReadError> error_;
    int64_t totalBytes_ = 0;
};

}  // namespace nivo::soiling
