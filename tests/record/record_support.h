#pragma once
// Reading a recorded file back in the record tests: the rows as cells, and the file parsed by
// Python's csv module and by pandas the way a user opens it, without options.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ui/display_fields.h"

#ifdef _WIN32
#include <windows.h>

#include "modbus/transport/windows_error.h"
#endif

namespace nivo::test {

inline constexpr const char* kPython = "/usr/bin/python3";
// Python and pandas, the readers a user opens a recording with, are Linux programs here; a
// Windows test reads the file with csvRows() alone.
#ifdef _WIN32
inline constexpr bool kPythonAtHand = false;
#else
inline constexpr bool kPythonAtHand = true;
#endif
inline constexpr int kPythonGuardMs = 60000;
inline constexpr int kFirstValueCell = 2;  // after time and try
inline constexpr int kFirstWordCell = 14;  // after the twelve values
inline constexpr int kCells = 25;

// The display fields in the order of the file's value columns.
inline constexpr std::array<Field, 12> kValueColumnFields = {
    Field::gC,    Field::gD,    Field::iC, Field::iD, Field::SL, Field::SR,
    Field::normC, Field::normD, Field::tC, Field::tD, Field::tE, Field::LTO};

// The data rows (the header left out), split at commas; a line must end in CRLF.
inline std::vector<std::vector<std::string>> csvRows(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    bool header = true;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "a line without CRLF at byte " << start;
        if (end == std::string::npos) break;
        const std::string line = text.substr(start, end - start);
        start = end + 2;
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> cells;
        std::size_t from = 0;
        for (;;) {
            const std::size_t comma = line.find(',', from);
            cells.push_back(line.substr(from, comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

// Why a file cannot be made in a folder that does not exist, in the system's own words.
inline QString noSuchFolderText() {
#ifdef _WIN32
    return QString::fromStdString(modbus::windowsErrorText(ERROR_PATH_NOT_FOUND));
#else
    return QStringLiteral("No such file or directory");
#endif
}

// Runs `script` with the file's path as sys.argv[1]; what it printed (fails the test on a
// non-zero exit).
inline std::string runPython(const char* script, const QString& path) {
    QProcess python;
    python.setProcessChannelMode(QProcess::MergedChannels);
    python.start(QString::fromLatin1(kPython),
                 {QStringLiteral("-c"), QString::fromUtf8(script), path});
    EXPECT_TRUE(python.waitForFinished(kPythonGuardMs));
    const std::string output = python.readAll().toStdString();
    EXPECT_EQ(python.exitCode(), 0) << output;
    return output;
}

// Python's csv module and pandas.read_csv, both without options: rows, columns, and the clean
// irradiance column as numbers, one per line (empty cells as "nan").
inline constexpr const char* kParseBothWays = R"(
import csv, sys, pandas
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = list(csv.reader(f))
header, data = rows[0], rows[1:]
assert all(len(r) == len(header) for r in data), 'ragged rows'
frame = pandas.read_csv(sys.argv[1])
assert list(frame.columns) == header, 'pandas saw other columns'
assert len(frame) == len(data), 'pandas saw other rows'
for name in header[1:]:
    assert frame[name].dtype.kind in 'if', name + ' is not numeric to pandas'
print('rows', len(data))
for value in frame['clean_irradiance_W_m2']:
    print('clean', value)
)";

}  // namespace nivo::test
