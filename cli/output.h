#pragma once
// Where nivo-cli writes: data to standard output, messages to standard error. Every piece is
// written whole and flushed at once, so a script reading a pipe sees each reading when it
// happens and lines of concurrent stations never interleave. Every write and flush is checked:
// once one fails (a full disk, a closed file) the output is lost, and the program stops its
// work and ends with its own status rather than read on with nowhere to write.
// Thread: any.
#include <QString>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/log.h"

namespace nivo::cli {

// The first write that failed: which stream, and the system's reason.
struct LostOutput {
    std::string stream;  // "standard output", "standard error"
    int error = 0;       // errno
};

inline constexpr std::string_view kMessagePrefix = "nivo-cli: ";

class Output {
public:
    Output(std::FILE* data, std::FILE* messages);

    // False when this write failed, or an earlier one on the same stream did.
    bool data(const std::string& text);
    // The text after "nivo-cli: ", each of its lines so.
    bool message(const std::string& text);

    // A long command's progress ("read 3 of 10"), after "nivo-cli: ", on one line of standard
    // error that each call rewrites in place; only when standard error is a terminal, where a
    // person watches it: a file or a pipe gets nothing. A message or data clears it first.
    void progress(const std::string& text);
    // Clears the progress line, if one is shown.
    void endProgress();

    [[nodiscard]] bool lost() const;
    [[nodiscard]] std::optional<LostOutput> lostOutput() const;
    // "cannot write to standard output: No space left on device"
    [[nodiscard]] static std::string lostText(const LostOutput& lost);

private:
    // With mutex_ held.
    bool write(std::FILE* to, bool& streamLost, const char* stream, const std::string& text);
    // With mutex_ held: what clears a shown progress line ("" when none is shown).
    std::string takeProgressLine();
    void clearProgress();  // with mutex_ held

    mutable std::mutex mutex_;  // one write and flush at a time; guards the rest
    std::FILE* data_;
    std::FILE* messages_;
    bool messagesOnTerminal_ = false;  // set once, at construction
    bool progressShown_ = false;
    std::optional<LostOutput> lost_;  // the first failure
    bool dataLost_ = false;           // a lost stream is written no more
    bool messagesLost_ = false;
};

// The station core's log lines (the program's output log) as messages, only with --verbose.
class MessageLog final : public Log {
public:
    MessageLog(Output& out, bool verbose, std::string prefix = {})
        : out_(out), verbose_(verbose), prefix_(std::move(prefix)) {}
    void write(const QString& line) override {
        if (verbose_) out_.message(prefix_ + line.toStdString());
    }

private:
    Output& out_;
    bool verbose_;
    std::string prefix_;  // the host, for a station of a fleet
};

}  // namespace nivo::cli
