#pragma once
// One recording read a line at a time through a buffer of fixed size, so that memory does not
// grow with the file: its header is checked, and its rows come one after another as its head.
// A file that waits for its turn rests: a file on disk gives up its handle and buffer and is
// opened again at the same place; a pipe stays open, as it can only be read once.
// Thread: one at a time (the reading thread).
#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/soiling/reading/read_error.h"
#include "core/soiling/reading/read_tally.h"
#include "core/soiling/reading/recording_row.h"

namespace nivo::soiling {

// The longest line read: a recording's row is about 150 bytes, so a longer line is not one and
// is skipped without being held.
inline constexpr std::size_t kMaxLineBytes = 64 * 1024;
// Bytes read at a time: while the file is read, and while only its first row is looked for.
inline constexpr std::size_t kReadChunkBytes = 256 * 1024;
inline constexpr std::size_t kFirstChunkBytes = 16 * 1024;

class RecordingFile {
public:
    // Opens `path`, checks its header and reads up to its first row. `index` goes into each
    // row; lines skipped before the first row are told to `tally`.
    [[nodiscard]] static std::variant<std::unique_ptr<RecordingFile>, ReadError> open(
        const QString& path, uint32_t index, ReadTally& tally);
    RecordingFile(const RecordingFile&) = delete;
    RecordingFile& operator=(const RecordingFile&) = delete;
    ~RecordingFile();

    // The next row of the file; nullptr once it is read to its end.
    [[nodiscard]] const RecordingRow* head() const { return hasHead_ ? &head_ : nullptr; }
    // Reads the row after the head (waking a resting file first).
    [[nodiscard]] std::optional<ReadError> advance(ReadTally& tally);
    // Gives up the handle and the buffer until the next advance(), where the file allows it.
    void rest();

    // Bytes of the file read so far, and its size when it was opened (0 for a pipe).
    [[nodiscard]] int64_t consumedBytes() const { return consumed_; }
    [[nodiscard]] int64_t sizeBytes() const { return size_; }
    [[nodiscard]] const std::string& name() const { return name_; }

private:
    enum class LineRead { Line, LastLineCut, End, Error };
    RecordingFile(const QString& path, uint32_t index);

    [[nodiscard]] std::optional<ReadError> openFile(int64_t at);
    [[nodiscard]] std::optional<ReadError> checkHeader();
    [[nodiscard]] LineRead nextLine(std::string_view& line, ReadTally& tally);
    [[nodiscard]] bool fill();
    [[nodiscard]] ReadError failure(ReadFault fault, int64_t line, std::string reason) const;
    void noteOrder(const RecordingRow& row, ReadTally& tally);

    QString path_;
    std::string name_;
    uint32_t index_;
    std::unique_ptr<QFile> file_;  // null while resting
    std::vector<char> buffer_;
    std::size_t begin_ = 0;  // the unread part of the buffer: [begin_, end_)
    std::size_t end_ = 0;
    std::size_t chunk_ = kFirstChunkBytes;
    bool atEnd_ = false;         // the file has nothing more to give
    bool skippingLong_ = false;  // inside a line longer than kMaxLineBytes
    std::optional<std::string> readFault_;
    int64_t line_ = 0;      // lines read whole so far
    int64_t consumed_ = 0;  // bytes of the lines read whole so far
    int64_t size_ = 0;
    bool hasHead_ = false;
    RecordingRow head_;
    bool hadRow_ = false;  // a row came before the head: what the next row is checked against
    int64_t lastUtcMs_ = 0;
    int32_t lastOffset_ = 0;
};

}  // namespace nivo::soiling
