#pragma once
// The process's local time zone set to UTC while alive, so that a test can expect a literal
// local time whatever zone the machine is in.
#include <QByteArray>
#include <QtGlobal>
#include <ctime>
#include <optional>

namespace nivo::test {

class UtcZone {
public:
    UtcZone() {
        if (qEnvironmentVariableIsSet("TZ")) old_ = qgetenv("TZ");
        qputenv("TZ", "UTC");
        ::tzset();
    }
    ~UtcZone() {
        if (old_) {
            qputenv("TZ", *old_);
        } else {
            qunsetenv("TZ");
        }
        ::tzset();
    }
    UtcZone(const UtcZone&) = delete;
    UtcZone& operator=(const UtcZone&) = delete;

private:
    std::optional<QByteArray> old_;
};

}  // namespace nivo::test
