// NIVO Configurator: tests and configures a NIVO soiling-measurement station over Modbus.
#include <QApplication>

#include "app/application.h"
#include "app/main_window.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NIVO Configurator"));
    nivo::Application app;
    app.window().show();
    return QApplication::exec();
}
