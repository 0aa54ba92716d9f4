#pragma once
// Appends measurement reads to a CSV file, one whole row per write and nothing held back in a
// buffer of ours, so a crash or a kill of the program loses at most the row being written and
// the file stays valid CSV. A failure to open or to write comes back as a value; a write to a
// pipe whose reader is gone comes back as one too instead of ending the program by SIGPIPE.
// Thread: one thread at a time (the GUI thread in the program).
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/readings/reading_csv.h"

namespace nivo {

enum class RecorderFault { Open, Write };

// "OpenError", "WriteError": the fault as the log line names it.
[[nodiscard]] constexpr std::string_view faultName(RecorderFault fault) {
    return fault == RecorderFault::Open ? "OpenError" : "WriteError";
}

struct RecorderError {
    RecorderFault kind = RecorderFault::Write;
    std::string message;  // the system's reason, e.g. "No space left on device"
};

// What to do with a file that exists already: a recording never overwrites one unless the user
// confirmed it (the save dialog asks).
enum class ExistingFile { Refuse, Replace };

class ReadingRecorder {
public:
    // Opens `path` and writes the header row; on failure nothing is left open.
    [[nodiscard]] static std::variant<std::unique_ptr<ReadingRecorder>, RecorderError> open(
        const std::string& path, ExistingFile existing);
    ~ReadingRecorder();
    ReadingRecorder(const ReadingRecorder&) = delete;
    ReadingRecorder& operator=(const ReadingRecorder&) = delete;

    // Writes one row and hands it to the system before returning. After an error the recorder
    // writes nothing more: the caller stops recording.
    [[nodiscard]] std::optional<RecorderError> append(const ReadingRecord& record);

    // Data rows written whole so far (the header not counted).
    [[nodiscard]] long long rows() const { return rows_; }
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    ReadingRecorder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    [[nodiscard]] std::optional<RecorderError> writeWhole(const std::string& text);

    int fd_;  // closed by the destructor
    std::string path_;
    off_t goodBytes_ = 0;  // bytes of whole rows (and the header) written
    long long rows_ = 0;
    bool failed_ = false;
};

}  // namespace nivo
