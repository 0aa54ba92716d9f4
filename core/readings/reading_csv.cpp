/*
 * Builds the CSV text of the readings. A measurement read first becomes a ReadingRecord, or
 * nothing if it failed or is too short; readingCsvLine then decodes the record's words and writes
 * them after the time and try number. Header and line must list their columns in the same order,
 * so both walk kMeasurementValues first and the raw registers second.
 */
#include "core/readings/reading_csv.h"

#include <QLocale>
#include <algorithm>
#include <cstdlib>

#include "core/concat.h"
#include "core/readings/measurement_decoding.h"

namespace nivo {
namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;

// The panel's "-" becomes an empty cell, so numeric columns hold no placeholder text.
std::string cell(const std::string& text) {
    return text == kNoValueText ? std::string() : text;
}

}  // namespace

std::optional<ReadingRecord> readingRecordOf(const QDateTime& time, long long tryNumber,
                                             std::span<const uint16_t> words) {
    ReadingRecord record;
    // Too few words give no record; words beyond the record's size are dropped by the copy below.
    if (words.size() < record.words.size()) return std::nullopt;
    record.time = time;
    record.tryNumber = tryNumber;
    std::copy_n(words.begin(), record.words.size(), record.words.begin());
    return record;
}

std::optional<ReadingRecord> readingRecordOf(const QDateTime& time, const MeasurementRead& read) {
    if (!read.ok) return std::nullopt;
    return readingRecordOf(time, read.tryNumber, read.words);
}

std::string readingCsvHeader() {
    std::string line = "time,try";
    for (const MeasurementValue& v : kMeasurementValues)
        line += concat(",", v.column);
    for (int reg = 0; reg < station::kMeasBlockCount; ++reg)
        line += concat(",reg", std::to_string(reg));
    return line + kLineEnd;
}

std::string readingCsvLine(const ReadingRecord& record) {
    const ValueTexts t = decodeMeasurement(record.words);
    std::string line = isoTimeText(record.time) + "," + std::to_string(record.tryNumber);
    for (const MeasurementValue& v : kMeasurementValues)
        line += concat(",", cell(t[v.value]));
    // Raw words are written unsigned, even where the decoded column is signed: 0xFFFF appears here
    // as 65535.
    for (uint16_t word : record.words)
        line += concat(",", std::to_string(word));
    return line + kLineEnd;
}

std::string isoTimeText(const QDateTime& time) {
    // Written by hand rather than with Qt::ISODateWithMs, which writes "Z" for UTC: one form
    // for every zone keeps the column uniform for spreadsheet parsers.
    const int offset = time.offsetFromUtc();
    const QDateTime local = time.toOffsetFromUtc(offset);
    // The sign is dropped here and written from `offset` below, so it survives an hour part of 0.
    // For -1800 seconds this gives 30 minutes and the text "-00:30"; for 19800 it gives 330, hence
    // "+05:30".
    const int minutes = std::abs(offset) / kSecondsPerMinute;
    const QString text = QLocale::c().toString(local, QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
                         (offset < 0 ? u'-' : u'+') +
                         QStringLiteral("%1:%2")
                             .arg(minutes / kMinutesPerHour, 2, 10, QChar(u'0'))
                             .arg(minutes % kMinutesPerHour, 2, 10, QChar(u'0'));
    return text.toStdString();
}

}  // namespace nivo
