#pragma once
// write(2) of a whole buffer that survives a pipe whose reader is gone: SIGPIPE is held back for
// the calling thread during the write and a signal the write raised is taken away again, so the
// failure comes back as EPIPE instead of ending the process. Retries after EINTR and short
// writes.
#include <cstddef>

namespace nivo {

// 0 when all `size` bytes were written, otherwise the errno of the failing write.
[[nodiscard]] int writeAllNoSigpipe(int fd, const char* data, std::size_t size);

}  // namespace nivo
