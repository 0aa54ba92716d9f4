// The main window at its opening size on a 1920 × 1080 screen, at the scale factors
// technicians' desktops use: a whole program per case, since the scale is fixed when the
// program starts.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <string>

#include "tests/support/probe_process.h"

namespace nivo {
namespace {

struct FitCase {
    const char* scale;
    const char* mode;  // "fit": all shown at once; "fill": the window fills the screen and scrolls
};

class WindowFitTest : public ::testing::TestWithParam<FitCase> {};

// The probe on an offscreen screen of `width` × `height` at `scale`.
void runFitProbe(int width, int height, const char* scale, const char* mode) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Qt splits the platform's arguments at colons, so the file is named from the probe's working
    // folder: a Windows path would begin with its drive ("C:").
    const QString config = QStringLiteral("screen.json");
    QFile file(dir.filePath(config));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1,
                  "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(width)
                   .arg(height)
                   .toUtf8());
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
    env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    env.remove(QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"));
    test::runProbeToCleanExit(QStringLiteral(NIVO_WINDOW_FIT_PROBE), {QString::fromLatin1(mode)},
                              env, dir.path());
}

constexpr int kDesktopWidth = 1920;
constexpr int kDesktopHeight = 1080;
// A laptop's 1366 × 768 less a 40 px taskbar. The offscreen platform has no taskbar, so its
// whole screen stands for that available area.
constexpr int kLaptopWidth = 1366;
constexpr int kLaptopAvailableHeight = 728;

// On Windows the offscreen platform knows no font and measures each character as a box as wide
// as the font is high, far wider than real text: the main window fits even so.
TEST_P(WindowFitTest, OpeningSizeShowsEveryControl) {
    runFitProbe(kDesktopWidth, kDesktopHeight, GetParam().scale, GetParam().mode);
}

// Every window of the Tools menu opens inside a laptop's available area with its buttons shown.
// On Windows the offscreen platform knows no font: it measures each character as a box as wide
// as the font is high, far wider than any real text, which makes a row of fields wider than any
// screen. The windows are measured there on the display the tests run on, with the platform the
// program chooses: the windows stage's display is a laptop's 1366 × 768, and Wine shows no
// taskbar.
TEST(ToolWindowsFitTest, EachOpensInsideALaptopsAvailableAreaWithItsButtons) {
#ifdef _WIN32
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    test::runProbeToCleanExit(QStringLiteral(NIVO_WINDOW_FIT_PROBE), {QStringLiteral("tools")},
                              env);
#else
    runFitProbe(kLaptopWidth, kLaptopAvailableHeight, "1", "tools");
#endif
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowFitTest,
                         ::testing::Values(FitCase{"1", "fit"}, FitCase{"1.25", "fit"},
                                           FitCase{"1.5", "fit"}, FitCase{"2", "fill"}),
                         [](const auto& info) {
                             std::string name =
                                 std::string(info.param.mode) + "_at_" + info.param.scale;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace nivo
