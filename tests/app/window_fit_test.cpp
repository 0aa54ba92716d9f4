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

TEST_P(WindowFitTest, OpeningSizeShowsEveryControl) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1920,
                  "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(GetParam().scale));
    env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    env.remove(QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"));
    test::runProbeToCleanExit(QStringLiteral(NIVO_WINDOW_FIT_PROBE),
                              {QString::fromLatin1(GetParam().mode)}, env);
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
