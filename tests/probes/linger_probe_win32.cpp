// A program that leaves a process of its own behind, for the test of the tests' child process:
//   nivo_linger_probe leave EVENT   starts `stay EVENT` with its own standard handles handed on,
//                                   prints one line and ends at once;
//   nivo_linger_probe stay EVENT    holds those handles until the named event is set.
// So the pipes the test reads stay open after the program it started has ended.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Only so that a test that failed never leaves it behind for good.
constexpr DWORD kStayAtMostMs = 10 * 60 * 1000;

int usage() {
    std::fprintf(stderr, "usage: nivo_linger_probe leave|stay EVENT\n");
    return 2;
}

int stay(const char* event) {
    const HANDLE release = ::OpenEventA(SYNCHRONIZE, FALSE, event);
    if (release == nullptr) {
        std::fprintf(stderr, "nivo_linger_probe: no event %s (error %lu)\n", event,
                     ::GetLastError());
        return 1;
    }
    ::WaitForSingleObject(release, kStayAtMostMs);
    ::CloseHandle(release);
    return 0;
}

int leave(const char* event) {
    char self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return 1;
    std::string commandLine = std::string("\"") + self + "\" stay " + event;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION left{};
    if (!::CreateProcessA(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &left)) {
        std::fprintf(stderr, "nivo_linger_probe: cannot start stay (error %lu)\n",
                     ::GetLastError());
        return 1;
    }
    ::CloseHandle(left.hThread);
    ::CloseHandle(left.hProcess);
    std::printf("left one behind\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return usage();
    if (std::strcmp(argv[1], "leave") == 0) return leave(argv[2]);
    if (std::strcmp(argv[1], "stay") == 0) return stay(argv[2]);
    return usage();
}
