#pragma once
// Appends measurement reads to a CSV file, one whole row per write and nothing held back in a
// buffer of ours, so a crash or a kill of the program loses at most the row being written and
// the file stays valid CSV. A failure to open, to write or to close comes back as a value; a
// write to a pipe whose reader is gone comes back as one too instead of ending the program by
// SIGPIPE. Nothing here ever blocks its thread on the file's reader: a FIFO nobody reads is
// refused at open, and a FIFO whose reader stalls until it is full is a write error, as a full
// disk is.
// On Windows a spreadsheet that has the file open refuses everyone else's writes: the recorder
// opens the file for each row, and a row the file's holder refuses waits in memory, with the
// rows after it, until an append or a close finds the file free again; no row is lost and the
// recording goes on (waitReason() says why rows wait). On POSIX nothing ever waits.
// The system's side is reading_recorder_posix.cpp or reading_recorder_win32.cpp.
// Thread: one thread at a time (the GUI thread in the program).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/readings/reading_csv.h"

namespace nivo {

enum class RecorderFault { Open, Write, Close };

// "OpenError", "WriteError", "CloseError": the fault as the log line names it.
[[nodiscard]] constexpr std::string_view faultName(RecorderFault fault) {
    switch (fault) {
        case RecorderFault::Open:
            return "OpenError";
        case RecorderFault::Write:
            return "WriteError";
        case RecorderFault::Close:
            return "CloseError";
    }
    return "Error";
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

    // Writes one row and hands it to the system before returning (or, on Windows, keeps it
    // waiting behind a holder of the file). After an error the recorder writes nothing more: the
    // caller stops recording.
    [[nodiscard]] std::optional<RecorderError> append(const ReadingRecord& record);

    // Closes the file. A failed close can mean rows the system took were never stored (a
    // network file system reports its write errors here), so it is reported, never taken for a
    // clean end. Afterwards the recorder writes nothing more; the destructor closes a file that
    // was not closed this way. With rows still waiting it first tries them once more; should
    // they still wait, nothing is closed and the reason comes back (rowsWaiting() tells).
    [[nodiscard]] std::optional<RecorderError> close();

    // Data rows written whole so far (the header not counted).
    [[nodiscard]] long long rows() const { return rows_; }
    // Rows taken but not in the file yet, and why; 0 and "" when none waits.
    [[nodiscard]] long long rowsWaiting() const { return waitingRows_; }
    [[nodiscard]] const std::string& waitReason() const { return waitReason_; }
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    struct SystemFile;  // the open file, or what reopens it, of the platform
    ReadingRecorder(std::unique_ptr<SystemFile> file, std::string path);
    [[nodiscard]] std::optional<RecorderError> writeWhole(const std::string& text);

    std::unique_ptr<SystemFile> file_;  // null once closed
    std::string path_;
    long long rows_ = 0;
    bool failed_ = false;
    std::string waiting_;  // whole rows the file's holder refused so far, in order
    long long waitingRows_ = 0;
    std::string waitReason_;
};

}  // namespace nivo
