#include "ui/screen_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

namespace nivo {
namespace {

// The screen a window opens on: its parent's, or the primary one.
const QScreen* screenOf(const QWidget& window) {
    const QWidget* parent = window.parentWidget();
    return parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
}

}  // namespace

QSize fittedOpeningSize(QSize wanted, const QRect& available) {
    return wanted.boundedTo(available.size() - kFrameAllowance).expandedTo(QSize(1, 1));
}

void resizeInsideScreen(QWidget& window, QSize wanted) {
    const QScreen* screen = screenOf(window);
    if (screen == nullptr) {
        window.resize(wanted);
        return;
    }
    window.resize(fittedOpeningSize(wanted, screen->availableGeometry()));
}

namespace {

// Follows the content's size: the window takes it, bounded by the screen, with room for the
// scrollbar that a bounded side needs beside the other.
class ContentFollower final : public QObject {
public:
    ContentFollower(QWidget& window, QScrollArea& scroll) : QObject(&window), window_(window) {
        scrollBar_ = scroll.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &scroll);
        scroll.widget()->installEventFilter(this);
        follow(scroll.widget()->sizeHint());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) follow(static_cast<QWidget*>(watched)->size());
        return QObject::eventFilter(watched, event);
    }

private:
    void follow(QSize content) {
        const QScreen* screen = screenOf(window_);
        if (screen == nullptr) {
            window_.resize(content);
            return;
        }
        const QSize room =
            fittedOpeningSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), screen->availableGeometry());
        QSize wanted = content;
        if (content.height() > room.height()) wanted.rwidth() += scrollBar_;
        if (content.width() > room.width()) wanted.rheight() += scrollBar_;
        window_.resize(wanted.boundedTo(room));
    }

    QWidget& window_;
    int scrollBar_ = 0;
};

}  // namespace

void scrollInsideScreen(QWidget& window, QWidget* content) {
    auto* scroll = new QScrollArea(&window);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);  // not resizable: the content keeps the size its layout gives
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    new ContentFollower(window, *scroll);
}

}  // namespace nivo
