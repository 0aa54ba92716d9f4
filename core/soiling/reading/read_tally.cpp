#include "core/soiling/reading/read_tally.h"

#include <numeric>

namespace nivo::soiling {
namespace {

std::string where(const std::string& file, int64_t line) {
    return file + ":" + std::to_string(line) + ": ";
}

std::string moreText(std::size_t kind, int64_t more) {
    const std::string count = std::to_string(more);
    if (kind < kSkipReasonCount) {
        return "... and " + count + " more lines skipped as " + std::string(kSkipReasons[kind].key);
    }
    if (kind == kSkipReasonCount + static_cast<std::size_t>(NoteKind::ClockStep)) {
        return "... and " + count + " more places where the clock stepped back";
    }
    return "... and " + count + " more changes of the UTC offset";
}

}  // namespace

int64_t RowCounts::skippedTotal() const {
    return std::accumulate(skipped.begin(), skipped.end(), int64_t{0});
}

void ReadTally::skip(SkipReason reason, const std::string& file, int64_t line) {
    const auto index = static_cast<std::size_t>(reason);
    ++counts_.skipped[index];
    if (given_[index] < notesPerKind_) {
        add(index, where(file, line) + std::string(kSkipReasons[index].text));
    } else {
        ++given_[index];
    }
}

void ReadTally::note(NoteKind kind, const std::string& file, int64_t line,
                     const std::string& text) {
    // These kinds follow the skip reasons.
    const std::size_t index = kSkipReasonCount + static_cast<std::size_t>(kind);
    if (given_[index] < notesPerKind_) {
        add(index, where(file, line) + text);
    } else {
        ++given_[index];
    }
}

void ReadTally::add(std::size_t kind, std::string message) {
    ++given_[kind];
    kept_.push_back(std::move(message));
}

std::vector<std::string> ReadTally::notes() const {
    std::vector<std::string> all = kept_;
    for (std::size_t kind = 0; kind < kKinds; ++kind) {
        const int64_t more = given_[kind] - notesPerKind_;
        if (more > 0) all.push_back(moreText(kind, more));
    }
    return all;
}

}  // namespace nivo::soiling
