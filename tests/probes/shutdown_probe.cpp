// A whole program run for the process-exit tests: it connects to a station at 127.0.0.1:<port>,
// starts one kind of background work there, and shortly afterwards closes every window the way
// the end of a session does, then leaves main() as the real program does. The work is still
// waiting on the station at that moment.
//   nivo_shutdown_probe command|manual-norm|scan <port>
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/main_window.h"
#include "commands/command_writer.h"
#include "commands/manual_norm.h"
#include "station/register_map.h"
#include "tests/connection/connection_test_support.h"
#include "ui/display_fields.h"

namespace {

constexpr int kCloseAfterMs = 500;
constexpr double kLinkTimeoutS = 3.0;  // the program's default: the request outlasts the run

int usage() {
    std::fprintf(stderr, "usage: nivo_shutdown_probe command|manual-norm|scan <port>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    if (argc != 3) return usage();
    const std::string what = argv[1];
    const int port = std::atoi(argv[2]);

    nivo::test::TestApp t;
    t.app().window().show();
    nivo::AppContext& ctx = t.ctx();
    if (what == "command" || what == "manual-norm") {
        if (!t.connectTcp(static_cast<uint16_t>(port), "42", kLinkTimeoutS)) return 3;
        if (what == "command") {
            nivo::writeRegisterWithRetry(
                ctx, nivo::station::command(nivo::station::CommandId::NightSleepOn),
                ctx.tunables.commandWindow, nivo::Seconds(0.5));
        } else {
            ctx.fields.set(nivo::Field::normCUpdate, QStringLiteral("5"));
            nivo::writeNormManual(ctx, nivo::station::kRegNormClean, nivo::Field::normCUpdate);
        }
    } else if (what == "scan") {
        nivo::ConnectionDialog* d = nivo::openConnectionDialog(ctx);
        nivo::test::fillTcp(d, static_cast<uint16_t>(port));
        d->doScan();
    } else {
        return usage();
    }
    QTimer::singleShot(kCloseAfterMs, [] { QApplication::closeAllWindows(); });
    return QApplication::exec();
}
