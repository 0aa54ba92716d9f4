#include "core/soiling/reading/recording_file.h"

#include <QFileInfo>
#include <cstdio>
#include <cstring>

#include "core/soiling/civil_day.h"
#include "core/soiling/reading/recording_header.h"
#include "core/soiling/reading/row_parser.h"

namespace nivo::soiling {
namespace {

constexpr double kMsPerSecondF = 1000.0;

constexpr int kTextRoom = 32;

std::string secondsText(int64_t ms) {
    char text[kTextRoom];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(ms) / kMsPerSecondF);
    return text;
}

}  // namespace

RecordingFile::RecordingFile(const QString& path, uint32_t index)
    : path_(path), name_(path.toStdString()), index_(index) {}

RecordingFile::~RecordingFile() = default;

ReadError RecordingFile::failure(ReadFault fault, int64_t line, std::string reason) const {
    return ReadError{fault, name_, line, std::move(reason)};
}

std::variant<std::unique_ptr<RecordingFile>, ReadError> RecordingFile::open(const QString& path,
                                                                            uint32_t index,
                                                                            ReadTally& tally) {
    std::unique_ptr<RecordingFile> file(new RecordingFile(path, index));
    if (QFileInfo(path).isDir()) {
        return file->failure(ReadFault::Unreadable, 0, "is a folder, not a recording");
    }
    if (auto error = file->openFile(0)) return *error;
    if (auto error = file->checkHeader()) return *error;
    if (auto error = file->advance(tally)) return *error;
    file->chunk_ = kReadChunkBytes;  // from now on the file is read for its rows
    return file;
}

std::optional<ReadError> RecordingFile::openFile(int64_t at) {
    file_ = std::make_unique<QFile>(path_);
    if (!file_->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        const QString reason = file_->errorString();
        file_.reset();
        return failure(ReadFault::Unreadable, 0, "cannot be opened: " + reason.toStdString());
    }
    if (at == 0) size_ = file_->isSequential() ? 0 : file_->size();
    if (at > 0 && !file_->seek(at)) {
        const QString reason = file_->errorString();
        file_.reset();
        return failure(ReadFault::Unreadable, line_ + 1,
                       "cannot be read on: " + reason.toStdString());
    }
    return std::nullopt;
}

std::optional<ReadError> RecordingFile::checkHeader() {
    if (!file_->isSequential() && size_ == 0) {
        return failure(ReadFault::NotRecording, 0, "is empty (0 bytes): not a recording");
    }
    // The header is read as any line, but a first line too long to be a header ends it here.
    while (true) {
        const char* start = buffer_.data() + begin_;
        const void* nl = end_ > begin_ ? std::memchr(start, '\n', end_ - begin_) : nullptr;
        if (nl != nullptr || atEnd_) break;
        if (end_ - begin_ >= kMaxLineBytes) {
            return failure(ReadFault::NotRecording, 1,
                           "not a recording: its first line is longer than any header");
        }
        if (!fill()) {
            return failure(ReadFault::Unreadable, 1, "cannot be read: " + *readFault_);
        }
    }
    if (begin_ == end_) {
        return failure(ReadFault::NotRecording, 0, "is empty: not a recording");
    }
    ReadTally unused(0);
    std::string_view header;
    (void)nextLine(header, unused);
    if (auto why = headerMismatch(header)) {
        return failure(ReadFault::NotRecording, 1, "not a recording: " + *why);
    }
    return std::nullopt;
}

bool RecordingFile::fill() {
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (buffer_.size() < end_ + chunk_) buffer_.resize(end_ + chunk_);
    const qint64 n = file_->read(buffer_.data() + end_, static_cast<qint64>(chunk_));
    if (n < 0) {
        readFault_ = file_->errorString().toStdString();
        return false;
    }
    if (n == 0) atEnd_ = true;
    end_ += static_cast<std::size_t>(n);
    return true;
}

RecordingFile::LineRead RecordingFile::nextLine(std::string_view& line, ReadTally& tally) {
    while (true) {
        const char* start = buffer_.data() + begin_;
        const auto* nl = static_cast<const char*>(
            end_ > begin_ ? std::memchr(start, '\n', end_ - begin_) : nullptr);
        if (nl != nullptr) {
            const auto length = static_cast<std::size_t>(nl - start);
            begin_ += length + 1;
            consumed_ += static_cast<int64_t>(length + 1);
            ++line_;
            if (skippingLong_) {
                skippingLong_ = false;
                tally.countLine();
                tally.skip(SkipReason::Malformed, name_, line_);
                continue;
            }
            line = std::string_view(start, length);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            return LineRead::Line;
        }
        if (atEnd_) {
            if (begin_ == end_ && !skippingLong_) return LineRead::End;
            line = std::string_view(start, end_ - begin_);
            consumed_ += static_cast<int64_t>(end_ - begin_);
            begin_ = end_;
            ++line_;
            skippingLong_ = false;
            return LineRead::LastLineCut;
        }
        if (end_ - begin_ >= kMaxLineBytes) {
            // Too long for a row: let it go, and skip it once its end is found.
            consumed_ += static_cast<int64_t>(end_ - begin_);
            begin_ = end_;
            skippingLong_ = true;
        }
        if (!fill()) return LineRead::Error;
    }
}

std::optional<ReadError> RecordingFile::advance(ReadTally& tally) {
    if (hasHead_) {
        lastUtcMs_ = head_.utcMs;
        lastOffset_ = head_.offsetSeconds;
        hadRow_ = true;
    }
    hasHead_ = false;
    if (!file_) {
        if (auto error = openFile(consumed_)) return error;
    }
    const RecordingLayout& layout = recordingLayout();
    while (true) {
        std::string_view line;
        const LineRead read = nextLine(line, tally);
        if (read == LineRead::End) return std::nullopt;
        if (read == LineRead::Error) {
            return failure(ReadFault::Unreadable, line_ + 1, "cannot be read: " + *readFault_);
        }
        tally.countLine();
        if (read == LineRead::LastLineCut) {
            tally.skip(SkipReason::CutShort, name_, line_);
            continue;
        }
        if (const auto reason = parseRow(line, layout, head_)) {
            tally.skip(*reason, name_, line_);
            continue;
        }
        head_.file = index_;
        head_.line = line_;
        hasHead_ = true;
        noteOrder(head_, tally);
        return std::nullopt;
    }
}

void RecordingFile::noteOrder(const RecordingRow& row, ReadTally& tally) {
    if (!hadRow_) return;
    if (row.utcMs < lastUtcMs_) {
        tally.note(NoteKind::ClockStep, name_, row.line,
                   "the clock stepped back " + secondsText(lastUtcMs_ - row.utcMs) + " s (" +
                       momentText(lastUtcMs_, lastOffset_) + ", then " +
                       momentText(row.utcMs, row.offsetSeconds) +
                       "); rows are analysed in time order");
    }
    if (row.offsetSeconds != lastOffset_) {
        tally.note(NoteKind::OffsetChange, name_, row.line,
                   "the UTC offset changes from " + offsetText(lastOffset_) + " to " +
                       offsetText(row.offsetSeconds) +
                       " (daylight saving time?); each row counts on the date it was written "
                       "with");
    }
}

void RecordingFile::rest() {
    if (!file_ || file_->isSequential()) return;
    file_.reset();
    buffer_ = {};
    begin_ = end_ = 0;
    atEnd_ = false;
}

}  // namespace nivo::soiling
