// A test's child program on Windows: CreateProcessW with three pipes. A pipe has no wait with a
// time-out, so a thread reads each output pipe into a buffer and the test's waits wait on that
// buffer. The output pipes are named pipes read overlapped, so that a reader stops once the
// program has ended and the pipe holds nothing more: a process the program started (or one the
// system started for it) may have inherited the pipe's writing end and keep it open for longer
// than the program lives, and then the pipe never reaches its end. Under Wine a service started
// on demand did just that, and the test waited for good.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cwchar>
#include <mutex>
#include <thread>
#include <utility>

#include "modbus/transport/windows_error.h"
#include "tests/support/child_process.h"

namespace nivo::test {
namespace {

constexpr DWORD kReadChunk = 4096;
constexpr DWORD kPipeBuffer = 65536;

std::wstring wide(const std::string& utf8) {
    const int size = static_cast<int>(utf8.size());
    const int chars = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring out(static_cast<size_t>(chars), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), chars);
    return out;
}

// One argument as the C runtime's parser splits the command line back: quoted where it holds a
// space, a tab or a quote, its quotes escaped, and backslashes doubled only before a quote.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// `entries` before the test's own environment, as one block of null-ended strings.
std::wstring environmentBlock(const std::vector<std::string>& entries) {
    std::wstring block;
    for (const std::string& e : entries)
        block += wide(e) + L'\0';
    wchar_t* own = ::GetEnvironmentStringsW();
    for (const wchar_t* e = own; e != nullptr && *e != L'\0'; e += std::wcslen(e) + 1)
        block += std::wstring(e) + L'\0';
    if (own != nullptr) ::FreeEnvironmentStringsW(own);
    return block + L'\0';
}

// What a program wrote in the C runtime's text mode, its lines ended by CR LF, with the lines
// ended by LF as the tests expect on every platform; a CR at the end of `raw` stays there until
// the next part shows whether an LF follows (or the stream has ended).
std::string textLines(std::string& raw, bool last) {
    std::string text;
    size_t keep = !last && !raw.empty() && raw.back() == '\r' ? 1 : 0;
    for (size_t i = 0; i + keep < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text += raw[i];
    }
    raw.erase(0, raw.size() - keep);
    return text;
}

void closeHandle(HANDLE& h) {
    if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    h = nullptr;
}

// A pipe the program writes and the test reads: `read` overlapped, the test's; `write`
// inheritable, the program's. False, with the system's error left, when there is none.
bool outputPipe(HANDLE& read, HANDLE& write) {
    static std::atomic<unsigned> made{0};
    const std::wstring name = L"\\\\.\\pipe\\nivo-test-child-" +
                              std::to_wstring(::GetCurrentProcessId()) + L"-" +
                              std::to_wstring(made++);
    read = ::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, kPipeBuffer, 0, nullptr);
    if (read == INVALID_HANDLE_VALUE) {
        read = nullptr;
        return false;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    write = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    if (write == INVALID_HANDLE_VALUE) {
        write = nullptr;
        const DWORD code = ::GetLastError();
        closeHandle(read);
        ::SetLastError(code);
        return false;
    }
    return true;
}

}  // namespace

struct ChildProcess::System {
    PROCESS_INFORMATION process{};
    HANDLE in = nullptr;  // held standard input, or null
    std::optional<int> status;
    std::mutex mutex;
    std::condition_variable grown;
    std::string outBuffer;  // read by the threads, not yet taken; under `mutex`
    std::string errBuffer;
    int open = 0;  // output pipes not yet at their end; under `mutex`
    std::thread outReader;
    std::thread errReader;

