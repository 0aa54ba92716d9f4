#pragma once
// Where the station core's log lines go: the program's output log, or a test's record.
// Thread: write() from any thread; implementations must allow that.
#include <QString>

namespace nivo {

class Log {
public:
    virtual ~Log() = default;
    // One line: plain text without time stamp or level. Failures are swallowed.
    virtual void write(const QString& line) = 0;
};

}  // namespace nivo
