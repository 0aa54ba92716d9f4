#include "cli/output.h"

#include <cerrno>
#include <cstring>

namespace nivo::cli {

bool Output::data(const std::string& text) {
    std::lock_guard lock(mutex_);
    return write(data_, dataLost_, "standard output", text);
}

bool Output::message(const std::string& text) {
    std::lock_guard lock(mutex_);
    return write(messages_, messagesLost_, "standard error", "nivo-cli: " + text + "\n");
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
