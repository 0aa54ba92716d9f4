// POSIX: TZ names the zone file an unset TZ would mean, loaded once.
#include "cli/local_time.h"

#include <cstdlib>
#include <ctime>

namespace nivo::cli {

namespace {
// What the C library reads when TZ is unset; the leading ':' names a file.
constexpr const char* kSystemZone = ":/etc/localtime";
}  // namespace

void settleLocalTimeZone() {
    (void)::setenv("TZ", kSystemZone, /*overwrite=*/0);
    ::tzset();
}

}  // namespace nivo::cli
