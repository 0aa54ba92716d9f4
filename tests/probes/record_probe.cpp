// A whole program recording readings: it connects to a station at 127.0.0.1:<port>, starts
// recording to <csv> and reads continuously. Each read the values panel shows is printed as
// "shown <clean irradiance text>" once it is on the screen. With <reads>, it stops recording and
// ends after that many; without, it runs until it is killed.
//   nivo_record_probe <port> <csv> [reads]
#include <QApplication>
#include <QLocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main_window.h"
#include "app/recording.h"
#include "measure/measurement_panel.h"
#include "tests/support/app_fixture.h"
#include "ui/display_fields.h"

namespace {

constexpr const char* kInterval = "0.05";  // seconds between reads: many rows in little time

int usage() {
    std::fprintf(stderr, "usage: nivo_record_probe <port> <csv> [reads]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    if (argc != 3 && argc != 4) return usage();
    const int port = std::atoi(argv[1]);
    const QString csv = QString::fromLocal8Bit(argv[2]);
    const int reads = argc == 4 ? std::atoi(argv[3]) : 0;

    nivo::test::TestApp t;
    t.app().window().show();
    // What the process' own locale makes of numbers, so a test knows it took effect.
    std::printf("decimal %s\n", QLocale().decimalPoint().toUtf8().constData());
    if (!t.connectTcp(static_cast<uint16_t>(port))) return 3;
    if (!t.app().recording().start(csv, nivo::ExistingFile::Replace)) return 4;
    std::printf("recording\n");
    std::fflush(stdout);

    int shown = 0;
    QObject::connect(&t.ctx().fields, &nivo::DisplayFields::changed,
                     [&](nivo::Field key, const QString& text) {
                         if (key != nivo::Field::gC) return;
                         std::printf("shown %s\n", text.toUtf8().constData());
                         std::fflush(stdout);
                         if (++shown == reads) {
                             t.app().measurement().onStop();
                             t.app().recording().stop();
                             QApplication::quit();
                         }
                     });
    t.app().measurement().onScanRateChange(QString::fromLatin1(kInterval));
    t.app().measurement().onKeepUpdating();
    return QApplication::exec();
}
