#include "cli/output.h"

namespace nivo::cli {

void Output::data(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), data_);
    std::fflush(data_);
}

void Output::message(const std::string& text) {
    const std::string line = "nivo-cli: " + text + "\n";
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), messages_);
    std::fflush(messages_);
}

}  // namespace nivo::cli
