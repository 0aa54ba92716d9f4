#pragma once
// A folder on a disk that can be made full, for saves that must fail honestly: a small tmpfs
// filled to its last byte, so the kernel itself refuses the next write (ENOSPC). The tmpfs is
// mounted in a mount namespace of the calling thread alone: nothing outside this thread (and the
// programs it starts) sees it, and it goes with the process whatever becomes of the test.
// Mounting needs root; without it the folder is an ordinary one and "full" is a file-size limit
// of zero for this process and the programs it starts (EFBIG), the kernel's refusal all the same.
// Thread: the thread that made it, which is the one that saves into it.
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace nivo::test {

class FullDisk {
public:
    static constexpr bool kPossible = true;
    // A tmpfs this small holds a report's JSON and HTML, not much more.
    static constexpr const char* kSize = "64k";

    FullDisk() {
        char pattern[] = "/tmp/nivo-full-disk-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            why_ = std::string("mkdtemp: ") + std::strerror(errno);
            return;
        }
        dir_ = pattern;
        mounted_ = privateMounts() && ::mount("tmpfs", dir_.c_str(), "tmpfs", 0,
                                              (std::string("size=") + kSize).c_str()) == 0;
        if (!mounted_) why_ = std::string("no tmpfs: ") + std::strerror(errno);
    }
    ~FullDisk() {
        makeRoom();
        if (mounted_) (void)::umount2(dir_.c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    [[nodiscard]] bool ready() const { return !dir_.empty(); }
    // How "full" comes about: "tmpfs", or the file-size limit when no tmpfs could be mounted.
    [[nodiscard]] std::string how() const {
        return mounted_ ? "tmpfs" : "file-size limit (" + why_ + ")";
    }
    [[nodiscard]] std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // A file written while there is room.
    void put(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
    }
    [[nodiscard]] std::string contents(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The names in the folder, the filler left out.
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            if (name != kFiller) out.push_back(name);
        }
        return out;
    }

    // Takes every byte that is left but about `leave` (whole blocks of the tmpfs; with the
    // file-size limit, no file may grow past `leave` bytes).
    void fill(size_t leave = 0) {
        if (!mounted_) {
            ::getrlimit(RLIMIT_FSIZE, &oldLimit_);
            struct rlimit none = oldLimit_;
            none.rlim_cur = leave;
            // A write past the limit raises SIGXFSZ, which would end the process rather than
            // fail the write; ignored, it stays ignored in the programs started meanwhile.
            oldXfsz_ = ::signal(SIGXFSZ, SIG_IGN);
            limited_ = ::setrlimit(RLIMIT_FSIZE, &none) == 0;
            return;
        }
        const int fd =
            ::open(path(kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return;
        // Whole blocks, then single bytes into the last one.
        const std::vector<char> block(kBlock, 'x');
        off_t size = 0;
        for (size_t chunk : {kBlock, size_t{1}}) {
            ssize_t n = 0;
            while ((n = ::write(fd, block.data(), chunk)) > 0)
                size += n;
        }
        if (leave > 0) (void)::ftruncate(fd, size > static_cast<off_t>(leave) ? size - leave : 0);
        ::close(fd);
    }
    [[nodiscard]] bool mounted() const { return mounted_; }
    [[nodiscard]] bool full() const {
        if (!mounted_) return limited_;
        const std::string probe = path(".probe");
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const bool refused = fd >= 0 && ::write(fd, "x", 1) < 0 && errno == ENOSPC;
        if (fd >= 0) ::close(fd);
        ::unlink(probe.c_str());
        return refused;
    }
    // Gives back what fill() took.
    void makeRoom() {
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
            ::signal(SIGXFSZ, oldXfsz_);
            limited_ = false;
        }
        ::unlink(path(kFiller).c_str());
    }

private:
    static constexpr const char* kFiller = ".filler";
    static constexpr size_t kBlock = 4096;

    // This thread's own mount namespace, whose mounts never reach the rest of the machine.
    static bool privateMounts() {
        thread_local bool done = false;
        if (done) return true;
        if (::unshare(CLONE_NEWNS) != 0) return false;
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
        done = true;
        return true;
    }

    std::string dir_;
    bool mounted_ = false;
    std::string why_;
    bool limited_ = false;
    struct rlimit oldLimit_ {};
    sighandler_t oldXfsz_ = SIG_DFL;
};

}  // namespace nivo::test
