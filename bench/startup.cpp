// Start-up cost of the program against a minimal Qt main window built beside it: time from
// process start to the main window's first frame, and peak RSS at that point.
//   bench_startup [runs]            driver: runs both probes, prints medians and ratios
//   bench_startup --probe           one start of the real application (used by the driver)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "first_frame.h"

namespace {

// The driver starts three kinds of process in turn: itself with --probe, the baseline window, and
// the baseline with text. Each child reports through its standard output, which runOnce() has
// turned into a pipe, with a line starting with "frame" and its memory in KiB. The clock runs from
// just before the fork until that line arrives, so both process creation and program loading
// count. The samples of each kind then go through median(), once for time and once for memory.
constexpr int kDefaultRuns = 15;

int probe(int argc, char** argv) {
    QApplication qapp(argc, argv);
    nivo::Application app;
    FirstFrameProbe p(&app.window());
    app.window().show();
    return QApplication::exec();
}

struct Sample {
    double ms;
    long rssKib;
};

// A null flag ends execl()'s argument list early, so the child then gets its program name alone.
Sample runOnce(const std::string& exe, const char* flag) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        // Qt's start-up notices would only clutter the figures.
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, STDERR_FILENO);
        execl(exe.c_str(), exe.c_str(), flag, static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, a child that dies without a word gives end of file here
    // instead of a read that blocks forever.
    close(fds[1]);
    char buf[128] = {};
    size_t got = 0;
    // The line may come in pieces, so reading goes on until a newline; the last byte of buf stays
    // zero to end the string for sscanf().
    while (got < sizeof buf - 1) {
        const ssize_t n = read(fds[0], buf + got, sizeof buf - 1 - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        if (std::memchr(buf, '\n', got)) break;
    }
    // Taken before waitpid(), so the child's shutdown is not counted.
    const auto t1 = std::chrono::steady_clock::now();
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    long rss = 0;
    if (std::sscanf(buf, "frame %ld", &rss) != 1) {
        std::fprintf(stderr, "%s gave no frame line\n", exe.c_str());
        std::exit(1);
    }
    return {std::chrono::duration<double, std::milli>(t1 - t0).count(), rss};
}

// Sorts by the figure f picks, so the median time and the median memory may come from different
// runs. Of 15 samples it takes s[7], the eighth.
template <class F>
double median(std::vector<Sample> s, F f) {
    std::sort(s.begin(), s.end(), [&](const Sample& a, const Sample& b) { return f(a) < f(b); });
    return f(s[s.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--probe") == 0) return probe(argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int runs = argc > 1 ? std::atoi(argv[1]) : kDefaultRuns;

    const std::string self = argv[0];
    // "build/bench_startup" gives "build/"; without a slash, npos + 1 wraps to 0 and the directory
    // is empty, so the baseline is looked for in the working directory.
    const std::string dir = self.substr(0, self.find_last_of('/') + 1);
    const std::string baseline = dir + "bench_startup_baseline";

    std::vector<Sample> app, base, text;
    for (int i = 0; i < runs; ++i) {  // interleaved, so drift hits all alike
        app.push_back(runOnce(self, "--probe"));
        base.push_back(runOnce(baseline, nullptr));
        text.push_back(runOnce(baseline, "--text"));
    }
    const auto ms = [](const Sample& s) { return s.ms; };
    const auto rss = [](const Sample& s) { return static_cast<double>(s.rssKib); };
    const double appMs = median(app, ms), baseMs = median(base, ms);
    const double appRss = median(app, rss) / 1024.0, baseRss = median(base, rss) / 1024.0;
    std::printf("runs: %d each, platform %s\n", runs, std::getenv("QT_QPA_PLATFORM"));
    std::printf("program:  first frame %.1f ms, peak RSS %.1f MiB\n", appMs, appRss);
    std::printf("baseline: first frame %.1f ms, peak RSS %.1f MiB\n", baseMs, baseRss);
    std::printf("time ratio %.2f (goal <= 1.5), RSS difference %+.1f MiB (goal <= +15)\n",
                appMs / baseMs, appRss - baseRss);
    const double textMs = median(text, ms), textRss = median(text, rss) / 1024.0;
    std::printf(
        "for scale, the baseline with one line of text: first frame %.1f ms (%.2f x the "
        "bare window), peak RSS %.1f MiB\n",
        textMs, textMs / baseMs, textRss);
    return 0;
}
