#pragma once
// Where nivo-cli writes: data to standard output, messages to standard error. Every piece is
// written whole and flushed at once, so a script reading a pipe sees each reading when it
// happens and lines of concurrent stations never interleave.
// Thread: any.
#include <QString>
#include <cstdio>
#include <mutex>
#include <string>

#include "core/log.h"

namespace nivo::cli {

class Output {
public:
    Output(std::FILE* data, std::FILE* messages) : data_(data), messages_(messages) {}

    void data(const std::string& text);
    // "nivo-cli: " and the text, as one line.
    void message(const std::string& text);

private:
    std::mutex mutex_;  // one write and flush at a time
    std::FILE* data_;
    std::FILE* messages_;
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
