#include "cli/local_time.h"

namespace nivo::cli {

// The C runtime on Windows keeps no zone state that Qt's calls rewrite.
void settleLocalTimeZone() {}

}  // namespace nivo::cli
