// One main for every test binary: widgets need a QApplication, and tests run offscreen unless a
// display is asked for explicitly. The offscreen screen is a common desktop's (1920 × 1080 at
// 96 dpi) rather than the platform's default 800 × 600, which no technician's laptop has.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || std::string(platform) == "offscreen") {
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" NIVO_TEST_SCREEN);
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
