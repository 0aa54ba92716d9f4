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

#include "core/log.h"

namespace nivo::cli {

// The first write that failed: which stream, and the system's reason.
struct LostOutput {
    std::string stream;  // "standard output", "standard error"
    int error = 0;       // errno
};

class Output {
public:
    Output(std::FILE* data, std::FILE* messages) : data_(data), messages_(messages) {}

    // False when this write failed, or an earlier one on the same stream did.
    bool data(const std::string& text);
    // "nivo-cli: " and the text, as one line.
    bool message(const std::string& text);

    [[nodiscard]] bool lost() const;
    [[nodiscard]] std::optional<LostOutput> lostOutput() const;
    // "cannot write to standard output: No space left on device"
    [[nodiscard]] static std::string lostText(const LostOutput& lost);

private:
    // With mutex_ held.
    bool write(std::FILE* to, bool& streamLost, const char* stream, const std::string& text);

    mutable std::mutex mutex_;  // one write and flush at a time; guards the rest
    std::FILE* data_;
    std::FILE* messages_;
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
