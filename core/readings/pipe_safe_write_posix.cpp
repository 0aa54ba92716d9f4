#include "core/readings/pipe_safe_write.h"

#include <errno.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

namespace nivo {
namespace {

// Blocks SIGPIPE for this thread while alive; on the way out takes away a SIGPIPE raised in
// between (unless one was already pending before) and restores the old mask.
class SigpipeHold {
public:
    SigpipeHold() {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly_, &old_);
    }
    ~SigpipeHold() {
        if (raised_ && !wasPending_) {
            const timespec now{0, 0};
            while (sigtimedwait(&pipeOnly_, nullptr, &now) == -1 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeHold(const SigpipeHold&) = delete;
    SigpipeHold& operator=(const SigpipeHold&) = delete;

    void noteBrokenPipe() { raised_ = true; }

private:
    sigset_t pipeOnly_;
    sigset_t old_;
    bool wasPending_ = false;
    bool raised_ = false;
};

}  // namespace

int writeAllNoSigpipe(int fd, const char* data, std::size_t size) {
    SigpipeHold hold;
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            const int err = errno;
            if (err == EINTR) continue;
            if (err == EPIPE) hold.noteBrokenPipe();
            return err;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace nivo
