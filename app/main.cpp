// NIVO Configurator: tests and configures a NIVO soiling-measurement station over Modbus.
#include <QApplication>

#include "app/application.h"
#include "app/font_engine.h"
#include "app/main_window.h"
#include "app/program_icon.h"

int main(int argc, char** argv) {
    nivo::chooseFontEngine(argc, argv);
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NIVO Configurator"));
    // Dialogs take the program's icon too; the desktop file name ties the windows to the menu
    // entry where the desktop matches them by it (Wayland).
    QApplication::setWindowIcon(nivo::programIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral(NIVO_DESKTOP_ID));
    nivo::Application app;
    app.window().show();
    return QApplication::exec();
}
