#include "ui/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace nivo {

QSize fittedOpeningSize(QSize wanted, const QRect& available) {
    return wanted.boundedTo(available.size() - kFrameAllowance).expandedTo(QSize(1, 1));
}

void resizeInsideScreen(QWidget& window, QSize wanted) {
    const QWidget* parent = window.parentWidget();
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        window.resize(wanted);
        return;
    }
    window.resize(fittedOpeningSize(wanted, screen->availableGeometry()));
}

}  // namespace nivo
