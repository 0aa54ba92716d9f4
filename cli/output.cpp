#include "cli/output.h"

#include <cerrno>
#include <cstring>

#include "cli/system_text.h"

namespace nivo::cli {

namespace {

// Back to the start of the line, then erase to its end: the terminal's own controls.
constexpr std::string_view kLineStart = "\r";
constexpr std::string_view kEraseToEnd = "\x1b[K";

}  // namespace

Output::Output(std::FILE* data, std::FILE* messages)
    : data_(data), messages_(messages), messagesOnTerminal_(takesLineControls(messages)) {}

std::string Output::takeProgressLine() {
    if (!progressShown_) return {};
    progressShown_ = false;
    return std::string(kLineStart) + std::string(kEraseToEnd);
}

void Output::progress(const std::string& text) {
    if (!messagesOnTerminal_) return;
    std::lock_guard lock(mutex_);
    const std::string line =
        std::string(kLineStart) + std::string(kMessagePrefix) + text + std::string(kEraseToEnd);
    progressShown_ = write(messages_, messagesLost_, "standard error", line);
}

void Output::endProgress() {
    std::lock_guard lock(mutex_);
    clearProgress();
}

void Output::clearProgress() {
    const std::string clear = takeProgressLine();
    // A lost standard error is kept in lost_ and said at the end, as for every message.
    if (!clear.empty()) (void)write(messages_, messagesLost_, "standard error", clear);
}

bool Output::data(const std::string& text) {
    std::lock_guard lock(mutex_);
    clearProgress();  // on a terminal the data would land after the progress text
    return write(data_, dataLost_, "standard output", text);
}

bool Output::message(const std::string& text) {
    // Every line of a message carries the prefix: a reader (or a grep) of a shared log sees
    // whose each line is.
    std::string lines(kMessagePrefix);
    for (const char c : text) {
        lines += c;
        if (c == '\n') lines += kMessagePrefix;
    }
    lines += '\n';
    std::lock_guard lock(mutex_);
    return write(messages_, messagesLost_, "standard error", takeProgressLine() + lines);
}

bool Output::write(std::FILE* to, bool& streamLost, const char* stream, const std::string& text) {
    if (streamLost) return false;
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), to) == text.size();
    // A full disk shows only at the flush, when the bytes leave our buffer.
    if (written && std::fflush(to) == 0) return true;
    // The stream keeps its error: nothing more is tried on it.
    streamLost = true;
    if (!lost_) lost_ = LostOutput{stream, errno != 0 ? errno : EIO};
    return false;
}

bool Output::lost() const {
    std::lock_guard lock(mutex_);
    return lost_.has_value();
}

std::optional<LostOutput> Output::lostOutput() const {
    std::lock_guard lock(mutex_);
    return lost_;
}

std::string Output::lostText(const LostOutput& lost) {
    return "cannot write to " + lost.stream + ": " + std::strerror(lost.error);
}

}  // namespace nivo::cli
