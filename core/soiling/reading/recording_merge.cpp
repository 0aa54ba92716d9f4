#include "core/soiling/reading/recording_merge.h"

#include <algorithm>
#include <numeric>

namespace nivo::soiling {

std::variant<std::unique_ptr<RecordingMerge>, ReadError> RecordingMerge::open(
    const std::vector<QString>& paths, ReadTally& tally, const std::atomic<bool>* cancel) {
    std::unique_ptr<RecordingMerge> merge(new RecordingMerge());
    for (const QString& path : paths) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            return ReadError{ReadFault::Cancelled, {}, 0, "cancelled"};
        }
        const auto index = static_cast<uint32_t>(merge->files_.size());
        auto opened = RecordingFile::open(path, index, tally);
        if (auto* error = std::get_if<ReadError>(&opened)) return std::move(*error);
        auto file = std::move(std::get<std::unique_ptr<RecordingFile>>(opened));
        merge->names_.push_back(file->name());
        merge->totalBytes_ += file->sizeBytes();
        merge->doneBytes_.push_back(0);
        file->rest();
        merge->files_.push_back(std::move(file));
    }
    for (std::size_t i = 0; i < merge->files_.size(); ++i) {
        if (merge->files_[i]->head() != nullptr) {
            merge->waiting_.push_back(i);
        } else {
            merge->doneBytes_[i] = merge->files_[i]->consumedBytes();
            merge->files_[i].reset();
        }
    }
    // Latest first, so that the next file to read is taken from the back.
    std::sort(merge->waiting_.begin(), merge->waiting_.end(),
              [&m = *merge](std::size_t a, std::size_t b) { return m.earlier(b, a); });
    return merge;
}

bool RecordingMerge::earlier(std::size_t a, std::size_t b) const {
    const int64_t ta = files_[a]->head()->utcMs;
    const int64_t tb = files_[b]->head()->utcMs;
    return ta != tb ? ta < tb : a < b;
}

void RecordingMerge::pushActive(std::size_t index) {
    active_.push_back(index);
    std::push_heap(active_.begin(), active_.end(),
                   [this](std::size_t a, std::size_t b) { return earlier(b, a); });
}

std::size_t RecordingMerge::popActive() {
    std::pop_heap(active_.begin(), active_.end(),
                  [this](std::size_t a, std::size_t b) { return earlier(b, a); });
    const std::size_t index = active_.back();
    active_.pop_back();
    return index;
}

bool RecordingMerge::next(RecordingRow& row, ReadTally& tally) {
    if (error_) return false;
    while (!waiting_.empty() && (active_.empty() || !earlier(active_.front(), waiting_.back()))) {
        pushActive(waiting_.back());
        waiting_.pop_back();
    }
    if (active_.empty()) return false;
    const std::size_t index = popActive();
    RecordingFile& file = *files_[index];
    row = *file.head();
    if (auto error = file.advance(tally)) {
        error_ = std::move(error);
        return false;
    }
    if (file.head() != nullptr) {
        pushActive(index);
    } else {
        doneBytes_[index] = file.consumedBytes();
        files_[index].reset();
    }
    return true;
}

int64_t RecordingMerge::consumedBytes() const {
    int64_t sum = std::accumulate(doneBytes_.begin(), doneBytes_.end(), int64_t{0});
    for (const auto& file : files_) {
        if (file) sum += file->consumedBytes();
    }
    return sum;
}

}  // namespace nivo::soiling
