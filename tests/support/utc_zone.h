#pragma once
// The process's local time zone set to UTC while alive, so that a test can expect a literal
// local time whatever zone the machine is in.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace nivo::test {

class UtcZone {
public:
    UtcZone() {
        if (const char* tz = std::getenv("TZ")) old_ = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    ~UtcZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    UtcZone(const UtcZone&) = delete;
    UtcZone& operator=(const UtcZone&) = delete;

private:
    std::optional<std::string> old_;
};

}  // namespace nivo::test
