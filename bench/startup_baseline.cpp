// The least a Qt Widgets program does before its first frame: one empty main window. With
// --text it shows one line of text as well, so the cost of bringing up the font system and
// drawing the first glyphs can be told apart from the cost of the program's own widgets.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <cstring>

#include "first_frame.h"

int main(int argc, char** argv) {
    const bool withText = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QApplication app(argc, argv);
    QMainWindow w;
    w.resize(860, 680);
    if (withText) {
        w.setCentralWidget(
            new QLabel(QString::fromUtf8("Modbus Test and Configurator \u2705"), &w));
    }
    FirstFrameProbe probe(&w);
    w.show();
    return QApplication::exec();
}
