// The least a Qt Widgets program does before its first frame: one empty main window.
#include <QApplication>
#include <QMainWindow>

#include "first_frame.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow w;
    w.resize(860, 680);
    FirstFrameProbe probe(&w);
    w.show();
    return QApplication::exec();
}
