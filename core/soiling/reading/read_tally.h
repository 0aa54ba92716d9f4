#pragma once
// What reading the recordings met besides rows: lines counted by why they were skipped, and
// messages naming the file and line. Messages are kept up to a number per kind; the others of
// that kind are counted, so a file with a million bad lines says so in a few lines.
// Thread: one at a time (the reading thread).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/soiling/reading/skip_reasons.h"

namespace nivo::soiling {

// Messages that skip nothing (a skipped line's message comes with skip()).
enum class NoteKind : uint8_t {
    ClockStep,     // a row earlier than the one before it in its file
    OffsetChange,  // the UTC offset the rows are written with changed inside a file
};
inline constexpr std::size_t kNoteKindCount = 2;

struct RowCounts {
    int64_t read = 0;  // data lines, the header not counted
    std::array<int64_t, kSkipReasonCount> skipped{};

    [[nodiscard]] int64_t skippedTotal() const;
    // Rows that went into the daily analysis.
    [[nodiscard]] int64_t kept() const { return read - skippedTotal(); }
};

class ReadTally {
public:
    explicit ReadTally(int notesPerKind) : notesPerKind_(notesPerKind) {}

    void countLine() { ++counts_.read; }
    // A skipped line, and its message "FILE:LINE: text".
    void skip(SkipReason reason, const std::string& file, int64_t line);
    // A message that skips nothing.
    void note(NoteKind kind, const std::string& file, int64_t line, const std::string& text);

    [[nodiscard]] const RowCounts& counts() const { return counts_; }
    // The messages kept, in the order they came, then a line for each kind with more.
    [[nodiscard]] std::vector<std::string> notes() const;

private:
    static constexpr std::size_t kKinds = kSkipReasonCount + kNoteKindCount;
    void add(std::size_t kind, std::string message);

    int notesPerKind_;
    RowCounts counts_;
    std::vector<std::string> kept_;
    std::array<int64_t, kKinds> given_{};  // messages of each kind, kept or not
};

}  // namespace nivo::soiling
