/*
 * Turns recordings into a soiling analysis in two stages, of which only the first touches the
 * files. Rows are pulled from the merge one at a time, pushed into the sorter and handed by it to
 * the day aggregator, while one tally, passed to both merge and sorter, gathers the counts and
 * notes. The second stage works on the daily values alone: cleanings first, then the intervals
 * between them, then the summary built on both.
 */
#include "core/soiling/analysis.h"

#include "core/soiling/reading/recording_merge.h"
#include "core/soiling/reading/row_sorter.h"

namespace nivo::soiling {
namespace {

// Rows between looks at the cancel flag and reports of progress.
constexpr int64_t kRowsBetweenChecks = 16384;

bool cancelled(const ReadProgress& progress) {
    // Relaxed order is enough: the flag is only polled, and no other data is read on the strength
    // of it.
    return progress.cancel != nullptr && progress.cancel->load(std::memory_order_relaxed);
}

ReadError cancelledError() {
    return ReadError{ReadFault::Cancelled, {}, 0, "cancelled"};
}

}  // namespace

std::variant<DailyRead, ReadError> readDailyValues(const std::vector<QString>& paths,
                                                   const Settings& settings,
                                                   const ReadProgress& progress) {
    ReadTally tally(settings.read.notesPerKind);
    auto opened = RecordingMerge::open(paths, tally, progress.cancel);
    if (auto* error = std::get_if<ReadError>(&opened)) return std::move(*error);
    RecordingMerge& merge = *std::get<std::unique_ptr<RecordingMerge>>(opened);

    RowSorter sorter(settings.read.reorderWindow, merge.names());
    DailyAggregator days(settings.daily);
    const auto toDays = [&days](const RecordingRow& row) { days.add(row); };
    RecordingRow row;
    int64_t rows = 0;
    while (merge.next(row, tally)) {
        sorter.push(row, tally, toDays);
        // The first look comes at row 16384; a shorter recording gets only the checks after the
        // loop.
        if (++rows % kRowsBetweenChecks != 0) continue;
        if (cancelled(progress)) return cancelledError();
        if (progress.report) progress.report(merge.consumedBytes(), merge.totalBytes());
    }
    // The loop also ends when the merge fails, so this comes before any day is finished: a broken
    // read must not pass for a short recording.
    if (merge.error()) return *merge.error();
    // A cancel that came while the last rows were read still counts.
    if (cancelled(progress)) return cancelledError();
    // Rows still held in the reorder window reach the aggregator only here, so this has to precede
    // days.finish().
    sorter.finish(toDays);
    if (progress.report) progress.report(merge.consumedBytes(), merge.totalBytes());

    DailyRead read;
    read.files = merge.names();
    read.days = days.finish();
    read.rows = tally.counts();
    read.notes = tally.notes();
    return read;
}

Analysis analyse(DailyRead read, const Settings& settings) {
    Analysis a;
    a.settings = settings;
    a.read = std::move(read);
    // From here on the days are taken from a.read, as the parameter has been moved from.
    a.cleanings = findCleanings(a.read.days, settings.cleaning);
    a.intervals = fitIntervals(a.read.days, a.cleanings.cleanings, settings.intervals);
    a.summary = summarise(a.read.days, a.intervals, static_cast<int>(a.cleanings.cleanings.size()),
                          settings);
    return a;
}

std::variant<Analysis, ReadError> analyseRecordings(const std::vector<QString>& paths,
                                                    const Settings& settings,
                                                    const ReadProgress& progress) {
    auto read = readDailyValues(paths, settings, progress);
    if (auto* error = std::get_if<ReadError>(&read)) return std::move(*error);
    return analyse(std::move(std::get<DailyRead>(read)), settings);
}

}  // namespace nivo::soiling