    // Reads `pipe` into `buffer` until every writer has closed it, or until the program has
    // ended and the pipe holds nothing more (all it wrote is there by then: a write to a full
    // pipe waits for the reader).
    void readAll(HANDLE pipe, std::string System::*buffer) {
        char chunk[kReadChunk];
        OVERLAPPED done{};
        done.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        bool ended = done.hEvent == nullptr;
        bool programGone = false;
        while (!ended) {
            DWORD n = 0;
            DWORD queued = 0;
            if (programGone &&
                (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &queued, nullptr) || queued == 0)) {
                break;
            }
            BOOL read = ::ReadFile(pipe, chunk, kReadChunk, &n, &done);
            if (!read && ::GetLastError() == ERROR_IO_PENDING) {
                HANDLE waits[] = {done.hEvent, process.hProcess};
                if (!programGone &&
                    ::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
                    programGone = true;
                    (void)::CancelIoEx(pipe, &done);
                }
                read = ::GetOverlappedResult(pipe, &done, &n, TRUE);
                // A read the cancel ended has nothing; what is queued is read next.
                if (!read && ::GetLastError() == ERROR_OPERATION_ABORTED) read = TRUE;
            }
            if (!read) break;  // every writer has closed the pipe
            if (n == 0) continue;
            const std::lock_guard lock(mutex);
            (this->*buffer).append(chunk, n);
            grown.notify_all();
        }
        if (done.hEvent != nullptr) ::CloseHandle(done.hEvent);
        ::CloseHandle(pipe);
        const std::lock_guard lock(mutex);
        --open;
        grown.notify_all();
    }
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& environment, const std::string& input,
                           bool keepInputOpen)
    : system_(std::make_unique<System>()) {
    System& s = *system_;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE inRead = nullptr;
    HANDLE inWrite = nullptr;
    HANDLE outRead = nullptr;
    HANDLE outWrite = nullptr;
    HANDLE errRead = nullptr;
    HANDLE errWrite = nullptr;
    if (!::CreatePipe(&inRead, &inWrite, &inherit, 0) || !outputPipe(outRead, outWrite) ||
        !outputPipe(errRead, errWrite)) {
        const DWORD code = ::GetLastError();
        err = "no pipes for " + program + ": " + modbus::windowsErrorText(code) + "\n";
        s.status = -1;
        closeHandle(inRead), closeHandle(inWrite), closeHandle(outRead), closeHandle(outWrite);
        return;
    }
    // The test's ends stay with the test.
    ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);

    std::wstring commandLine = quoted(wide(program));
    for (const std::string& a : args)
        commandLine += L' ' + quoted(wide(a));
    std::wstring env = environmentBlock(environment);
    // The program inherits its three pipe ends and nothing else of the test's: a socket of a
    // simulated station inherited by it would outlive the station's own close of it.
    HANDLE inherited[] = {inRead, outWrite, errWrite};
    SIZE_T attributesSize = 0;
    (void)::InitializeProcThreadAttributeList(nullptr, 1, 0, &attributesSize);
    std::vector<char> attributes(attributesSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    const bool listed = ::InitializeProcThreadAttributeList(list, 1, 0, &attributesSize) &&
                        ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                    inherited, sizeof inherited, nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inRead;
    startup.StartupInfo.hStdOutput = outWrite;
    startup.StartupInfo.hStdError = errWrite;
    startup.lpAttributeList = listed ? list : nullptr;
    // A process group of its own, so that a Ctrl+Break reaches it and not the test.
    const BOOL started = ::CreateProcessW(
        wide(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE,
        CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT,
        env.data(), nullptr, &startup.StartupInfo, &s.process);
    if (listed) ::DeleteProcThreadAttributeList(list);
    closeHandle(inRead);
    closeHandle(outWrite);
    closeHandle(errWrite);
    if (!started) {
        // Said on the program's standard error, which a failing test prints: a program that
        // never started must not look like one that ended at once with nothing to say.
        const DWORD code = ::GetLastError();
        err = "cannot start " + program + ": " + modbus::windowsErrorText(code) + " (error " +
              std::to_string(code) + ")\n";
        s.status = -1;
        closeHandle(inWrite), closeHandle(outRead), closeHandle(errRead);
        return;
    }
    ::CloseHandle(s.process.hThread);
    s.process.hThread = nullptr;
    s.open = 2;
    s.outReader = std::thread([&s, outRead] { s.readAll(outRead, &System::outBuffer); });
    s.errReader = std::thread([&s, errRead] { s.readAll(errRead, &System::errBuffer); });
    DWORD written = 0;
    if (!input.empty())
        (void)::WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &written,
                          nullptr);
    if (keepInputOpen) {
        s.in = inWrite;
    } else {
        closeHandle(inWrite);
    }
}

ChildProcess::~ChildProcess() {
    System& s = *system_;
    closeHandle(s.in);
    if (s.process.hProcess != nullptr) {
        if (!s.status) {
            ::TerminateProcess(s.process.hProcess, 1);
            ::WaitForSingleObject(s.process.hProcess, INFINITE);
        }
        ::CloseHandle(s.process.hProcess);
    }
    // The program is gone: its ends of the pipes are closed and the readers reach their end.
    if (s.outReader.joinable()) s.outReader.join();
    if (s.errReader.joinable()) s.errReader.join();
}

void ChildProcess::signal(int number) const {
    if (system_->process.hProcess == nullptr) return;
    if (number == SIGINT) {
        (void)::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, system_->process.dwProcessId);
        return;
    }
    ::TerminateProcess(system_->process.hProcess, 128 + static_cast<UINT>(number));
}

std::optional<bool> ChildProcess::signalPending(int /*number*/) const {
    return std::nullopt;
}

void ChildProcess::answer(const std::string& text) {
    System& s = *system_;
    if (s.in == nullptr) return;
    DWORD written = 0;
    // The program may have left: a write to its closed input just fails.
    (void)::WriteFile(s.in, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    closeHandle(s.in);
}

std::optional<int> ChildProcess::wait(Deadline deadline) {
    System& s = *system_;
    closeHandle(s.in);
    while (pump(deadline)) {
    }
    if (s.status || s.process.hProcess == nullptr) return s.status;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (::WaitForSingleObject(s.process.hProcess, static_cast<DWORD>(std::max<long long>(
                                                      left.count(), 0))) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    if (::GetExitCodeProcess(s.process.hProcess, &code)) s.status = static_cast<int>(code);
    return s.status;
}

bool ChildProcess::pump(Deadline deadline) {
    System& s = *system_;
    std::unique_lock lock(s.mutex);
    const bool more = s.grown.wait_until(lock, deadline, [&] {
        return !s.outBuffer.empty() || !s.errBuffer.empty() || s.open == 0;
    });
    if (!more) return false;
    const bool ended = s.outBuffer.empty() && s.errBuffer.empty();
    const bool last = s.open == 0;
    out += textLines(s.outBuffer, last);
    err += textLines(s.errBuffer, last);
    return !ended;
}

}  // namespace nivo::test
